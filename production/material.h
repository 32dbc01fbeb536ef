#pragma once
// Material of production request lines: the figures of a line, the rounding
// that decides whether stock suffices, the issue (reservation) of material
// and paint in chosen warehouses, supply requests for a shortfall and the
// storekeeper's confirmation of an issue.
//
// These steps write; they run inside the caller's user action (one button
// press = one transaction) on the connection they are given. Every check
// that decides a write reads its figures again with the rows locked
// (select ... for update) in that same transaction, so two workstations
// never reserve the same free stock or the same line twice: the second one
// waits for the first to commit and then sees what is left.
//
// Refusals and results are said with the screens' texts through the Db's
// notice list when it has one (the screens show them once the step's action
// has ended, so no message box waits on a person while rows are locked), or
// else shown at once through platform::MessageBox.

#include <QDate>
#include <QList>
#include <QString>

namespace data {
class Connection;
class Dataset;
} // namespace data

namespace production {

// Nearest multiple of 10^-places, ties to the even neighbour, computed on
// double-precision values.
double roundHalfEven(double value, int places);
// Whether need exceeds free stock: (need - free) rounded to 4 places > 0.
bool isShort(double need, double free);

// A decimal typed by the user ("1,5" or "1.5"); false when it is no number.
bool parseDecimal(const QString &text, double *value);

// A message box to show: text, title, platform::MessageBox flags.
struct Notice {
    QString text;
    QString title;
    int flags = 0;
};
// Shows the notices in order.
void tell(const QList<Notice> &notices);

// The connection and the decimal separator of statement text.
struct Db {
    data::Connection &conn;
    QString separator;          // ver.delim
    QList<Notice> *notices = nullptr;   // where notices go; none: shown at once
    void say(const QString &text, const QString &title, int flags) const;
    // A decimal text for a statement (NormalizeDecimal's rule).
    QString dec(const QString &number) const;
    QString dec(double number) const;
};

// One request line with the need and stock figures of the line queries.
struct LineFigures {
    int id = 0;
    int idIi = 0;
    int idAppDoc = 0;
    int idRal = 0;
    int idGds = 0;
    int idTypeGds = 0;
    int idJurPerson = 0;
    int idPerson = 0;
    int state = 0;
    bool accept = false;
    double cnt = 0;
    double cntDone = 0;
    double gdsNeed = 0;
    double ralNeed = 0;
    double stkGds = 0;
    double stkRal = 0;
    double massa1gds = 0;
    double ralCons = 0;
    QString cntDoneText;        // as the line query gives them
    QString priceText;
    QString costPriceText;
    QDate dMnf;
    QDate dOut;

    bool valid() const { return id > 0; }
    // From the current record of a dataset with the line query's columns.
    static LineFigures fromDataset(const data::Dataset &ds);
};

// The line query of the reservation screen restricted to one line.
QString oneLineSql();
// The line as the database has it now (not valid when it is gone).
LineFigures readLine(Db db, int lineId);

// --- issue to production -----------------------------------------------------

struct IssueRequest {
    LineFigures line;
    QString quantityText;       // as typed
    int materialStock = 0;      // the chosen warehouse, 0: none
    int paintStock = 0;
    bool surplus = false;       // a new line for output beyond the order
};

struct IssueOutcome {
    bool done = false;
    int lineId = 0;             // the line reserved (or created for a surplus)
    double quantity = 0;
};

// Reserves (normal) or issues at once (surplus) the material and paint of
// quantity items of the line; shows the refusal and returns done=false when
// a check fails.
IssueOutcome issueToProduction(Db db, const IssueRequest &request);

// --- supply for a shortfall --------------------------------------------------

// A blanks request or a material purchase line (paint false), or a paint
// purchase line (paint true), for the line's shortfall. Returns 1 or 0 as
// the reservation routine expects; sets *stateChanged when the line moved
// to state 1.
int createSupply(Db db, const LineFigures &line, bool paint, bool *stateChanged = nullptr);

// --- the storekeeper's confirmation ------------------------------------------

// "Отгрузить" on an issue row: route operations, confirmed issue rows,
// material cost and state 2 for the row's line. False when nothing was done.
bool confirmIssue(Db db, int specOutId);

} // namespace production

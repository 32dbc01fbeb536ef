#pragma once
// Material of production request lines: the figures of a line, the issue
// (reservation) of material and paint in chosen warehouses, supply requests
// for a shortfall and the storekeeper's confirmation of an issue.
//
// These are writing steps (data/step.h): they run inside the caller's user
// action (one button press = one transaction) through the handle they are
// given. Every check that decides a write reads its figures again with the
// rows locked (select ... for update) in that same transaction, so two
// workstations never reserve the same free stock or the same line twice: the
// second one waits for the first to commit and then sees what is left. A
// failed check throws data::Refusal; what a step reports on success comes
// back in its result.

#include <QDate>
#include <QList>
#include <QString>

#include "data/step.h"

namespace data {
class Connection;
class Dataset;
} // namespace data

namespace production {

// A decimal typed by the user ("1,5" or "1.5"); false when it is no number.
bool parseDecimal(const QString &text, double *value);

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
LineFigures readLine(data::StepDb db, int lineId);

// --- issue to production -----------------------------------------------------

struct IssueRequest {
    LineFigures line;
    QString quantityText;       // as typed (normal mode)
    double surplusQuantity = 0; // the pieces beyond the order (surplus mode)
    int materialStock = 0;      // the chosen warehouse, 0: none
    int paintStock = 0;
    bool surplus = false;       // a new line for output beyond the order
};

struct IssueOutcome {
    int lineId = 0;             // the line reserved (or created for a surplus)
    double quantity = 0;
};

// The checks of an issue that need no database: every field filled, a
// quantity above 0. Refuses (data::Refusal) what fails; returns the quantity.
double checkIssueInput(const IssueRequest &request);

// Whether the chosen warehouses hold the issue's material and paint free,
// read without locks: the issue screen asks it before it closes, so that a
// shortfall can be corrected there. Refuses what is short.
void checkChosenStock(data::StepDb db, const IssueRequest &request);

// Reserves (normal) or issues at once (surplus) the material and paint of
// the request's quantity of the line, from the chosen warehouses, whose free
// stock is checked under lock. Refuses what fails.
IssueOutcome issueToProduction(data::StepDb db, const IssueRequest &request);

// --- parts of an issue ---------------------------------------------------------

// One warehouse's part of what was issued (or is to be taken).
struct IssuedPart {
    int warehouse = 0;
    double quantity = 0;
};

// The issue rows of an item for a line, in the order they were written.
QList<IssuedPart> issuedParts(data::StepDb db, int itemId, int lineId);

// Where `amount` comes from when `already` was taken from the parts before:
// the parts are used up in their order, and what goes beyond the last one is
// taken from the last one (an empty list gives an empty list).
QList<IssuedPart> portionsOf(const QList<IssuedPart> &parts, double already, double amount);

// --- supply for a shortfall --------------------------------------------------

// Whether a purchase line of the item already serves the request line: one
// raised by the reservation screen (marked with the line) or one in the
// line's own purchase request. Material and paint are bought apart, so a
// material purchase does not stop the paint's.
bool purchaseRequested(data::StepDb db, int lineId, int itemId);

struct SupplyOutcome {
    int goOn = 1;               // 1 or 0 as the reservation routine expects
    bool stateChanged = false;  // the line moved to state 1
    QList<data::Note> notes;    // what was raised, to be shown afterwards
};

// A blanks request or a material purchase line (paint false), or a paint
// purchase line (paint true), for the line's shortfall. Refuses a line
// reserved meanwhile and a request raised already.
SupplyOutcome createSupply(data::StepDb db, const LineFigures &line, bool paint);

// --- the storekeeper's confirmation ------------------------------------------

// "Отгрузить" on an issue row: route operations, confirmed issue rows,
// material cost and state 2 for the row's line. False when nothing was done;
// refuses a row without a warehouse and a line without operations.
bool confirmIssue(data::StepDb db, int specOutId);

} // namespace production

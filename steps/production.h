#pragma once
// Production's writing steps: the issue (reservation) of material and paint
// for request lines, supply requests for a shortfall, the storekeeper's
// confirmation of an issue, and the master's steps on a request line.
//
// These are writing steps (data/step.h): they run inside the caller's user
// action (one button press = one transaction) through the handle they are
// given. Every check that decides a write reads its figures again with the
// rows locked (select ... for update) in that same transaction, so two
// workstations never reserve the same free stock or the same line twice: the
// second one waits for the first to commit and then sees what is left. A
// failed check throws data::Refusal; what a step reports on success comes
// back in its result. Stock rows are reserved through steps/stock.h, on the
// warehouse's row of the item without colour.

#include <QDate>
#include <QList>
#include <QString>

#include "data/step.h"

namespace data {
class Dataset;
} // namespace data

namespace steps {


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


// --- the master's steps on a request line ------------------------------------
// The production master's steps on one request line ("Заявки в производство
// (55)"): reserving the line's whole material and paint need in one step,
// raising a blanks request or purchase requests for what the stock lacks,
// and clearing the line's recorded work.
//
// Each step runs inside the caller's user action (one transaction) on the
// connection it is given. The line is locked first, then the stock rows of
// its material and its colour, so two workstations acting on the same line
// or the same stock queue, and the second sees what the first left.
// A refusal decided under those locks throws data::Refusal (the action is
// rolled back, then the message is shown); results and refusals that let the
// step go on are shown once the action has ended.


struct WholeLineOutcome {
    bool reserved = false;      // the whole need is reserved
    QList<data::Note> notes;    // the requests raised, or why none was
};

// Double-click on a line: reserves the whole need when the free stock covers
// it, otherwise raises requests for the shortfall. A need spread over
// several warehouses gets one issue row for each warehouse that took a part,
// so the storekeeper confirms it like any other.
WholeLineOutcome reserveWholeLine(data::StepDb db, int lineId);

// "Очистить работы": the line's shift records are deleted, its done counts
// go back to 0, the material and paint its route took from stock (by the
// pieces done at the first operation and at painting) are returned to the
// warehouses the line's issue took them from, and the time-sheet day of
// every worker, shift and date they touched is set from the records that
// remain. The surplus lines born of its records are cleared with it (see
// clearSurplusWork). Nothing happens to a line already received into the
// finished-goods warehouse (accept_stock 2). Returns true when the line was
// cleared.
bool clearLineWork(data::StepDb db, int lineId);

// Output beyond the order is booked on the chosen line's shift record, and
// its pieces on a surplus line of their own (same request, product and
// colour, made after the line). When that record goes, the surplus line's
// work has nothing behind it: each such line not yet received is cleared as
// above, its material and paint back in its issue's reserve. Returns the
// number of lines cleared.
int clearSurplusWork(data::StepDb db, int lineId);

// Whether clearLineWork would act on the line as the list shows it.
bool mayClearWork(int acceptStock);

} // namespace steps

#pragma once
// Writing shift records and what they carry: the save of a new record with everything it
// carries (the request line's and the route operation's counters, the line's
// state, material and paint taken from stock, the time-sheet day), the change
// of worker and hours, the deletion from the journal and the acceptance.
//
// These are writing steps (data/step.h): each runs inside the caller's user
// action (one button press = one transaction) through the handle it is given
// and reads the rows that decide it with a lock (select ... for update): the
// request line, the route operation, the stock rows, the record. A refusal
// throws data::Refusal, so the action is rolled back whole, its locks are
// released, and only then is the message shown.

// The material a record used is written here too: the record is locked
// before the uses that decide the write are read.

#include "data/step.h"
#include "steps/production.h"

#include <QDate>
#include <QString>
#include <optional>

namespace steps {


// A new shift record as the entry screen hands it over.
struct NewRecord {
    int workerId = 0;
    int productId = 0;
    int requestDocId = 0;
    int requestLineId = 0;
    int paintItemId = 0;        // the line's id_ral (0: unpainted)
    int operationId = 0;        // the route operation being recorded
    int tpId = 0;
    int orderby = 0;
    QString operationType;      // its type's name ("Покраска" takes paint)
    double qty = 0;             // "Кол-во"
    double needQty = 0;         // the line's open quantity when it was chosen
    int defects = 0;            // "Брак"
    int hours = 0;              // "Время"
    QDate date;
    int shiftNo = 1;
    int colourCode = 0;
    double price = 0;
    // Surplus (qty > needQty): the issue chosen on the issue screen. The
    // save creates the surplus line and issues its material itself, in the
    // same transaction as the record.
    std::optional<IssueRequest> surplusIssue;
    bool surplus() const { return surplusIssue.has_value(); }
};

struct SavedRecord {
    int recordId = 0;
    int materialItemId = 0;
    int surplusLineId = 0;      // the line created for a surplus, 0: none
    double surplusQty = 0;
};

// Price text of the record: rounded to 4 places (halves to even), point.
QString priceText(double price);

// The save of a new record. Refuses when the line, its operation or the
// stock changed under the user's hands. The material and paint are taken
// where the line's issue reserved them, each warehouse its part (the pieces
// recorded before took the first parts), the surplus's from the warehouse
// chosen for it; only what is really missing there is refused.
SavedRecord saveNewRecord(data::StepDb db, const NewRecord &r);

// Change mode: only the worker and the hours of the record change; the
// time-sheet days of the old and of the new worker follow.
void changeRecord(data::StepDb db, int recordId, int workerId, int hours);

// The journal's "Удалить": the record (with the crew shares split off it),
// its crew and material-use rows go; the line's and the operation's counters
// fall by the record's whole quantity; the time-sheet days of everybody
// concerned are set from the records that remain. An accepted ("ok") record
// is left alone; returns whether anything was deleted.
bool deleteRecord(data::StepDb db, int recordId);

// Whether material use has been entered for the record (read without a
// lock: the journal asks before it writes).
bool hasMaterialUse(data::StepDb db, int recordId);
// The journal's "Принять" for one record, checked again under the record's
// lock: false when it has no material use. An accepted ("ok") record counts
// as done.
bool acceptRecord(data::StepDb db, int recordId);



// What the record has used of an item so far (its material-use rows).
double materialUsed(data::StepDb db, int recordId, int itemId);

// Writes a use of an item for a record: refused with "Расход ТМЦ не может
// быть больше остатка по партии!" when the uses written (meanwhile too) and
// this one together go beyond the record's norm, and when the record is
// gone.
void addMaterialUse(data::StepDb db, int recordId, int itemId, double use, double norm);

// The crew of a record: a person added (the new crew row's id), crew rows
// taken off, and the record's output divided among its crew by the
// database's divide_between_person.
int addCrewMember(data::StepDb db, int recordId, int personId);
void removeCrewRows(data::StepDb db, const QList<int> &crewRowIds);
void divideAmongCrew(data::StepDb db, int recordId);

} // namespace steps

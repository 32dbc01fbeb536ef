#pragma once
// Writing shift records: the save of a new record with everything it
// carries (the request line's and the route operation's counters, the line's
// state, material and paint taken from stock, the time-sheet day), the change
// of worker and hours, the deletion from the journal and the acceptance.
//
// Every step runs inside the caller's user action (one button press = one
// transaction) and reads the rows that decide it with a lock (select ... for
// update): the request line, the route operation, the stock rows, the record.
// A refusal found under a lock goes through platform::refuse, so the action
// is rolled back whole and nothing of it stays.

#include <QDate>
#include <QString>

namespace data { class Connection; }

namespace shift {

// The connection and the decimal separator of statement text.
struct Db {
    data::Connection &conn;
    QString separator;
    QString dec(const QString &number) const;
    QString dec(double number) const;
};

// Db of the data module (the program's connection and ver.delim). The steps
// below keep the time-sheet day through timesheet::keepShiftSheetDay, which
// works on the data module's connection: pass this one.
Db moduleDb();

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
    // Surplus: the line the issue screen created and its quantity (set when
    // qty > needQty and the reservation succeeded).
    int surplusLineId = 0;
    double surplusQty = 0;
    bool surplus() const { return surplusLineId != 0; }
};

struct SavedRecord {
    int recordId = 0;
    int materialItemId = 0;
};

// Price text of the record: rounded to 4 places (halves to even), point.
QString priceText(double price);

// The save of a new record. Refuses (platform::Refusal) when the line, its
// operation or the stock changed under the user's hands.
SavedRecord saveNewRecord(Db db, const NewRecord &r);

// Change mode: only the worker and the hours of the record change; the
// time-sheet days of the old and of the new worker follow.
void changeRecord(Db db, int recordId, int workerId, int hours);

// The journal's "Удалить": the record (with the crew shares split off it),
// its crew and material-use rows go; the line's and the operation's counters
// fall by the record's whole quantity; the time-sheet days of everybody
// concerned are set from the records that remain. An accepted ("ok") record
// is left alone; returns whether anything was deleted.
bool deleteRecord(Db db, int recordId);

// Whether material use has been entered for the record (read without a
// lock: the journal asks before it writes).
bool hasMaterialUse(Db db, int recordId);
// The journal's "Принять" for one record, checked again under the record's
// lock: false when it has no material use. An accepted ("ok") record counts
// as done.
bool acceptRecord(Db db, int recordId);

} // namespace shift

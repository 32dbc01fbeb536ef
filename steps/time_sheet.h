#pragma once
// The time sheet: writing steps (data/step.h) that keep the rows of
// accounts_dep.h_tabel in step with what they sum, and the time-rate
// entries (accounts_dep.fatigue) themselves.
//
// Shift rows (i_type 0) hold the hours of the worker's shift records per
// day; the rows of time-rate work (i_type 7777 or 7778) hold, in each day
// column, the hours of that day's entries of the worker, kind and night
// flag.

#include "data/step.h"

#include <QDate>
#include <QString>

namespace steps {

struct TimeRateKey {
    int workerId = 0;
    int kind = 0;           // 7777 auxiliary work, 7778 average piece rate
    bool night = false;
};

// Writes the day's sum of hours of the key's entries into the day column of
// the key's row for that month, creating the row when there is none and the
// day has hours. Runs inside the caller's action after its write; the
// worker's time-rate rows are serialised first, so two workstations never
// create the same row twice.
void keepTimeSheetDay(data::StepDb db, const TimeRateKey &key, const QDate &day);

// Writes the sum of hours of the worker's shift records of that shift and
// day into the day column of the worker's shift row for that month (i_type
// 0), creating the row when the day has a record and there is none. Saving,
// changing and deleting a record all call it, so the day always equals the
// records that remain. Serialised per worker.
void keepShiftSheetDay(data::StepDb db, int workerId, int shiftNo, const QDate &day);

// Rebuilds the shift rows (i_type 0) of a month from the shift records: one
// row per worker and shift with at least one record in the month, each day
// the sum of that day's hours; rows of time-rate work stay. Runs inside the
// caller's action (one transaction). Shift records are share-locked for the
// rest of it, so a save running at the same time either finishes first (and
// is counted) or waits and writes its day afterwards.
void rebuildShiftSheet(data::StepDb db, int month, int year);

// A time-rate entry as its window gives it.
struct TimeRateEntry {
    int id = 0;             // 0: a new entry
    int nomId = 0;          // what was worked on (a nomenclature kind)
    TimeRateKey key;
    QDate day;
    int shift = 1;
    int hours = 0;
    QString price;          // per hour, a decimal text
    bool holiday = false;
};

// Writes the entry (new, or a change of entry.id) and keeps its day of the
// time sheet; a change to another worker or kind takes the hours off the
// row of before as well.
void saveTimeRateEntry(data::StepDb db, const TimeRateEntry &entry, const TimeRateKey &before = {});

// Deletes entry id and keeps its day; an entry gone meanwhile leaves nothing
// to do.
void deleteTimeRateEntry(data::StepDb db, int id);

// Prices the month's entries paid at the average piece rate (kind 7778):
// each worker's piece-rate pay for the nomenclature kind over the hours of
// the month's shift records (holidays count twice), 0 without hours.
void setAveragePieceRates(data::StepDb db, const QDate &dayOfMonth);

} // namespace steps

#pragma once
// The time-sheet rows: shift rows (i_type 0) hold the hours of the worker's
// shift records per day; the row of time-rate work (accounts_dep.h_tabel with i_type
// 7777 or 7778): its day column holds the hours of that day's entries of the
// worker, kind and night flag. Both time-rate screens keep it in step.

#include <QDate>

namespace data { class Connection; }

namespace timesheet {

struct TimeRateKey {
    int workerId = 0;
    int kind = 0;           // 7777 auxiliary work, 7778 average piece rate
    bool night = false;
};

// Writes the day's sum of hours of the key's entries into the day column of
// the key's row for that month, creating the row when there is none and the
// day has hours. Runs inside the caller's action after its write; the
// worker's time-rate rows are locked first, so two workstations never
// create the same row twice.
void keepTimeSheetDay(data::Connection &conn, const TimeRateKey &key, const QDate &day);

// Writes the sum of hours of the worker's shift records of that shift and
// day into the day column of the worker's shift row for that month (i_type
// 0), creating the row when the day has a record and there is none. Saving,
// changing and deleting a record all call it, so the day always equals the
// records that remain. Runs on conn inside the caller's action, serialised
// per worker.
void keepShiftSheetDay(data::Connection &conn, int workerId, int shiftNo, const QDate &day);

} // namespace timesheet

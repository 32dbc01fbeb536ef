#pragma once
// The time-sheet row of time-rate work (accounts_dep.h_tabel with i_type
// 7777 or 7778): its day column holds the hours of that day's entries of the
// worker, kind and night flag. Both time-rate screens keep it in step.

#include <QDate>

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
void keepTimeSheetDay(const TimeRateKey &key, const QDate &day);

} // namespace timesheet

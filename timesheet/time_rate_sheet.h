#pragma once
// The time-sheet steps are steps/time_sheet.h; these names, on a bare
// connection, stay for the callers that still use them (the shift record's
// save, the master's "Очистить работы", the time-sheet tests).

#include "data/connection.h"
#include "steps/time_sheet.h"

namespace timesheet {

using steps::TimeRateKey;

inline void keepTimeSheetDay(data::Connection &conn, const TimeRateKey &key, const QDate &day)
{
    steps::keepTimeSheetDay(data::StepDb{conn}, key, day);
}

inline void keepShiftSheetDay(data::Connection &conn, int workerId, int shiftNo, const QDate &day)
{
    steps::keepShiftSheetDay(data::StepDb{conn}, workerId, shiftNo, day);
}

} // namespace timesheet

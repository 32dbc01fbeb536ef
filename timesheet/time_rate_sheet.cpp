/*
 * Keeps one day's column of the h_tabel time-sheet rows in step with its source records: for a
 * time-rate kind the source is fatigue, for a shift it is smena. Each function takes a per-worker
 * advisory lock for the transaction and counts the worker's row for the month. It then sums the
 * day's hours and either updates the day's dN column or inserts a new row. scalar reads every
 * single-value answer and returns 0 when there is no row or the value is NULL.
 */
#include "timesheet/time_rate_sheet.h"

#include "data/connection.h"
#include "data/resultset.h"
#include "data/sqltext.h"

namespace timesheet {

namespace {

// The first cell of the statement's first row as a number (0: no row, NULL).
int scalar(data::Connection &conn, const QString &sql)
{
    const auto rows = conn.query(sql);
    if (!rows || rows->rowCount() == 0 || rows->isNull(0, 0))
        return 0;
    // The text is read as a double and rounded, so "7.5" gives 8, and text that is not a number
    // gives 0.
    return qRound(rows->text(0, 0).toString().toDouble());
}

} // namespace

// An existing row always gets the day's sum, even 0, so removed entries clear the day. A row is
// inserted only when the hours are not 0, so a day with no time-rate work adds no empty row.
void keepTimeSheetDay(data::Connection &conn, const TimeRateKey &key, const QDate &day)
{
    const QString rowKey = QStringLiteral("w_id=%1 and i_type=%2 and month=%3 and year=%4 and i_night=%5")
                               .arg(key.workerId).arg(key.kind).arg(day.month()).arg(day.year())
                               .arg(key.night ? 1 : 0);
    // Serialises the check-then-insert of this worker's row for the rest of
    // the transaction.
    scalar(conn, QStringLiteral("select 1 from (select pg_advisory_xact_lock(%1, %2)) l").arg(key.kind).arg(key.workerId));
    // The row key includes the night flag, so day and night hours of the same kind sit in separate
    // rows.
    const int rows = scalar(conn, QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where ") + rowKey);
    const int hours = scalar(conn, QStringLiteral("select coalesce(sum(f.cnt),0) as tim from accounts_dep.fatigue f "
                                            "where f.id_p=%1 and f.id_o=%2 and f.i_night=%3 and f.d_date=%4")
                                 .arg(key.workerId).arg(key.kind).arg(key.night ? 1 : 0).arg(data::sqlDate(day)));
    // The column is named by the day of the month, d1..d31.
    const QString column = QStringLiteral("d%1").arg(day.day());
    if (rows != 0)
        conn.execute(QStringLiteral("update accounts_dep.h_tabel set %1=%2 where ").arg(column).arg(hours) + rowKey);
    else if (hours != 0)
        conn.execute(QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, month, year, %1, i_night) "
                               "values(%2, %3, %4, %5, %6, %7)")
                    .arg(column).arg(key.kind).arg(key.workerId).arg(day.month()).arg(day.year()).arg(hours)
                    .arg(key.night ? 1 : 0));
}

// Shift rows are keyed by smena with i_type 0. Unlike the time-rate case, a row is inserted when
// smena has any record for the day, even one whose time sums to 0.
void keepShiftSheetDay(data::Connection &conn, int workerId, int shiftNo, const QDate &day)
{
    const QString rowKey = QStringLiteral("w_id=%1 and smena=%2 and month=%3 and year=%4 and i_type=0")
                               .arg(workerId).arg(shiftNo).arg(day.month()).arg(day.year());
    // Key 0 keeps shift rows apart from the time-rate kinds' locks.
    scalar(conn, QStringLiteral("select 1 from (select pg_advisory_xact_lock(0, %1)) l").arg(workerId));
    const int rows = scalar(conn, QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where ") + rowKey);
    const QString ofDay = QStringLiteral(" from accounts_dep.smena where w_id=%1 and smena=%2 and data=%3")
                              .arg(workerId).arg(shiftNo).arg(data::sqlDate(day));
    // round runs before the integer cast, so 7.6 hours is stored as 8.
    const int hours = scalar(conn, QStringLiteral("select coalesce(round(sum(time)),0)::integer as tim") + ofDay);
    const QString column = QStringLiteral("d%1").arg(day.day());
    if (rows != 0)
        conn.execute(QStringLiteral("update accounts_dep.h_tabel set %1=%2 where ").arg(column).arg(hours) + rowKey);
    else if (scalar(conn, QStringLiteral("select count(*)") + ofDay) != 0)
        conn.execute(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, %1) "
                               "values(%2, %3, %4, %5, %6)")
                    .arg(column).arg(shiftNo).arg(workerId).arg(day.month()).arg(day.year()).arg(hours));
}

} // namespace timesheet

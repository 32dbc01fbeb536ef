/*
 * These steps keep the rows of h_tabel equal to the entries and shift records they sum.
 * keepTimeSheetDay and keepShiftSheetDay recompute one day column from the source rows after the
 * caller's write. They run under a transaction-scoped advisory lock per kind and worker, then
 * update the month's row or insert one when there is something to store. rebuildShiftSheet
 * replaces a month's shift rows wholesale under a share lock on smena. saveTimeRateEntry and
 * deleteTimeRateEntry write fatigue and then call keepTimeSheetDay. setAveragePieceRates reprices
 * the month's kind-7778 entries from the shift records.
 */
#include "steps/time_sheet.h"

#include "data/connection.h"

namespace steps {

namespace {

// The column of a day of the month: d1 .. d31 (a name, not a value).
QString dayColumn(const QDate &day) { return QStringLiteral("d%1").arg(day.day()); }

// Serialises the check-then-insert of a worker's row for the rest of the
// transaction (kind 0: the shift rows).
void serialise(data::StepDb db, int kind, int workerId)
{
    // pg_advisory_xact_lock with two integer keys is held until the transaction ends and needs no
    // unlock. Because the key is the pair (kind, worker), different kinds of the same worker do
    // not block each other.
    db.rows(QStringLiteral("select 1 as locked from (select pg_advisory_xact_lock(cast(:k as integer), "
                           "cast(:w as integer))) l"),
            {{QStringLiteral("k"), kind}, {QStringLiteral("w"), workerId}});
}

} // namespace

// values binds the date for reading the hours, and row binds those hours for the write. Both
// identify the month row in the same way.
void keepTimeSheetDay(data::StepDb db, const TimeRateKey &key, const QDate &day)
{
    const data::Params values{{QStringLiteral("w"), key.workerId}, {QStringLiteral("k"), key.kind},
                              {QStringLiteral("m"), day.month()}, {QStringLiteral("y"), day.year()},
                              {QStringLiteral("n"), key.night ? 1 : 0}, {QStringLiteral("d"), day}};
    // The lock is taken before the existence check, so no other step holding the same key can
    // insert between the check and this step's insert.
    serialise(db, key.kind, key.workerId);
    const QString rowKey = QStringLiteral(" where w_id = :w and i_type = :k and month = :m and year = :y and i_night = :n");
    // Looks for the month's row by worker, kind, month, year and night flag; the day plays no part
    // in finding it.
    const bool exists = !db.rows(QStringLiteral("select 1 as found from accounts_dep.h_tabel") + rowKey, values).empty();
    // The sum covers every entry of that worker, kind and night flag on the day, and is 0 when
    // there are none.
    const int hours = db.rows(QStringLiteral("select coalesce(sum(f.cnt), 0) as tim from accounts_dep.fatigue f "
                                             "where f.id_p = :w and f.id_o = :k and f.i_night = :n and f.d_date = :d"),
                              values).integer("tim");
    const data::Params row{{QStringLiteral("w"), key.workerId}, {QStringLiteral("k"), key.kind},
                           {QStringLiteral("m"), day.month()}, {QStringLiteral("y"), day.year()},
                           {QStringLiteral("n"), key.night ? 1 : 0}, {QStringLiteral("h"), hours}};
    // An existing row is updated even to 0, so hours taken away clear the day; for example,
    // deleting the only 8-hour entry leaves 0. With no row and 0 hours nothing is inserted, so no
    // empty row appears.
    if (exists)
        db.run(QStringLiteral("update accounts_dep.h_tabel set %1 = :h").arg(dayColumn(day)) + rowKey, row);
    else if (hours != 0)
        db.run(QStringLiteral("insert into accounts_dep.h_tabel (i_type, w_id, month, year, %1, i_night) "
                              "values (:k, :w, :m, :y, :h, :n)").arg(dayColumn(day)),
               row);
}

void keepShiftSheetDay(data::StepDb db, int workerId, int shiftNo, const QDate &day)
{
    // Key 0 keeps shift rows apart from the time-rate kinds' locks.
    serialise(db, 0, workerId);
    const data::Params values{{QStringLiteral("w"), workerId}, {QStringLiteral("s"), shiftNo},
                              {QStringLiteral("m"), day.month()}, {QStringLiteral("y"), day.year()},
                              {QStringLiteral("d"), day}};
    // Shift rows are told apart from time-rate rows by i_type 0.
    const QString rowKey = QStringLiteral(" where w_id = :w and smena = :s and month = :m and year = :y and i_type = 0");
    const bool exists = !db.rows(QStringLiteral("select 1 as found from accounts_dep.h_tabel") + rowKey, values).empty();
    // n counts the day's records, while tim is their hours rounded to a whole number; for example,
    // 3.25 and 4 give 7.
    const data::Rows ofDay = db.rows(QStringLiteral("select count(*) as n, coalesce(round(sum(time)), 0)::integer as tim "
                                                    "from accounts_dep.smena where w_id = :w and smena = :s and data = :d"),
                                     values);
    const data::Params row{{QStringLiteral("w"), workerId}, {QStringLiteral("s"), shiftNo},
                           {QStringLiteral("m"), day.month()}, {QStringLiteral("y"), day.year()},
                           {QStringLiteral("h"), ofDay.integer("tim")}};
    if (exists)
        db.run(QStringLiteral("update accounts_dep.h_tabel set %1 = :h").arg(dayColumn(day)) + rowKey, row);
    else if (ofDay.integer("n") != 0)
        db.run(QStringLiteral("insert into accounts_dep.h_tabel (smena, w_id, month, year, %1) values (:s, :w, :m, :y, :h)")
                   .arg(dayColumn(day)),
               row);
}

void rebuildShiftSheet(data::StepDb db, int month, int year)
{
    const QDate first(year, month, 1);
    // An impossible month or year writes nothing.
    if (!first.isValid())
        return;
    QStringList columns, sums;
    // All 31 columns are always filled. Days the month lacks sum no records and get 0.
    for (int day = 1; day <= 31; ++day) {
        columns << QStringLiteral("d%1").arg(day);
        sums << QStringLiteral("coalesce(sum(s.time) filter (where extract(day from s.data) = %1), 0)").arg(day);
    }
    const data::Params period{{QStringLiteral("m"), month}, {QStringLiteral("y"), year},
                              {QStringLiteral("first"), first}, {QStringLiteral("next"), first.addMonths(1)}};
    // The lock waits for saves in flight and holds new ones back until the
    // month is written, so no record is missed or counted twice. (A fixed
    // text: it begins the action's transaction, which a lock needs.)
    db.conn.execute(QStringLiteral("lock table accounts_dep.smena in share mode"));
    // Only shift rows (i_type 0) of the month go; the time-rate rows stay.
    db.run(QStringLiteral("delete from accounts_dep.h_tabel where month = :m and year = :y and i_type = 0"), period);
    // The records fall in the half-open range from the first of the month up to the first of the
    // next month. Records without a worker or shift are skipped, and each (shift, worker) pair
    // yields one row.
    db.run(QStringLiteral("insert into accounts_dep.h_tabel (smena, w_id, month, year, %1) "
                          "select s.smena, s.w_id, cast(:m as integer), cast(:y as integer), %2 from accounts_dep.smena s "
                          "where s.data >= :first and s.data < :next and s.w_id is not null and s.smena is not null "
                          "group by s.smena, s.w_id order by s.w_id, s.smena")
               .arg(columns.join(QLatin1Char(',')), sums.join(QLatin1Char(','))),
           period);
}

void saveTimeRateEntry(data::StepDb db, const TimeRateEntry &entry, const TimeRateKey &before)
{
    const data::Params values{
        {QStringLiteral("nom"), entry.nomId}, {QStringLiteral("o"), entry.key.kind}, {QStringLiteral("p"), entry.key.workerId},
        {QStringLiteral("d"), entry.day}, {QStringLiteral("m"), entry.day.month()}, {QStringLiteral("y"), entry.day.year()},
        {QStringLiteral("s"), entry.shift}, {QStringLiteral("cnt"), entry.hours}, {QStringLiteral("price"), db.dec(entry.price)},
        {QStringLiteral("hol"), entry.holiday ? 1 : 0}, {QStringLiteral("n"), entry.key.night ? 1 : 0},
        {QStringLiteral("id"), entry.id}};
    // id 0 inserts the entry with its date, month, year and shift. An update leaves those four
    // columns as stored and changes only the other fields.
    if (entry.id == 0)
        db.run(QStringLiteral("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, "
                              "price, i_holiday, i_night) values (:nom, :o, :p, :d, :m, :y, :s, :cnt, "
                              "cast(:price as numeric), :hol, :n)"),
               values);
    else
        db.run(QStringLiteral("update accounts_dep.fatigue set id_nom = :nom, id_o = :o, id_p = :p, cnt = :cnt, "
                              "price = cast(:price as numeric), i_holiday = :hol, i_night = :n where id = :id"),
               values);
    keepTimeSheetDay(db, entry.key, entry.day);
    // When the worker or kind differs from before, that key's row for the same day is recomputed
    // as well. For example, moving an entry from worker 5 to worker 6 lowers worker 5's day.
    if (entry.id != 0 && (before.workerId != entry.key.workerId || before.kind != entry.key.kind))
        keepTimeSheetDay(db, before, entry.day);
}

void deleteTimeRateEntry(data::StepDb db, int id)
{
    // "returning" yields the deleted row's key in the same statement, so the key read is exactly
    // what was removed. No row means nothing matched id.
    const data::Rows entry = db.rows(QStringLiteral("delete from accounts_dep.fatigue where id = :id "
                                                    "returning id_p, id_o, i_night, d_date"),
                                     {{QStringLiteral("id"), id}});
    if (entry.empty())
        return;
    // The entry's own day.
    keepTimeSheetDay(db, {entry.integer("id_p"), entry.integer("id_o"), entry.integer("i_night") != 0},
                     QDate::fromString(entry.text("d_date").left(10), Qt::ISODate));
}

void setAveragePieceRates(data::StepDb db, const QDate &dayOfMonth)
{
    const QDate first(dayOfMonth.year(), dayOfMonth.month(), 1);
    // For each kind-7778 entry of the month, the subquery takes the worker's shift records whose
    // product is classified under the entry's nomenclature item at level 2. It divides (kol_vo −
    // brak) × (cena + cena × i_holiday) by the summed hours. For example, 10 good pieces at 3 over
    // 5 hours give 6.00, or 12.00 on a holiday. Zero hours, or no records at all, give 0.
    db.run(QStringLiteral(
               "update accounts_dep.fatigue f set price = coalesce((select case when "
               "coalesce(sum(s.time), 0)::numeric(10,2) = 0 then 0 else "
               "coalesce(sum((s.kol_vo - s.brak) * (s.cena + s.cena * f.i_holiday)) / sum(time), 0)::numeric(10,2) end as price "
               "from cmn_classifier.item i, accounts_dep.smena s, accounts_dep.izdel gas, accounts_dep.person p where "
               "i.id_level = 2 and s.i_id = gas.id and gas.id_class_item = i.id and s.data < :next and s.data >= :first and "
               "p.id = s.w_id and p.id = f.id_p and i.id = f.id_nom group by i.s_caption, i.id, p.id order by fio), 0) "
               "where i_mnth = :m and i_year = :y and id_o = 7778"),
           {{QStringLiteral("first"), first}, {QStringLiteral("next"), first.addMonths(1)},
            {QStringLiteral("m"), first.month()}, {QStringLiteral("y"), first.year()}});
}

} // namespace steps

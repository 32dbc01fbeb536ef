/*
 * Every change to a stock row follows the same path. The row of a place (warehouse, item, colour)
 * is first read under a lock through kLockPlace. The step then decides on the count and reserve it
 * read, and change writes by that row's id. lockOrCreateRow, lockItemAndRow and lockInOrder take
 * locks in a fixed order, so steps touching the same rows queue behind each other. Each call runs
 * inside the caller's action, which holds the locks until it ends.
 */
#include "steps/stock.h"

namespace steps {

namespace {

// Both sides of the colour test go through coalesce, so a NULL id_ral matches a bound 0. The cast
// gives the colour parameter a type even when it binds as untyped. "order by id limit 1" takes the
// lowest id when a place has duplicate rows.
const QString kLockPlace = QStringLiteral(
    "select id, coalesce(count, 0) as count, coalesce(reserve, 0) as reserve from stk_stocks.stock "
    "where id_stock = :w and id_ii = :g and coalesce(id_ral, 0) = coalesce(cast(:ral as numeric), 0) "
    "order by id limit 1");

// Without a conflict target the insert also stays correct on a database
// whose key was left off (rows held twice, waiting for the site's merge):
// there it simply inserts, as before the key.
const QString kCreate = QStringLiteral(
    "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) "
    "select cast(:w as numeric), cast(:g as numeric), coalesce(cast(:ral as numeric), 0), 0, 0, coalesce(p.price, 0), "
    "coalesce(p.job_price, 0), coalesce(p.gds_price, 0), coalesce(p.ral_price, 0) "
    "from (select 1) one left join stk_stocks.stock p on p.id = cast(:from as integer) "
    "on conflict do nothing");

// Reads only the first result row. An empty result leaves id 0, so exists() is false and the other
// fields stay 0.
StockRow rowFrom(const data::Rows &r)
{
    StockRow row;
    if (r.empty())
        return row;
    row.id = r.text("id").toLongLong();
    row.count = r.number("count");
    row.reserve = r.number("reserve");
    return row;
}

// For example, a place built with QVariant() or a null colour binds 0, while colour 5 binds 5.
QVariant colourOf(const StockPlace &p)
{
    // No colour is 0: an invalid or NULL colour is the same row.
    return p.colour.isValid() && !p.colour.isNull() ? p.colour : QVariant(0);
}

// count and reserve of a locked row change by qty times their signs (-1,
// 0 or 1).
void change(data::StepDb db, const StockRow &row, const QString &qty, int countSign, int reserveSign)
{
    // This is one statement, so count and reserve move together. A NULL column counts as 0, and
    // qty passes through db.dec and a numeric cast, so the arithmetic is decimal. For example,
    // "2.5" with signs -1 and -1 takes 2.5 from both. It writes by id only, so the caller must
    // already hold the row's lock.
    db.run(QStringLiteral("update stk_stocks.stock set count = coalesce(count, 0) + :cs * cast(:q as numeric), "
                          "reserve = coalesce(reserve, 0) + :rs * cast(:q as numeric) where id = :id"),
           {{QStringLiteral("q"), db.dec(qty)}, {QStringLiteral("cs"), countSign}, {QStringLiteral("rs"), reserveSign},
            {QStringLiteral("id"), row.id}});
}

} // namespace

// The query is not filtered by colour. The locked form therefore locks every row of the item in id
// order, and rows with a colour are only dropped afterwards, in code.
QList<StockRow> colourlessRows(data::StepDb db, const QVariant &item, bool locked)
{
    const QString sql = QStringLiteral("select id, id_stock, coalesce(id_ral, 0) as colour, coalesce(count, 0) as count, "
                                       "coalesce(reserve, 0) as reserve from stk_stocks.stock where id_ii = :g order by id");
    const data::Params params = {{QStringLiteral("g"), item}};
    // db.lock is used when the caller wants the rows held for the action, and db.rows for an
    // unlocked look.
    const data::Rows r = locked ? db.lock(sql, params) : db.rows(sql, params);
    QList<StockRow> rows;
    for (int i = 0; i < r.count(); ++i) {
        if (r.integer("colour", i) != 0)
            continue;
        StockRow row;
        row.id = r.text("id", i).toLongLong();
        row.warehouse = r.integer("id_stock", i);
        row.count = r.number("count", i);
        row.reserve = r.number("reserve", i);
        rows.append(row);
    }
    return rows;
}

StockRow lockRow(data::StepDb db, const StockPlace &place)
{
    return rowFrom(db.lock(kLockPlace, {{QStringLiteral("w"), place.warehouse},
                                        {QStringLiteral("g"), place.item},
                                        {QStringLiteral("ral"), colourOf(place)}}));
}

StockRow lockOrCreateRow(data::StepDb db, const StockPlace &place, const QVariant &pricesFrom)
{
    // The first lock finds an existing row without writing anything.
    StockRow row = lockRow(db, place);
    if (row.exists())
        return row;
    // The insert yields no id, so the row is looked up again under lock. That second lookup finds
    // either this insert or a concurrent one that "on conflict do nothing" yielded to. An empty
    // pricesFrom matches no row in the left join, so all four prices become 0.
    db.run(kCreate, {{QStringLiteral("w"), place.warehouse}, {QStringLiteral("g"), place.item},
                     {QStringLiteral("ral"), colourOf(place)}, {QStringLiteral("from"), pricesFrom}});
    return lockRow(db, place);
}

StockRow lockItemAndRow(data::StepDb db, const StockPlace &place)
{
    const QString itemRows = QStringLiteral("select id from stk_stocks.stock where id_ii = :g order by id");
    // This result is discarded; the call is made only for the locks it takes.
    db.lock(itemRows, {{QStringLiteral("g"), place.item}});
    // "no key update": queues the steps that change the item's stock, yet
    // lets other actions insert rows naming the item meanwhile (their
    // reference check only takes a key-share lock).
    db.lock(QStringLiteral("select id from cmn_inventory_items.inventory_items where id = :g for no key update"),
            {{QStringLiteral("g"), place.item}});
    // No pricesFrom is passed, so a row created here starts with every price at 0.
    const StockRow row = lockOrCreateRow(db, place);
    // Run again after the item lock, so rows other workstations committed while this step waited
    // are locked too.
    db.lock(itemRows, {{QStringLiteral("g"), place.item}});
    return row;
}

// A single statement sorted by id locks both rows in ascending id order, whatever the order of a
// and b. A place without a row locks nothing, and the same place given twice locks one row.
void lockInOrder(data::StepDb db, const StockPlace &a, const StockPlace &b)
{
    db.lock(QStringLiteral("select id from stk_stocks.stock where "
                           "(id_stock = :w1 and id_ii = :g1 and coalesce(id_ral, 0) = coalesce(cast(:r1 as numeric), 0)) or "
                           "(id_stock = :w2 and id_ii = :g2 and coalesce(id_ral, 0) = coalesce(cast(:r2 as numeric), 0)) "
                           "order by id"),
            {{QStringLiteral("w1"), a.warehouse}, {QStringLiteral("g1"), a.item}, {QStringLiteral("r1"), colourOf(a)},
             {QStringLiteral("w2"), b.warehouse}, {QStringLiteral("g2"), b.item}, {QStringLiteral("r2"), colourOf(b)}});
}

// An unlocked read, so the place may change before a later lockRow. The colour comes back
// coalesced to 0, never NULL.
StockPlace placeOf(data::StepDb db, qint64 rowId)
{
    const data::Rows r = db.rows(QStringLiteral("select id_stock, id_ii, coalesce(id_ral, 0) as id_ral "
                                                "from stk_stocks.stock where id = :id"),
                                 {{QStringLiteral("id"), rowId}});
    return {r.value("id_stock"), r.value("id_ii"), r.value("id_ral")};
}

// The row returned is as it was read before the add, so its count does not include qty.
StockRow addStock(data::StepDb db, const StockPlace &place, const QString &qty, const QVariant &pricesFrom)
{
    const StockRow row = lockOrCreateRow(db, place, pricesFrom);
    change(db, row, qty, 1, 0);
    return row;
}

// The check uses the locked values. With count 10 and reserve 4, qty is measured against a free 6.
bool takeFree(data::StepDb db, const StockPlace &place, const QString &qty)
{
    const StockRow row = lockRow(db, place);
    if (!row.exists() || data::isShort(db.dec(qty).toDouble(), row.free()))
        return false;
    change(db, row, qty, -1, 0);
    return true;
}

// Only reserve grows; count stays, so free shrinks by qty.
bool reserve(data::StepDb db, const StockPlace &place, const QString &qty)
{
    const StockRow row = lockRow(db, place);
    if (!row.exists() || data::isShort(db.dec(qty).toDouble(), row.free()))
        return false;
    change(db, row, qty, 0, 1);
    return true;
}

// Measured against the reserve alone; the free stock plays no part.
bool release(data::StepDb db, const StockPlace &place, const QString &qty)
{
    const StockRow row = lockRow(db, place);
    if (!row.exists() || data::isShort(db.dec(qty).toDouble(), row.reserve))
        return false;
    change(db, row, qty, 0, -1);
    return true;
}

// Both limits must hold. With reserve 5, count 3 and qty 4, the count is short and nothing is
// written.
bool takeReserved(data::StepDb db, const StockPlace &place, const QString &qty)
{
    const StockRow row = lockRow(db, place);
    const double q = db.dec(qty).toDouble();
    if (!row.exists() || data::isShort(q, row.reserve) || data::isShort(q, row.count))
        return false;
    change(db, row, qty, -1, -1);
    return true;
}

// No quantity check is made. The row must already exist, because this step never creates one.
bool giveBackReserved(data::StepDb db, const StockPlace &place, const QString &qty)
{
    const StockRow row = lockRow(db, place);
    if (!row.exists())
        return false;
    change(db, row, qty, 1, 1);
    return true;
}

} // namespace steps

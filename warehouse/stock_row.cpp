#include "warehouse/stock_row.h"

#include "data/bound.h"

#include <initializer_list>
#include <utility>

namespace warehouse {

namespace {

const QString kFind = QStringLiteral(
    "select id from stk_stocks.stock where id_stock = :w and id_ii = :g "
    "and coalesce(id_ral, 0) = coalesce(cast(:ral as numeric), 0) order by id limit 1");

// Without a conflict target the insert also stays correct on a database
// whose key was left off (rows held twice, waiting for the site's merge):
// there it simply inserts, as before the key.
const QString kCreate = QStringLiteral(
    "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) "
    "select :w, :g, coalesce(cast(:ral as numeric), 0), 0, 0, coalesce(p.price, 0), coalesce(p.job_price, 0), "
    "coalesce(p.gds_price, 0), coalesce(p.ral_price, 0) "
    "from (select 1) one left join stk_stocks.stock p on p.id = cast(:from as integer) "
    "on conflict do nothing");

} // namespace

QVariant lockStockRow(data::Connection &c, const QVariant &warehouse, const QVariant &item, const QVariant &colour,
                      const QVariant &pricesFrom)
{
    const data::Params place{{QStringLiteral("w"), warehouse}, {QStringLiteral("g"), item},
                             {QStringLiteral("ral"), colour}};
    auto row = data::open(c, kFind, place, true);
    if (row->IsEmpty()) {
        data::execute(c, kCreate, {{QStringLiteral("w"), warehouse}, {QStringLiteral("g"), item},
                                   {QStringLiteral("ral"), colour}, {QStringLiteral("from"), pricesFrom}});
        row = data::open(c, kFind, place, true);
    }
    return row->FieldByName(QStringLiteral("id")).Value();
}

QVariant lockItemAndRow(data::Connection &c, const QVariant &warehouse, const QVariant &item, const QVariant &colour)
{
    const QString itemRows = QStringLiteral("select id from stk_stocks.stock where id_ii = :g order by id");
    data::open(c, itemRows, {{QStringLiteral("g"), item}}, true);
    // "no key update": queues the steps that change the item's stock, yet
    // lets other actions insert rows naming the item meanwhile (their
    // reference check only takes a key-share lock).
    data::open(c, QStringLiteral("select id from cmn_inventory_items.inventory_items where id = :g for no key update"),
               {{QStringLiteral("g"), item}}, true);
    const QVariant row = lockStockRow(c, warehouse, item, colour);
    data::open(c, itemRows, {{QStringLiteral("g"), item}}, true);
    return row;
}

} // namespace warehouse

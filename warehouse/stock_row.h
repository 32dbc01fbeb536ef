#pragma once
// The stock row of one warehouse, item and colour, for a writing step that
// adds to it.
//
// The database holds one row per warehouse, item and colour (the key
// stock_row_key on id_stock, id_ii and coalesce(id_ral, 0): no colour is 0,
// and a row whose colour is NULL is the same row). A step that needs the row
// takes it here instead of inserting one itself: a missing row is inserted
// with "on conflict do nothing", so two workstations creating it at the same
// moment meet at the key — the second waits until the first's action ends
// and then finds its row — and the row is returned locked for the rest of
// the action.

#include <QVariant>

namespace data {
class Connection;
}

namespace warehouse {

// The id of the row of warehouse, item and colour (0 or an invalid
// QVariant: none), read with for update inside the current action. When
// there is none it is created empty: count and reserve 0, the unit costs
// (price, job_price, gds_price, ral_price) of the stock row pricesFrom, or 0
// when pricesFrom is not given. The caller adds its quantity (the journal
// then records one movement, as for any count change).
QVariant lockStockRow(data::Connection &c, const QVariant &warehouse, const QVariant &item, const QVariant &colour,
                      const QVariant &pricesFrom = {});

// For a step that averages a unit price over every stock row of an item and
// adds its quantity to one of them: locks every stock row of the item, then
// the item itself (steps receiving the same item queue there, in the order
// a finished-goods receipt takes them too), then the row of warehouse, item
// and colour (lockStockRow, created empty when missing), then the item's
// rows once more, so that rows created meanwhile on another workstation are
// locked and averaged as well. Returns the row's id.
QVariant lockItemAndRow(data::Connection &c, const QVariant &warehouse, const QVariant &item, const QVariant &colour);

} // namespace warehouse

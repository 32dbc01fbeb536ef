#pragma once
// Stock rows: the one place that finds, locks, creates, reserves, releases,
// adds to or takes from a row of stk_stocks.stock.
//
// A row is always named by its place, the warehouse, item and colour
// (StockPlace), the columns of the table's unique key stock_row_key
// (id_stock, id_ii, coalesce(id_ral, 0)): no colour is 0, and a row whose
// colour is NULL is the same row. A statement keyed by item and warehouse
// alone would touch every colour's row of that pair; one keyed by a row id
// read earlier may meet a row merged or moved since. Every change here reads
// the row locked first (for update, inside the caller's action), decides on
// what it read and writes by the row's id under that lock.
//
// A missing row is created only by the steps that add stock (lockRow with
// create): the insert says "on conflict do nothing", so two workstations
// creating the same row at once meet at the key — the second waits until
// the first's action ends, then finds that row and adds to it.

#include "data/step.h"

#include <QVariant>

namespace steps {

// Warehouse (id_stock), item (id_ii) and colour (id_ral; 0, NULL or an
// invalid QVariant: no colour).
struct StockPlace {
    QVariant warehouse;
    QVariant item;
    QVariant colour;
};

// A stock row as read locked: id 0 when the place holds none.
struct StockRow {
    qint64 id = 0;
    int warehouse = 0;
    double count = 0;
    double reserve = 0;
    bool exists() const { return id != 0; }
    // What is on hand and not reserved.
    double free() const { return count - reserve; }
};

// The rows of an item without colour (material and paint have none), with
// their warehouses, in the order of their ids. Locked: every row of the
// item, of any colour, is locked in that order, the order every
// reservation for production takes, so two workstations reserving the item
// queue; unlocked for a look before the action (what a screen offers).
QList<StockRow> colourlessRows(data::StepDb db, const QVariant &item, bool locked);

// The row of a place, locked for the rest of the action (id 0: none).
StockRow lockRow(data::StepDb db, const StockPlace &place);

// The row of a place, locked; when there is none it is created empty: count
// and reserve 0, the unit costs (price, job_price, gds_price, ral_price) of
// the stock row pricesFrom, or 0 when it is not given.
StockRow lockOrCreateRow(data::StepDb db, const StockPlace &place, const QVariant &pricesFrom = {});

// For a step that averages a unit price over every stock row of an item and
// adds its quantity to one of them: locks every row of the item, then the
// item itself (steps receiving the same item queue there, in the order a
// finished-goods receipt takes them too), then the row of the place
// (created when missing), then the item's rows once more, so that rows
// created meanwhile on another workstation are locked and averaged as well.
StockRow lockItemAndRow(data::StepDb db, const StockPlace &place);

// Locks the rows two places hold, in the order of their ids, before a step
// reads either: two steps that need the same two rows (moves in opposite
// directions) queue instead of each holding one and waiting for the other.
void lockInOrder(data::StepDb db, const StockPlace &a, const StockPlace &b);

// The place of a row named by its id (a row a person chose in a list), as
// it is now; the item is invalid when the row is gone.
StockPlace placeOf(data::StepDb db, qint64 rowId);

// count + qty on the row of the place, created when missing (pricesFrom as
// above). Returns the row.
StockRow addStock(data::StepDb db, const StockPlace &place, const QString &qty, const QVariant &pricesFrom = {});

// count − qty on the row of the place, when what is free there (count −
// reserve) covers qty (rounded as data::isShort decides). False, and
// nothing written, when it does not or the place holds no row.
bool takeFree(data::StepDb db, const StockPlace &place, const QString &qty);

// reserve + qty, when the free stock covers qty; false (nothing written)
// otherwise.
bool reserve(data::StepDb db, const StockPlace &place, const QString &qty);

// reserve − qty (a reservation given back), when the reserve covers qty;
// false (nothing written) otherwise.
bool release(data::StepDb db, const StockPlace &place, const QString &qty);

// count − qty and reserve − qty (reserved stock leaving the warehouse),
// when both cover qty; false (nothing written) otherwise.
bool takeReserved(data::StepDb db, const StockPlace &place, const QString &qty);

// count + qty and reserve + qty: what takeReserved took comes back to the
// row, reserved again for whom it was taken for (a shift record deleted).
// False, and nothing written, when the place holds no row.
bool giveBackReserved(data::StepDb db, const StockPlace &place, const QString &qty);

} // namespace steps

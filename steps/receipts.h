#pragma once
// Receipt orders: writing steps (data/step.h) for the orders themselves,
// their lines and their acceptance into stock, and the receipt of finished
// products from production. Each runs inside the caller's user action.
//
// Averaged price of an accepted receipt-order line: the item's old unit
// price is the average of its stock rows' prices weighted by their
// quantities, so
//     A = (Σ price·count + p·c) / (Σ count + c),   rounded to 4 decimals,
// over every stock row of the item in every warehouse (p, c: the line's
// price and quantity). With the item in one warehouse this is that row's
// price; after an acceptance every row of the item holds A, so the weighted
// and the plain price agree from then on.
//
// Finished goods: a request line that production has finished (state above
// 2, something made, not received yet) is first marked for receipt, which
// fixes its labour cost; saving then writes the marked lines into a receipt
// order and adds the products to the order's warehouse. Averaged unit costs
// over the stock rows of the product in the line's colour, in every
// warehouse, that hold something (count above 0), weighted by their
// quantities:
//     NP = (Σ price·count + P) / (Σ count + D)
// and likewise for the labour part (job_price, J) and the material part
// (gds_price, G); P, J, G are the line's totals, D its quantity made. Every
// input and every result is rounded to 4 decimal places, halves to even.
// The results go into every stock row of the product and colour, and NP
// becomes the product's cost price.

#include "data/step.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace steps {

// The header of a receipt order as its window gives it.
struct ReceiptOrder {
    int id = 0;                 // 0: a new order
    QDate date;
    QString documentNo;         // the accompanying document's number, text ("007" stays so)
    QVariant contractor;        // supplier, or the producing department
    QVariant warehouse;
};

// Writes a new order (id 0) or changes order.id; returns the order's id.
int saveReceiptOrder(data::StepDb db, const ReceiptOrder &order);

// Deletes an order with its lines, checked under the order's lock: an order
// with an accepted line refuses with "У ордера есть принятые строки
// спецификации!\nУдаление невозможно.". An order gone meanwhile leaves
// nothing to do.
void deleteReceiptOrder(data::StepDb db, int orderId);

// A new line of an order, not accepted: quantity and price as decimal texts
// with a point.
struct ReceiptLine {
    int orderId = 0;
    QVariant item;
    QVariant unit;
    QString quantity;
    QString price;
};
void addReceiptLine(data::StepDb db, const ReceiptLine &line);

// Accepts line lineId: adds its quantity to the order's warehouse row of the
// item (or creates the row), sets the averaged price on every row of the
// item and as the item's cost price, marks the line (and its purchase line
// and request) accepted. The order, the line and the item's stock rows are
// read locked. Returns false when nothing was written because the line is
// gone or already accepted; quantity and stock adding up to 0 refuse the
// action with a message.
bool acceptReceiptLine(data::StepDb db, int lineId);

// Deletes a line not yet accepted (its purchase line goes back to state 1),
// checked under the line's lock; an accepted line is refused. A line gone
// meanwhile leaves nothing to do.
void deleteReceiptLine(data::StepDb db, int lineId);

// Labour cost proposed for a finished line: the highest piece rate among
// the shift records of the product in the line's request, times the line's
// quantity; when that is 0, the sum of those rates times the quantity. Text
// for a select list over mnf_app.app_spec aliased `a`.
QString labourProposalSql();

// Rounds the numeric expression x to 4 decimal places, halves to even.
QString roundedSql(const QString &x);

// Toggles the receipt mark of finished line lineId, read locked: marking
// stores the labour cost proposal, unmarking sets it back to 0. Returns the
// new mark (0 or 1); a line that can no longer be received (received
// meanwhile, or gone) is left alone and gives -1.
int toggleFinishedLine(data::StepDb db, int lineId);

// Receives every marked finished line into order orderId: the order's line,
// the stock of its warehouse at the averaged unit costs, the costs of the
// product's rows of that colour everywhere, the product's cost price, the
// request line closed for receipt and its shift records marked received.
// The order, the marked lines and the products' stock rows are read locked.
// Refuses an order that is gone or has lines already, and a save with
// nothing marked. Returns the number of lines received.
int receiveFinishedGoods(data::StepDb db, int orderId);

} // namespace steps

#pragma once
// Taking receipt-order lines into stock: writing steps (data/step.h), inside
// the current user action through the handle they are given.
//
// Averaged price: the item's old unit price is the average of its stock
// rows' prices weighted by their quantities, so
//     A = (Σ price·count + p·c) / (Σ count + c),   rounded to 4 decimals,
// over every stock row of the item in every warehouse (p, c: the line's
// price and quantity). With the item in one warehouse this is that row's
// price; after an acceptance every row of the item holds A, so the weighted
// and the plain price agree from then on.

#include "data/step.h"

namespace warehouse {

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

} // namespace warehouse

#pragma once
// Taking finished products into stock: writing steps (data/step.h), inside
// the current user action through the handle they are given.
//
// A request line that production has finished (state above 2, something
// made, not received yet) is first marked for receipt, which fixes its
// labour cost; saving then writes the marked lines into a receipt order and
// adds the products to the order's warehouse.
//
// Averaged unit costs: over the stock rows of the product in the line's
// colour, in every warehouse, that hold something (count above 0), weighted
// by their quantities:
//     NP = (Σ price·count + P) / (Σ count + D)
// and likewise for the labour part (job_price, J) and the material part
// (gds_price, G); P, J, G are the line's totals, D its quantity made. Every
// input and every result is rounded to 4 decimal places, halves to even.
// The results go into every stock row of the product and colour, and NP
// becomes the product's cost price.

#include "data/step.h"

#include <QString>

namespace warehouse {

// Labour cost proposed for a line: the highest piece rate among the shift
// records of the product in the line's request, times the line's quantity;
// when that is 0, the sum of those rates times the quantity. Text for a
// select list over mnf_app.app_spec aliased `a`.
QString labourProposalSql();

// Rounds the numeric expression x to 4 decimal places, halves to even.
QString roundedSql(const QString &x);

// Toggles the receipt mark of line lineId, read locked: marking stores the
// labour cost proposal, unmarking sets it back to 0. Returns the new mark
// (0 or 1); a line that can no longer be received (received meanwhile, or
// gone) is left alone and gives -1.
int toggleFinishedLine(data::StepDb db, int lineId);

// Receives every marked line into order orderId: the order's line, the stock
// of its warehouse at the averaged unit costs, the costs of the product's
// rows of that colour everywhere, the product's cost price, the request
// line closed for receipt and its shift records marked received. The order,
// the marked lines and the products' stock rows are read locked. Refuses an
// order that is gone or has lines already, and a save with nothing marked.
// Returns the number of lines received.
int receiveFinishedGoods(data::StepDb db, int orderId);

} // namespace warehouse

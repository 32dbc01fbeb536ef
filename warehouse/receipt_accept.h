#pragma once
// The receipt-line steps are steps/receipts.h; these names stay for the
// callers that still use them (the two-workstation test, the factory load
// benchmark).

#include "steps/receipts.h"

namespace warehouse {
using steps::acceptReceiptLine;
using steps::deleteReceiptLine;
} // namespace warehouse

#pragma once
// The finished-goods receipt steps are steps/receipts.h; these names stay
// for the callers that still use them (the two-workstation test).

#include "steps/receipts.h"

namespace warehouse {
using steps::receiveFinishedGoods;
using steps::toggleFinishedLine;
} // namespace warehouse

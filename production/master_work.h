#pragma once
// Production's writing steps live in steps/production.h; the production and
// shift screens reach them under this namespace too.

#include "steps/production.h"

namespace production {

using steps::WholeLineOutcome;
using steps::reserveWholeLine;
using steps::clearLineWork;
using steps::clearSurplusWork;
using steps::mayClearWork;

} // namespace production

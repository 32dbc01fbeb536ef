#pragma once
// The shift record's writing steps live in steps/shift_record.h; the shift
// screens reach them under this namespace too.

#include "production/material.h"
#include "steps/shift_record.h"

namespace shift {

using steps::acceptRecord;
using steps::addCrewMember;
using steps::divideAmongCrew;
using steps::removeCrewRows;
using steps::changeRecord;
using steps::deleteRecord;
using steps::hasMaterialUse;
using steps::NewRecord;
using steps::priceText;
using steps::SavedRecord;
using steps::saveNewRecord;

} // namespace shift

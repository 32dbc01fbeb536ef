#pragma once
// Writing steps of a shift record's details (data/step.h): the material a
// record used. The record is locked before what decides the write is read,
// so two workstations entering uses for one record queue and the second
// sees the first one's use.

#include "data/step.h"

namespace steps {

// What the record has used of an item so far (its material-use rows).
double materialUsed(data::StepDb db, int recordId, int itemId);

// Writes a use of an item for a record: refused with "Расход ТМЦ не может
// быть больше остатка по партии!" when the uses written (meanwhile too) and
// this one together go beyond the record's norm, and when the record is
// gone.
void addMaterialUse(data::StepDb db, int recordId, int itemId, double use, double norm);

} // namespace steps

#pragma once
// Moves between warehouses: a writing step (data/step.h).

#include "data/step.h"

#include <QString>
#include <QVariant>

namespace steps {

// Moves quantity (a decimal text) of stock row sourceId into warehouse
// target, as one action: the source row and the target's row of the same
// item and colour are locked in the order of their ids; a source whose free
// balance (count − reserve) is short, or that is gone, refuses with
// "Недостаточно ресурсов для передачи!". The target row grows, or is created
// with the source's unit costs.
void moveStock(data::StepDb db, qint64 sourceId, const QVariant &target, const QString &quantity);

} // namespace steps

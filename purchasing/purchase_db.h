#pragma once
// Small reads the purchasing screens share (one cell of a statement's first
// row, whether a typed box holds a number) and the writing step of deleting
// a request (data/step.h).

#include "data/step.h"

#include <QString>

namespace purchasing {

// The first row's value of column, as text; empty when there is no row or
// the value is NULL. A "for update" statement locks the rows it reads for
// the rest of the action's transaction.
QString firstCell(const QString &sql, const QString &column);

// Whether the box text (digits with "," or "." as the decimal mark) is a
// number; an empty box or a lone mark is not.
bool isNumber(const QString &text);
// Its value (0 when it is no number).
double numberValue(const QString &text);

// Why a request may not be deleted (empty: it may): a line of it taken into a
// receipt order (or the request done) is stock that came in on it.
QString deletionRefusal(data::StepDb db, int requestId, bool locked);

// Deletes a request with its lines (the database takes them with it),
// checked again under the request's lock. Refuses what deletionRefusal
// names; a request gone meanwhile leaves nothing to do.
void deleteRequest(data::StepDb db, int requestId);

} // namespace purchasing

#pragma once
// Small reads the purchasing screens share: one cell of a statement's first
// row, whether a typed box holds a number. Their writes are steps/purchases.h.

#include <QString>

namespace purchasing {

// The first row's value of column, as text; empty when there is no row or
// the value is NULL.
QString firstCell(const QString &sql, const QString &column);

// Whether the box text (digits with "," or "." as the decimal mark) is a
// number; an empty box or a lone mark is not.
bool isNumber(const QString &text);
// Its value (0 when it is no number).
double numberValue(const QString &text);

} // namespace purchasing

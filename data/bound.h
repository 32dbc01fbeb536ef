#pragma once
// Short forms for the writing steps of the screens: a statement with its
// named parameters bound, a query opened (or opened locked) with them, and
// the rows of a statement read by column name.

#include "data/dataset.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <utility>

namespace data {

struct ResultSet;

using Params = std::initializer_list<std::pair<QString, QVariant>>;

// Runs sql with its :parameters bound, as one step of the current action.
void execute(Connection &c, const QString &sql, Params params);

// Opens a query with its :parameters bound; locked: select ... for update
// inside the action's transaction (the rows stay locked until it ends).
std::unique_ptr<Dataset> open(Connection &c, const QString &sql, Params params, bool locked = false);

// The rows of one statement, cells read by column name: a missing column or
// row, and NULL, read as empty text (0 as a number).
class Rows {
public:
    Rows(Connection &c, const QString &sql);
    // Rows already read (data::StepDb's bound statements).
    explicit Rows(std::shared_ptr<ResultSet> rs) : m_rs(std::move(rs)) {}
    int count() const;
    bool empty() const { return count() == 0; }
    QString text(const char *column, int row = 0) const;
    double number(const char *column, int row = 0) const { return text(column, row).toDouble(); }
    int integer(const char *column, int row = 0) const;
    // The cell as a value to bind again: an invalid QVariant for NULL or a
    // missing cell, so a NULL stays NULL (text() reads it as "").
    QVariant value(const char *column, int row = 0) const;
    // "1", "t" and "true" (any case) are true.
    bool flag(const char *column, int row = 0) const;

private:
    std::shared_ptr<ResultSet> m_rs;
};

} // namespace data

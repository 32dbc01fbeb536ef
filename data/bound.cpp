/*
 * Runs statements and opens datasets with named parameters bound, and reads one result's cells by
 * column name. Rows keeps the shared result, and value() is its only lookup: text, integer and
 * flag all read through it, so a missing result, column or row reads like NULL.
 */
#include "data/bound.h"

#include "data/connection.h"
#include "data/resultset.h"

#include <cmath>

namespace data {

void execute(Connection &c, const QString &sql, Params params)
{
    Command command(&c);
    command.SetCommandText(sql);
    for (const auto &p : params)
        command.SetParam(p.first, p.second);
    command.Execute();
}

std::unique_ptr<Dataset> open(Connection &c, const QString &sql, Params params, bool locked)
{
    auto ds = std::make_unique<Dataset>(&c);
    ds->SetSQL(sql);
    for (const auto &p : params)
        ds->SetParam(p.first, p.second);
    if (locked)
        ds->OpenLocked();
    else
        ds->Open();
    return ds;
}

Rows::Rows(Connection &c, const QString &sql) : m_rs(c.query(sql)) {}

int Rows::count() const { return m_rs ? m_rs->rowCount() : 0; }

QVariant Rows::value(const char *column, int row) const
{
    const int c = m_rs ? m_rs->columnIndex(QString::fromLatin1(column)) : -1;
    if (c < 0 || row < 0 || row >= count() || m_rs->isNull(row, c))
        return {};
    return m_rs->text(row, c).toString();
}

QString Rows::text(const char *column, int row) const { return value(column, row).toString(); }

// lround rounds halves away from zero, so "2.5" gives 3 and "-2.5" gives -3; empty or non-numeric
// text gives 0.
int Rows::integer(const char *column, int row) const { return int(std::lround(number(column, row))); }

bool Rows::flag(const char *column, int row) const
{
    // NULL reads as empty text here, so a NULL cell is false.
    const QString t = text(column, row).toLower();
    return t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true");
}

} // namespace data

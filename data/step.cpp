/*
 * Implements the step handle's statement calls, the refusal, and the rounding used for stock
 * checks. Each statement goes through bound: the parameter names are lower-cased, positionalParams
 * turns each :name into $n with the values in that order, and the connection binds them. lock
 * checks that an action is open, then runs the lockingSelect form of the text through rows.
 * isShort compares need with stock after rounding their difference half-to-even to four places.
 */
#include "data/step.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/resultset.h"
#include "data/sqltext.h"

#include <QMap>

#include <cfenv>
#include <cmath>
#include <utility>

namespace data {

namespace {

// Keys are lower-cased; a later pair whose name differs only in letter case replaces the earlier
// one (QMap::insert).
QMap<QString, QVariant> named(Params params)
{
    QMap<QString, QVariant> map;
    for (const auto &p : params)
        map.insert(p.first.toLower(), p.second);
    return map;
}

std::shared_ptr<ResultSet> bound(Connection &conn, const QString &sql, Params params)
{
    const PositionalSql s = positionalParams(sql, named(params));
    return conn.queryBound(s.sql, s.values);
}

} // namespace

Rows StepDb::rows(const QString &sql, Params params) const { return Rows(bound(conn, sql, params)); }

qint64 StepDb::run(const QString &sql, Params params) const { return bound(conn, sql, params)->rowsAffected; }

Rows StepDb::lock(const QString &sql, Params params) const
{
    // An action depth of zero means no action is open, so this throws DbError before any statement
    // runs.
    if (conn.actionDepth() == 0)
        throw DbError(QStringLiteral("Строки блокируются только внутри действия пользователя"));
    return rows(lockingSelect(sql), params);
}

QString StepDb::dec(const QString &number) const
{
    return normalizeDecimal(number);
}

// Fifteen significant digits: 12.5 gives "12.5" and 0.1 gives "0.1", not a 17-digit tail.
QString StepDb::dec(double number) const { return dec(QString::number(number, 'g', 15)); }

Refusal::Refusal(QString text, QString title, int flags)
    : m_text(std::move(text)), m_title(std::move(title)), m_flags(flags), m_utf8(m_text.toStdString())
{
}

void refuse(const QString &text, const QString &title, int flags)
{
    throw Refusal(text, title, flags);
}

double roundHalfEven(double value, int places)
{
    const double scale = std::pow(10.0, places);
    // The caller's rounding mode is saved and restored, so only this call runs under FE_TONEAREST,
    // where nearbyint sends ties to even: with places 0, 2.5 gives 2 and 3.5 gives 4.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value * scale) / scale;
    std::fesetround(saved);
    return r;
}

// need 10, there 9.99996: 0.00004 × 10000 = 0.4 rounds to 0, so not short.
bool isShort(double need, double there) { return roundHalfEven(need - there, 4) > 0; }

} // namespace data

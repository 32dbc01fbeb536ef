#pragma once
// Values written into statement text, named parameters, Russian display of
// numbers and dates.
//
// Text values are escaped here and nowhere else: a value can never end its
// literal, whatever the session's standard_conforming_strings says (a value
// holding a backslash is written as E'...' with the backslash doubled, as
// libpq's PQescapeLiteral does).

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace data {

// Text value for a composed statement: 'text' with quotes doubled
// (E'...' with backslashes doubled as well when the text holds one).
QString quoted(const QString &text);
// The rule for decimals in statement text: empty gives "0"; the first ","
// (else the first ".") becomes a point. The server reads a number only with
// a point: "12,5" in a statement is two values, or no statement at all.
QString normalizeDecimal(const QString &number);
// A date for statement text: to_date('DD.MM.YYYY', 'DD.MM.YYYY').
QString sqlDate(const QDate &date);
// Russian display of numbers and dates.
QString formatNumber(double value, int decimals = -1);
QString formatDate(const QDate &date);

// Replaces :name parameters in sql by literals (shared by Dataset and Command).
QString substituteParams(const QString &sql, const QMap<QString, QVariant> &params);
QString sqlLiteral(const QVariant &v);
// The same statement for binding by the server: each :name becomes $n (one
// number per name, in order of first use) and values holds the values in
// that order. A name params does not hold throws DbError.
struct PositionalSql {
    QString sql;
    QList<QVariant> values;
};
PositionalSql positionalParams(const QString &sql, const QMap<QString, QVariant> &params);
// Names of the :name parameters of a statement, in order of first use.
QStringList parameterNames(const QString &sql);

// The statement text without quoted text, quoted names, comments and
// dollar-quoted bodies (each replaced by one space): what is left are the
// words that decide what a statement does.
QString statementWords(const QString &sql);

} // namespace data

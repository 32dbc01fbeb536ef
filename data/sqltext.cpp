// Values written into statement text, named parameters, Russian display.

#include "data/sqltext.h"
#include "data/dataset.h"

#include <QLocale>
#include <cmath>

namespace data {

// For example, a'b\c becomes E'a''b\\c'. The space before E keeps it from joining a keyword or
// identifier written right before the marker.
QString quoted(const QString &text)
{
    QString t = text;
    t.remove(QChar(0));                 // the server refuses NUL in text
    t.replace(u'\'', QStringLiteral("''"));
    if (!t.contains(u'\\')) return u'\'' + t + u'\'';
    // An escape string means the same whether or not the session treats
    // backslashes in plain strings as escapes.
    t.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral(" E'") + t + u'\'';
}

QString normalizeDecimal(const QString &number)
{
    // An empty text becomes "0". Only the first comma, or when there is none the first dot, is
    // turned into a dot, so "12,5" becomes "12.5"; nothing else is checked.
    if (number.isEmpty()) return QStringLiteral("0");
    QString t = number;
    qsizetype i = t.indexOf(u',');
    if (i < 0) i = t.indexOf(u'.');
    if (i >= 0) t[i] = u'.';
    return t;
}

QString sqlDate(const QDate &date)
{
    // An invalid date gives an unquoted NULL. Otherwise the day.month.year text goes through
    // to_date with the matching mask, so the session's date style does not change how it is read.
    if (!date.isValid()) return QStringLiteral("NULL");
    return QStringLiteral("to_date('") + date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("', 'DD.MM.YYYY')");
}

QString formatNumber(double value, int decimals)
{
    QString s;
    if (decimals < 0) {
        // With decimals < 0, the value gets ten fractional digits and then loses its trailing
        // zeros and bare dot: 2.5 becomes "2.5000000000", then "2.5", then "2,5"; 3.0 becomes "3".
        s = QString::number(value, 'f', 10);
        if (s.contains(u'.')) {
            while (s.endsWith(u'0')) s.chop(1);
            if (s.endsWith(u'.')) s.chop(1);
        }
    } else {
        s = QString::number(value, 'f', decimals);
    }
    // Example: -0.001 with 2 decimals gives "-0.00": three zeros plus one dot make 4, which is
    // size-1, so the sign goes and the result is "0,00".
    if (s.startsWith(u'-') && s.count(u'0') + s.count(u'.') == s.size() - 1) s.remove(0, 1);   // no "-0"
    s.replace(u'.', u',');
    return s;
}

QString formatDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

namespace {
QString numberLiteral(const QString &digits)
{
    // A negative number is parenthesised, so "x-:p" with -5 gives "x-(-5)", not "x--5", which the
    // server would read as the start of a comment.
    return digits.startsWith(u'-') ? u'(' + digits + u')' : digits;
}
}

QString sqlLiteral(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int: case QMetaType::Short: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::SChar: case QMetaType::Char:
        return numberLiteral(QString::number(v.toLongLong()));
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::ULong: case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Unsigned values are never negative, so they need no parentheses.
        return QString::number(v.toULongLong());
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        // NaN and the infinities become quoted words, which the server accepts as float input.
        if (std::isnan(d)) return QStringLiteral("'NaN'");
        if (std::isinf(d)) return d > 0 ? QStringLiteral("'Infinity'") : QStringLiteral("'-Infinity'");
        return numberLiteral(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    case QMetaType::QDate:
        return quoted(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QDateTime:
        return quoted(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QTime:
        return quoted(v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::QByteArray:
        // The bytes are read as UTF-8 and written as ordinary quoted text.
        return quoted(QString::fromUtf8(v.toByteArray()));
    default:
        return quoted(v.toString());
    }
}

namespace {

// Walks statement text and reports each :name parameter marker to onParam
// (the name as written) and every other stretch of text to onText. Quoted
// text, quoted identifiers, dollar-quoted bodies, comments and ::type casts
// are text.
template <class OnText, class OnParam>
void scanParams(const QString &sql, OnText onText, OnParam onParam)
{
    // i marks the start of the pending stretch; each branch calls text(end) to hand over [i, end)
    // and move i to end.
    const qsizetype n = sql.size();
    const QStringView view(sql);
    qsizetype i = 0;
    auto identStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto identChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    auto text = [&](qsizetype end) {
        onText(view.mid(i, end - i));
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        // A doubled quote counts as an escaped quote, so 'it''s' is one stretch; an unclosed quote
        // runs to the end of the text.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            text(std::min(j + 1, n));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment stops before its newline, which then goes out as ordinary text.
            const qsizetype j = sql.indexOf(u'\n', i);
            text(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            text(j < 0 ? n : j + 2);
        } else if (c == u'$' && (i == 0 || !identChar(sql[i - 1]))) {
            // $tag$ ... $tag$
            qsizetype j = i + 1;
            while (j < n && identChar(sql[j])) ++j;
            // Only a $ directly before a $ ($$) or $ + identifier starting with a letter or
            // underscore opens a body; otherwise, as in $1, only the $ goes out as text.
            if (j < n && sql[j] == u'$' && (j == i + 1 || identStart(sql[i + 1]))) {
                const QString tag = sql.mid(i, j - i + 1);
                // The body runs to the next identical tag, or to the end when none follows.
                const qsizetype end = sql.indexOf(tag, j + 1);
                text(end < 0 ? n : end + tag.size());
            } else {
                text(i + 1);
            }
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {     // ::type cast
            // Both colons go out together, so in "x::date" the type name is never taken for a
            // parameter.
            text(i + 2);
        } else if (c == u':' && i + 1 < n && identStart(sql[i + 1])) {
            // A colon followed by a digit or a space falls to the last branch as text; ":id)"
            // reports "id".
            qsizetype j = i + 1;
            while (j < n && identChar(sql[j])) ++j;
            onParam(view.mid(i + 1, j - i - 1));
            i = j;
        } else {
            // Plain text goes out one character per stretch.
            text(i + 1);
        }
    }
}

} // namespace

QString substituteParams(const QString &sql, const QMap<QString, QVariant> &params)
{
    QString out;
    out.reserve(sql.size() + 32);
    scanParams(sql, [&](QStringView t) { out += t; },
               [&](QStringView name) { out += sqlLiteral(params.value(name.toString().toLower())); });
    return out;
}

// Each distinct name gets $n in order of first use, and repeats reuse it: ":x, :y, :X" gives "$1,
// $2, $1" with two values. Unlike substituteParams, an unset name throws.
PositionalSql positionalParams(const QString &sql, const QMap<QString, QVariant> &params)
{
    PositionalSql out;
    out.sql.reserve(sql.size() + 8);
    QStringList names;
    scanParams(sql, [&](QStringView t) { out.sql += t; }, [&](QStringView name) {
        const QString n = name.toString().toLower();
        qsizetype i = names.indexOf(n);
        if (i < 0) {
            if (!params.contains(n))
                throw DbError(QStringLiteral("Параметр :%1 не задан").arg(n));
            i = names.size();
            names << n;
            out.values << params.value(n);
        }
        out.sql += u'$' + QString::number(i + 1);
    });
    return out;
}

// Names of the :name parameters of a statement, in order of first use.
QStringList parameterNames(const QString &sql)
{
    QStringList names;
    scanParams(sql, [](QStringView) {}, [&](QStringView name) {
        const QString n = name.toString();
        // Names are compared case-insensitively; the first spelling is the one kept.
        if (!names.contains(n, Qt::CaseInsensitive))
            names << n;
    });
    return names;
}

// Returns the statement with each quoted string, quoted identifier, dollar body and comment
// replaced by one space, and each parameter kept as :name.
QString statementWords(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    // scanParams hands quoted text, comments and bodies over as one stretch
    // each; keep only the stretches that are plain statement text.
    scanParams(sql, [&](QStringView t) {
        const QChar c = t.isEmpty() ? QChar() : t.front();
        // A lone $ comes from the non-tag case and is plain text, while a dollar body starts with
        // $ and is longer.
        const bool opaque = c == u'\'' || c == u'"' || (c == u'$' && t.size() > 1)
            || t.startsWith(u"--") || t.startsWith(u"/*");
        if (opaque) out += u' ';
        else out += t;
    }, [&](QStringView name) { out += u':'; out += name; });
    return out;
}

void Command::Execute()
{
    // The parameters are written into the text as literals, so the statement goes out with no
    // separate values.
    if (!m_conn) throw DbError(QStringLiteral("Команда не связана с соединением"));
    m_conn->execute(substituteParams(m_sql, m_params));
}

qint64 Command::ExecuteCounted()
{
    if (!m_conn) throw DbError(QStringLiteral("Команда не связана с соединением"));
    // Returns whatever the connection's executeCounted reports for the statement.
    return m_conn->executeCounted(substituteParams(m_sql, m_params));
}

} // namespace data

/*
 * Filters and sorts the rows of a ResultSet in memory. A filter text is tokenized, then parsed by
 * recursive descent into a tree of And, Or, Not and comparison nodes, with each comparison value
 * read up front as text, folded text, number and ISO date. bind() resolves field names to columns
 * and must run before accepts(), which walks the tree for one row. Sorting turns each key column
 * into per-row ranks kept in SortCache, built from a learnt table of Russian collation weights
 * when it fits, otherwise from QCollator keys or comparisons. sortRows then stable-sorts a row
 * order by those ranks.
 */
#include "data/filter.h"

#include <QLocale>
#include <QtEndian>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace data {

bool isNumericType(FieldType t)
{
    // Boolean counts as numeric because cellNumber reads t/f/true/false as 1 or 0, so boolean
    // columns compare and sort as numbers.
    return t == FieldType::Integer || t == FieldType::Numeric || t == FieldType::Float
        || t == FieldType::Boolean;
}

bool isDateType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::DateTime || t == FieldType::Time;
}

// Reads a cell as a finite number. *ok is false, and 0 is returned, for blank text, non-numbers
// and infinities. For example, "12,5" is narrowed to "12.5" and read as 12.5, while "1e999"
// overflows and is rejected.
double cellNumber(QStringView text, bool *ok)
{
    QStringView t = text.trimmed();
    if (t.isEmpty()) { *ok = false; return 0; }
    // Plain decimal text as the server writes it (or with a decimal comma):
    // narrowed into a small buffer and read by std::from_chars.
    if (t.size() < 64) {
        char buf[64];
        qsizetype n = 0;
        bool plain = true;
        for (QChar qc : t) {
            const char16_t c = qc.unicode();
            if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E') buf[n++] = char(c);
            else if (c == u',') buf[n++] = '.';
            else { plain = false; break; }
        }
        if (plain) {
            // std::from_chars does not accept a leading '+', so it is skipped.
            const char *begin = buf + (n > 0 && buf[0] == '+' ? 1 : 0);
            double v = 0;
            const auto [end, ec] = std::from_chars(begin, buf + n, v);
            *ok = ec == std::errc() && end == buf + n && std::isfinite(v);
            return *ok ? v : 0;
        }
    }
    // Only texts with a character outside digits, signs, dots, commas and e/E get here, which is
    // why the boolean words are tested after the fast path.
    if (t.compare(u"t", Qt::CaseInsensitive) == 0 || t.compare(u"true", Qt::CaseInsensitive) == 0) { *ok = true; return 1; }
    if (t.compare(u"f", Qt::CaseInsensitive) == 0 || t.compare(u"false", Qt::CaseInsensitive) == 0) { *ok = true; return 0; }
    QString s = t.toString();
    s.replace(u',', u'.');
    bool o = false;
    double v = s.toDouble(&o);
    *ok = o && std::isfinite(v);
    return *ok ? v : 0;
}

// Case-folds one UTF-16 unit for matching. ASCII A–Z and Cyrillic А–Я shift to lower case
// directly; both Ё and ё fold to е, so a pattern with е also finds ё. Everything else goes through
// Qt's case folding.
char16_t foldLetter(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 0x20);             // А..Я
    if (c >= 0x430 && c <= 0x44F) return c;                               // а..я
    if (c == 0x401 || c == 0x451) return 0x435;                           // Ё, ё search as е
    return QChar::toCaseFolded(c);
}

// Output has exactly the input's length, one folded unit per input unit.
QString foldText(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) o[i] = foldLetter(text[i].unicode());
    return out;
}

// ---------------------------------------------------------------- like ---

namespace {
// LIKE matching with % (any run) and _ (one character), using a single backtrack point. On a
// mismatch, matching restarts just after the last % with that % swallowing one more text
// character. For example, "axb" against "a%b": the % is first tried on nothing, 'x' fails against
// 'b', then % takes 'x' and 'b' matches. When Fold is set only the text is folded, so the pattern
// must already be folded.
template <bool Fold>
bool likeMatchImpl(QStringView text, QStringView pat)
{
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pat.size()) {
            const char16_t pc = pat[p].unicode();
            const char16_t tc = Fold ? foldLetter(text[t].unicode()) : text[t].unicode();
            if (pc == u'%') { starP = ++p; starT = t; continue; }
            if (pc == u'_') { ++p; ++t; continue; }
            // A backslash makes the next pattern character literal. A backslash at the very end of
            // the pattern is compared as an ordinary character.
            if (pc == u'\\' && p + 1 < pat.size()) {
                if (pat[p + 1].unicode() == tc) { p += 2; ++t; continue; }
            } else if (pc == tc) { ++p; ++t; continue; }
        }
        if (starP < 0) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pat.size() && pat[p] == u'%') ++p;
    return p == pat.size();
}
} // namespace

bool likeMatch(QStringView text, QStringView pat) { return likeMatchImpl<false>(text, pat); }
bool likeMatchFolded(QStringView text, QStringView foldedPattern) { return likeMatchImpl<true>(text, foldedPattern); }

// --------------------------------------------------------------- parser ---

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like, NotLike, IsNull, IsNotNull };

enum class Tok { End, Ident, String, Number, Null, And, Or, Not, Like, Is, LParen, RParen, CmpOp };

// pos is the token's index in the filter text; messages report it counted from 1.
struct Token {
    Tok kind = Tok::End;
    QString text;
    int pos = 0;
};

// The DbError carries no SQLSTATE, so friendlySentence has nothing for it and userMessage shows
// this text as it stands.
[[noreturn]] void fail(const QString &filter, const QString &what)
{
    throw DbError(QStringLiteral("Неверное условие отбора «%1»: %2").arg(filter, what));
}

// Splits a filter into tokens and always ends the list with an End token at the text's length,
// which the parser's peek and take rely on. Strings use single quotes with '' as an escaped quote,
// so 'it''s' gives it's. Field names may be wrapped in [] or "", with no escape inside. Any
// malformed piece throws.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    auto isIdentChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$'; };
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        Token t;
        t.pos = i;
        if (c == u'\'') {
            QString v;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') { v += u'\''; i += 2; continue; }
                    ++i; closed = true; break;
                }
                v += s[i++];
            }
            if (!closed) fail(s, QStringLiteral("не закрыта кавычка"));
            t.kind = Tok::String; t.text = v;
        } else if (c == u'[' || c == u'"') {
            QChar close = c == u'[' ? u']' : u'"';
            int j = s.indexOf(close, i + 1);
            if (j < 0) fail(s, QStringLiteral("не закрыто имя поля"));
            t.kind = Tok::Ident; t.text = s.mid(i + 1, j - i - 1).trimmed();
            i = j + 1;
        } else if (c.isDigit() || ((c == u'-' || c == u'+') && i + 1 < n && (s[i + 1].isDigit() || s[i + 1] == u'.'))
                   || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == u'.' || s[j] == u'e' || s[j] == u'E'
                             || ((s[j] == u'-' || s[j] == u'+') && (s[j - 1] == u'e' || s[j - 1] == u'E'))))
                ++j;
            t.kind = Tok::Number; t.text = s.mid(i, j - i);
            bool ok = false;
            t.text.toDouble(&ok);
            if (!ok) fail(s, QStringLiteral("неверное число %1").arg(t.text));
            i = j;
        } else if (c == u'(') { t.kind = Tok::LParen; ++i; }
        else if (c == u')') { t.kind = Tok::RParen; ++i; }
        else if (c == u'=' ) { t.kind = Tok::CmpOp; t.text = QStringLiteral("="); ++i; if (i < n && s[i] == u'=') ++i; }
        else if (c == u'<' || c == u'>' || c == u'!') {
            t.kind = Tok::CmpOp;
            // Two-character operators are "<=", ">=", "<>" and "!="; "!=" is stored as "<>", and a
            // lone "!" is rejected.
            if (i + 1 < n && (s[i + 1] == u'=' || (c == u'<' && s[i + 1] == u'>'))) { t.text = s.mid(i, 2); i += 2; }
            else if (c == u'!') fail(s, QStringLiteral("неизвестный знак «!»"));
            else { t.text = QString(c); ++i; }
            if (t.text == u"!=") t.text = QStringLiteral("<>");
        } else if (isIdentChar(c)) {
            int j = i;
            while (j < n && isIdentChar(s[j])) ++j;
            t.text = s.mid(i, j - i);
            // Keywords are matched case-insensitively. Any other word, dots included, such as
            // "t.name", is a field name.
            const QString w = t.text.toLower();
            if (w == u"and") t.kind = Tok::And;
            else if (w == u"or") t.kind = Tok::Or;
            else if (w == u"not") t.kind = Tok::Not;
            else if (w == u"like") t.kind = Tok::Like;
            else if (w == u"is") t.kind = Tok::Is;
            else if (w == u"null") t.kind = Tok::Null;
            else t.kind = Tok::Ident;
            i = j;
        } else {
            fail(s, QStringLiteral("неожиданный знак «%1»").arg(c));
        }
        out.push_back(t);
    }
    Token end;
    end.pos = n;
    out.push_back(end);
    return out;
}

} // namespace

// And and Or use both children, Not only left, and Cmp uses the remaining fields. column stays -1
// until bindNode sets it.
struct FilterExpr::Node {
    enum Kind { And, Or, Not, Cmp } kind = Cmp;
    std::unique_ptr<Node> left, right;
    // comparison
    QString field;
    int column = -1;
    FieldType type = FieldType::Text;
    Op op = Op::Eq;
    bool valueIsNull = false;
    bool valueQuoted = false;
    QString valueText;          // as written
    QString valueFolded;        // case-folded (text compares, like pattern)
    bool valueIsNumber = false;
    double valueNumber = 0;
    QString valueDate;          // ISO form when the value reads as a date
};

namespace {

// Precedence, lowest first: or, and, not, then a comparison or a parenthesised group. and and or
// group to the left. src refers to the caller's text, so a Parser is only used inside
// FilterExpr::parse.
class Parser {
public:
    Parser(const QString &s) : src(s), toks(tokenize(s)) {}
    std::unique_ptr<FilterExpr::Node> parseAll()
    {
        auto n = parseOr();
        if (peek().kind != Tok::End)
            fail(src, QStringLiteral("лишний текст с позиции %1").arg(peek().pos + 1));
        return n;
    }
private:
    using Node = FilterExpr::Node;
    const QString &src;
    std::vector<Token> toks;
    size_t at = 0;

    const Token &peek() const { return toks[at]; }
    // Never moves past the final End token, so repeated takes at the end keep returning End and
    // peek stays in range.
    Token take() { return toks[at < toks.size() - 1 ? at++ : at]; }

    std::unique_ptr<Node> parseOr()
    {
        auto l = parseAnd();
        while (peek().kind == Tok::Or) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Or;
            n->left = std::move(l);
            n->right = parseAnd();
            l = std::move(n);
        }
        return l;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto l = parseUnary();
        while (peek().kind == Tok::And) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::And;
            n->left = std::move(l);
            n->right = parseUnary();
            l = std::move(n);
        }
        return l;
    }
    std::unique_ptr<Node> parseUnary()
    {
        if (peek().kind == Tok::Not) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Not;
            n->left = parseUnary();
            return n;
        }
        if (peek().kind == Tok::LParen) {
            take();
            auto n = parseOr();
            if (peek().kind != Tok::RParen) fail(src, QStringLiteral("не закрыта скобка"));
            take();
            return n;
        }
        return parseCmp();
    }
    // Reads "field op value", "field is [not] null" or "field [not] like value". "= null" becomes
    // IsNull and "<> null" becomes IsNotNull; any other operator with null throws.
    std::unique_ptr<Node> parseCmp()
    {
        Token f = take();
        if (f.kind != Tok::Ident)
            fail(src, f.kind == Tok::End ? QStringLiteral("условие не закончено")
                                         : QStringLiteral("ожидалось имя поля на позиции %1").arg(f.pos + 1));
        auto n = std::make_unique<Node>();
        n->kind = Node::Cmp;
        n->field = f.text;
        Token o = take();
        if (o.kind == Tok::Is) {
            bool negate = false;
            if (peek().kind == Tok::Not) { take(); negate = true; }
            if (take().kind != Tok::Null) fail(src, QStringLiteral("после is ожидается null"));
            n->op = negate ? Op::IsNotNull : Op::IsNull;
            return n;
        }
        if (o.kind == Tok::Not) {
            if (take().kind != Tok::Like) fail(src, QStringLiteral("после not ожидается like"));
            n->op = Op::NotLike;
        } else if (o.kind == Tok::Like) {
            n->op = Op::Like;
        } else if (o.kind == Tok::CmpOp) {
            const QString &t = o.text;
            n->op = t == u"=" ? Op::Eq : t == u"<>" ? Op::Ne : t == u"<" ? Op::Lt
                  : t == u">" ? Op::Gt : t == u"<=" ? Op::Le : Op::Ge;
        } else {
            fail(src, QStringLiteral("ожидалось сравнение после поля %1").arg(f.text));
        }
        Token v = take();
        if (v.kind == Tok::Null) {
            if (n->op == Op::Eq) n->op = Op::IsNull;
            else if (n->op == Op::Ne) n->op = Op::IsNotNull;
            else fail(src, QStringLiteral("null сравнивается только через = или <>"));
            return n;
        }
        if (v.kind != Tok::String && v.kind != Tok::Number)
            fail(src, QStringLiteral("ожидалось значение для поля %1").arg(f.text));
        n->valueQuoted = v.kind == Tok::String;
        n->valueText = v.text;
        n->valueFolded = foldText(v.text);
        bool ok = false;
        n->valueNumber = cellNumber(v.text, &ok);
        // A value is a number whether quoted or not: '5' and 5 both give 5, so either form
        // compares numerically with number columns.
        n->valueIsNumber = ok && (v.kind == Tok::Number || !v.text.trimmed().isEmpty());
        // Quoted t, f, true and false read as 1 or 0, so they compare with boolean columns.
        if (n->valueQuoted && (v.text.compare(u"t", Qt::CaseInsensitive) == 0 || v.text.compare(u"f", Qt::CaseInsensitive) == 0
                               || v.text.compare(u"true", Qt::CaseInsensitive) == 0 || v.text.compare(u"false", Qt::CaseInsensitive) == 0))
            n->valueIsNumber = ok;
        // Dates: ISO or DD.MM.YYYY, with an optional time. Qt's parser
        // is slow, and a value without the date's two separators ("0",
        // "12.5", a name) cannot be one: such a value is not tried.
        const QString tv = v.text.trimmed();
        // Only a value with at least two '-' or two '.' is tried as a date.
        if (tv.count(u'-') < 2 && tv.count(u'.') < 2)
            return n;
        QDateTime dt;
        // Date-time formats are tried in turn and the first valid one wins. Its time is kept in
        // full ISO form.
        for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm"}) {
            dt = QDateTime::fromString(tv, QLatin1String(fmt));
            if (dt.isValid()) break;
        }
        if (dt.isValid()) {
            n->valueDate = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else {
            // A date alone is stored as ten characters; evalCmp pads or trims it to the column's
            // form.
            QDate d = QDate::fromString(tv, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid()) d = QDate::fromString(tv, QStringLiteral("dd.MM.yyyy"));
            if (d.isValid()) n->valueDate = d.toString(QStringLiteral("yyyy-MM-dd"));
        }
        return n;
    }
};

// Resolves each comparison's field to a column index and stores the column's type in the node.
// Throws on an unknown field. The nodes then describe that ResultSet's columns, so a different
// ResultSet needs a new bind.
void bindNode(FilterExpr::Node *n, const ResultSet &rows)
{
    if (!n) return;
    if (n->kind != FilterExpr::Node::Cmp) {
        bindNode(n->left.get(), rows);
        bindNode(n->right.get(), rows);
        return;
    }
    n->column = rows.columnIndex(n->field);
    if (n->column < 0)
        throw DbError(QStringLiteral("Неверное условие отбора: нет поля «%1»").arg(n->field));
    n->type = rows.columns[size_t(n->column)].type;
}

template <typename T>
int cmp3(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The LIKE and NULL operators give false here; evalCmp handles them before any call.
bool opResult(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return false;
    }
}

// A NULL cell fails every comparison except the is-null tests, so "x <> 5" and "not like" also
// skip NULL rows. "not (x = 5)" is true for them, because Not inverts the false.
bool evalCmp(const FilterExpr::Node &n, const ResultSet &rows, int row)
{
    const bool isNull = rows.isNull(row, n.column);
    if (n.op == Op::IsNull) return isNull;
    if (n.op == Op::IsNotNull) return !isNull;
    if (isNull) return false;
    QStringView cell = rows.text(row, n.column);
    if (n.op == Op::Like || n.op == Op::NotLike) {
        // Numbers are matched as they are shown: "12.500" becomes "12.5" and "3.000" becomes "3".
        // A cell without a dot, such as "100", keeps its zeros.
        if ((n.type == FieldType::Numeric || n.type == FieldType::Float) && cell.contains(u'.')) {
            // Match numbers as they are shown to the user's eye: no trailing zeros.
            while (cell.endsWith(u'0')) cell.chop(1);
            if (cell.endsWith(u'.')) cell.chop(1);
        }
        const bool m = likeMatchFolded(cell, n.valueFolded);
        return n.op == Op::Like ? m : !m;
    }
    // A cell that is not a number falls through to the date and text comparisons below.
    if (isNumericType(n.type) && n.valueIsNumber) {
        bool ok = false;
        double v = cellNumber(cell, &ok);
        if (ok) return opResult(n.op, cmp3(v, n.valueNumber));
    }
    // Dates compare as ISO text. DateTime pads a ten-character date to midnight on either side,
    // and Date compares only the first ten characters, so a value with a time compares by its day.
    if (isDateType(n.type) && !n.valueDate.isEmpty()) {
        QString c = cell.left(19).toString();
        QString v = n.valueDate;
        if (n.type == FieldType::DateTime) {
            if (c.size() == 10) c += QStringLiteral(" 00:00:00");
            if (v.size() == 10) v += QStringLiteral(" 00:00:00");
        } else if (n.type == FieldType::Date) {
            c = c.left(10);
            v = v.left(10);
        }
        return opResult(n.op, c.compare(v));
    }
    // The last resort is a case-insensitive comparison with the value as written, not the folded
    // form used by LIKE.
    int c = QStringView(cell).compare(QStringView(n.valueText), Qt::CaseInsensitive);
    return opResult(n.op, c);
}

// And and Or short-circuit, so the right side is not evaluated once the left decides.
bool evalNode(const FilterExpr::Node *n, const ResultSet &rows, int row)
{
    switch (n->kind) {
    case FilterExpr::Node::And: return evalNode(n->left.get(), rows, row) && evalNode(n->right.get(), rows, row);
    case FilterExpr::Node::Or: return evalNode(n->left.get(), rows, row) || evalNode(n->right.get(), rows, row);
    case FilterExpr::Node::Not: return !evalNode(n->left.get(), rows, row);
    case FilterExpr::Node::Cmp: return evalCmp(*n, rows, row);
    }
    return false;
}

} // namespace

// Special members are defined here, after FilterExpr::Node is complete.
FilterExpr::FilterExpr() = default;
FilterExpr::~FilterExpr() = default;
FilterExpr::FilterExpr(FilterExpr &&) noexcept = default;
FilterExpr &FilterExpr::operator=(FilterExpr &&) noexcept = default;

// Blank or whitespace-only text gives an empty expression that accepts every row. Any syntax error
// throws DbError.
FilterExpr FilterExpr::parse(const QString &text)
{
    FilterExpr e;
    if (text.trimmed().isEmpty()) return e;
    Parser p(text);
    e.m_root = p.parseAll();
    return e;
}

// Does nothing for an empty expression.
void FilterExpr::bind(const ResultSet &rows) { bindNode(m_root.get(), rows); }

// An empty expression accepts every row; otherwise bind() must have been called with these rows
// first.
bool FilterExpr::accepts(const ResultSet &rows, int row) const
{
    return !m_root || evalNode(m_root.get(), rows, row);
}

bool FilterExpr::isEmpty() const { return !m_root; }

// ----------------------------------------------------------------- sort ---

std::vector<SortKey> parseSort(const QString &text, const ResultSet &rows)
{
    std::vector<SortKey> keys;
    const QStringList parts = text.split(u',', Qt::SkipEmptyParts);
    for (QString part : parts) {
        part = part.trimmed();
        if (part.isEmpty()) continue;
        SortKey k;
        QString name = part;
        QString dir;
        // name may be bracketed; direction is the last word.
        if (part.startsWith(u'[') || part.startsWith(u'"')) {
            QChar close = part.startsWith(u'[') ? u']' : u'"';
            int j = part.indexOf(close, 1);
            if (j < 0) throw DbError(QStringLiteral("Неверный порядок сортировки «%1»").arg(text));
            name = part.mid(1, j - 1).trimmed();
            dir = part.mid(j + 1).trimmed();
        } else {
            // The first whitespace splits the name from the direction, so "a b c" gives the
            // direction "b c" and throws.
            int sp = part.indexOf(QRegularExpression(QStringLiteral("\\s")));
            if (sp > 0) { name = part.left(sp); dir = part.mid(sp + 1).trimmed(); }
        }
        if (dir.compare(u"desc", Qt::CaseInsensitive) == 0) k.descending = true;
        else if (!dir.isEmpty() && dir.compare(u"asc", Qt::CaseInsensitive) != 0)
            throw DbError(QStringLiteral("Неверный порядок сортировки «%1»").arg(text));
        k.column = rows.columnIndex(name);
        if (k.column < 0)
            throw DbError(QStringLiteral("Сортировка: нет поля «%1»").arg(name));
        keys.push_back(k);
    }
    return keys;
}

void SortCache::clear() { m_ranks.clear(); }

bool SortCache::empty() const
{
    // True also when every column's cached rank vector is empty.
    return std::all_of(m_ranks.begin(), m_ranks.end(), [](const std::vector<int> &r) { return r.empty(); });
}

namespace {

// Case-insensitive, with numeric mode off, so digit runs compare character by character: "10"
// sorts before "9".
QCollator russianCollator()
{
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

// Whether the system's sort keys order Russian texts at all. Windows makes
// them with LCMapStringEx; Wine's gives empty keys, and then every text would
// compare equal: the collator's own comparison is used instead.
bool sortKeysOrder()
{
    // Tested once per process, with mixed letter case, so that case-insensitive keys are checked
    // too.
    static const bool order = [] {
        const QCollator c = russianCollator();
        return c.sortKey(QStringLiteral("а")).compare(c.sortKey(QStringLiteral("б"))) < 0
            && c.sortKey(QStringLiteral("Б")).compare(c.sortKey(QStringLiteral("в"))) < 0;
    }();
    return order;
}

// Sort keys for the characters Russian names are written in, as cheap as a
// table look-up per character, ordering exactly as the Russian collator
// (letter case ignored). The table is learnt from the collator itself once
// per run: the characters in its order; neighbours that differ only in an
// accent (е and ё) share the base letter's weight and differ in a second
// weight that counts only when all base letters are equal. The learnt table
// is checked against the collator on varied strings; should any disagree,
// no table is used and every text goes through the collator.
class RussianKeys {
public:
    // Built, and the table learnt, once on first use.
    static const RussianKeys &instance()
    {
        static const RussianKeys keys;
        return keys;
    }
    bool usable() const { return m_usable; }
    // Appends the key of text to out; false (out unchanged) when a
    // character is not in the table.
    bool append(QStringView text, std::vector<quint16> &out) const
    {
        const size_t start = out.size();
        bool accents = false;
        for (QChar qc : text) {
            const char16_t c = qc.unicode();
            const quint16 w = c < m_primary.size() ? m_primary[c] : 0;
            if (!w) {
                out.resize(start);
                return false;
            }
            accents |= m_secondary[c] != 0;
            out.push_back(w);
        }
        out.push_back(0);                 // ends the base letters: a shorter text first
        if (accents)
            for (QChar qc : text)
                out.push_back(quint16(m_secondary[qc.unicode()] + 1));
        return true;
    }

private:
    RussianKeys() { learn(); }

    // Printable ASCII, the Cyrillic block U+0400–U+045F and a few spaces, dashes and quotes. All
    // lie below 0x2100, the size the tables are given.
    static QList<char16_t> alphabet()
    {
        QList<char16_t> chars;
        for (char16_t c = 0x20; c < 0x7F; ++c) chars.append(c);                       // ASCII
        for (char16_t c = 0x400; c < 0x460; ++c) chars.append(c);                     // Cyrillic
        for (char16_t c : {u'\u00A0', u'«', u'»', u'°', u'–', u'—', u'‘', u'’', u'“', u'”', u'„'})
            chars.append(c);
        return chars;
    }

    // Sorts the alphabet with the collator and walks neighbours. Equal neighbours, such as a
    // letter and its other case, share both weights. For a greater neighbour, the test with
    // appended б and а tells an accent step from a letter step. For е, ё: "еб" > "ёа", because the
    // later б decides, so ё gets only a higher secondary weight. For а, б: "аб" < "ба", so б gets
    // a new primary weight.
    void learn()
    {
        const QCollator collator = russianCollator();
        QList<char16_t> chars = alphabet();
        auto str = [](char16_t c) { return QString(QChar(c)); };
        std::stable_sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) { return collator.compare(str(a), str(b)) < 0; });
        m_primary.assign(0x2100, 0);
        m_secondary.assign(0x2100, 0);
        quint16 primary = 1;
        quint8 secondary = 0;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (i > 0) {
                const QString a = str(chars[i - 1]), b = str(chars[i]);
                const int order = collator.compare(a, b);
                // After sorting by the same collator, a later character ordering before an earlier
                // one means its comparisons are not consistent. learn stops with m_usable still
                // false.
                if (order > 0)
                    return;                                   // not a total order: no table
                if (order < 0) {
                    // Only an accent apart: a later base letter decides first.
                    if (collator.compare(QString(a + u'б'), QString(b + u'а')) > 0) {
                        ++secondary;
                    } else {
                        ++primary;
                        secondary = 0;
                    }
                }
            }
            m_primary[chars[i]] = primary;
            m_secondary[chars[i]] = secondary;
        }
        m_usable = agrees(collator, chars);
    }

    // Compares the table's order with the collator's on strings of up to
    // six characters: random ones and pairs a step apart (one character
    // changed, added, removed, or its letter case changed).
    bool agrees(const QCollator &collator, const QList<char16_t> &chars) const
    {
        quint32 seed = 12345;
        auto next = [&seed](quint32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        auto randomText = [&] {
            QString s;
            const quint32 len = next(6) + 1;
            for (quint32 k = 0; k < len; ++k) s.append(QChar(chars[next(quint32(chars.size()))]));
            return s;
        };
        std::vector<quint16> ka, kb;
        for (int i = 0; i < 3000; ++i) {
            const QString a = randomText();
            QString b = a;
            const qsizetype at = qsizetype(next(quint32(a.size())));
            switch (i % 5) {
            case 0: b = randomText(); break;
            case 1: b[at] = QChar(chars[next(quint32(chars.size()))]); break;
            case 2: b.insert(at, QChar(chars[next(quint32(chars.size()))])); break;
            case 3: b.remove(at, 1); break;
            default: b[at] = b[at].isUpper() ? b[at].toLower() : b[at].toUpper(); break;
            }
            ka.clear();
            kb.clear();
            if (!append(a, ka) || !append(b, kb))
                continue;                                     // (a case change left the table)
            const int mine = std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end())   ? -1
                           : std::lexicographical_compare(kb.begin(), kb.end(), ka.begin(), ka.end()) ? 1
                                                                                                      : 0;
            const int theirs = collator.compare(a, b);
            if (mine != (theirs < 0 ? -1 : theirs > 0 ? 1 : 0))
                return false;
        }
        return true;
    }

    bool m_usable = false;
    std::vector<quint16> m_primary;       // 0: not in the table
    std::vector<quint8> m_secondary;
};

} // namespace

// Whether text columns are ranked through the learnt table.
bool russianTableInUse() { return RussianKeys::instance().usable(); }

// The column's order over all rows as ranks: NULLs (and, in number columns,
// texts that are no number) first, numbers numerically, dates as their ISO
// text, other text case-insensitively in Russian collation. Equal values
// share a rank, so that a later sort by several columns stays stable.
const std::vector<int> &SortCache::ranks(const ResultSet &rows, int column)
{
    // The vector of vectors is sized once to the column count, so later calls do not move the
    // vectors whose addresses sortRows keeps.
    if (m_ranks.size() < size_t(rows.columnCount())) m_ranks.resize(size_t(rows.columnCount()));
    std::vector<int> &out = m_ranks[size_t(column)];
    const int n = rows.rowCount();
    if (out.size() == size_t(n)) return out;
    const FieldType t = rows.columns[size_t(column)].type;
    // Marks rows that sort first: NULLs, and in number columns texts that are no number.
    std::vector<quint8> nulls(static_cast<size_t>(n));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    auto nullsFirst = [&](int a, int b, auto less) {
        // Two marked rows compare equal, so all of them share the lowest rank.
        if (nulls[size_t(a)] || nulls[size_t(b)]) return nulls[size_t(a)] > nulls[size_t(b)];
        return less(a, b);
    };
    auto rank = [&](auto less) {
        std::sort(order.begin(), order.end(), [&](int a, int b) { return nullsFirst(a, b, less); });
        out.assign(size_t(n), 0);
        int r = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            // The rank rises only when the previous row is strictly less, so equal values share
            // one rank and ranks run from 0 without gaps.
            if (i > 0 && nullsFirst(order[i - 1], order[i], less)) ++r;
            out[size_t(order[i])] = r;
        }
    };
    if (isNumericType(t)) {
        std::vector<double> numbers(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            bool ok = false;
            if (!rows.isNull(r, column)) numbers[size_t(r)] = cellNumber(rows.text(r, column), &ok);
            nulls[size_t(r)] = ok ? 0 : 1;
        }
        rank([&](int a, int b) { return numbers[size_t(a)] < numbers[size_t(b)]; });
    } else if (isDateType(t)) {
        for (int r = 0; r < n; ++r) nulls[size_t(r)] = rows.isNull(r, column) ? 1 : 0;
        // Dates compare as raw text, which orders ISO values of the same shape chronologically.
        rank([&](int a, int b) { return rows.text(a, column).compare(rows.text(b, column)) < 0; });
    } else if (!textRanksByTable(rows, column, nulls, rank)) {
        const QCollator collator = russianCollator();
        if (sortKeysOrder()) {
            std::vector<QCollatorSortKey> keys;
            keys.reserve(size_t(n));
            for (int r = 0; r < n; ++r) {
                const bool null = rows.isNull(r, column);
                nulls[size_t(r)] = null ? 1 : 0;
                // A NULL row gets the key of an empty text, but its mark already places it first.
                keys.push_back(collator.sortKey(null ? QString() : rows.text(r, column).toString()));
            }
            rank([&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        } else {
            std::vector<QString> texts(static_cast<size_t>(n));
            for (int r = 0; r < n; ++r) {
                nulls[size_t(r)] = rows.isNull(r, column) ? 1 : 0;
                if (!nulls[size_t(r)]) texts[size_t(r)] = rows.text(r, column).toString();
            }
            rank([&](int a, int b) { return collator.compare(texts[size_t(a)], texts[size_t(b)]) < 0; });
        }
    }
    return out;
}

// A text column whose every text the learnt table covers is ranked by the
// table's keys (one pool, compared as numbers); false when it cannot be.
template <class Rank>
bool SortCache::textRanksByTable(const ResultSet &rows, int column, std::vector<quint8> &nulls, Rank &rank)
{
    const RussianKeys &table = RussianKeys::instance();
    if (!table.usable()) return false;
    const int n = rows.rowCount();
    std::vector<quint16> pool;
    pool.reserve(size_t(rows.pool.size()) + size_t(n) * 2);
    // Row r's key occupies pool[starts[r], starts[r+1]); a NULL row's key is empty.
    std::vector<size_t> starts(size_t(n) + 1, 0);
    for (int r = 0; r < n; ++r) {
        const bool null = rows.isNull(r, column);
        nulls[size_t(r)] = null ? 1 : 0;
        if (!null && !table.append(rows.text(r, column), pool)) return false;
        starts[size_t(r) + 1] = pool.size();
    }
    // Weights stored most significant byte first compare as bytes (memcmp).
    for (quint16 &w : pool) w = qToBigEndian(w);
    const quint16 *base = pool.data();
    rank([&](int a, int b) {
        const size_t la = starts[size_t(a) + 1] - starts[size_t(a)], lb = starts[size_t(b) + 1] - starts[size_t(b)];
        const int c = std::memcmp(base + starts[size_t(a)], base + starts[size_t(b)], std::min(la, lb) * sizeof(quint16));
        // When one key is a prefix of the other, the shorter key comes first.
        return c != 0 ? c < 0 : la < lb;
    });
    return true;
}

// order holds row indexes and is sorted in place by the keys in turn. desc flips one key, so its
// NULLs then come last. The stable sort keeps the incoming order of rows equal on every key. Ranks
// for all keys are fetched before sorting.
void sortRows(std::vector<int> &order, const ResultSet &rows, const std::vector<SortKey> &keys, SortCache &cache)
{
    if (keys.empty() || order.size() < 2) return;
    std::vector<std::pair<const std::vector<int> *, bool>> by;
    for (const SortKey &k : keys) by.emplace_back(&cache.ranks(rows, k.column), k.descending);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const auto &[ranks, desc] : by) {
            const int ra = (*ranks)[size_t(a)], rb = (*ranks)[size_t(b)];
            if (ra != rb) return desc ? ra > rb : ra < rb;
        }
        return false;
    });
}

// Uses a throwaway cache, so each call ranks its columns again.
void sortRows(std::vector<int> &order, const ResultSet &rows, const std::vector<SortKey> &keys)
{
    SortCache cache;
    sortRows(order, rows, keys, cache);
}

} // namespace data

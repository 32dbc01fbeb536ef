#pragma once
// Client-side filter and sort of the rows a dataset holds.
//
// Filter text: comparisons "field op value" with =, <>, !=, <, >, <=, >=,
// like / not like (% any run of characters, _ one character, \ makes the next
// character literal), "field is [not] null", and / or / not (and binds tighter
// than or), parentheses. Values are 'quoted' (a quote inside doubled), numbers,
// or null. Text comparisons ignore letter case. Field names may be written
// [in brackets] or "in double quotes".

#include "data/dataset.h"

#include <QCollator>
#include <memory>
#include <vector>

namespace data {

class FilterExpr {
public:
    FilterExpr();
    ~FilterExpr();
    FilterExpr(FilterExpr &&) noexcept;
    FilterExpr &operator=(FilterExpr &&) noexcept;

    // Parses the text; throws DbError with a clear message when it cannot.
    // An empty (blank) text gives a filter that accepts every row.
    static FilterExpr parse(const QString &text);
    // Binds field names to the columns of rows; throws DbError for an
    // unknown field.
    void bind(const ResultSet &rows);
    bool accepts(const ResultSet &rows, int row) const;
    bool isEmpty() const;

    struct Node;
private:
    std::unique_ptr<Node> m_root;
};

// Like matching on already case-folded texts: % any run, _ one character,
// backslash makes the next pattern character literal.
bool likeMatch(QStringView text, QStringView pattern);
// The same on a text as it stands, folding its letters on the fly against
// a pattern folded by foldText (no copy of the text is made).
bool likeMatchFolded(QStringView text, QStringView foldedPattern);
// Letters as a search compares them: case folded, and ё/Ё as е.
char16_t foldLetter(char16_t c);
QString foldText(QStringView text);

struct SortKey {
    int column = -1;
    bool descending = false;
};
// Parses "a DESC, b ASC" against the columns of rows; throws DbError for an
// unknown name or a bad direction.
std::vector<SortKey> parseSort(const QString &text, const ResultSet &rows);
// Each column's order over the rows of one result set, worked out on the
// first sort by that column and reused by the later ones (the rows of a
// dataset change only when it opens again or posts; clear() then).
class SortCache {
public:
    void clear();
    bool empty() const;
    const std::vector<int> &ranks(const ResultSet &rows, int column);
private:
    template <class Rank>
    bool textRanksByTable(const ResultSet &rows, int column, std::vector<quint8> &nulls, Rank &rank);
    std::vector<std::vector<int>> m_ranks;
};
// Orders the given source rows in place (stable): numbers numerically, dates
// chronologically, text case-insensitively in Russian collation, NULLs first.
void sortRows(std::vector<int> &order, const ResultSet &rows, const std::vector<SortKey> &keys, SortCache &cache);
void sortRows(std::vector<int> &order, const ResultSet &rows, const std::vector<SortKey> &keys);
// Whether texts written in the usual characters are ranked by the table
// learnt from the collator (false: every text goes through the collator).
bool russianTableInUse();

// Numeric value of a cell text ("12.5", "12,5", "1"/"0", "t"/"f",
// "true"/"false"); ok=false when the text is not a number.
double cellNumber(QStringView text, bool *ok);
bool isNumericType(FieldType t);
bool isDateType(FieldType t);

} // namespace data

#pragma once
// Rows as fetched: column descriptions and every cell as UTF-16 text in one
// pool (plus a null mark). Numbers arrive as the server writes them ("12.5"),
// dates as "YYYY-MM-DD", timestamps as "YYYY-MM-DD HH:MM:SS", booleans "1"/"0".

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace data {

enum class FieldType { Text, Integer, Numeric, Float, Date, DateTime, Time, Boolean, Binary };

// The text of all cells, back to back. Grows with realloc: a large block is
// moved by remapping its pages, not copied, so a fetch never holds the text
// twice (a std::vector would, at each doubling).
class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool &other);
    TextPool(TextPool &&other) noexcept;
    TextPool &operator=(TextPool other) noexcept;
    ~TextPool();

    const char16_t *data() const { return m_data; }
    char16_t *data() { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char16_t *begin() const { return m_data; }
    const char16_t *end() const { return m_data + m_size; }
    void reserve(size_t n);
    // Room for n more characters at end(); commit() what was written there.
    // (Inline while there is room: a fetch asks once per cell.)
    char16_t *grow(size_t n) { return m_size + n <= m_capacity ? m_data + m_size : growFor(n); }
    void commit(size_t n) { m_size += n; }
    void append(const char16_t *first, const char16_t *last);
    void push_back(char16_t c) { grow(1)[0] = c; ++m_size; }

private:
    char16_t *growFor(size_t n);
    char16_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct ResultSet {
    struct Column {
        QString name;
        FieldType type = FieldType::Text;
        short sqlType = 0;      // the ODBC SQL type the column corresponds to
        qint64 size = 0;        // declared length of varchar/char (0: unlimited), precision of numeric
        short scale = 0;
        unsigned pgType = 0;    // the server's type (domains resolved to their base type)
    };
    std::vector<Column> columns;
    TextPool pool;                      // text of all cells, back to back
    std::vector<quint32> offsets;       // rowCount*colCount+1 offsets into pool
    std::vector<quint8> nulls;          // rowCount*colCount, 1 = SQL NULL
    qint64 rowsAffected = -1;           // rows changed by the last statement (insert/update/delete)

    int rowCount() const { return (columns.empty() || offsets.size() < 2) ? 0 : int((offsets.size() - 1) / columns.size()); }
    int columnCount() const { return int(columns.size()); }
    int columnIndex(const QString &name) const;     // case-insensitive, -1 when absent
    QStringView text(int row, int col) const;
    bool isNull(int row, int col) const;
    // Appends one row of cells (used by tests and table datasets). Values
    // are stored as text: bool as "1"/"0", dates ISO, numbers as written.
    void appendRow(const QList<QVariant> &cells);
    // Replaces the cells of one row (table datasets after Post).
    void replaceRow(int row, const QList<QVariant> &cells);
    // A set with these column names (all text) and no rows.
    static std::shared_ptr<ResultSet> withColumns(const QStringList &names);
};

// A value as a result set stores it: bool "1"/"0", ISO dates, shortest doubles.
QString cellText(const QVariant &v);

} // namespace data

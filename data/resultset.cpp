/*
 * Keeps fetched rows as one growable UTF-16 text block plus per-cell offsets and null marks, and
 * manages that block's memory. TextPool holds a raw block with its size and capacity: append and
 * grow go through reserve, which calls resize to realloc small blocks or map and remap large ones
 * on Linux, and release frees by the same capacity rule. ResultSet addresses cell i =
 * row*columnCount+col: offsets has one more entry than there are cells and starts with 0, so cell
 * i's text runs from offsets[i] to offsets[i+1]. appendRow and replaceRow fill the set from
 * QVariants via cellText.
 */
#include "data/resultset.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace data {

// ------------------------------------------------------------- TextPool ---

TextPool::TextPool(const TextPool &other)
{
    // append allocates through growFor, so the copy gets a fresh block of at least 4096
    // characters, or none at all when the source is empty.
    append(other.begin(), other.end());
}

TextPool::TextPool(TextPool &&other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity)
{
    // The source keeps no block, so its destructor reaches release with null and does nothing.
    other.m_data = nullptr;
    other.m_size = other.m_capacity = 0;
}

// Taking other by value makes this one operator serve as both copy and move; the old block ends up
// in other and is freed when other is destroyed.
TextPool &TextPool::operator=(TextPool other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    return *this;
}

// Large pools live in pages of their own (mmap on Linux): growing one
// remaps its pages instead of copying them, and freeing it gives the memory
// back at once. (The allocator's heap would keep the text twice while
// growing once it has raised its threshold for separate mappings.)
namespace {
// Counted in characters: 1<<19 char16_t is 1 MiB. Both resize and release test capacity against
// it, so a block's kind follows from its capacity alone.
constexpr size_t kMappedChars = size_t(1) << 19;        // 1 MB of text

bool mapped(size_t capacity)
{
#ifdef __linux__
    return capacity >= kMappedChars;
#else
    Q_UNUSED(capacity);
    return false;
#endif
}

void release(char16_t *p, size_t capacity)
{
    // Null comes from a pool that never grew or one that was moved from.
    if (!p) return;
#ifdef __linux__
    if (mapped(capacity)) {
        munmap(p, capacity * sizeof(char16_t));
        return;
    }
#endif
    std::free(p);
}

// A block of n characters holding the first size characters of p (which
// has capacity characters); p is given up.
char16_t *resize(char16_t *p, size_t size, size_t capacity, size_t n)
{
#ifdef __linux__
    // reserve calls resize only to grow, so a mapped block never reaches realloc. Mapped to mapped
    // uses mremap; heap to mapped makes a new mapping and copies only the size used characters.
    if (mapped(n)) {
        void *q;
        if (mapped(capacity)) {
            q = mremap(p, capacity * sizeof(char16_t), n * sizeof(char16_t), MREMAP_MAYMOVE);
        } else {
            q = mmap(nullptr, n * sizeof(char16_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (q != MAP_FAILED) {
                if (size) std::memcpy(q, p, size * sizeof(char16_t));
                // p is freed only once the mapping succeeded; on failure it is left as it was, and
                // since reserve assigns m_data only after resize returns, the pool still owns it.
                std::free(p);
            }
        }
        if (q == MAP_FAILED) throw std::bad_alloc();
        return static_cast<char16_t *>(q);
    }
#else
    Q_UNUSED(size);
    Q_UNUSED(capacity);
#endif
    // realloc of null acts as malloc, which covers the first growth; on failure the old block
    // stays valid.
    void *q = std::realloc(p, n * sizeof(char16_t));
    if (!q) throw std::bad_alloc();
    return static_cast<char16_t *>(q);
}
} // namespace

TextPool::~TextPool() { release(m_data, m_capacity); }

void TextPool::reserve(size_t n)
{
    if (n <= m_capacity) return;
    m_data = resize(m_data, m_size, m_capacity, n);
    m_capacity = n;
}

char16_t *TextPool::growFor(size_t n)
{
    // Growth is geometric with a floor. For example, with capacity 4096, size 4000 and n 200, the
    // new capacity is max(4200, 8192, 4096) = 8192.
    reserve(std::max<size_t>({m_size + n, m_capacity * 2, 4096}));
    return m_data + m_size;
}

void TextPool::append(const char16_t *first, const char16_t *last)
{
    const size_t n = size_t(last - first);
    // An empty cell adds no text and never allocates.
    if (n == 0) return;
    std::memcpy(grow(n), first, n * sizeof(char16_t));
    m_size += n;
}

// ------------------------------------------------------------ ResultSet ---

namespace {

// Cell text as stored in a result set (nullopt = SQL NULL).
std::optional<QString> cellFromVariant(const QVariant &v)
{
    // Both an invalid and a null variant become NULL; an empty string stays a non-null empty cell.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return cellText(v);
}

} // namespace

QString cellText(const QVariant &v)
{
    switch (v.typeId()) {
    // Doubles use the shortest text that reads back to the same value, so 0.1 is stored as "0.1";
    // other types fall to QVariant::toString.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return v.toString();
    }
}

int ResultSet::columnIndex(const QString &name) const
{
    // Only the name looked up is trimmed; stored column names are compared as they stand.
    const QString n = name.trimmed();
    // (Names of another length never match: the screens look names up per
    // cell, and most columns are told apart by their length alone.)
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.size() == n.size() && columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringView ResultSet::text(int row, int col) const
{
    // With 3 columns, row 2 col 1 gives i = 7, and its text spans offsets[7] to offsets[8]. Row
    // and column are not checked.
    const size_t i = size_t(row) * columns.size() + size_t(col);
    return QStringView(pool.data() + offsets[i], qsizetype(offsets[i + 1] - offsets[i]));
}

bool ResultSet::isNull(int row, int col) const
{
    return nulls[size_t(row) * columns.size() + size_t(col)] != 0;
}

void ResultSet::appendRow(const QList<QVariant> &cells)
{
    // A set not made by withColumns starts with empty offsets; the leading 0 is what makes
    // offsets[i]..offsets[i+1] span cell i.
    if (offsets.empty()) offsets.push_back(0);
    for (size_t c = 0; c < columns.size(); ++c) {
        // Cells missing at the end become NULL; cells beyond the column count are ignored.
        std::optional<QString> t = c < size_t(cells.size()) ? cellFromVariant(cells[qsizetype(c)]) : std::nullopt;
        if (t) {
            const char16_t *p = reinterpret_cast<const char16_t *>(t->utf16());
            pool.append(p, p + t->size());
        }
        nulls.push_back(t ? 0 : 1);
        // Every cell adds one offset; a NULL adds no text, so its span is empty.
        offsets.push_back(quint32(pool.size()));
    }
}

void ResultSet::replaceRow(int row, const QList<QVariant> &cells)
{
    // The whole set is rebuilt, because the new row's text may differ in length and every later
    // offset would shift.
    ResultSet copy;
    copy.columns = columns;
    copy.pool.reserve(pool.size());
    copy.offsets.reserve(offsets.size());
    copy.nulls.reserve(nulls.size());
    // With offsets already starting at 0, the appendRow call for the replaced row adds no second
    // leading 0.
    copy.offsets.push_back(0);
    // When row is out of range, no row is replaced and the set is rebuilt unchanged.
    const int n = rowCount();
    for (int r = 0; r < n; ++r) {
        if (r == row) {
            copy.appendRow(cells);
            continue;
        }
        for (int c = 0; c < columnCount(); ++c) {
            QStringView t = text(r, c);
            copy.pool.append(reinterpret_cast<const char16_t *>(t.utf16()),
                             reinterpret_cast<const char16_t *>(t.utf16()) + t.size());
            copy.nulls.push_back(isNull(r, c) ? 1 : 0);
            copy.offsets.push_back(quint32(copy.pool.size()));
        }
    }
    *this = std::move(copy);
}

std::shared_ptr<ResultSet> ResultSet::withColumns(const QStringList &names)
{
    // Columns keep the default Text type; the leading 0 offset gives rowCount 0 and lets appendRow
    // follow.
    auto rs = std::make_shared<ResultSet>();
    for (const QString &n : names) {
        Column c;
        c.name = n;
        rs->columns.push_back(c);
    }
    rs->offsets.push_back(0);
    return rs;
}

} // namespace data

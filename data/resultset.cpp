#include "data/resultset.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <optional>

namespace data {

// ------------------------------------------------------------ ResultSet ---

namespace {

// Cell text as stored in a result set (nullopt = SQL NULL).
std::optional<QString> cellFromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return cellText(v);
}

} // namespace

QString cellText(const QVariant &v)
{
    switch (v.typeId()) {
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
    const QString n = name.trimmed();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QStringView ResultSet::text(int row, int col) const
{
    const size_t i = size_t(row) * columns.size() + size_t(col);
    return QStringView(pool.data() + offsets[i], qsizetype(offsets[i + 1] - offsets[i]));
}

bool ResultSet::isNull(int row, int col) const
{
    return nulls[size_t(row) * columns.size() + size_t(col)] != 0;
}

void ResultSet::appendRow(const QList<QVariant> &cells)
{
    if (offsets.empty()) offsets.push_back(0);
    for (size_t c = 0; c < columns.size(); ++c) {
        std::optional<QString> t = c < size_t(cells.size()) ? cellFromVariant(cells[qsizetype(c)]) : std::nullopt;
        if (t) {
            const char16_t *p = reinterpret_cast<const char16_t *>(t->utf16());
            pool.insert(pool.end(), p, p + t->size());
        }
        nulls.push_back(t ? 0 : 1);
        offsets.push_back(quint32(pool.size()));
    }
}

void ResultSet::replaceRow(int row, const QList<QVariant> &cells)
{
    ResultSet copy;
    copy.columns = columns;
    copy.pool.reserve(pool.size());
    copy.offsets.reserve(offsets.size());
    copy.nulls.reserve(nulls.size());
    copy.offsets.push_back(0);
    const int n = rowCount();
    for (int r = 0; r < n; ++r) {
        if (r == row) {
            copy.appendRow(cells);
            continue;
        }
        for (int c = 0; c < columnCount(); ++c) {
            QStringView t = text(r, c);
            copy.pool.insert(copy.pool.end(), t.utf16(), t.utf16() + t.size());
            copy.nulls.push_back(isNull(r, c) ? 1 : 0);
            copy.offsets.push_back(quint32(copy.pool.size()));
        }
    }
    *this = std::move(copy);
}

std::shared_ptr<ResultSet> ResultSet::withColumns(const QStringList &names)
{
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

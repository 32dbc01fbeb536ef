/*
 * Implements Dataset, a cursor over rows read through a Connection, and Field, a view of one cell
 * of it. Open and Refresh send the statement with its parameters substituted, and OpenWith
 * installs the rows. rebuild() derives the visible list: every source row in sort order
 * (sortedAll, reused while rows and sort stay), then filtered. The cursor cur indexes that list,
 * not the source rows. Edit and Append fill a per-column buffer that Field::SetValue writes. Post
 * turns the changed columns into one update or insert on the table and stores the returned row in
 * the dataset's own copy of the rows. Lists closed and reopened during a user action are recorded,
 * so that reopenListsAfterFailedAction can read them again after a rollback.
 */
#include "data/dataset.h"
#include "data/action_transaction.h"
#include "data/filter.h"

#include <QPointer>
#include <QRegularExpression>
#include <numeric>
#include <optional>

namespace data {

namespace {

// Cell text as stored in a result set (nullopt = SQL NULL).
std::optional<QString> cellFromVariant(const QVariant &v)
{
    // An invalid and a null QVariant both become SQL NULL. Any other value is converted by
    // cellText, the same text form a result set stores.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return cellText(v);
}

// Trims trailing fractional zeros: "12.500" gives "12.5", "3.000" gives "3", and "-0.00" gives
// "-0" and then "0". Text without a point is left alone, since its zeros are whole digits.
// Exponent forms are also left alone, because "1.0e10" would lose digits of its exponent.
QString stripZeros(QString s)
{
    if (s.contains(u'.') && !s.contains(u'e') && !s.contains(u'E')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
        if (s == u"-0") s = QStringLiteral("0");
    }
    return s;
}

} // namespace

// -------------------------------------------------------------- Dataset ---

struct Dataset::Impl {
    Connection *conn = nullptr;
    QString sql;
    QString table;
    // Keys are lower-cased by SetParam and Param, so "Data" and "data" name the same value.
    QMap<QString, QVariant> params;      // by lower-case name
    QStringList paramNames;

    // Can be shared with other holders. Post copies it before changing a row.
    std::shared_ptr<ResultSet> rows;
    bool active = false;
    // Holds source row numbers. cur and the record number (cur + 1) count positions in this list.
    std::vector<int> visible;            // source rows after filter and sort
    int cur = -1;                         // index into visible
    bool eof = true, bof = true;

    QString sortText;
    std::vector<SortKey> sortKeys;
    SortCache sortCache;                  // per-column order of rows, kept until the rows change
    std::vector<int> sortedAll;           // every row in the current order; empty when stale
    std::vector<SortKey> sortedAllKeys;   // the sort sortedAll follows
    bool sortedAllServed = false;         // sortedAll is the rows as the server sent them
    // The rows the kept order was worked out for (closed since), by their
    // fingerprint: opened again with the same rows, the order stays.
    std::optional<size_t> keptFingerprint;
    QString serverOrderText;              // the order the statement's ORDER BY gives
    QString serverOrderSql;               // that statement
    std::vector<SortKey> serverKeys;      // serverOrderText against the rows held
    bool inServerOrder = false;           // the rows stand as the statement sent them
    QString filterText;
    FilterExpr filter;
    bool filtered = false;

    State state = State::Inactive;
    // One cell per column while editing or inserting; nullopt stands for NULL.
    std::vector<std::optional<QString>> buffer;
    // Set to 1 by Field::SetValue. Only these columns enter the statement Post builds, so columns
    // never set keep their database defaults on insert.
    std::vector<quint8> modified;
    int editRow = -1;                     // source row in Edit state

    bool closedInAction = false;          // closed by a running user action
    int closedRecNo = 0;                  // its record number then

    // Gives -1 when there is no current record, for example on an empty or closed list.
    int currentSource() const { return cur >= 0 && cur < int(visible.size()) ? visible[size_t(cur)] : -1; }

    // Text of a cell; row -1 = the current record (edit buffer while editing).
    bool cell(int col, int visibleRow, QString *owned, QStringView *view) const
    {
        // Returns false both for NULL and for a column out of range; Field treats false as a null
        // cell.
        if (!rows || col < 0 || col >= rows->columnCount()) return false;
        // Row -1 reads the edit buffer while editing or inserting, so fields of the current record
        // show unposted values. A row being inserted reads as all NULL until its fields are set.
        if (visibleRow < 0 && (state == State::Edit || state == State::Insert)) {
            const auto &b = buffer[size_t(col)];
            if (!b) return false;
            *owned = *b;
            *view = QStringView(*owned);
            return true;
        }
        const int src = visibleRow < 0 ? currentSource()
                                       : (visibleRow < int(visible.size()) ? visible[size_t(visibleRow)] : -1);
        if (src < 0 || rows->isNull(src, col)) return false;
        *view = rows->text(src, col);
        return true;
    }

    static bool sameKeys(const std::vector<SortKey> &a, const std::vector<SortKey> &b)
    {
        // The four-iterator std::equal also requires equal lengths. Keys on the same columns but
        // in another direction do not match.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SortKey &x, const SortKey &y) {
            return x.column == y.column && x.descending == y.descending;
        });
    }

    // True when the rows as sent already stand in the sort asked for: the
    // statement orders them so (SetServerOrder), and nothing was posted since.
    bool servedInOrder() const
    {
        // After Post, inServerOrder is false, and after SetSQL with another text, sql differs from
        // serverOrderSql. Either way the client sorts for itself again.
        return inServerOrder && !sortKeys.empty() && !serverKeys.empty() && sql == serverOrderSql
            && sameKeys(serverKeys, sortKeys);
    }

    // The server's order against the columns of the rows held (none when
    // it names a column they lack).
    void bindServerOrder()
    {
        serverKeys.clear();
        if (!rows || serverOrderText.isEmpty()) return;
        // A server order naming a column the rows lack leaves serverKeys empty, so servedInOrder()
        // is false and the rows are sorted on the client.
        try {
            serverKeys = parseSort(serverOrderText, *rows);
        } catch (const DbError &) {
        }
    }

    static size_t fingerprint(const ResultSet &rs)
    {
        // Covers the counts, the column names and types, and the raw cell storage, so two reads
        // with identical rows hash alike and a reopened list can keep its worked-out order.
        size_t h = qHash(rs.rowCount()) ^ qHash(rs.columnCount());
        for (const ResultSet::Column &c : rs.columns) h = qHashMulti(h, c.name, int(c.type));
        h = qHashBits(rs.pool.data(), rs.pool.size() * sizeof(char16_t), h);
        h = qHashBits(rs.offsets.data(), rs.offsets.size() * sizeof(quint32), h);
        return qHashBits(rs.nulls.data(), rs.nulls.size(), h);
    }

    // Recomputes the visible rows; keeps the record of source row keep when
    // it stays visible, else goes to the first.
    void rebuild(int keep)
    {
        visible.clear();
        if (!rows) { cur = -1; return; }
        const int n = rows->rowCount();
        visible.reserve(size_t(n));
        // All rows in the current order, kept while sort and rows stay: a
        // new filter (a search keystroke) only picks from it.
        const bool served = servedInOrder();
        // Resorted only when the row count, the sort keys or the server-order choice change. A new
        // filter, such as a search keystroke on a 1000-row list, reuses this order and only
        // filters it.
        if (sortedAll.size() != size_t(n) || !sameKeys(sortedAllKeys, sortKeys) || sortedAllServed != served) {
            sortedAll.resize(size_t(n));
            // Source order 0..n-1, which is already the wanted order when the server sent the rows
            // sorted.
            std::iota(sortedAll.begin(), sortedAll.end(), 0);
            if (!served)
                sortRows(sortedAll, *rows, sortKeys, sortCache);
            sortedAllKeys = sortKeys;
            sortedAllServed = served;
        }
        const bool useFilter = filtered && !filter.isEmpty();
        for (int r : sortedAll)
            if (!useFilter || filter.accepts(*rows, r)) visible.push_back(r);
        cur = visible.empty() ? -1 : 0;
        // The cursor follows the kept source row when it stays visible. If the filter hides it,
        // the cursor falls to the first record, or to -1 on an empty list.
        if (keep >= 0) {
            for (size_t i = 0; i < visible.size(); ++i)
                if (visible[i] == keep) { cur = int(i); break; }
        }
        // A non-empty list starts with neither Eof nor Bof set.
        eof = bof = visible.empty();
    }
};

Dataset::Dataset(Connection *connection, QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // May be null; Open, OpenLocked and Post refuse to run without a connection.
    d->conn = connection;
}

Dataset::~Dataset() = default;

Connection *Dataset::connection() const { return d->conn; }
void Dataset::setConnection(Connection *c) { d->conn = c; }

void Dataset::SetSQL(const QString &sql)
{
    d->sql = sql;
    // Clearing the table makes a dataset given a free statement read-only for Post.
    d->table.clear();
    d->paramNames = parameterNames(sql);
    QMap<QString, QVariant> kept;
    for (const QString &n : std::as_const(d->paramNames)) {
        const QString k = n.toLower();
        // Only values of parameters the new text still names are kept. A value for "data" survives
        // a new text using :data, and one for "mnth" is dropped if the text no longer names it.
        if (d->params.contains(k)) kept.insert(k, d->params.value(k));
    }
    d->params = kept;
}

QString Dataset::SQL() const { return d->sql; }

void Dataset::SetTableName(const QString &table)
{
    // SetSQL clears the table name, so the name is stored after it.
    SetSQL(QStringLiteral("select * from ") + table);
    d->table = table;
}

QString Dataset::TableName() const { return d->table; }

QStringList Dataset::ParamNames() const { return d->paramNames; }

void Dataset::SetParam(const QString &name, const QVariant &value)
{
    d->params[name.toLower()] = value;
}

QVariant Dataset::Param(const QString &name) const { return d->params.value(name.toLower()); }

// The text Open, OpenLocked and Refresh send, and the text noteReopened keeps for a failed
// opening.
QString Dataset::expandedSQL() const { return substituteParams(d->sql, d->params); }

namespace {
// Lists that a running user action closed and opened again (or failed to):
// if the action fails they show what it had written, or nothing.
struct ReopenedList {
    // Becomes null when the dataset is destroyed, and reopenListsAfterFailedAction then skips the
    // entry.
    QPointer<Dataset> list;
    int recNo = 0;
    bool failed = false;        // its last opening failed
    QString sql;                // the statement that failed
};
QList<ReopenedList> &reopenedLists()
{
    static QList<ReopenedList> lists;
    return lists;
}
void noteReopened(Dataset *ds, bool closedInAction, int recNo, bool failed)
{
    // Only lists closed while an action was running are recorded. A list opened several times
    // keeps one entry: its first record number, and the outcome and statement of its last opening.
    if (!closedInAction) return;
    // The statement of a failed opening is kept so that a retry happens only if the list still has
    // that statement.
    const QString sql = failed ? ds->expandedSQL() : QString();
    for (ReopenedList &f : reopenedLists())
        if (f.list == ds) {
            f.failed = failed;
            f.sql = sql;
            return;
        }
    reopenedLists().append({ds, recNo, failed, sql});
}
} // namespace

void Dataset::Open()
{
    // Already open: nothing is read again (Refresh does that).
    if (d->active) return;
    if (!d->conn) throw DbError(QStringLiteral("Набор данных не связан с соединением"));
    if (d->sql.trimmed().isEmpty()) throw DbError(QStringLiteral("Не задан текст запроса"));
    std::shared_ptr<ResultSet> rs;
    try {
        // A failed read is recorded for the rollback reopening and then rethrown, and the list
        // stays closed.
        rs = d->conn->query(expandedSQL());
    } catch (const DbError &) {
        noteReopened(this, d->closedInAction, d->closedRecNo, true);
        throw;
    }
    noteReopened(this, d->closedInAction, d->closedRecNo, false);
    // A missing result counts as an empty set.
    OpenWith(rs ? rs : std::make_shared<ResultSet>());
}

void Dataset::OpenLocked()
{
    // Always reads again, even when open, because the rows must be locked inside the current
    // action's transaction.
    if (d->active) Close();
    if (!d->conn) throw DbError(QStringLiteral("Набор данных не связан с соединением"));
    if (d->sql.trimmed().isEmpty()) throw DbError(QStringLiteral("Не задан текст запроса"));
    std::shared_ptr<ResultSet> rs;
    try {
        // lockRows needs an open action and adds the locking clause to the statement.
        rs = d->conn->lockRows(expandedSQL());
    } catch (const DbError &) {
        noteReopened(this, d->closedInAction, d->closedRecNo, true);
        throw;
    }
    noteReopened(this, d->closedInAction, d->closedRecNo, false);
    OpenWith(rs);
}

void reopenListsAfterFailedAction()
{
    // The list is emptied before the loop, so openings noted during the loop start a new list.
    const QList<ReopenedList> lists = std::exchange(reopenedLists(), {});
    for (const ReopenedList &f : lists) {
        if (!f.list) continue;
        try {
            if (f.list->Active()) {
                // An open list is read again to drop what the rolled-back action showed. A DbError
                // here is swallowed, so one failing list does not stop the others.
                f.list->Refresh();
            } else if (f.failed && f.list->expandedSQL() == f.sql) {
                // (a list given another statement since, such as a picker's
                // list put back, was meant to stay closed)
                f.list->Open();
                // Record number 0 means the list had no current record, so none is restored.
                if (f.recNo > 0) f.list->SetRecNo(f.recNo);
            }
        } catch (const DbError &) {
        }
    }
}

// Drops the record of reopened lists without reading any of them again.
void forgetReopenedLists() { reopenedLists().clear(); }

void Dataset::OpenWith(std::shared_ptr<ResultSet> rows)
{
    if (d->active) Close();
    d->closedInAction = false;
    if (!rows) rows = std::make_shared<ResultSet>();
    if (rows->offsets.empty()) rows->offsets.push_back(0);
    // Filter and sort are kept across Close/Open; names that the new rows
    // lack drop the sort, and make a switched-on filter fail loudly.
    FilterExpr f = FilterExpr::parse(d->filterText);
    // The filter is bound to the new columns only while it is switched on. A filter that is off is
    // bound when it is switched on.
    if (d->filtered) f.bind(*rows);
    std::vector<SortKey> keys;
    try {
        // A sort naming a column the new rows lack is dropped instead of failing the opening.
        keys = parseSort(d->sortText, *rows);
    } catch (const DbError &) {
        d->sortText.clear();
    }
    // An order worked out for these very rows before is kept (a list
    // opened again without a change between); other rows start afresh.
    const bool sameRows = d->keptFingerprint && *d->keptFingerprint == Impl::fingerprint(*rows);
    d->keptFingerprint.reset();
    if (!sameRows) {
        d->sortCache.clear();
        d->sortedAll.clear();
    }
    d->rows = std::move(rows);
    // Fresh rows stand as the statement sent them; Post clears this after it adds or changes a
    // row.
    d->inServerOrder = true;
    d->bindServerOrder();
    d->filter = std::move(f);
    d->sortKeys = std::move(keys);
    d->active = true;
    d->state = State::Browse;
    // Cursor on the first visible record.
    d->rebuild(-1);
    emit opened();
    emit rowsChanged();
    emit cursorMoved(RecNo());
}

void Dataset::Close()
{
    if (!d->active) return;
    // Remembered so that the next opening can be recorded for a rollback of the running action.
    d->closedInAction = d->conn && d->conn->actionDepth() > 0;
    d->closedRecNo = RecNo();
    d->active = false;
    d->state = State::Inactive;
    // An order that took work is kept with the rows' fingerprint.
    const bool worked = !d->sortCache.empty();
    // The hash over all rows is taken only when a sort actually did work. Otherwise the order is
    // dropped at once.
    d->keptFingerprint = worked && d->rows ? std::optional<size_t>(Impl::fingerprint(*d->rows)) : std::nullopt;
    if (!worked) d->sortedAll.clear();
    d->rows.reset();
    d->visible.clear();
    d->cur = -1;
    d->eof = d->bof = true;
    d->buffer.clear();
    d->modified.clear();
    emit closed();
    emit rowsChanged();
    emit cursorMoved(0);
}

bool Dataset::Active() const { return d->active; }

void Dataset::Refresh()
{
    // Without rows or statement, Close and Open run so that Open throws the reason.
    if (!d->active || !d->conn || d->sql.trimmed().isEmpty()) {
        // (nothing to read again: Open says why)
        Close();
        Open();
        return;
    }
    const QString sort = d->sortText;
    const int rec = RecNo();
    // The new rows are read before the shown ones go: a refresh that fails
    // (the server gone, a statement refused) leaves the list as it was, so
    // a window's choices survive a failed action and its retry.
    std::shared_ptr<ResultSet> rs = d->conn->query(expandedSQL());
    // Close is reached only after the new rows have arrived, so a failed read leaves the list, its
    // cursor and its sort untouched.
    Close();
    // Recorded as a successful opening, because the rows are already in hand.
    noteReopened(this, d->closedInAction, d->closedRecNo, false);
    OpenWith(rs ? rs : std::make_shared<ResultSet>());
    if (!sort.isEmpty() && sort != d->sortText) {
        try { SetSort(sort); } catch (const DbError &) {}
    }
    // The record is restored by position and clamped by SetRecNo: record 7 of a list that now has
    // 5 rows becomes record 5.
    if (rec > 0 && RecordCount() > 0) SetRecNo(rec);
}

int Dataset::RecordCount() const { return d->active ? int(d->visible.size()) : 0; }
// A row being inserted into an empty list counts as content.
bool Dataset::IsEmpty() const { return RecordCount() == 0 && d->state != State::Insert; }
int Dataset::RecNo() const { return d->active && d->cur >= 0 ? d->cur + 1 : 0; }

void Dataset::SetRecNo(int recNo)
{
    if (!d->active || d->visible.empty()) return;
    const int n = int(d->visible.size());
    // Out-of-range numbers are clamped to 1..n: 0 gives record 1, and 99 on 10 rows gives record
    // 10.
    const int target = std::clamp(recNo, 1, n) - 1;
    // Eof and Bof are cleared even when the cursor does not move.
    d->eof = d->bof = false;
    if (target == d->cur) return;
    d->cur = target;
    emit cursorMoved(RecNo());
}

void Dataset::First()
{
    if (!d->active) return;
    const int old = d->cur;
    // First sets Bof, and sets Eof only on an empty list.
    d->cur = d->visible.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->visible.empty();
    if (old != d->cur) emit cursorMoved(RecNo());
}

void Dataset::Last()
{
    if (!d->active) return;
    const int old = d->cur;
    d->cur = int(d->visible.size()) - 1;
    d->eof = true;
    d->bof = d->visible.empty();
    if (old != d->cur) emit cursorMoved(RecNo());
}

void Dataset::Next()
{
    if (!d->active) return;
    // On the last record Next sets Eof without moving, so a "while not Eof, read, Next" loop reads
    // the last record and then stops.
    if (d->cur + 1 >= int(d->visible.size())) { d->eof = true; return; }
    ++d->cur;
    d->eof = d->bof = false;
    emit cursorMoved(RecNo());
}

void Dataset::Prior()
{
    if (!d->active) return;
    // On the first record Prior sets Bof without moving.
    if (d->cur <= 0) { d->bof = true; return; }
    --d->cur;
    d->eof = d->bof = false;
    emit cursorMoved(RecNo());
}

// A closed dataset reports both Eof and Bof.
bool Dataset::Eof() const { return !d->active || d->eof; }
bool Dataset::Bof() const { return !d->active || d->bof; }

int Dataset::FieldCount() const { return d->rows ? d->rows->columnCount() : 0; }

QString Dataset::FieldNameAt(int column) const
{
    return d->rows && column >= 0 && column < d->rows->columnCount() ? d->rows->columns[size_t(column)].name : QString();
}

int Dataset::FieldIndex(const QString &name) const { return d->rows ? d->rows->columnIndex(name) : -1; }

Field Dataset::FieldByName(const QString &name) const
{
    const int i = FieldIndex(name);
    // A closed dataset has no columns, so it gets its own message instead of "field not found".
    if (i < 0) {
        if (!d->active) throw DbError(QStringLiteral("Набор данных закрыт: поле «%1» недоступно").arg(name));
        throw DbError(QStringLiteral("Поле «%1» не найдено").arg(name));
    }
    return Field(this, i);
}

Field Dataset::FieldAt(int column) const { return Field(this, column); }
Field Dataset::FieldAt(int visibleRow, int column) const { return Field(this, column, visibleRow); }

// The searched value is turned into stored text first: a date as yyyy-MM-dd, a date-time as
// yyyy-MM-dd HH:mm:ss, a boolean as "1" or "0". The search runs over visible rows in order and
// stops at the first match. A null or invalid value finds the first NULL cell. When nothing
// matches, the cursor stays where it was.
bool Dataset::Locate(const QString &field, const QVariant &value, bool caseInsensitive, bool partialKey)
{
    if (!d->active) return false;
    const int col = FieldIndex(field);
    if (col < 0) throw DbError(QStringLiteral("Поле «%1» не найдено").arg(field));
    const FieldType t = d->rows->columns[size_t(col)].type;
    const bool wantNull = !value.isValid() || value.isNull();
    QString want;
    if (!wantNull) {
        switch (value.typeId()) {
        case QMetaType::QDate: want = value.toDate().toString(QStringLiteral("yyyy-MM-dd")); break;
        case QMetaType::QDateTime: want = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); break;
        case QMetaType::Bool: want = value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); break;
        default: want = value.toString();
        }
    }
    bool numOk = false;
    const double wantNum = wantNull ? 0 : cellNumber(want, &numOk);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t i = 0; i < d->visible.size(); ++i) {
        const int r = d->visible[i];
        const bool null = d->rows->isNull(r, col);
        bool match;
        if (wantNull) match = null;
        else if (null) match = false;
        else {
            QStringView cell = d->rows->text(r, col);
            // Numeric columns compare as numbers, so 5 finds "5.00". With partialKey set, the
            // comparison is a text prefix instead.
            if (isNumericType(t) && numOk && !partialKey) {
                bool ok = false;
                const double v = cellNumber(cell, &ok);
                match = ok && v == wantNum;
            } else {
                match = partialKey ? cell.startsWith(want, cs) : cell.compare(want, cs) == 0;
            }
        }
        if (match) {
            d->eof = d->bof = false;
            if (d->cur != int(i)) {
                d->cur = int(i);
                emit cursorMoved(RecNo());
            }
            return true;
        }
    }
    return false;
}

void Dataset::SetSort(const QString &sort)
{
    // While closed, the text is only stored; OpenWith checks it against the rows and drops it if
    // it names an absent column.
    if (!d->active) { d->sortText = sort.trimmed(); return; }
    std::vector<SortKey> keys = parseSort(sort, *d->rows);      // throws before any change
    const int keep = d->currentSource();
    d->sortText = sort.trimmed();
    d->sortKeys = std::move(keys);
    // Clearing the kept order forces a resort, and the cursor then follows the same source row.
    d->sortedAll.clear();
    d->rebuild(keep);
    emit rowsChanged();
    emit cursorMoved(RecNo());
}

QString Dataset::Sort() const { return d->sortText; }

void Dataset::SetServerOrder(const QString &sort)
{
    d->serverOrderText = sort.trimmed();
    // The order belongs to the statement text current now, so it must be set after SetSQL. A later
    // SetSQL with another text stops it from counting.
    d->serverOrderSql = d->sql;
    d->bindServerOrder();
    if (d->active) {
        d->sortedAll.clear();
        d->rebuild(d->currentSource());
        emit rowsChanged();
    }
}

QString Dataset::ServerOrder() const { return d->serverOrderText; }

void Dataset::SetFilter(const QString &filter)
{
    // The filter in force again (a screen sets its filter on each showing):
    // every change of rows, order or filter ends in a rebuild, so the rows
    // shown are this filter's already, and the cursor stays as it is.
    if (d->active && d->filtered && d->state == State::Browse && filter == d->filterText)
        return;
    FilterExpr f = FilterExpr::parse(filter);                   // throws before any change
    // Bound to the rows only when it filters now. A filter that is off is bound later, by OpenWith
    // or SetFiltered.
    if (d->active && d->filtered) f.bind(*d->rows);
    d->filterText = filter;
    d->filter = std::move(f);
    // While filtering is off or the list is closed, the text is only stored.
    if (d->active && d->filtered) {
        d->rebuild(d->currentSource());
        emit rowsChanged();
        emit cursorMoved(RecNo());
    }
}

QString Dataset::Filter() const { return d->filterText; }

void Dataset::SetFiltered(bool on)
{
    if (on == d->filtered) return;
    if (on && d->active) {
        // Parsing or binding throws before the flag changes, so a bad filter leaves filtering as
        // it was.
        FilterExpr f = FilterExpr::parse(d->filterText);
        f.bind(*d->rows);
        d->filter = std::move(f);
    }
    d->filtered = on;
    if (d->active) {
        d->rebuild(d->currentSource());
        emit rowsChanged();
        emit cursorMoved(RecNo());
    }
}

bool Dataset::Filtered() const { return d->filtered; }

Dataset::State Dataset::state() const { return d->state; }

void Dataset::Edit()
{
    if (!d->active) throw DbError(QStringLiteral("Набор данных закрыт"));
    // Already editing or inserting: the buffer and its unposted values stay.
    if (d->state == State::Edit || d->state == State::Insert) return;
    if (d->visible.empty()) {           // nothing to change: an empty table gets its first row
        Append();
        return;
    }
    const int src = d->currentSource();
    const int nc = d->rows->columnCount();
    // The buffer starts as a copy of the current row, with NULL cells as nullopt and no column
    // marked modified.
    d->buffer.assign(size_t(nc), std::nullopt);
    d->modified.assign(size_t(nc), 0);
    for (int c = 0; c < nc; ++c)
        if (!d->rows->isNull(src, c)) d->buffer[size_t(c)] = d->rows->text(src, c).toString();
    d->editRow = src;
    d->state = State::Edit;
}

void Dataset::Append()
{
    if (!d->active) throw DbError(QStringLiteral("Набор данных закрыт"));
    // A pending edit is posted first. If that Post throws, the earlier edit stays in progress.
    if (d->state == State::Edit || d->state == State::Insert) Post();
    const int nc = d->rows->columnCount();
    d->buffer.assign(size_t(nc), std::nullopt);
    d->modified.assign(size_t(nc), 0);
    d->editRow = -1;
    d->state = State::Insert;
}

void Dataset::Cancel()
{
    // The buffer is discarded and the rows are not touched. The cursor signal lets views show the
    // stored values again.
    if (d->state != State::Edit && d->state != State::Insert) return;
    d->state = State::Browse;
    d->buffer.clear();
    d->modified.clear();
    emit cursorMoved(RecNo());
}

namespace {
QString ident(const QString &name)
{
    QString n = name;
    // Quotes inside a name are doubled: my"col becomes "my""col".
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}
QString cellLiteral(const std::optional<QString> &v)
{
    // NULL is written unquoted; every other value goes through quoted().
    return v ? quoted(*v) : QStringLiteral("NULL");
}
}

void Dataset::Post()
{
    if (d->state != State::Edit && d->state != State::Insert) return;
    // Only table datasets (SetTableName) can be posted.
    if (d->table.isEmpty()) throw DbError(QStringLiteral("Набор данных только для чтения"));
    if (!d->conn) throw DbError(QStringLiteral("Набор данных не связан с соединением"));
    const ResultSet &rs = *d->rows;
    const int nc = rs.columnCount();
    QStringList sets, names, values;
    for (int c = 0; c < nc; ++c) {
        if (!d->modified[size_t(c)]) continue;
        const QString col = ident(rs.columns[size_t(c)].name);
        sets << col + QStringLiteral(" = ") + cellLiteral(d->buffer[size_t(c)]);
        names << col;
        values << cellLiteral(d->buffer[size_t(c)]);
    }
    std::shared_ptr<ResultSet> back;
    if (d->state == State::Edit) {
        // An edit that changed no column ends without a statement.
        if (sets.isEmpty()) { d->state = State::Browse; return; }
        QStringList where;
        const int idCol = rs.columnIndex(QStringLiteral("id"));
        const int src = d->editRow;
        auto condition = [&](int c) {
            const QString col = ident(rs.columns[size_t(c)].name);
            return rs.isNull(src, c) ? col + QStringLiteral(" IS NULL")
                                     : col + QStringLiteral(" = ") + quoted(rs.text(src, c).toString());
        };
        // A non-null id column identifies the row alone. Otherwise every column must equal its old
        // value, with NULL cells matched by IS NULL.
        if (idCol >= 0 && !rs.isNull(src, idCol)) {
            where << condition(idCol);
        } else {
            for (int c = 0; c < nc; ++c) where << condition(c);
        }
        // Without a key several equal rows may match; change only one of them.
        const QString target = idCol >= 0 && !rs.isNull(src, idCol)
            ? where.join(QStringLiteral(" AND "))
            : QStringLiteral("ctid = (select ctid from ") + d->table + QStringLiteral(" where ")
                  + where.join(QStringLiteral(" AND ")) + QStringLiteral(" limit 1)");
        // returning * gives the row as stored, after defaults and triggers, which is then put into
        // the held rows.
        back = d->conn->query(QStringLiteral("update ") + d->table + QStringLiteral(" set ")
                              + sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + target
                              + QStringLiteral(" returning *"));
        // No row returned means no row still matched the old values. The state stays Edit, so the
        // person can cancel or try again.
        if (!back || back->rowCount() == 0)
            throw DbError(QStringLiteral("Строка не найдена для изменения: её изменили или удалили"));
    } else {
        // An insert with no column set asks the table for its default values.
        const QString sql = names.isEmpty()
            ? QStringLiteral("insert into ") + d->table + QStringLiteral(" default values returning *")
            : QStringLiteral("insert into ") + d->table + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                  + QStringLiteral(") values (") + values.join(QStringLiteral(", ")) + QStringLiteral(") returning *");
        back = d->conn->query(sql);
    }
    // The row as the database holds it now (defaults, triggers).
    QList<QVariant> cells;
    for (int c = 0; c < nc; ++c) {
        // Each column takes the returned value of the same name. A column the returned row lacks
        // keeps the buffer's value.
        const int bc = back && back->rowCount() > 0 ? back->columnIndex(rs.columns[size_t(c)].name) : -1;
        if (bc >= 0) cells << (back->isNull(0, bc) ? QVariant() : QVariant(back->text(0, bc).toString()));
        else cells << (d->buffer[size_t(c)] ? QVariant(*d->buffer[size_t(c)]) : QVariant());
    }
    // Copy on write: another holder of the same rows keeps seeing them unchanged.
    if (d->rows.use_count() > 1) d->rows = std::make_shared<ResultSet>(*d->rows);
    // The changed rows invalidate every kept order, so the next rebuild sorts them again.
    d->sortCache.clear();
    d->sortedAll.clear();
    d->inServerOrder = false;           // the new row stands at the end
    int keep;
    if (d->state == State::Edit) {
        // The cursor follows the changed or new row when the filter lets it through. A new row is
        // appended at the end of the source rows and placed by the sort.
        d->rows->replaceRow(d->editRow, cells);
        keep = d->editRow;
    } else {
        d->rows->appendRow(cells);
        keep = d->rows->rowCount() - 1;
    }
    d->state = State::Browse;
    d->buffer.clear();
    d->modified.clear();
    d->rebuild(keep);
    // A posted row that is visible is a real record, so Eof and Bof are cleared.
    if (d->cur >= 0) d->eof = d->bof = false;
    emit rowsChanged();
    emit cursorMoved(RecNo());
}

int Dataset::sourceRow(int visibleRow) const
{
    return visibleRow >= 0 && visibleRow < int(d->visible.size()) ? d->visible[size_t(visibleRow)] : -1;
}

const ResultSet *Dataset::rows() const { return d->rows.get(); }

// Quotes are doubled, the LIKE wildcards "%" and "_" and the backslash get a backslash before
// them, and zero characters are dropped. For example, 50%_a'b becomes 50\%\_a''b.
QString Dataset::likeLiteral(const QString &typed)
{
    QString out;
    out.reserve(typed.size() + 8);
    for (QChar c : typed) {
        if (c == u'\'') out += QStringLiteral("''");
        else if (c == u'%' || c == u'_' || c == u'\\') { out += u'\\'; out += c; }
        else if (c == QChar(0)) continue;
        else out += c;
    }
    return out;
}

// "]" is removed from the name, which is then bracketed. The match is a prefix match, or a
// substring match when contains is set: marka with "ab" and contains gives [marka] like '%ab%'.
QString Dataset::likeCondition(const QString &field, const QString &typed, bool contains)
{
    QString f = field;
    f.replace(u']', QString());
    return u'[' + f + QStringLiteral("] like '") + (contains ? QStringLiteral("%") : QString())
         + likeLiteral(typed) + QStringLiteral("%'");
}

// ---------------------------------------------------------------- Field ---

QString Field::FieldName() const { return m_ds ? m_ds->FieldNameAt(m_col) : QString(); }

FieldType Field::DataType() const
{
    const ResultSet *rs = m_ds ? m_ds->rows() : nullptr;
    // Text when there are no rows or the column is out of range.
    return rs && m_col >= 0 && m_col < rs->columnCount() ? rs->columns[size_t(m_col)].type : FieldType::Text;
}

bool Field::IsNull() const
{
    QString owned;
    QStringView v;
    // True without a dataset, for a column out of range, and for a NULL cell.
    return !m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v);
}

QString Field::AsString() const
{
    QString owned;
    QStringView v;
    if (!m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v)) return QString();
    switch (DataType()) {
    case FieldType::Numeric:
    case FieldType::Float:
        // "2.50" reads as "2.5".
        return stripZeros(v.toString());
    case FieldType::Boolean: {
        bool ok = false;
        const double n = cellNumber(v, &ok);
        // Numeric text becomes "1" or "0". Any other text, such as "t", is returned unchanged.
        return ok ? (n != 0 ? QStringLiteral("1") : QStringLiteral("0")) : v.toString();
    }
    default:
        return v.toString();
    }
}

qint64 Field::AsLargeInt() const
{
    QString owned;
    QStringView v;
    // NULL and blank cells read as 0.
    if (!m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v)) return 0;
    QStringView t = v.trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok) return i;
    const double d = cellNumber(t, &ok);
    if (!ok)
        throw DbError(QStringLiteral("Значение «%1» поля %2 не является целым числом").arg(t.toString(), FieldName()));
    // The cast truncates toward zero: "7.9" gives 7 and "-7.9" gives -7. Text that is no number
    // throws.
    return qint64(d);                   // decimals are truncated
}

// Narrowed to int from the 64-bit value.
int Field::AsInteger() const { return int(AsLargeInt()); }

double Field::AsFloat() const
{
    QString owned;
    QStringView v;
    // NULL and blank cells read as 0; other text that is no number throws.
    if (!m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v)) return 0;
    if (v.trimmed().isEmpty()) return 0;
    bool ok = false;
    const double d = cellNumber(v, &ok);
    if (!ok)
        throw DbError(QStringLiteral("Значение «%1» поля %2 не является числом").arg(v.toString(), FieldName()));
    return d;
}

QDateTime Field::AsDateTime() const
{
    QString owned;
    QStringView v;
    if (!m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v)) return QDateTime();
    const QString t = v.trimmed().toString();
    if (t.isEmpty()) return QDateTime();
    QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid()) {
        // Up to three fraction digits become milliseconds, padded on the right: ".12" gives 120
        // ms. A lone point with no digits after it is ignored.
        if (t.size() > 20 && t[19] == u'.')
            dt = dt.addMSecs(t.mid(20, 3).leftJustified(3, u'0').toInt());
        return dt;
    }
    // Date-only text, in ISO or dd.MM.yyyy form, gives midnight of that day.
    QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) d = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
    if (d.isValid()) return QDateTime(d, QTime(0, 0));
    const QTime tm = QTime::fromString(t.left(8), QStringLiteral("HH:mm:ss"));
    // A time alone is placed on 1899-12-30.
    if (tm.isValid()) return QDateTime(QDate(1899, 12, 30), tm);
    throw DbError(QStringLiteral("Значение «%1» поля %2 не является датой").arg(t, FieldName()));
}

QDate Field::AsDate() const { return AsDateTime().date(); }

bool Field::AsBoolean() const
{
    QString owned;
    QStringView v;
    if (!m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v)) return false;
    bool ok = false;
    const double d = cellNumber(v, &ok);
    // Only numeric text counts: nonzero is true, and "t" or any other text is false.
    return ok && d != 0;
}

QVariant Field::Value() const
{
    // NULL gives an invalid QVariant. Otherwise the value is typed by the column, with a boolean
    // as the integer 0 or 1.
    if (IsNull()) return QVariant();
    switch (DataType()) {
    case FieldType::Integer: return QVariant(AsLargeInt());
    case FieldType::Boolean: return QVariant(AsInteger());
    case FieldType::Numeric:
    case FieldType::Float: return QVariant(AsFloat());
    case FieldType::Date: return QVariant(AsDate());
    case FieldType::DateTime: return QVariant(AsDateTime());
    case FieldType::Time: return QVariant(AsDateTime().time());
    default: return QVariant(AsString());
    }
}

QString Field::DisplayText() const
{
    QString owned;
    QStringView v;
    if (!m_ds || !m_ds->d->cell(m_col, m_row, &owned, &v)) return QString();
    switch (DataType()) {
    case FieldType::Numeric:
    case FieldType::Float: {
        QString s = stripZeros(v.toString());
        // Shown with a comma and without trailing zeros: "1234.50" shows as "1234,5".
        s.replace(u'.', u',');
        return s;
    }
    case FieldType::Boolean:
        return AsString();
    case FieldType::Date: {
        const QDate d = QDate::fromString(v.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
        // Text that does not parse as a date is shown as stored.
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
    }
    case FieldType::DateTime: {
        const QDateTime dt = QDateTime::fromString(v.left(19).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QDate d = QDate::fromString(v.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
    }
    case FieldType::Time:
        // Only HH:mm:ss is shown; fractions of a second are cut off.
        return v.left(8).toString();
    default:
        return v.toString();
    }
}

void Field::SetValue(const QVariant &v) const
{
    if (!m_ds) throw DbError(QStringLiteral("Поле не связано с набором данных"));
    Dataset::Impl *d = m_ds->d.get();
    if (d->state != Dataset::State::Edit && d->state != Dataset::State::Insert)
        throw DbError(QStringLiteral("Набор данных не в режиме правки"));
    // Only a field of the current record (built without a row) may be set, and only in Edit or
    // Insert. An invalid or null value stores NULL, and the column is marked for Post.
    if (m_row >= 0) throw DbError(QStringLiteral("Изменять можно только текущую запись"));
    if (m_col < 0 || m_col >= int(d->buffer.size())) throw DbError(QStringLiteral("Нет такого поля"));
    d->buffer[size_t(m_col)] = cellFromVariant(v);
    d->modified[size_t(m_col)] = 1;
}

} // namespace data

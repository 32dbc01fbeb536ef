#include "data/connection.h"
#include "data/dataset.h"

#include <QRegularExpression>
#include <optional>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC wide characters are UTF-16");

namespace data {

// ---------------------------------------------------- connection strings ---

QString dataSourceConnectionString(const QString &dataSource, const QString &login, const QString &password)
{
    return QStringLiteral("Provider=MSDASQL.1;Password=") + password
         + QStringLiteral(";Persist Security Info=True;User ID=") + login
         + QStringLiteral(";Data Source=") + dataSource;
}

QString serverConnectionString(const QString &server, const QString &database, const QString &login, const QString &password)
{
    return QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + database
         + QStringLiteral(";SERVER=") + server
         + QStringLiteral(";PORT=5432;UID=") + login + QStringLiteral(";PWD=") + password + QStringLiteral(";SSLmode=allow;")
         + QStringLiteral("ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;")
         + QStringLiteral("Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;")
         + QStringLiteral("TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

namespace {
// An ODBC attribute value, braced when it holds characters that would end it.
QString odbcValue(const QString &v)
{
    if (v.contains(u';') || v.contains(u'{') || v.contains(u'}') || v.contains(u'=')
        || (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()))) {
        QString e = v;
        e.replace(u'}', QStringLiteral("}}"));
        return u'{' + e + u'}';
    }
    return v;
}
}

QString toOdbcConnectionString(const QString &connectionString)
{
    const QString s = connectionString.trimmed();
    if (!s.startsWith(QStringLiteral("Provider="), Qt::CaseInsensitive))
        return connectionString;            // the server form already is an ODBC string
    QString dsn, uid, pwd;
    // Split at ';' but let the password (which the composition puts first)
    // be found by its key; values are taken up to the next known key.
    const QStringList parts = s.split(u';');
    for (const QString &p : parts) {
        const int eq = p.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = p.left(eq).trimmed();
        const QString value = p.mid(eq + 1);
        if (key.compare(u"Data Source", Qt::CaseInsensitive) == 0) dsn = value;
        else if (key.compare(u"User ID", Qt::CaseInsensitive) == 0) uid = value;
        else if (key.compare(u"Password", Qt::CaseInsensitive) == 0) pwd = value;
    }
    return QStringLiteral("DSN=") + odbcValue(dsn) + QStringLiteral(";UID=") + odbcValue(uid)
         + QStringLiteral(";PWD=") + odbcValue(pwd);
}

bool isWritingStatement(const QString &sql)
{
    static const QRegularExpression words(
        QStringLiteral("\\b(insert|update|delete|truncate|returning|nextval|setval)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression call(
        QStringLiteral("^\\s*select\\s+([a-z_][a-z0-9_$]*\\s*\\.\\s*)?[a-z_][a-z0-9_$]*\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    if (words.match(sql).hasMatch())
        return true;
    const QRegularExpressionMatch m = call.match(sql);
    if (!m.hasMatch())
        return false;
    // Built-in functions that only read do not make a statement a write.
    static const QRegularExpression readOnly(
        QStringLiteral("^\\s*select\\s+(count|sum|min|max|avg|coalesce|round|date|pg_sequence_last_value|string_agg|lower|upper|trim|to_char|to_date|extract|date_part|now|current_date)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    return !readOnly.match(sql).hasMatch();
}

// ------------------------------------------------------------ ODBC glue ---

namespace {

std::u16string wide(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

SQLWCHAR *sqlw(std::u16string &s) { return reinterpret_cast<SQLWCHAR *>(s.data()); }

QString fromWide(const SQLWCHAR *p, qsizetype n)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(p), n);
}

// All diagnostic records of a handle, joined; the SQLSTATE of the first.
DbError diagnostics(SQLSMALLINT type, SQLHANDLE h, const QString &fallback)
{
    QStringList messages;
    QString state;
    for (SQLSMALLINT i = 1; i < 50; ++i) {
        SQLWCHAR st[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR msg[4096];
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, h, i, st, &native, msg, SQLSMALLINT(sizeof msg / sizeof msg[0]), &len);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
        if (state.isEmpty()) state = fromWide(st, 5);
        const QString m = fromWide(msg, std::min<qsizetype>(len, qsizetype(sizeof msg / sizeof msg[0]) - 1)).trimmed();
        if (!m.isEmpty() && !messages.contains(m)) messages << m;
    }
    return DbError(messages.isEmpty() ? fallback : messages.join(u'\n'), state);
}

FieldType mapType(SQLSMALLINT t, const QString &typeName)
{
    const QString tn = typeName.toLower();
    if (tn == u"bool" || tn == u"boolean") return FieldType::Boolean;
    switch (t) {
    case SQL_BIT: return FieldType::Boolean;
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: return FieldType::Integer;
    case SQL_NUMERIC: case SQL_DECIMAL: return FieldType::Numeric;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return FieldType::Float;
    case SQL_TYPE_DATE: case SQL_DATE: return FieldType::Date;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return FieldType::DateTime;
    case SQL_TYPE_TIME: case SQL_TIME: return FieldType::Time;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return FieldType::Binary;
    default: return FieldType::Text;
    }
}

// Characters a column's text needs, as far as its description tells.
SQLULEN initialWidth(const ResultSet::Column &c)
{
    switch (c.type) {
    case FieldType::Integer: return 21;
    case FieldType::Boolean: return 8;
    case FieldType::Numeric: return SQLULEN(std::clamp<qint64>(c.size + 4, 24, 1100));
    case FieldType::Float: return 32;
    case FieldType::Date: return 16;
    case FieldType::DateTime: return 40;
    case FieldType::Time: return 24;
    case FieldType::Binary: return SQLULEN(std::clamp<qint64>(c.size * 2, 16, 1024));
    case FieldType::Text:
        // Long texts are often reported by the driver's configured maximum;
        // start smaller and grow when a value does not fit.
        if (c.size > 0 && c.size <= 512) return SQLULEN(c.size);
        return 512;
    }
    return 256;
}

constexpr size_t kBlockBytes = 4u << 20;   // one block's buffers stay about 4 MB

struct StmtHandle {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~StmtHandle() { if (h) SQLFreeHandle(SQL_HANDLE_STMT, h); }
};

// Fetches the current result of a statement into a ResultSet with column-wise
// block fetch; grows a column's buffer and fetches the block again when a
// value did not fit.
std::shared_ptr<ResultSet> fetchAll(SQLHSTMT st, SQLSMALLINT ncols)
{
    auto rs = std::make_shared<ResultSet>();
    rs->columns.resize(size_t(ncols));
    QHash<QString, int> seen;
    for (SQLSMALLINT c = 0; c < ncols; ++c) {
        SQLWCHAR name[512];
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = SQLDescribeColW(st, SQLUSMALLINT(c + 1), name, 512, &nameLen, &sqlType, &size, &digits, &nullable);
        if (!SQL_SUCCEEDED(rc)) throw diagnostics(SQL_HANDLE_STMT, st, QStringLiteral("Ошибка описания столбца"));
        SQLWCHAR typeName[128] = {};
        SQLSMALLINT tnLen = 0;
        SQLColAttributeW(st, SQLUSMALLINT(c + 1), SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &tnLen, nullptr);
        ResultSet::Column &col = rs->columns[size_t(c)];
        QString n = fromWide(name, std::min<qsizetype>(nameLen, 511));
        // A repeated name gets a suffix, as the screens know it (id, id_1, ...).
        const QString key = n.toLower();
        if (seen.contains(key)) {
            int k = seen[key];
            QString candidate;
            do { candidate = n + u'_' + QString::number(k++); } while (seen.contains(candidate.toLower()));
            seen[key] = k;
            n = candidate;
            seen.insert(n.toLower(), 1);
        } else {
            seen.insert(key, 1);
        }
        col.name = n;
        col.sqlType = sqlType;
        col.size = qint64(size);
        col.scale = digits;
        col.type = mapType(sqlType, fromWide(typeName, std::min<qsizetype>(tnLen / qsizetype(sizeof(SQLWCHAR)), 127)));
    }
    rs->offsets.push_back(0);

    std::vector<SQLULEN> width(static_cast<size_t>(ncols));
    for (int c = 0; c < ncols; ++c) width[size_t(c)] = initialWidth(rs->columns[size_t(c)]);

    std::vector<std::vector<SQLWCHAR>> bufs(static_cast<size_t>(ncols));
    std::vector<std::vector<SQLLEN>> inds(static_cast<size_t>(ncols));
    std::vector<SQLUSMALLINT> status;
    SQLULEN fetched = 0;
    SQLULEN arraySize = 0;

    auto bind = [&]() {
        size_t rowBytes = 0;
        for (int c = 0; c < ncols; ++c) rowBytes += (width[size_t(c)] + 1) * sizeof(SQLWCHAR) + sizeof(SQLLEN);
        arraySize = std::clamp<SQLULEN>(SQLULEN(kBlockBytes / std::max<size_t>(rowBytes, 1)), 1, 8192);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0)))
            throw diagnostics(SQL_HANDLE_STMT, st, QStringLiteral("Ошибка выборки"));
        status.assign(arraySize, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (int c = 0; c < ncols; ++c) {
            const SQLULEN w = width[size_t(c)] + 1;
            bufs[size_t(c)].assign(w * arraySize, 0);
            inds[size_t(c)].assign(arraySize, 0);
            if (!SQL_SUCCEEDED(SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_WCHAR, bufs[size_t(c)].data(),
                                          SQLLEN(w * sizeof(SQLWCHAR)), inds[size_t(c)].data())))
                throw diagnostics(SQL_HANDLE_STMT, st, QStringLiteral("Ошибка привязки столбца"));
        }
    };
    bind();

    // The driver knows how many rows it holds: reserve for them up front.
    SQLLEN total = 0;
    if (SQL_SUCCEEDED(SQLRowCount(st, &total)) && total > 0 && total < (1 << 26)) {
        rs->nulls.reserve(size_t(total) * size_t(ncols));
        rs->offsets.reserve(size_t(total) * size_t(ncols) + 1);
    }
    bool poolReserved = false;
    SQLULEN done = 0;               // rows appended so far
    bool refetch = false;
    for (;;) {
        fetched = 0;
        const SQLRETURN rc = refetch ? SQLFetchScroll(st, SQL_FETCH_ABSOLUTE, SQLLEN(done + 1))
                                     : SQLFetchScroll(st, SQL_FETCH_NEXT, 0);
        refetch = false;
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) throw diagnostics(SQL_HANDLE_STMT, st, QStringLiteral("Ошибка выборки"));
        // Values that did not fit: grow those columns and fetch the block again.
        bool grow = false;
        for (int c = 0; c < ncols; ++c) {
            const SQLULEN w = width[size_t(c)];
            SQLULEN need = w;
            for (SQLULEN r = 0; r < fetched; ++r) {
                const SQLLEN ind = inds[size_t(c)][r];
                if (ind == SQL_NULL_DATA) continue;
                if (ind == SQL_NO_TOTAL) need = std::max(need, w * 4);
                else if (SQLULEN(ind) / sizeof(SQLWCHAR) > w) need = std::max(need, SQLULEN(ind) / sizeof(SQLWCHAR));
            }
            if (need > w) { width[size_t(c)] = need; grow = true; }
        }
        if (grow) {
            bind();
            refetch = true;
            continue;
        }
        const size_t nc = size_t(ncols);
        rs->nulls.reserve(rs->nulls.size() + fetched * nc);
        rs->offsets.reserve(rs->offsets.size() + fetched * nc);
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_NOROW || status[r] == SQL_ROW_DELETED) continue;
            if (status[r] == SQL_ROW_ERROR) throw diagnostics(SQL_HANDLE_STMT, st, QStringLiteral("Ошибка выборки строки"));
            for (size_t c = 0; c < nc; ++c) {
                const SQLLEN ind = inds[c][r];
                if (ind == SQL_NULL_DATA) {
                    rs->nulls.push_back(1);
                } else {
                    const SQLWCHAR *p = bufs[c].data() + r * (width[c] + 1);
                    const size_t len = size_t(ind) / sizeof(SQLWCHAR);
                    rs->pool.insert(rs->pool.end(), reinterpret_cast<const char16_t *>(p),
                                    reinterpret_cast<const char16_t *>(p) + len);
                    rs->nulls.push_back(0);
                }
                if (rs->pool.size() > 0xFFFFFFF0u)
                    throw DbError(QStringLiteral("Слишком большой результат запроса"));
                rs->offsets.push_back(quint32(rs->pool.size()));
            }
        }
        done += fetched;
        if (!poolReserved && total > 0 && done > 0 && SQLULEN(total) > done) {
            // Text of the rest, estimated from the first block.
            poolReserved = true;
            const double perRow = double(rs->pool.size()) / double(done);
            rs->pool.reserve(size_t(perRow * double(total) * 1.1) + 64);
        }
    }
    SQLFreeStmt(st, SQL_UNBIND);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    return rs;
}

} // namespace

// ----------------------------------------------------------- Connection ---

struct Connection::Impl {
    QString connectionString;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;

    struct Scope {
        bool owns = false;          // this scope began the open transaction
        bool savepoint = false;     // this scope holds a savepoint in it
    };
    std::vector<Scope> scopes;
    bool tx = false;

    void ensureEnv()
    {
        if (env) return;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            throw DbError(QStringLiteral("Не удалось инициализировать ODBC"));
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }

    void setAutocommit(bool on)
    {
        const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
        if (!SQL_SUCCEEDED(rc)) throw diagnostics(SQL_HANDLE_DBC, dbc, QStringLiteral("Ошибка управления транзакцией"));
    }

    void endTransaction(bool commit)
    {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
        std::optional<DbError> err;
        if (!SQL_SUCCEEDED(rc)) err = diagnostics(SQL_HANDLE_DBC, dbc, QStringLiteral("Ошибка завершения транзакции"));
        if (err && commit) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        tx = false;
        for (Scope &s : scopes) { s.owns = false; s.savepoint = false; }
        try { setAutocommit(true); } catch (const DbError &) {}
        if (err) throw *err;
    }

    QString savepointName() const { return QStringLiteral("melvix_action_") + QString::number(scopes.size()); }

    // Runs a text; rows of the last result with columns when wanted.
    std::shared_ptr<ResultSet> exec(const QString &sql, bool wantRows)
    {
        StmtHandle st;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st.h)))
            throw diagnostics(SQL_HANDLE_DBC, dbc, QStringLiteral("Не удалось создать оператор"));
        if (wantRows) {
            // A static cursor lets a block be fetched again with wider buffers.
            SQLSetStmtAttr(st.h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
            SQLSetStmtAttr(st.h, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
        }
        std::u16string text = wide(sql);
        SQLRETURN rc = SQLExecDirectW(st.h, sqlw(text), SQLINTEGER(text.size()));
        if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc))
            throw diagnostics(SQL_HANDLE_STMT, st.h, QStringLiteral("Ошибка выполнения запроса"));
        std::shared_ptr<ResultSet> last;
        for (;;) {
            SQLSMALLINT ncols = 0;
            if (rc != SQL_NO_DATA) SQLNumResultCols(st.h, &ncols);
            if (ncols > 0 && wantRows) last = fetchAll(st.h, ncols);
            rc = SQLMoreResults(st.h);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc))
                throw diagnostics(SQL_HANDLE_STMT, st.h, QStringLiteral("Ошибка выполнения запроса"));
        }
        if (!last) {
            last = std::make_shared<ResultSet>();
            last->offsets.push_back(0);
        }
        return last;
    }

    void plain(const QString &sql) { exec(sql, false); }

    // Transaction bookkeeping before a statement of the innermost action.
    void beforeStatement(bool writes)
    {
        if (scopes.empty()) return;
        Scope &s = scopes.back();
        if (!tx) {
            if (writes) {
                setAutocommit(false);
                tx = true;
                s.owns = true;
            }
            return;
        }
        if (!s.owns && !s.savepoint) {
            plain(QStringLiteral("SAVEPOINT ") + savepointName());
            s.savepoint = true;
        }
    }

    // A statement of the innermost action failed: undo that action's part.
    void afterFailure()
    {
        if (scopes.empty() || !tx) return;
        Scope &s = scopes.back();
        try {
            if (s.owns) {
                endTransaction(false);
            } else if (s.savepoint) {
                plain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName());
            }
        } catch (const DbError &) {
            // The transaction is beyond repair; drop it whole.
            try { endTransaction(false); } catch (const DbError &) {}
        }
    }

    std::shared_ptr<ResultSet> run(const QString &sql, bool writes, bool wantRows)
    {
        if (!open) throw DbError(QStringLiteral("Нет подключения к базе данных"));
        beforeStatement(writes);
        try {
            return exec(sql, wantRows);
        } catch (const DbError &) {
            afterFailure();
            throw;
        }
    }

    void disconnect()
    {
        if (dbc) {
            if (open) {
                if (tx) {
                    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
                    tx = false;
                }
                SQLDisconnect(dbc);
            }
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc = SQL_NULL_HDBC;
        }
        open = false;
        for (Scope &s : scopes) { s.owns = false; s.savepoint = false; }
    }
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    d->disconnect();
    if (d->env) SQLFreeHandle(SQL_HANDLE_ENV, d->env);
}

void Connection::setConnectionString(const QString &s) { d->connectionString = s; }
QString Connection::connectionString() const { return d->connectionString; }

void Connection::open()
{
    if (d->open) return;
    d->ensureEnv();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, d->env, &d->dbc)))
        throw diagnostics(SQL_HANDLE_ENV, d->env, QStringLiteral("Не удалось создать соединение ODBC"));
    SQLSetConnectAttr(d->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    std::u16string cs = wide(toOdbcConnectionString(d->connectionString));
    const SQLRETURN rc = SQLDriverConnectW(d->dbc, nullptr, sqlw(cs), SQLSMALLINT(cs.size()), nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        DbError e = diagnostics(SQL_HANDLE_DBC, d->dbc, QStringLiteral("Не удалось подключиться к базе данных"));
        SQLFreeHandle(SQL_HANDLE_DBC, d->dbc);
        d->dbc = SQL_NULL_HDBC;
        throw e;
    }
    d->open = true;
}

void Connection::close() { d->disconnect(); }
bool Connection::isOpen() const { return d->open; }

std::shared_ptr<ResultSet> Connection::query(const QString &sql)
{
    return d->run(sql, isWritingStatement(sql), true);
}

void Connection::execute(const QString &sql) { d->run(sql, true, false); }

void Connection::beginAction() { d->scopes.push_back({}); }

void Connection::endAction(bool success)
{
    if (d->scopes.empty()) return;
    const Impl::Scope s = d->scopes.back();
    const QString sp = d->savepointName();
    d->scopes.pop_back();
    if (!d->tx || !d->open) return;
    if (s.owns) {
        d->endTransaction(success);
    } else if (s.savepoint) {
        try {
            if (!success) d->plain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
            d->plain(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        } catch (const DbError &) {
            // Without its savepoint the outer action cannot be trusted: undo it.
            try { d->endTransaction(false); } catch (const DbError &) {}
            if (success) throw;
        }
    }
}

int Connection::actionDepth() const { return int(d->scopes.size()); }
bool Connection::inTransaction() const { return d->tx; }
void *Connection::dbc() const { return d->dbc; }

// ---------------------------------------------------------- ActionScope ---

ActionScope::ActionScope(Connection &c) : m_conn(c) { m_conn.beginAction(); }

ActionScope::~ActionScope()
{
    if (m_done) return;
    try { m_conn.endAction(false); } catch (...) {}
}

void ActionScope::commit()
{
    if (m_done) return;
    m_done = true;
    m_conn.endAction(true);
}

} // namespace data

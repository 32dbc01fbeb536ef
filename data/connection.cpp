#include "data/connection.h"
#include "data/conninfo.h"
#include "data/commit_fate.h"
#include "data/action_transaction.h"
#include "data/resultset.h"
#include "data/sqltext.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <libpq-fe.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <optional>
#include <thread>

namespace data {

// ------------------------------------------------- which statements write ---

namespace {

StatementFault &statementFaultHook()
{
    static StatementFault fault;
    return fault;
}

CommitSentHook &commitSentHook()
{
    static CommitSentHook hook;
    return hook;
}

WaitHook &waitHook()
{
    static WaitHook hook;
    return hook;
}

// Whether this thread is inside the wait window's wait. Per thread: the
// window's loop must not start another statement on the connection it waits
// for, but another thread's connection (a second workstation in the tests)
// is none of its business.
thread_local bool g_waiting = false;

// Per connection, the depths of the actions that keep their nested actions'
// writes (keepNestedWrites), innermost last.
QHash<const Connection *, QList<int>> &keptDepths()
{
    static QHash<const Connection *, QList<int>> depths;
    return depths;
}

const QRegularExpression &writingWords()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(insert|update|delete|truncate|returning|nextval|setval|merge)\\b"
                       "|\\bfor\\s+(update|no\\s+key\\s+update|share|key\\s+share)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

bool isWritingStatement(const QString &sql)
{
    const QString words = statementWords(sql);
    if (writingWords().match(words).hasMatch())
        return true;
    static const QRegularExpression call(
        QStringLiteral("^\\s*select\\s+([a-z_][a-z0-9_$]*\\s*\\.\\s*)?[a-z_][a-z0-9_$]*\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    if (!call.match(words).hasMatch())
        return false;
    // Built-in functions that only read do not make a statement a write.
    static const QRegularExpression readOnly(
        QStringLiteral("^\\s*select\\s+(count|sum|min|max|avg|coalesce|round|date|pg_sequence_last_value|string_agg|lower|upper|trim|to_char|to_date|extract|date_part|now|current_date)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    return !readOnly.match(words).hasMatch();
}

bool isWritingStatement(const QString &sql, const QStringList &writingFunctions)
{
    if (isWritingStatement(sql)) return true;
    if (writingFunctions.isEmpty()) return false;
    static const QRegularExpression call(
        QStringLiteral("([a-z_][a-z0-9_$]*)(\\s*\\.\\s*([a-z_][a-z0-9_$]*))?\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const QString words = statementWords(sql);
    for (auto it = call.globalMatch(words); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(3).isEmpty() ? m.captured(1).toLower()
                                                     : m.captured(1).toLower() + u'.' + m.captured(3).toLower();
        if (writingFunctions.contains(name)) return true;
    }
    return false;
}

SessionTimeouts SessionTimeouts::defaults()
{
    return fromEnvironment(SessionTimeouts{});
}

SessionTimeouts SessionTimeouts::fromEnvironment(SessionTimeouts t)
{
    bool ok = false;
    const int lock = qEnvironmentVariableIntValue("MELVIX_LOCK_TIMEOUT_MS", &ok);
    if (ok && lock >= 0) t.lockMs = lock;
    const int statement = qEnvironmentVariableIntValue("MELVIX_STATEMENT_TIMEOUT_MS", &ok);
    if (ok && statement >= 0) t.statementMs = statement;
    return t;
}

// -------------------------------------------------------------- fetching ---

namespace {

// Type OIDs of the server's built-in types.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184,
    kTimetz = 1266, kNumeric = 1700, kText = 25, kName = 19, kChar = 18,
};

// ODBC SQL type codes, kept in the column description for callers that know them.
enum : short {
    kSqlBit = -7, kSqlBigint = -5, kSqlSmallint = 5, kSqlInteger = 4, kSqlNumeric = 2, kSqlReal = 7,
    kSqlDouble = 8, kSqlDate = 91, kSqlTime = 92, kSqlTimestamp = 93, kSqlWChar = -8, kSqlWVarchar = -9,
    kSqlWLongVarchar = -10, kSqlLongVarBinary = -4,
};

constexpr int kVarHeader = 4;       // typmod of varchar/bpchar/numeric counts it

// How a cell's text is turned into what the screens read.
enum class Cell : quint8 { Plain, Bool, Zoned, Bytea };

// A column as the server describes it (a domain column arrives described
// by its base type and its length).
void describeColumn(ResultSet::Column &col, Cell &cell, Oid oid, int typmod)
{
    col.pgType = oid;
    cell = Cell::Plain;
    switch (oid) {
    case kBool: col.type = FieldType::Boolean; col.sqlType = kSqlBit; col.size = 1; cell = Cell::Bool; break;
    case kInt2: col.type = FieldType::Integer; col.sqlType = kSqlSmallint; col.size = 5; break;
    case kInt4: case kOid: col.type = FieldType::Integer; col.sqlType = kSqlInteger; col.size = 10; break;
    case kInt8: col.type = FieldType::Integer; col.sqlType = kSqlBigint; col.size = 19; break;
    case kNumeric:
        col.type = FieldType::Numeric;
        col.sqlType = kSqlNumeric;
        if (typmod >= kVarHeader) {
            col.size = ((typmod - kVarHeader) >> 16) & 0xffff;
            col.scale = short((typmod - kVarHeader) & 0xffff);
        } else {
            col.size = 28;
            col.scale = 6;
        }
        break;
    case kFloat4: col.type = FieldType::Float; col.sqlType = kSqlReal; col.size = 7; break;
    case kFloat8: col.type = FieldType::Float; col.sqlType = kSqlDouble; col.size = 15; break;
    case kDate: col.type = FieldType::Date; col.sqlType = kSqlDate; col.size = 10; break;
    case kTime: col.type = FieldType::Time; col.sqlType = kSqlTime; col.size = 8; break;
    case kTimetz: col.type = FieldType::Time; col.sqlType = kSqlTime; col.size = 8; cell = Cell::Zoned; break;
    case kTimestamp: col.type = FieldType::DateTime; col.sqlType = kSqlTimestamp; col.size = 26; break;
    case kTimestamptz:
        col.type = FieldType::DateTime; col.sqlType = kSqlTimestamp; col.size = 26; cell = Cell::Zoned; break;
    case kBytea: col.type = FieldType::Binary; col.sqlType = kSqlLongVarBinary; cell = Cell::Bytea; break;
    case kBpchar: case kVarchar:
        col.type = FieldType::Text;
        col.sqlType = oid == kBpchar ? kSqlWChar : kSqlWVarchar;
        col.size = typmod >= kVarHeader ? typmod - kVarHeader : 0;
        break;
    default:
        col.type = FieldType::Text;
        col.sqlType = kSqlWLongVarchar;
        col.size = 0;
        break;
    }
}

// Appends UTF-8 text to the pool as UTF-16.
void appendUtf8(TextPool &pool, const char *p, size_t len)
{
    char16_t *const first = pool.grow(len);     // UTF-16 never needs more units than UTF-8 bytes
    char16_t *out = first;
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    const unsigned char *end = s + len;
    while (s < end) {
        const unsigned c = *s;
        if (c < 0x80) {
            // Numbers, dates and Latin text: eight bytes at a time.
            quint64 word;
            while (end - s >= 8 && (std::memcpy(&word, s, 8), (word & 0x8080808080808080ull) == 0)) {
                for (int i = 0; i < 8; ++i)
                    out[i] = char16_t(s[i]);
                out += 8;
                s += 8;
            }
            while (s < end && *s < 0x80)
                *out++ = char16_t(*s++);
        } else if (c < 0xE0 && s + 1 < end) {
            *out++ = char16_t(((c & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
        } else if (c < 0xF0 && s + 2 < end) {
            *out++ = char16_t(((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            s += 3;
        } else if (s + 3 < end) {
            const unsigned cp = ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            s += 4;
        } else {
            *out++ = u'\uFFFD';
            ++s;
        }
    }
    pool.commit(size_t(out - first));
}

// Length of a time or timestamp text without its zone ("+03", "-05:30").
size_t withoutZone(const char *p, size_t len)
{
    for (size_t i = len; i > 8; --i) {
        const char c = p[i - 1];
        if (c == '+' || c == '-') return i - 1;
        if (!(c >= '0' && c <= '9') && c != ':') break;
    }
    return len;
}

// Builds result sets from the rows libpq hands over one at a time.
class Fetcher {
public:
    void row(const PGresult *res)
    {
        if (!m_set) start(res);
        const int nc = int(m_cells.size());
        for (int c = 0; c < nc; ++c) appendCell(res, 0, c);
    }
    // The statement's result is complete (rows arrive before it; a result
    // without single rows may hold all of them).
    void finish(const PGresult *res)
    {
        if (!m_set) start(res);
        const int nc = int(m_cells.size());
        for (int r = 0, n = PQntuples(res); r < n; ++r)
            for (int c = 0; c < nc; ++c) appendCell(res, r, c);
        m_last = std::move(m_set);
        m_set.reset();
    }
    // One line of COPY ... TO STDOUT text: tab-separated fields, \N for
    // NULL, backslash escapes; described beforehand by describe.
    void copyLine(const char *line, size_t len)
    {
        if (len > 0 && line[len - 1] == '\n') --len;
        const char *end = line + len;
        const size_t nc = m_cells.size();
        // Most lines hold no backslash at all (no NULL, nothing escaped):
        // then no field needs looking at for one.
        const bool escapes = memchr(line, '\\', len) != nullptr;
        for (size_t c = 0; c < nc; ++c) {
            const char *tab = static_cast<const char *>(memchr(line, '\t', size_t(end - line)));
            const char *fieldEnd = tab ? tab : end;
            const size_t n = size_t(fieldEnd - line);
            if (!escapes) {
                appendValue(c, line, n, false);
            } else if (n == 2 && line[0] == '\\' && line[1] == 'N') {
                appendValue(c, nullptr, 0, true);
            } else if (memchr(line, '\\', n)) {
                m_unescaped.clear();
                for (const char *p = line; p < fieldEnd; ++p) {
                    if (*p != '\\' || p + 1 >= fieldEnd) { m_unescaped += *p; continue; }
                    switch (*++p) {
                    case 'n': m_unescaped += '\n'; break;
                    case 'r': m_unescaped += '\r'; break;
                    case 't': m_unescaped += '\t'; break;
                    case 'b': m_unescaped += '\b'; break;
                    case 'f': m_unescaped += '\f'; break;
                    case 'v': m_unescaped += '\v'; break;
                    default: m_unescaped += *p; break;
                    }
                }
                appendValue(c, m_unescaped.data(), m_unescaped.size(), false);
            } else {
                appendValue(c, line, n, false);
            }
            line = tab ? tab + 1 : end;
        }
    }
    void describe(const PGresult *res) { start(res); }
    void endCopy()
    {
        m_last = std::move(m_set);
        m_set.reset();
    }
    std::shared_ptr<ResultSet> last() { return m_last; }

private:
    std::shared_ptr<ResultSet> m_set;
    std::shared_ptr<ResultSet> m_last;
    std::vector<Cell> m_cells;
    std::string m_unescaped;

    void start(const PGresult *res)
    {
        m_set = std::make_shared<ResultSet>();
        const int nc = PQnfields(res);
        m_set->columns.resize(size_t(nc));
        m_cells.assign(size_t(nc), Cell::Plain);
        QHash<QString, int> seen;
        for (int c = 0; c < nc; ++c) {
            ResultSet::Column &col = m_set->columns[size_t(c)];
            col.name = uniqueName(QString::fromUtf8(PQfname(res, c)), seen);
            describeColumn(col, m_cells[size_t(c)], PQftype(res, c), PQfmod(res, c));
        }
        m_set->offsets.reserve(4096);
        m_set->offsets.push_back(0);
        m_set->pool.reserve(1 << 16);
    }

    // A repeated name gets a suffix, as the screens know it (id, id_1, ...).
    static QString uniqueName(const QString &n, QHash<QString, int> &seen)
    {
        const QString key = n.toLower();
        if (!seen.contains(key)) {
            seen.insert(key, 1);
            return n;
        }
        int k = seen[key];
        QString candidate;
        do { candidate = n + u'_' + QString::number(k++); } while (seen.contains(candidate.toLower()));
        seen[key] = k;
        seen.insert(candidate.toLower(), 1);
        return candidate;
    }

    void appendCell(const PGresult *res, int r, int c)
    {
        appendValue(size_t(c), PQgetvalue(res, r, c), size_t(PQgetlength(res, r, c)), PQgetisnull(res, r, c));
    }

    void appendValue(size_t c, const char *p, size_t len, bool null)
    {
        ResultSet &rs = *m_set;
        if (null) {
            rs.nulls.push_back(1);
        } else {
            switch (m_cells[c]) {
            case Cell::Bool:
                rs.pool.push_back(*p == 't' ? u'1' : u'0');
                len = 0;
                break;
            case Cell::Zoned: len = withoutZone(p, len); break;
            case Cell::Bytea:
                if (len >= 2 && p[0] == '\\' && p[1] == 'x') { p += 2; len -= 2; }
                break;
            case Cell::Plain: break;
            }
            appendUtf8(rs.pool, p, len);
            rs.nulls.push_back(0);
        }
        if (rs.pool.size() > 0xFFFFFFF0u) throw DbError(QStringLiteral("Слишком большой результат запроса"));
        rs.offsets.push_back(quint32(rs.pool.size()));
    }
};

// Frees a result when the failure it reports has been thrown.
struct ResultGuard {
    PGresult *result;
    ~ResultGuard() { if (result) PQclear(result); }
};

QString resultError(const PGresult *res, PGconn *pg)
{
    QString m = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(pg)).trimmed();
    if (m.isEmpty()) m = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    return m;
}

QByteArray sessionOptions(const SessionTimeouts &t)
{
    // Quoted values cannot become a second statement whatever a later SET
    // does (see quoted()); forcing the setting keeps plain literals plain too.
    // Settings given at connection win over a login's or database's own
    // (ALTER ROLE ... SET): a role set to another search path, to read-only
    // transactions or to another isolation cannot stop the program working.
    // No JIT: the program's statements are short, and compiling one that the
    // planner overestimates took over a second inside write transactions,
    // with their locks held.
    return QByteArray("-c standard_conforming_strings=on -c DateStyle=ISO,DMY -c search_path=public"
                      " -c default_transaction_read_only=off -c default_transaction_isolation=read\\ committed"
                      " -c jit=off -c lock_timeout=")
         + QByteArray::number(t.lockMs) + " -c statement_timeout=" + QByteArray::number(t.statementMs);
}

// ------------------------------------------------------------- waiting ---

// After "Отмена" the server has this long to end the statement; one that
// does not answer (gone, or the network with it) is given up.
constexpr int kCancelGraceMs = 400;

// Waits up to timeoutMs (-1: without limit) until the socket can be read
// (or written); true when it can.
bool waitSocket(int fd, bool forWrite, int timeoutMs)
{
    if (fd < 0) return true;
#ifdef _WIN32
    WSAPOLLFD p{};
    p.fd = SOCKET(fd);
    p.events = forWrite ? POLLWRNORM : POLLRDNORM;
    return WSAPoll(&p, 1, timeoutMs) != 0;
#else
    pollfd p{fd, short(forWrite ? POLLOUT : POLLIN), 0};
    int r;
    do r = ::poll(&p, 1, timeoutMs); while (r < 0 && errno == EINTR);
    return r != 0;
#endif
}

// Ends the conversation on this side: libpq then reads the end of the
// connection and reports it lost, as if the server had gone.
void cutSocket(int fd)
{
    if (fd < 0) return;
#ifdef _WIN32
    ::shutdown(SOCKET(fd), SD_BOTH);
#else
    ::shutdown(fd, SHUT_RDWR);
#endif
}

// libpq's cancel opens a connection of its own and may block on a server
// that is gone, so it runs beside the program.
void cancelOnServer(PGconn *pg)
{
    PGcancel *cancel = pg ? PQgetCancel(pg) : nullptr;
    if (!cancel) return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }).detach();
}

// The libpq settings of a connection, kept as owned strings.
struct ConnectParams {
    std::vector<std::pair<std::string, std::string>> items;
    // The first item is a libpq connection string given as it is (the
    // administrator's tools): libpq expands it, the items after it win.
    bool expandFirst = false;
    void add(const char *key, const QByteArray &value)
    {
        if (!value.isEmpty()) items.emplace_back(key, value.toStdString());
    }
    PGconn *connect(bool async) const
    {
        std::vector<const char *> keys, values;
        for (const auto &kv : items) {
            keys.push_back(kv.first.c_str());
            values.push_back(kv.second.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        const int expand = expandFirst ? 1 : 0;
        return async ? PQconnectStartParams(keys.data(), values.data(), expand)
                     : PQconnectdbParams(keys.data(), values.data(), expand);
    }
};

// A connection attempt run beside the program (libpq's own connect, with
// its connect_timeout per server and its choice among several servers).
// An attempt given up finishes in the background and is closed there.
struct ConnectJob {
    std::mutex mutex;
    std::condition_variable changed;
    PGconn *result = nullptr;
    bool done = false;
    bool abandoned = false;
};

} // namespace

// ----------------------------------------------------------- Connection ---

struct Connection::Impl {
    QString connectionString;
    SessionTimeouts timeouts = SessionTimeouts::defaults();
    PGconn *pg = nullptr;
    bool open = false;
    // The connection broke inside an action: the remaining statements of the
    // actions that lost work fail (from this depth of the action stack in:
    // the action that owned the lost transaction, else the one that met the
    // break), the next action connects again. An outer action that had
    // nothing open goes on: a screen opened by it can simply try again.
    int brokenDepth = 0;
    QStringList writing;
    Connection::StatementWatcher watcher;
    std::function<void()> connectedObserver;
    ConnectParams params;             // of the last connection
    ServerFacts server;               // of the session now open

    // The statement in flight: since when it runs, since when nothing came
    // back, whether the person cancelled it, and whether the server stayed
    // silent after that so that the connection was closed.
    QElapsedTimer sentAt, quietSince;
    bool cancelRequested = false;
    bool givenUpByPerson = false;

    // A save whose COMMIT lost its answer and whose fate is not known yet:
    // its mark and the server it went to, looked at again before the next
    // action, so that a save is neither reported lost when it was written
    // nor written twice by its repetition.
    struct PendingFate {
        QByteArray mark;
        ServerFacts at;
        QString message;
    };
    std::optional<PendingFate> unresolved;
    // A server session the program gave up (a silent server after "Отмена",
    // a lost COMMIT): ended at the next connection to that server, so that
    // it neither goes on nor keeps holding locks once the server resumes.
    std::optional<ServerFacts> abandoned;

    struct Scope {
        bool owns = false;          // this scope began the open transaction
        bool savepoint = false;     // this scope holds a savepoint in it
        bool beganKept = false;     // its first write began the transaction of an outer action keeping it
    };
    const Connection *owner = nullptr;
    std::vector<Scope> scopes;
    bool tx = false;

    ~Impl() { drop(); }

    void drop()
    {
        if (pg) PQfinish(pg);
        pg = nullptr;
    }

    static ConnectParams paramsFor(const QString &connectionString, const ConnectionSettings &s,
                                   const SessionTimeouts &timeouts)
    {
        ConnectParams p;
        const QByteArray conninfo = libpqConninfo(connectionString).toUtf8();
        if (!conninfo.isEmpty()) {
            p.items.emplace_back("dbname", conninfo.toStdString());
            p.expandFirst = true;
        }
        p.add("host", s.host.toUtf8());
        p.add("port", s.port.toUtf8());
        p.add("dbname", s.database.toUtf8());
        p.add("user", s.user.toUtf8());
        p.add("password", s.password.toUtf8());
        p.add("sslmode", s.sslmode.toLower().toUtf8());
        p.add("options", sessionOptions(timeouts));
        p.add("client_encoding", QByteArrayLiteral("UTF8"));
        p.add("connect_timeout", QByteArrayLiteral("15"));
        p.add("application_name", QByteArrayLiteral("melvix-erp"));
        // Of several servers the one that accepts writes: after a failover
        // that is the promoted standby, found without asking anybody.
        if (s.severalServers()) p.add("target_session_attrs", QByteArrayLiteral("read-write"));
        return p;
    }

    void connect()
    {
        const ConnectionSettings s = connectionSettings(connectionString);
        params = paramsFor(connectionString, s, timeouts);
        drop();
        pg = connectBeside(params);
        if (!pg || PQstatus(pg) != CONNECTION_OK) {
            const QString m = pg ? QString::fromUtf8(PQerrorMessage(pg)).trimmed()
                                 : QStringLiteral("Недостаточно памяти для соединения");
            drop();
            throw DbError(m, connectFailureState(m));
        }
        readCatalog();
        readServerFacts();
        endAbandonedSession();
        if (connectedObserver) connectedObserver();
    }

    // A refused connection carries no SQLSTATE through libpq: the refusals a
    // person must tell apart are known by the server's words.
    static QString connectFailureState(const QString &m)
    {
        if (m.contains(u"is not permitted to log in")) return QStringLiteral("28000");
        if (m.contains(u"password authentication failed")) return QStringLiteral("28P01");
        if (m.contains(u"too many connections") || m.contains(u"remaining connection slots are reserved"))
            return QStringLiteral("53300");
        if (m.contains(u"the database system is")) return QStringLiteral("57P03");
        return {};
    }

    // What the session is and where: read once per connection, so that a
    // lost COMMIT can later be placed (see data/commit_fate.h).
    void readServerFacts()
    {
        server = ServerFacts{};
        server.host = QString::fromUtf8(PQhost(pg));
        server.port = QString::fromUtf8(PQport(pg));
        server.backendPid = PQbackendPID(pg);
        PGresult *r = execNow(
            "select (select backend_start::text from pg_stat_activity where pid = pg_backend_pid()),"
            " case when pg_is_in_recovery() then '' else substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) end,"
            " current_setting('cluster_name'), current_setting('synchronous_standby_names'),"
            " current_setting('synchronous_commit'),"
            " case when to_regprocedure('public.action_mark_put(uuid)') is null then false"
            " else has_function_privilege(to_regprocedure('public.action_mark_put(uuid)'), 'execute') end");
        ResultGuard guard{r};
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) return;
        const auto text = [r](int c) { return QString::fromUtf8(PQgetvalue(r, 0, c)); };
        server.backendStart = text(0);
        server.timeline = text(1);
        server.clusterName = text(2);
        server.syncStandbys = text(3);
        server.syncCommit = text(4);
        server.marks = text(5) == u"t";
    }

    // One statement with its values bound by the server: its last result,
    // for the caller to clear (null when it could not be sent).
    PGresult *execBound(const char *sql, std::initializer_list<QByteArray> values)
    {
        std::vector<const char *> v;
        for (const QByteArray &value : values) v.push_back(value.constData());
        if (!PQsendQueryParams(pg, sql, int(v.size()), nullptr, v.data(), nullptr, nullptr, 0)) return nullptr;
        startWait();
        return lastResult();
    }

    // Ends a given-up session of ours on this server (a server process
    // stopped or stalled keeps its session until it resumes; ending it then
    // rolls back what it had open). Sessions of another server are gone
    // with it.
    void terminateSession(const ServerFacts &s)
    {
        PGresult *r = execBound("select pg_terminate_backend(pid) from pg_stat_activity"
                                " where pid = $1::int and backend_start::text = $2",
                                {QByteArray::number(s.backendPid), s.backendStart.toUtf8()});
        if (r) PQclear(r);
    }

    void endAbandonedSession()
    {
        if (!abandoned) return;
        if (abandoned->sameServerAs(server)) terminateSession(*abandoned);
        abandoned.reset();
    }

    // Whether a given-up session has ended on this server. It may still be
    // finishing its COMMIT: it is asked to end, and given a moment.
    bool sessionEnded(const ServerFacts &s)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            PGresult *r = execBound("select count(*) from pg_stat_activity where pid = $1::int and backend_start::text = $2",
                                    {QByteArray::number(s.backendPid), s.backendStart.toUtf8()});
            ResultGuard guard{r};
            if (PQresultStatus(r) != PGRES_TUPLES_OK) return false;
            if (std::strcmp(PQgetvalue(r, 0, 0), "0") == 0) return true;
            if (attempt == 0) terminateSession(s);
            QThread::msleep(100);
        }
        return false;
    }

    // Connects on a thread of its own while the program waits visibly; a
    // person who cancels gets control back at once.
    PGconn *connectBeside(const ConnectParams &p)
    {
        auto job = std::make_shared<ConnectJob>();
        std::thread([job, p] {
            PGconn *c = p.connect(false);
            std::lock_guard lock(job->mutex);
            if (job->abandoned) {
                PQfinish(c);
                return;
            }
            job->result = c;
            job->done = true;
            job->changed.notify_all();
        }).detach();
        startWait();
        const bool finished = await([&](int timeoutMs) {
            std::unique_lock lock(job->mutex);
            if (timeoutMs < 0) job->changed.wait(lock, [&] { return job->done; });
            else job->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return job->done; });
            return job->done;
        }, true);
        std::lock_guard lock(job->mutex);
        if (!finished || !job->done) {
            job->abandoned = true;
            throw DbError(QStringLiteral("Подключение к серверу базы данных отменено"),
                          QString::fromUtf16(kStateConnectionLost));
        }
        return job->result;
    }

    // A statement was sent: its wait starts now.
    void startWait()
    {
        sentAt.start();
        quietSince.start();
        cancelRequested = false;
        givenUpByPerson = false;
    }

    class Wait;

    // Waits until step() reports progress (it waits up to the milliseconds
    // it is given, -1 without limit). A wait that lasts is handed to the
    // wait hook. False when the person gave the wait up (a connection
    // attempt) or the connection was given up after a cancel.
    bool await(const std::function<bool(int)> &step, bool connecting = false);

    // The socket has something for libpq, or the connection broke.
    bool inputArrived(int timeoutMs)
    {
        if (connectionBad()) return true;
        if (!waitSocket(PQsocket(pg), false, timeoutMs)) return false;
        quietSince.restart();
        return true;
    }

    // Until libpq can hand over the next result without blocking.
    void awaitResult()
    {
        await([this](int timeoutMs) {
            if (connectionBad() || !PQisBusy(pg)) return true;
            if (!inputArrived(timeoutMs)) return false;
            if (!PQconsumeInput(pg)) return true;
            return !PQisBusy(pg);
        });
    }

    PGresult *nextResult()
    {
        if (!connectionBad()) awaitResult();
        return pg ? PQgetResult(pg) : nullptr;
    }

    // One command run to its end (PQexec with a visible wait): its last result.
    PGresult *execNow(const char *sql)
    {
        if (!PQsendQuery(pg, sql)) return nullptr;
        startWait();
        return lastResult();
    }

    PGresult *lastResult()
    {
        PGresult *last = nullptr;
        while (PGresult *res = nextResult()) {
            if (last) PQclear(last);
            last = res;
            if (connectionBad()) break;
        }
        return last;
    }

    // The functions that may write: their calls join the action's transaction.
    void readCatalog()
    {
        writing.clear();
        PGresult *r = execNow("select distinct lower(n.nspname), lower(p.proname) from pg_proc p "
                       "join pg_namespace n on n.oid = p.pronamespace where p.provolatile = 'v' "
                       "and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\\_%'");
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            QSet<QString> names;
            for (int i = 0, n = PQntuples(r); i < n; ++i) {
                const QString fn = QString::fromUtf8(PQgetvalue(r, i, 1));
                names.insert(fn);
                names.insert(QString::fromUtf8(PQgetvalue(r, i, 0)) + u'.' + fn);
            }
            writing = QStringList(names.begin(), names.end());
        }
        PQclear(r);
    }

    bool connectionBad() const { return !pg || PQstatus(pg) == CONNECTION_BAD; }

    // The connection broke: what was open on the server is gone.
    void noteBroken()
    {
        if (!scopes.empty()) {
            int depth = int(scopes.size());
            if (tx)
                for (size_t i = 0; i < scopes.size(); ++i)
                    if (scopes[i].owns) { depth = int(i) + 1; break; }
            if (brokenDepth == 0 || depth < brokenDepth) brokenDepth = depth;
        }
        tx = false;
        for (Scope &s : scopes) { s.owns = false; s.savepoint = false; s.beganKept = false; }
    }

    [[noreturn]] void fail(const PGresult *res)
    {
        const QString message = resultError(res, pg);
        QString state = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
        if (connectionBad()) {
            noteBroken();
            if (givenUpByPerson) {
                // The statement never ended on the server and never will
                // commit there: the session is closed and is ended for good
                // at the next connection.
                abandoned = server;
                throw DbError(QStringLiteral("Сервер не ответил на отмену; соединение с ним закрыто.\n") + message,
                              QString::fromUtf16(kStateWaitCancelled));
            }
            if (!state.startsWith(u"08")) state = QString::fromUtf16(kStateConnectionLost);
        } else if (cancelRequested && state == u"57014") {
            // Ended by the person's "Отмена", not by a timeout.
            state = QString::fromUtf16(kStateWaitCancelled);
            if (waitedForRow(res))
                throw DbError(QStringLiteral("Данные заняты другим рабочим местом.\n") + message, state);
        }
        throw DbError(message, state);
    }

    // A statement ended while it waited for a row another session holds:
    // the server names the row it waited for in the error's context.
    static bool waitedForRow(const PGresult *res)
    {
        const char *context = res ? PQresultErrorField(res, PG_DIAG_CONTEXT) : nullptr;
        if (!context) return false;
        const QString c = QString::fromUtf8(context);
        return c.contains(u"tuple") || c.contains(u"кортеж");
    }

    // Before a statement: a connection found broken outside any action (or
    // at the start of the next one) is opened again with the same account.
    void ensureConnected()
    {
        if (!open) throw DbError(QStringLiteral("Нет подключения к базе данных"));
        if (g_waiting)
            throw DbError(QStringLiteral("База данных ещё занята предыдущим действием: дождитесь его окончания"),
                          QStringLiteral("55006"));
        if (brokenDepth > 0)
            throw DbError(QStringLiteral("Соединение с базой данных было потеряно во время этого действия"),
                          QString::fromUtf16(kStateConnectionLost));
        // A session the server closed while the program was idle (a stopped
        // or failed-over server, an ended login) is opened again before
        // the action sends anything; nothing of the action is lost.
        if (!tx && !connectionBad() && !g_waiting) noticeClosedByServer();
        if (connectionBad()) reconnect();
        if (unresolved && !tx) settleUnresolvedSave();
        // A session that turned the setting off gets it back before the next text.
        const char *scs = PQparameterStatus(pg, "standard_conforming_strings");
        if (scs && std::strcmp(scs, "on") != 0) exec(QStringLiteral("set standard_conforming_strings = on"), false);
    }

    // Reads what the server sent an idle session, if anything: a server
    // that ended the session has sent its end, which libpq then reports.
    void noticeClosedByServer()
    {
        // The server's farewell message and the end of the stream come as
        // two reads.
        for (int reads = 0; reads < 8 && !connectionBad() && waitSocket(PQsocket(pg), false, 0); ++reads)
            if (!PQconsumeInput(pg)) break;
    }

    void reconnect()
    {
        try {
            connect();
        } catch (const DbError &e) {
            // A login refused (disabled, its password changed) or a full
            // server says so; anything else is the connection still lost.
            const QString state = e.sqlState();
            throw DbError(e.message(), state.startsWith(u"28") || state == u"53300"
                                           ? state : QString::fromUtf16(kStateConnectionLost));
        }
    }

    enum class Fate {
        Done,        // the mark is there: the save was written
        NotDone,     // missing on a server that has all that was confirmed
        Unknown,     // missing where that proves nothing
        Undecided,   // the session that sent the COMMIT is still alive, or no answer
    };

    bool markFound(const QByteArray &mark)
    {
        PGresult *r = execBound("select public.action_mark_found($1::uuid)", {mark});
        ResultGuard guard{r};
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) fail(r);
        return std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    }

    // The fate of the unresolved save, asked of the server now connected.
    Fate fateOfUnresolved()
    {
        const PendingFate &p = *unresolved;
        // On the same server the old session may still be committing.
        if (p.at.sameServerAs(server) && !sessionEnded(p.at)) return Fate::Undecided;
        try {
            if (markFound(p.mark)) return Fate::Done;
        } catch (const DbError &) {
            return Fate::Undecided;
        }
        return holdsEverythingConfirmed(p.at, server) ? Fate::NotDone : Fate::Unknown;
    }

    // A save left unresolved by a lost COMMIT, looked at before the next
    // action: written after all, that action is refused (it is most likely
    // the save's repetition) with the news; not written, or not to be known
    // here (the person has been told so), the action goes on; still
    // undecided, the action waits for it.
    void settleUnresolvedSave()
    {
        const QString message = unresolved->message;
        switch (fateOfUnresolved()) {
        case Fate::Done:
            unresolved.reset();
            throw DbError(message, QString::fromUtf16(kStateEarlierSaveWritten));
        case Fate::NotDone:
        case Fate::Unknown:
            unresolved.reset();
            return;
        case Fate::Undecided:
            throw DbError(message, QString::fromUtf16(kStateCommitUnknown));
        }
    }

    // A text that is one plain select (nothing that writes or locks, no
    // second statement, no "into"): its rows may come through COPY.
    static bool copyable(const QString &words)
    {
        static const QRegularExpression plainSelect(
            QStringLiteral("^\\s*(select|with)\\b[^;]*;?\\s*$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression into(QStringLiteral("\\binto\\b"), QRegularExpression::CaseInsensitiveOption);
        return plainSelect.match(words).hasMatch() && !into.match(words).hasMatch();
    }

    // Waits for the outcome of a sent command that returns no rows.
    void awaitDone()
    {
        PGresult *error = nullptr;
        while (PGresult *res = nextResult()) {
            const ExecStatusType st = PQresultStatus(res);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !error) error = res;
            else PQclear(res);
            if (connectionBad()) break;
        }
        if (error || connectionBad()) {
            ResultGuard guard{error};
            fail(error);
        }
    }

    // The rows of one plain select as COPY text: the leanest way the server
    // sends rows (one buffer per row, no result object per row). The
    // statement is described first for its column types.
    std::shared_ptr<ResultSet> copySelect(QString sql)
    {
        sql = sql.trimmed();
        while (sql.endsWith(u';')) sql.chop(1);
        const QByteArray text = sql.toUtf8();
        if (!PQsendPrepare(pg, "", text.constData(), 0, nullptr)) fail(nullptr);
        startWait();
        awaitDone();
        if (!PQsendDescribePrepared(pg, "")) fail(nullptr);
        startWait();
        Fetcher fetch;
        {
            PGresult *error = nullptr;
            while (PGresult *res = nextResult()) {
                if (PQresultStatus(res) == PGRES_COMMAND_OK && !error) fetch.describe(res);
                else if (!error) { error = res; res = nullptr; }
                if (res) PQclear(res);
                if (connectionBad()) break;
            }
            if (error || connectionBad()) {
                ResultGuard guard{error};
                fail(error);
            }
        }
        const QByteArray copy = "COPY (\n" + text + "\n) TO STDOUT";
        if (!PQsendQuery(pg, copy.constData())) fail(nullptr);
        startWait();
        PGresult *first = nextResult();
        if (!first || PQresultStatus(first) != PGRES_COPY_OUT) {
            ResultGuard guard{first};
            while (PGresult *res = nextResult()) PQclear(res);
            fail(first);
        }
        PQclear(first);
        qint64 rows = 0;
        for (;;) {
            char *line = nullptr;
            const int len = PQgetCopyData(pg, &line, 1);
            if (len == 0) {
                // Nothing whole yet: wait for more (visibly when it lasts).
                await([this](int timeoutMs) {
                    if (!inputArrived(timeoutMs)) return false;
                    PQconsumeInput(pg);
                    return true;
                });
                if (connectionBad()) break;
                continue;
            }
            if (len < 0) break;
            fetch.copyLine(line, size_t(len));
            PQfreemem(line);
            ++rows;
        }
        awaitDone();
        fetch.endCopy();
        std::shared_ptr<ResultSet> rs = fetch.last();
        rs->rowsAffected = rows;
        return rs;
    }

    // Runs a text; the rows of its last statement that returned columns.
    // With values (bound: $1, $2 ... of one statement) the server binds
    // them; such a text never goes through COPY, which takes no parameters.
    std::shared_ptr<ResultSet> exec(const QString &sql, bool wantRows, bool writes = true,
                                    const QList<QVariant> *values = nullptr)
    {
        if (!values && wantRows && !writes && copyable(statementWords(sql))) return copySelect(sql);
        if (values) {
            std::vector<QByteArray> texts;
            std::vector<const char *> v;
            texts.reserve(size_t(values->size()));
            for (const QVariant &value : *values) {
                if (!value.isValid() || value.isNull()) {
                    v.push_back(nullptr);
                    continue;
                }
                texts.push_back(cellText(value).toUtf8());
                v.push_back(texts.back().constData());
            }
            if (!PQsendQueryParams(pg, sql.toUtf8().constData(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0))
                fail(nullptr);
        } else if (!PQsendQuery(pg, sql.toUtf8().constData())) fail(nullptr);
        startWait();
        if (wantRows) PQsetSingleRowMode(pg);
        Fetcher fetch;
        PGresult *error = nullptr;
        qint64 affected = -1;
        while (PGresult *res = nextResult()) {
            switch (PQresultStatus(res)) {
            case PGRES_SINGLE_TUPLE:
                if (!error) fetch.row(res);
                break;
            case PGRES_TUPLES_OK:
                if (!error) {
                    if (wantRows) fetch.finish(res);
                    affected = atoll(PQcmdTuples(res));
                }
                break;
            case PGRES_COMMAND_OK:
                affected = atoll(PQcmdTuples(res));
                break;
            case PGRES_EMPTY_QUERY:
                break;
            case PGRES_COPY_IN:
                PQputCopyEnd(pg, "COPY is not supported");
                break;
            default:
                if (!error) { error = res; res = nullptr; }
                break;
            }
            if (res) PQclear(res);
            if (connectionBad()) break;
        }
        if (error || connectionBad()) {
            ResultGuard guard{error};
            fail(error);
        }
        std::shared_ptr<ResultSet> last = fetch.last();
        if (!last) {
            last = std::make_shared<ResultSet>();
            last->offsets.push_back(0);
        }
        last->rowsAffected = affected;
        return last;
    }

    void plain(const QString &sql) { exec(sql, false); }

    QString savepointName() const { return QStringLiteral("melvix_action_") + QString::number(scopes.size()); }

    void begin(Scope &s)
    {
        plain(QStringLiteral("BEGIN"));
        tx = true;
        s.owns = true;
    }

    // Transaction bookkeeping before a statement of the innermost action.
    void beforeStatement(bool writes)
    {
        if (scopes.empty()) return;
        Scope &s = scopes.back();
        if (!tx) {
            if (!writes) return;
            // The transaction belongs to the innermost action that keeps
            // nested writes, else to this one.
            Scope *keeper = &s;
            const auto kept = keptDepths().constFind(owner);
            if (kept != keptDepths().constEnd() && !kept->isEmpty() && kept->last() >= 1
                && kept->last() <= int(scopes.size()))
                keeper = &scopes[size_t(kept->last() - 1)];
            begin(*keeper);
            if (keeper != &s) {
                plain(QStringLiteral("SAVEPOINT ") + savepointName());
                s.savepoint = true;
                s.beganKept = true;
            }
            return;
        }
        if (!s.owns && !s.savepoint) {
            plain(QStringLiteral("SAVEPOINT ") + savepointName());
            s.savepoint = true;
        }
    }

    void endTransaction(bool commit)
    {
        tx = false;
        for (Scope &s : scopes) { s.owns = false; s.savepoint = false; s.beganKept = false; }
        if (!commit) {
            if (!connectionBad()) {
                try { plain(QStringLiteral("ROLLBACK")); } catch (const DbError &) {}
            }
            return;
        }
        try {
            // The action's mark, so that a COMMIT whose answer is lost can
            // be looked up on whatever server answers next.
            const QByteArray mark = writeMark();
            PGresult *res = nullptr;
            if (PQsendQuery(pg, "COMMIT")) {
                startWait();
                if (const CommitSentHook &hook = commitSentHook()) hook(PQsocket(pg));
                res = lastResult();
            }
            const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
            const QString tag = QString::fromLatin1(PQcmdStatus(res));
            if (!ok) {
                ResultGuard guard{res};
                if (connectionBad()) {
                    noteBroken();
                    resolveLostCommit(mark, resultError(res, pg));
                    return;
                }
                fail(res);
            }
            PQclear(res);
            // A transaction that had failed ends in ROLLBACK even when asked to commit.
            if (tag == u"ROLLBACK")
                throw DbError(QStringLiteral("Транзакция отменена сервером: данные не сохранены"), QStringLiteral("40000"));
        } catch (const DbError &) {
            if (!connectionBad() && PQtransactionStatus(pg) != PQTRANS_IDLE) {
                PGresult *res = execNow("ROLLBACK");
                PQclear(res);
            }
            throw;
        }
    }

    // Writes the open transaction's mark (none where the database keeps
    // no marks, e.g. one not yet upgraded).
    QByteArray writeMark()
    {
        if (!server.marks || PQtransactionStatus(pg) != PQTRANS_INTRANS) return {};
        QByteArray mark = newActionMark();
        PGresult *r = execBound("select public.action_mark_put($1::uuid)", {mark});
        ResultGuard guard{r};
        if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(r);
        return mark;
    }

    // COMMIT was sent and the connection broke before its answer. The
    // server that answers next is asked at once for the action's mark (see
    // data/commit_fate.h): found, the action has succeeded; missing there
    // for certain, it is refused as not done and may be repeated; otherwise
    // the person is told the fate is unknown, and the question is asked
    // again before the next action while it can still be decided.
    void resolveLostCommit(const QByteArray &mark, const QString &message)
    {
        const QString notDone = QString::fromUtf16(givenUpByPerson ? kStateWaitCancelled : kStateConnectionLost);
        if (mark.isEmpty()) {
            if (givenUpByPerson) abandoned = server;
            throw DbError(message, QString::fromUtf16(kStateCommitUnknown));
        }
        unresolved = PendingFate{mark, server, message};
        try {
            connect();
        } catch (const DbError &) {
            throw DbError(message, QString::fromUtf16(kStateCommitUnknown));
        }
        switch (fateOfUnresolved()) {
        case Fate::Done:
            unresolved.reset();
            if (scopes.empty()) brokenDepth = 0;
            return;
        case Fate::NotDone:
            unresolved.reset();
            throw DbError(message, notDone);
        case Fate::Unknown:
            unresolved.reset();
            throw DbError(message, QString::fromUtf16(kStateCommitUnknown));
        case Fate::Undecided:
            throw DbError(message, QString::fromUtf16(kStateCommitUnknown));
        }
    }

    // A statement of the innermost action failed: undo that action's part.
    void afterFailure()
    {
        if (scopes.empty() || !tx || connectionBad()) return;
        Scope &s = scopes.back();
        try {
            // A nested action that began the kept transaction leaves nothing
            // else in it: the transaction goes whole, so nothing stays open
            // while its failure is shown and the screen waits for a retry.
            if (s.owns || s.beganKept) endTransaction(false);
            else if (s.savepoint) plain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName());
        } catch (const DbError &) {
            // The transaction is beyond repair; drop it whole.
            try { endTransaction(false); } catch (const DbError &) {}
        }
    }

    std::shared_ptr<ResultSet> run(const QString &sql, bool writes, bool wantRows,
                                   const QList<QVariant> *values = nullptr)
    {
        ensureConnected();
        // Nothing is sent again after a failure: a BEGIN that meets a
        // broken connection fails the action like any other statement.
        beforeStatement(writes);
        try {
            if (watcher) watcher(sql, writes);
            if (const StatementFault &fault = statementFaultHook(); fault && fault(sql))
                throw DbError(QStringLiteral("Оператор отклонён (проверка отказа): ") + sql, QStringLiteral("XX000"));
            return exec(sql, wantRows, writes, values);
        } catch (const DbError &) {
            afterFailure();
            throw;
        }
    }

    void disconnect()
    {
        if (pg && open && tx && !connectionBad() && !g_waiting) {
            PGresult *res = execNow("ROLLBACK");
            PQclear(res);
        }
        tx = false;
        drop();
        open = false;
        brokenDepth = 0;
        for (Scope &s : scopes) { s.owns = false; s.savepoint = false; s.beganKept = false; }
    }
};

// The wait as the hook sees it.
class Connection::Impl::Wait final : public WaitControl {
public:
    Wait(Impl &d, const std::function<bool(int)> &step, bool connecting)
        : m_d(d), m_step(step), m_connecting(connecting) {}

    bool finished() override
    {
        if (m_finished) return true;
        if (m_step(0)) return m_finished = true;
        if (m_d.cancelRequested && m_cancelledAt.elapsed() > kCancelGraceMs) {
            // The server does not answer: give the connection up. What the
            // statement was doing cannot commit without the connection.
            m_givenUp = true;
            if (!m_connecting && m_d.pg) {
                m_d.givenUpByPerson = true;
                cutSocket(PQsocket(m_d.pg));
                PQconsumeInput(m_d.pg);
            }
            return m_finished = true;
        }
        return false;
    }
    bool connecting() const override { return m_connecting; }
    qint64 elapsedMs() const override { return m_d.sentAt.elapsed(); }
    void cancel() override
    {
        if (m_d.cancelRequested) return;
        m_d.cancelRequested = true;
        m_cancelledAt.start();
        if (m_connecting) {
            m_givenUp = true;
            m_finished = true;
            return;
        }
        cancelOnServer(m_d.pg);
    }
    bool cancelled() const override { return m_d.cancelRequested; }
    bool givenUp() const { return m_givenUp; }

private:
    Impl &m_d;
    const std::function<bool(int)> &m_step;
    bool m_connecting;
    bool m_finished = false;
    bool m_givenUp = false;
    QElapsedTimer m_cancelledAt;
};

bool Connection::Impl::await(const std::function<bool(int)> &step, bool connecting)
{
    if (step(0)) return true;
    for (;;) {
        const qint64 left = waitDelayMs() - quietSince.elapsed();
        const WaitHook &hook = waitHook();
        if (!hook || g_waiting || left > 0) {
            if (step(hook && !g_waiting ? int(std::max<qint64>(left, 1)) : -1)) return true;
            continue;
        }
        Wait wait(*this, step, connecting);
        g_waiting = true;
        try {
            // The hook returns once the wait is over; it may not end early.
            while (!wait.finished()) hook(wait);
        } catch (...) {
            g_waiting = false;
            throw;
        }
        g_waiting = false;
        return !wait.givenUp();
    }
}

void setStatementFault(StatementFault fault) { statementFaultHook() = std::move(fault); }

void setCommitSentHook(CommitSentHook hook) { commitSentHook() = std::move(hook); }

void setWaitHook(WaitHook hook) { waitHook() = std::move(hook); }

bool waitInProgress() { return g_waiting; }

void keepNestedWrites(Connection &c)
{
    if (c.actionDepth() > 0)
        keptDepths()[&c].push_back(c.actionDepth());
}

Connection::Connection() : d(std::make_unique<Impl>()) { d->owner = this; }
Connection::~Connection() { d->disconnect(); }

void Connection::setConnectionString(const QString &s) { d->connectionString = s; }
QString Connection::connectionString() const { return d->connectionString; }
void Connection::setTimeouts(const SessionTimeouts &t) { d->timeouts = t; }
SessionTimeouts Connection::timeouts() const { return d->timeouts; }

void Connection::open()
{
    if (d->open) return;
    d->connect();
    d->open = true;
    d->brokenDepth = 0;
}

void Connection::close() { d->disconnect(); }
bool Connection::isOpen() const { return d->open; }

std::shared_ptr<ResultSet> Connection::query(const QString &sql)
{
    return d->run(sql, isWritingStatement(sql, d->writing), true);
}

std::shared_ptr<ResultSet> Connection::queryBound(const QString &sql, const QList<QVariant> &values)
{
    return d->run(sql, isWritingStatement(sql, d->writing), true, &values);
}

void Connection::execute(const QString &sql) { d->run(sql, true, false); }

qint64 Connection::executeCounted(const QString &sql) { return d->run(sql, true, false)->rowsAffected; }

std::shared_ptr<ResultSet> Connection::lockRows(const QString &select)
{
    if (d->scopes.empty())
        throw DbError(QStringLiteral("Строки блокируются только внутри действия пользователя"));
    return d->run(lockingSelect(select), true, true);
}

QString lockingSelect(const QString &select)
{
    QString sql = select.trimmed();
    while (sql.endsWith(u';')) sql.chop(1);
    static const QRegularExpression locking(QStringLiteral("\\bfor\\s+(update|no\\s+key\\s+update|share|key\\s+share)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!locking.match(statementWords(sql)).hasMatch()) sql += QStringLiteral(" for update");
    return sql;
}

void Connection::setStatementWatcher(StatementWatcher watcher) { d->watcher = std::move(watcher); }

void Connection::beginAction()
{
    // The first action after a break starts on a fresh connection.
    if (d->scopes.empty()) d->brokenDepth = 0;
    d->scopes.push_back({});
}

void Connection::endAction(bool success)
{
    if (d->scopes.empty()) return;
    const Impl::Scope s = d->scopes.back();
    const QString sp = d->savepointName();
    d->scopes.pop_back();
    if (auto kept = keptDepths().find(this); kept != keptDepths().end()) {
        while (!kept->isEmpty() && kept->last() > int(d->scopes.size()))
            kept->removeLast();
        if (kept->isEmpty())
            keptDepths().erase(kept);
    }
    if (d->brokenDepth > 0 && int(d->scopes.size()) < d->brokenDepth) {
        d->brokenDepth = 0;
        if (success)
            throw DbError(QStringLiteral("Соединение с базой данных было потеряно во время этого действия"),
                          QString::fromUtf16(kStateConnectionLost));
        return;
    }
    if (!d->tx || !d->open) return;
    if (!success && s.beganKept) {
        // Refused before anything else joined the kept transaction.
        d->endTransaction(false);
        return;
    }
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
QStringList Connection::writingFunctions() const { return d->writing; }
void *Connection::dbc() const { return d->pg; }

QString Connection::serverName() const
{
    if (!d->pg || PQstatus(d->pg) != CONNECTION_OK) return {};
    return QString::fromUtf8(PQhost(d->pg)) + u':' + QString::fromUtf8(PQport(d->pg));
}

void Connection::setConnectedObserver(std::function<void()> observer) { d->connectedObserver = std::move(observer); }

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

/*
 * Installs or upgrades the program's PostgreSQL database from SQL built into the program. run
 * builds an Installer from the request. The Installer parses the libpq conninfo and checks the
 * server, the account, the target database and the administrator before it writes anything. Then
 * it creates the database, or first copies an old client's database with pg_dump, and runs the
 * take-over, the migrations, the demo or starter rows and the administrator inside one transaction
 * of a Session. Every refusal or server error travels as a Failure carrying a message:
 * Installer::run undoes what it can, and run reports the message through the request's say
 * callback and returns 1. Migrations are the numbered .sql resources, and public.schema_version
 * records which of them ran.
 */
#include "data/db_install.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <libpq-fe.h>

#include <memory>
#include <utility>
#include <vector>

// The migrations, the demo factory and the installer's own SQL are built in
// (see CMakeLists.txt): :/schema/migrations, :/schema/demo, :/schema/install.

namespace data::install {

namespace {

// The oldest server promised: the schema needs 12 or newer (generated
// columns, EXECUTE FUNCTION in triggers), and the program is tested on 15.
constexpr int kOldestServer = 150000;
// Used when the conninfo names no dbname, both by Installer::run and by databaseName, so the two
// always agree on the target.
const char *const kDefaultDatabase = "melvix_erp";
// Two installers on one database would interleave their migrations.
const char *const kInstallLock = "select pg_try_advisory_lock(hashtext('melvix-erp --db-install'))";

// Carries only the text to show. Installer::run catches it to roll back or drop what was created,
// and run catches it to report.
struct Failure {
    QString message;
};
[[noreturn]] void fail(const QString &message) { throw Failure{message}; }

// A resource that is not built in becomes a Failure naming its path. Contents are read as UTF-8.
QString resourceText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("в программе нет файла %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// The version is the part of the file name before the first '_', read as an integer. For example,
// "0003_orders.sql" gives 3. A name without leading digits gives 0, and migrationFiles drops such
// files.
int versionOf(const QString &fileName)
{
    return QFileInfo(fileName).fileName().section(u'_', 0, 0).toInt();
}

using Options = QMap<QByteArray, QByteArray>;

// libpq parses the string, so both keyword=value and URI forms work. Only options with a non-empty
// value are kept, keyed by libpq keyword, so a missing dbname means "use the default" to the
// callers.
Options parseConninfo(const QString &conninfo)
{
    char *err = nullptr;
    PQconninfoOption *opts = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!opts) {
        const QString why = err ? QString::fromUtf8(err).trimmed() : QString();
        PQfreemem(err);
        fail(QStringLiteral("строка подключения не разобрана: %1").arg(why));
    }
    Options result;
    // libpq ends the option array with an entry whose keyword is null.
    for (PQconninfoOption *o = opts; o->keyword; ++o)
        if (o->val && *o->val)
            result.insert(o->keyword, o->val);
    PQconninfoFree(opts);
    return result;
}

// A connection string for pg_dump: every option but the password (which
// goes through the environment, not the process list), values quoted.
QString toolConninfo(const Options &options, const QString &database)
{
    // The map is copied, so the caller's options keep their password. dbname is replaced by the
    // database actually targeted.
    QStringList parts;
    Options o = options;
    o.remove("password");
    o.insert("dbname", database.toUtf8());
    for (auto it = o.cbegin(); it != o.cend(); ++it) {
        QString v = QString::fromUtf8(it.value());
        // Backslash is escaped before the quote so the added backslashes are not doubled again.
        // For example, the value O'Neil becomes 'O\'Neil' inside single quotes.
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        parts << QStringLiteral("%1='%2'").arg(QString::fromUtf8(it.key()), v);
    }
    return parts.join(u' ');
}

// One libpq session of the installer. Not the program's Connection: this
// one runs long migration texts without statement timeouts, on any database
// of the server, and collects the server's warnings for the administrator.
class Session {
public:
    // The caller's options are copied, then dbname and client_encoding are overridden. A caller's
    // own application_name is kept.
    Session(const Options &options, const QString &database)
    {
        Options o = options;
        o.insert("dbname", database.toUtf8());
        o.insert("client_encoding", "UTF8");
        if (!o.contains("application_name"))
            o.insert("application_name", "melvix-erp --db-install");
        // keys and values point into the QByteArrays held by o, which lives until
        // PQconnectdbParams has returned. The trailing nulls end both arrays. expand_dbname is 0,
        // so dbname is taken as a plain name, not as a further conninfo.
        std::vector<const char *> keys, values;
        for (auto it = o.cbegin(); it != o.cend(); ++it) {
            keys.push_back(it.key().constData());
            values.push_back(it.value().constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        m_pg = PQconnectdbParams(keys.data(), values.data(), 0);
        if (PQstatus(m_pg) != CONNECTION_OK)
            fail(QStringLiteral("не удалось подключиться к базе %1: %2")
                     .arg(database, QString::fromUtf8(PQerrorMessage(m_pg)).trimmed()));
        // Set only after the connection succeeds, with this Session as the callback's self.
        // Notices from connecting are therefore not collected, only those of later statements.
        PQsetNoticeReceiver(m_pg, &Session::notice, this);
    }
    ~Session() { PQfinish(m_pg); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    PGconn *pg() const { return m_pg; }

    // Runs a text (one or more statements); throws the server's message.
    void exec(const QString &sql) { check(PQexec(m_pg, sql.toUtf8().constData()), sql); }

    // The rows of one statement with text parameters, as text.
    QList<QStringList> rows(const QString &sql, const QStringList &params = {})
    {
        // held keeps the UTF-8 bytes alive for the call. values is filled only after held is
        // complete, so no pointer is taken from an element a later push_back could still move.
        std::vector<QByteArray> held;
        std::vector<const char *> values;
        for (const QString &p : params) {
            held.push_back(p.toUtf8());
        }
        for (const QByteArray &h : held)
            values.push_back(h.constData());
        // Every parameter is sent as text with no declared type, so the server infers types from
        // the SQL (hence the casts such as $2::bigint). Results come back as text.
        PGresult *r = PQexecParams(m_pg, sql.toUtf8().constData(), int(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
        QList<QStringList> out;
        const int n = PQntuples(r), cols = PQnfields(r);
        // Rows are collected only when the result holds tuples. For any other status the list
        // stays empty and check then throws the server's message.
        for (int i = 0; i < n && PQresultStatus(r) == PGRES_TUPLES_OK; ++i) {
            QStringList row;
            for (int c = 0; c < cols; ++c)
                row << QString::fromUtf8(PQgetvalue(r, i, c));
            out << row;
        }
        check(r, sql);
        return out;
    }
    // Gives the first column of the first row, or an empty string when there is no row. libpq
    // returns "" for SQL NULL, so a NULL result also comes back empty.
    QString value(const QString &sql, const QStringList &params = {})
    {
        const auto r = rows(sql, params);
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
    }

    // Runs body inside one transaction: committed whole or rolled back.
    template <typename F> void transaction(F body)
    {
        // SET LOCAL lasts until COMMIT or ROLLBACK. For the whole transaction it keeps messages
        // below WARNING from reaching notice.
        exec(QStringLiteral("BEGIN"));
        try {
            exec(QStringLiteral("SET LOCAL client_min_messages = warning"));
            body();
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // The ROLLBACK's own result is discarded unchecked, so the Failure rethrown is the one
            // that broke the body.
            PQclear(PQexec(m_pg, "ROLLBACK"));
            throw;
        }
    }

    // Hands over the collected warnings and leaves the list empty, so each migration reports only
    // its own.
    QStringList takeWarnings() { return std::exchange(m_warnings, {}); }

private:
    // Takes ownership of r and clears it on both paths. On error the message is the primary field,
    // else the connection's error text when r is null or has no primary field. Any detail is
    // appended in parentheses.
    void check(PGresult *r, const QString &sql)
    {
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) {
            PQclear(r);
            return;
        }
        QString message = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY))
                            : QString();
        if (message.isEmpty())
            message = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        const char *detail = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr;
        if (detail)
            message += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
        PQclear(r);
        Q_UNUSED(sql);
        fail(message);
    }
    // Static so it can be a libpq callback. self is the Session registered at connection time.
    // Only WARNING severity is kept, matched on the non-localized severity so the server's
    // language does not matter.
    static void notice(void *self, const PGresult *r)
    {
        const char *severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity && qstrcmp(severity, "WARNING") == 0)
            static_cast<Session *>(self)->m_warnings
                << QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    }

    PGconn *m_pg = nullptr;
    QStringList m_warnings;
};

// Empty: nothing outside the system schemas. Ours: public.schema_version exists. OldSystem: the
// five tables of the previous client all exist. Foreign: anything else.
enum class Kind { Empty, Ours, OldSystem, Foreign };

struct Found {
    // Starts as Foreign, so a database that fits no other case is refused.
    Kind kind = Kind::Foreign;
    int version = 0;   // Ours
};

Found classify(Session &s)
{
    // Column 0 tells whether public.schema_version exists. Column 1 counts relations and functions
    // outside the system schemas, plus schemas other than public and the system ones, so a
    // database with only an empty public counts 0. Column 2 tells whether all five old tables
    // exist.
    const QStringList r = s.rows(QStringLiteral(R"(
        select to_regclass('public.schema_version') is not null,
               (select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace
                 where n.nspname not in ('pg_catalog', 'information_schema')
                   and n.nspname !~ '^pg_(toast|temp)' and c.relkind in ('r', 'v', 'm', 'S', 'f', 'p'))
             + (select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace
                 where n.nspname not in ('pg_catalog', 'information_schema')
                   and n.nspname !~ '^pg_(toast|temp)')
             + (select count(*) from pg_namespace
                 where nspname not in ('public', 'pg_catalog', 'information_schema')
                   and nspname !~ '^pg_(toast|temp)'),
               to_regclass('public.ver') is not null and to_regclass('accounts_dep.smena') is not null
               and to_regclass('mnf_app.app_spec') is not null and to_regclass('stk_stocks.stock') is not null
               and to_regclass('cmn_contractor.person') is not null)")).first();
    Found f;
    // The checks run in this order, so a database holding schema_version is Ours even if it also
    // holds the old tables, and only an uncounted database is Empty.
    if (r[0] == u"t") {
        f.kind = Kind::Ours;
        // coalesce gives 0 when schema_version exists but has no rows.
        f.version = s.value(QStringLiteral("select coalesce(max(version), 0) from public.schema_version")).toInt();
    } else if (r[1] == u"0") {
        f.kind = Kind::Empty;
    } else if (r[2] == u"t") {
        f.kind = Kind::OldSystem;
    }
    return f;
}

// libpq double-quotes the name and doubles any quotes inside it, using the connection's encoding.
// The returned buffer is freed after it is copied.
QString quotedIdent(Session &s, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    char *q = PQescapeIdentifier(s.pg(), utf8.constData(), size_t(utf8.size()));
    if (!q)
        fail(QString::fromUtf8(PQerrorMessage(s.pg())).trimmed());
    const QString result = QString::fromUtf8(q);
    PQfreemem(q);
    return result;
}

// Like quotedIdent, but it makes a string literal, used for the password verifier in CREATE ROLE.
QString quotedLiteral(Session &s, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char *q = PQescapeLiteral(s.pg(), utf8.constData(), size_t(utf8.size()));
    if (!q)
        fail(QString::fromUtf8(PQerrorMessage(s.pg())).trimmed());
    const QString result = QString::fromUtf8(q);
    PQfreemem(q);
    return result;
}

class Installer {
public:
    explicit Installer(const Request &r) : m_req(r), m_options(parseConninfo(r.conninfo)) {}

    // Everything that can refuse is checked before the first write; then
    // the whole installation (taking over an old database, the migrations,
    // the demo factory or the starting rows, the administrator, what was
    // left off) is one transaction: it commits whole or leaves the database
    // as it was. Only creating the database itself cannot be part of it: a
    // database this run created is dropped again when the rest fails.
    void run()
    {
        // The target is the conninfo's dbname, otherwise kDefaultDatabase.
        m_database = m_options.contains("dbname") ? QString::fromUtf8(m_options.value("dbname"))
                                                  : QString::fromLatin1(kDefaultDatabase);
        // postgres and any name starting with "template" (template0, template1, ...) are refused
        // before any connection is made.
        if (m_database == u"postgres" || m_database.startsWith(u"template"))
            fail(QStringLiteral("%1 — служебная база сервера; укажите базу программы (dbname=melvix_erp) "
                                "в строке подключения. Ничего не изменено.").arg(m_database));
        // The login's spelling is checked first, so a bad name refuses the run before the server
        // is even contacted.
        if (!m_req.adminLogin.isEmpty()) {
            const QString problem = loginNameProblem(m_req.adminLogin);
            if (!problem.isEmpty())
                fail(problem);
        }
        // Checks the server version and superuser rights. Everything below that needs the server
        // rather than the target database uses this session.
        std::unique_ptr<Session> server = serverSession();
        const bool exists =
            server->value(QStringLiteral("select count(*) from pg_database where datname = $1"), {m_database}) != u"0";

        std::unique_ptr<Session> db;
        Found found;
        // A database that does not exist yet is treated as Empty: it will be created and given the
        // full schema.
        found.kind = Kind::Empty;
        if (exists) {
            db = openDatabase();
            found = classify(*db);
        }
        // fail never returns, so no case falls through into the next.
        switch (found.kind) {
        case Kind::Foreign:
            fail(QStringLiteral("база %1 не пуста и не является базой MELVIX.ERP (в ней нет таблицы "
                                "public.schema_version и таблиц прежней программы); она не изменена. "
                                "Укажите другую базу (dbname=...) в строке подключения.").arg(m_database));
        case Kind::Ours:
            // A schema newer than the newest built-in migration is refused, because no migration
            // here could be matched against it.
            if (found.version > newestSchemaVersion())
                fail(QStringLiteral("схема базы %1 версии %2 новее этой программы (она знает версии до %3); "
                                    "возьмите новую сборку программы. База не изменена.")
                         .arg(m_database).arg(found.version).arg(newestSchemaVersion()));
            if (m_req.demo)
                fail(QStringLiteral("демонстрационные данные загружаются только в новую базу, а в базе %1 "
                                    "уже есть схема версии %2. База не изменена.").arg(m_database).arg(found.version));
            say(QStringLiteral("База %1: схема версии %2.").arg(m_database).arg(found.version));
            break;
        case Kind::Empty:
            requireAdministrator();
            break;
        case Kind::OldSystem:
            if (m_req.demo)
                fail(QStringLiteral("в базе %1 данные прежней программы; демонстрационные данные в неё "
                                    "не загружаются. База не изменена.").arg(m_database));
            requireAdministrator();
            break;
        }
        // Runs on the server session while nothing is written yet, so a refused or password-less
        // administrator leaves both the server and the database untouched.
        if (!m_req.adminLogin.isEmpty())
            prepareAdministrator(*server);
        QString copy;
        // The copy is made before the first write, and a failed copy refuses the take-over.
        if (found.kind == Kind::OldSystem) {
            explainTakeOver();
            copy = dump();
        }

        // The first write.
        bool created = false;
        // Only a database this run creates is marked created. That mark decides later whether a
        // failure drops it or only rolls it back.
        if (!exists) {
            createDatabase(*server);
            created = true;
            db = openDatabase();
        } else if (found.kind == Kind::Empty) {
            say(QStringLiteral("База %1 пуста: устанавливается схема.").arg(m_database));
        }
        // The server session ends here, and only db remains for the transaction.
        // dropCreatedDatabase opens its own.
        server.reset();
        // States are recorded only for an existing database. A created one is dropped as a whole
        // on failure, so its sequences do not matter.
        const auto sequences = exists ? sequenceStates(*db) : QList<QStringList>();
        const bool adopting = found.kind == Kind::OldSystem;
        const QString before = QString::number(found.version);
        try {
            // Everything inside runs in the single transaction. A Failure from any step rolls all
            // of it back before reaching the catch below.
            db->transaction([&] {
                if (adopting) {
                    // A custom setting that lasts for the rest of the transaction, so the SQL run
                    // afterwards can see that a take-over is in progress.
                    db->exec(QStringLiteral("SET LOCAL melvix.adopting = 'on'"));
                    adopt(*db);
                }
                migrate(*db, adopting);
                if (m_req.demo)
                    loadDemo(*db);
                if (m_req.starter)
                    loadStarter(*db);
                if (!m_req.adminLogin.isEmpty())
                    makeAdministrator(*db);
                if (!adopting)
                    retryLeftOffMigrations(*db);
                // The returned rows are ignored. Only an error from this final check matters, and
                // it undoes the whole installation.
                db->rows(QStringLiteral("select * from pg_temp.recheck()"));
                // So COMMIT and the queries after it run as the connecting superuser, whatever
                // role the steps above switched to.
                db->exec(QStringLiteral("RESET ROLE"));
            });
        } catch (const Failure &f) {
            // The database session is closed first, because PostgreSQL does not drop a database
            // that still has a session on it.
            if (created) {
                db.reset();
                dropCreatedDatabase();
                fail(QStringLiteral("%1. Установка отменена целиком: созданная ею база %2 удалена, на сервере "
                                    "ничего не изменено.").arg(f.message, m_database));
            }
            // Only reached for a database that existed. The transaction is already rolled back;
            // this restores the sequences, then the message says which state the database kept.
            putSequencesBack(*db, sequences);
            if (adopting)
                fail(QStringLiteral("%1. Перевод отменён целиком: база %2 осталась такой, какой была до запуска "
                                    "(база прежней программы; копия, снятая перед переводом: %3).")
                         .arg(f.message, m_database, copy));
            fail(QStringLiteral("%1. Установка отменена целиком: база %2 осталась такой, какой была до запуска "
                                "(схема версии %3).").arg(f.message, m_database, before));
        }
        say(QStringLiteral("Изменения записаны."));
        // Runs after COMMIT, so what it lists stays in the database.
        listProblems(*db);
        say(QStringLiteral("Готово: база %1, схема версии %2.")
                .arg(m_database, db->value(QStringLiteral("select max(version) from public.schema_version"))));
    }

private:
    void say(const QString &line) const
    {
        // With no say callback, progress messages are simply dropped.
        if (m_req.say)
            m_req.say(line);
    }

    void requireAdministrator() const
    {
        // A demo load is accepted without an administrator. Otherwise a new or taken-over database
        // needs --admin.
        if (m_req.adminLogin.isEmpty() && !m_req.demo)
            fail(QStringLiteral("укажите администратора базы: --admin <логин>. База %1 не изменена.").arg(m_database));
    }

    // Where every sequence of the database stands: name, last value, called.
    static QList<QStringList> sequenceStates(Session &db)
    {
        QList<QStringList> states;
        // Each sequence is read by its own query, run with the name as the server quoted it. A
        // query returning anything but one row of two values is skipped; value(0) gives an empty
        // list when there is no row.
        for (const QStringList &r : db.rows(QStringLiteral(
                 "select c.oid::regclass::text from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                 " where c.relkind = 'S' and n.nspname not like 'pg\\_%' and n.nspname <> 'information_schema'"))) {
            // (the name is the server's own quoting of a catalog entry)
            const QStringList state =
                db.rows(QStringLiteral("select last_value::text, is_called::text from %1").arg(r.first())).value(0);
            if (state.size() == 2)
                states << QStringList{r.first(), state[0], state[1]};
        }
        return states;
    }

    // A rolled-back transaction keeps what its inserts took from sequences.
    // With nobody else on the database nothing else took from them either,
    // so they go back to where they stood; otherwise the gap stays (it is
    // harmless, a key set back under another session's row would not be).
    static void putSequencesBack(Session &db, const QList<QStringList> &states)
    {
        try {
            // Any other session on this database could have taken values meanwhile, so its
            // presence leaves every sequence as it is.
            if (db.value(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database()"
                                        " and pid <> pg_backend_pid()")) != u"0")
                return;
            // Each state is passed as the three parameters in its order: name, last value, called.
            // For example, 41 with called true makes the next nextval return 42. A sequence the
            // rollback removed is not found by to_regclass, so its row sets nothing.
            for (const QStringList &s : states)
                db.rows(QStringLiteral("select setval(c.oid, $2::bigint, $3::boolean) from pg_class c"
                                       " where c.oid = to_regclass($1) and c.relkind = 'S'"),
                        s);
        } catch (const Failure &) {
            // the rest of the database is back already; a gap in a key is harmless
        }
    }

    // A session on the server's own database, after checking the server and
    // the account.
    std::unique_ptr<Session> serverSession()
    {
        // Tries the postgres database first and falls back to template1. If both fail, the second
        // Failure propagates with its message.
        std::unique_ptr<Session> server;
        try {
            server = std::make_unique<Session>(m_options, QStringLiteral("postgres"));
        } catch (const Failure &) {
            server = std::make_unique<Session>(m_options, QStringLiteral("template1"));
        }
        // libpq reports the version as an integer, for example 15.4 as 150004, which is compared
        // with kOldestServer.
        const int version = PQserverVersion(server->pg());
        if (version < kOldestServer)
            fail(QStringLiteral("сервер PostgreSQL %1 слишком стар: нужна версия 15 или новее "
                                "(см. docs/site.md). Ничего не изменено.")
                     .arg(server->value(QStringLiteral("show server_version"))));
        // Superuser rights are required because the installation creates roles and databases.
        if (server->value(QStringLiteral("select rolsuper from pg_roles where rolname = current_user")) != u"t")
            fail(QStringLiteral("пользователь %1 не суперпользователь PostgreSQL; установка создаёт роли и "
                                "базу и должна идти от суперпользователя (например, postgres). Ничего не изменено.")
                     .arg(server->value(QStringLiteral("select current_user"))));
        return server;
    }

    // The installer's session on the database: alone on it, with the
    // installer's own functions.
    std::unique_ptr<Session> openDatabase()
    {
        auto db = std::make_unique<Session>(m_options, m_database);
        // A session-level advisory lock, held until this session ends. The query returns "f" when
        // another session already holds it, which means another installer is at work.
        if (db->value(QString::fromLatin1(kInstallLock)) != u"t")
            fail(QStringLiteral("с базой %1 уже работает другая установка; дождитесь её конца. "
                                "Ничего не изменено.").arg(m_database));
        // Loaded into every new database session, because a session's temporary objects last only
        // as long as the session itself.
        db->exec(resourceText(QStringLiteral(":/schema/install/helpers.sql")));
        return db;
    }

    void createDatabase(Session &server)
    {
        // template0 lets the new database take UTF-8 whatever template1's encoding is. The name is
        // quoted by the server's rules.
        const QString create = QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                                   .arg(quotedIdent(server, m_database));
        try {
            server.exec(create);
        } catch (const Failure &) {
            // The server's default locale does not go with UTF-8 (a single-byte
            // locale on Linux): the neutral one does.
            server.exec(create + QStringLiteral(" LC_COLLATE 'C' LC_CTYPE 'C'"));
        }
        say(QStringLiteral("Создана база %1.").arg(m_database));
    }

    // Undoes createDatabase after the rest of the installation failed.
    void dropCreatedDatabase()
    {
        try {
            // A new session, because the earlier server session was already closed. If the drop
            // fails, the message keeps the reason and tells the administrator to drop the database
            // by hand.
            std::unique_ptr<Session> server = serverSession();
            server->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quotedIdent(*server, m_database)));
        } catch (const Failure &f) {
            fail(QStringLiteral("установка не удалась, и созданную ею пустую базу %1 удалить не удалось (%2); "
                                "удалите её сами: DROP DATABASE %1").arg(m_database, f.message));
        }
    }

    // One migration inside the installation's transaction, as psql runs it
    // from a file (scripts/lib/db.sh): its own settings and role end with it.
    void applyMigration(Session &db, const QString &file, bool adopting)
    {
        // The base name becomes the name recorded in schema_version and shown in messages.
        const QString name = QFileInfo(file).completeBaseName();
        try {
            // Taken before the migration runs, so noteMigrationProblems can tell the names this
            // migration added.
            const QStringList listedBefore = listedProblems(db);
            db.exec(resourceText(file));
            // A migration may switch role, and the RESET returns to the installer's role so its
            // statement settings end with the file, as they would under psql.
            db.exec(QStringLiteral("RESET ROLE"));
            if (adopting)
                noteMigrationProblems(db, versionOf(file), listedBefore);
            // Recording the version last means a migration whose note step fails is rolled back
            // with the rest and not recorded.
            db.rows(QStringLiteral("insert into public.schema_version (version, name) values ($1, $2)"),
                    {QString::number(versionOf(file)), name});
            dropTemporaryTables(db);
        } catch (const Failure &f) {
            fail(QStringLiteral("миграция %1 не применена, сервер ответил: %2").arg(name, f.message));
        }
        say(QStringLiteral("Применена миграция %1.").arg(name));
        // Warnings are reported only after success. On failure the collected warnings are left for
        // the next call.
        for (const QString &w : db.takeWarnings())
            say(QStringLiteral("  предупреждение сервера: %1").arg(w));
    }

    // A migration's scratch tables (ON COMMIT DROP) would outlive it in the
    // one transaction and meet a later migration's table of the same name.
    static void dropTemporaryTables(Session &db)
    {
        // Drops every ordinary table in this session's temporary schema except recheck_candidates.
        // format with %s on a regclass gives the name already quoted.
        db.exec(QStringLiteral(
            "DO $$ DECLARE t record; BEGIN"
            " FOR t IN SELECT c.oid::regclass AS r FROM pg_class c"
            "  WHERE c.relnamespace = pg_my_temp_schema() AND c.relkind = 'r' AND c.relname <> 'recheck_candidates'"
            " LOOP EXECUTE format('DROP TABLE %s', t.r); END LOOP; END $$"));
    }

    void migrate(Session &db, bool adopting)
    {
        // Created here when missing, so a new database gets the table inside the same transaction
        // as its first migration.
        db.exec(QStringLiteral("create table if not exists public.schema_version ("
                               " version integer primary key, name text not null,"
                               " applied_at timestamptz not null default now())"));
        // Versions already applied come back as one space-separated string. For example, "1 2 5"
        // skips versions 1, 2 and 5 and applies 3, 4 and 6 in file-name order, so gaps are filled
        // as well.
        const QStringList done = db.value(QStringLiteral(
            "select coalesce(string_agg(version::text, ' '), '') from public.schema_version"))
                                     .split(u' ', Qt::SkipEmptyParts);
        for (const QString &file : migrationFiles()) {
            if (done.contains(QString::number(versionOf(file))))
                continue;
            applyMigration(db, file, adopting);
        }
    }

    void explainTakeOver()
    {
        say(QStringLiteral(
                "База %1 — база прежней программы (в ней нет таблицы версий схемы). Она будет переведена "
                "на схему версии %2 этой программы, с сохранением всех строк:\n"
                "  - сначала снимается полная копия базы (pg_dump);\n"
                "  - таблицы получают недостающие столбцы, ключи, умолчания и служебные строки;\n"
                "  - функции и представления заменяются функциями и представлениями этой программы;\n"
                "  - таблицы, которых эта программа не знает, переносятся в схему melvix_adopted;\n"
                "  - логины из adm_user.users получают рабочую роль этой базы (её собственную, не общую для сервера);\n"
                "  - ключ или проверка, которым мешают строки, не ставятся; строки перечисляются в "
                "public.schema_problems, ключ добавит следующий запуск --db-install после исправления строк;\n"
                "  - перевод идёт одной транзакцией: он либо проходит целиком, либо база остаётся как была.")
                .arg(m_database).arg(newestSchemaVersion()));
    }

    // The functions and tables the migrations create in public, by name.
    static QStringList ourPublicObjects()
    {
        // Matches public.<name> after CREATE [OR REPLACE] FUNCTION, PROCEDURE or TABLE [IF NOT
        // EXISTS], without letter case. Quoted names and other schemas are not matched.
        static const QRegularExpression created(
            QStringLiteral(R"(CREATE\s+(?:OR\s+REPLACE\s+)?(?:FUNCTION|PROCEDURE|TABLE)\s+(?:IF\s+NOT\s+EXISTS\s+)?)"
                           R"(public\.([a-z_][a-z0-9_]*))"),
            QRegularExpression::CaseInsensitiveOption);
        // Names are lower-cased and kept once each, in first-seen order, across all migrations.
        // Every call reads every migration again.
        QStringList names;
        for (const QString &file : migrationFiles()) {
            auto it = created.globalMatch(resourceText(file));
            while (it.hasNext()) {
                const QString name = it.next().captured(1).toLower();
                if (!names.contains(name))
                    names << name;
            }
        }
        return names;
    }

    // The old client's tables mapped onto the first version, inside the
    // installation's transaction; the later versions follow as migrations.
    void adopt(Session &db)
    {
        // The first migration in file-name order. With no migrations, value(0) is empty and
        // reading it fails.
        const QString first = migrationFiles().value(0);
        try {
            db.exec(QStringLiteral("create table if not exists public.schema_version ("
                                   " version integer primary key, name text not null,"
                                   " applied_at timestamptz not null default now())"));
            // set_config with true lasts only for this transaction. It hands the comma-joined
            // names to the SQL that follows.
            db.rows(QStringLiteral("select set_config('melvix.adopt_public', $1, true)"),
                    {ourPublicObjects().join(u',')});
            // The steps run in order: set the old tables aside, run the first migration, reset the
            // role, copy the rows, record the version. Because the first version ends up in
            // schema_version, migrate then skips it.
            db.exec(resourceText(QStringLiteral(":/schema/install/adopt_set_aside.sql")));
            db.exec(resourceText(first));
            db.exec(QStringLiteral("RESET ROLE"));
            db.exec(resourceText(QStringLiteral(":/schema/install/adopt_copy_rows.sql")));
            db.rows(QStringLiteral("insert into public.schema_version (version, name) values ($1, $2)"),
                    {QString::number(versionOf(first)), QFileInfo(first).completeBaseName()});
        } catch (const Failure &f) {
            fail(QStringLiteral("таблицы прежней программы не приняты, сервер ответил: %1").arg(f.message));
        }
        say(QStringLiteral("Таблицы прежней программы приняты как версия %1; строки перенесены.")
                .arg(versionOf(first)));
    }

    QString findPgDump() const
    {
        QString found;
        // A pg_dump beside the program is preferred, and PATH is searched only when none is found
        // there.
        if (!m_req.programDir.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("pg_dump"), {m_req.programDir});
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
        return found;
    }

    // Returns the file of the copy.
    QString dump()
    {
        const QString pgDump = findPgDump();
        if (pgDump.isEmpty())
            fail(QStringLiteral("не найден pg_dump (ни рядом с программой, ни в PATH), а без копии база "
                                "прежней программы не переводится. Положите pg_dump той же или более новой "
                                "версии, что сервер, рядом с melvix-erp или добавьте его папку в PATH. "
                                "База не изменена."));
        // The copy goes to dumpDir, or to the current directory when none is given. The name holds
        // the database and the local time of the run, so runs do not overwrite each other's
        // copies.
        const QDir dir(m_req.dumpDir.isEmpty() ? QDir::currentPath() : m_req.dumpDir);
        const QString file = dir.absoluteFilePath(
            QStringLiteral("%1-before-install-%2.dump")
                .arg(m_database, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password travels through the environment, and toolConninfo leaves it out of the
        // command line.
        if (m_options.contains("password"))
            env.insert(QStringLiteral("PGPASSWORD"), QString::fromUtf8(m_options.value("password")));
        p.setProcessEnvironment(env);
        say(QStringLiteral("Снимается копия базы: %1").arg(file));
        // -Fc writes the custom format, which pg_restore reads (as the message below tells).
        p.start(pgDump, {QStringLiteral("-Fc"), QStringLiteral("-f"), file,
                         QStringLiteral("--dbname=%1").arg(toolConninfo(m_options, m_database))});
        // A process that cannot start also ends here, through waitForFinished. A partial copy is
        // removed, and the message uses pg_dump's standard error or, when that is empty,
        // QProcess's error text.
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            const QString why = QString::fromUtf8(p.readAllStandardError()).trimmed();
            QFile::remove(file);
            fail(QStringLiteral("копия базы не снята (%1): %2. База не изменена.")
                     .arg(pgDump, why.isEmpty() ? p.errorString() : why));
        }
        // An empty file counts as no copy, so the take-over is refused.
        if (QFileInfo(file).size() == 0)
            fail(QStringLiteral("копия базы %1 пуста. База не изменена.").arg(file));
        // The size is shown in kilobytes, rounded down.
        say(QStringLiteral("Копия снята (%1 КБ); восстановление: pg_restore -d <база> \"%2\".")
                .arg(QFileInfo(file).size() / 1024).arg(file));
        return file;
    }

    void loadDemo(Session &db)
    {
        QStringList files{QStringLiteral(":/schema/demo/demo_data.sql")};
        // After demo_data.sql come the demo files whose names start with a digit, in name order.
        QStringList numbered = QDir(QStringLiteral(":/schema/demo"))
                                   .entryList({QStringLiteral("[0-9]*.sql")}, QDir::Files, QDir::Name);
        for (const QString &f : numbered)
            files << QStringLiteral(":/schema/demo/") + f;
        try {
            for (const QString &f : files) {
                db.exec(resourceText(f));
                // Reset after each file, so a role set by one file does not carry into the next.
                db.exec(QStringLiteral("RESET ROLE"));
            }
        } catch (const Failure &f) {
            fail(QStringLiteral("демонстрационные данные не загружены, сервер ответил: %1").arg(f.message));
        }
        say(QStringLiteral("Загружены демонстрационные данные."));
    }

    // The rows a new site starts from (install/starter.sql); adds only what
    // is missing, so it may run on any database of ours.
    void loadStarter(Session &db)
    {
        try {
            db.exec(resourceText(QStringLiteral(":/schema/install/starter.sql")));
            db.exec(QStringLiteral("RESET ROLE"));
        } catch (const Failure &f) {
            fail(QStringLiteral("начальные справочники не добавлены, сервер ответил: %1").arg(f.message));
        }
        say(QStringLiteral("Начальные справочники на месте: единицы измерения, склады трёх видов, роли, "
                           "тип операции «Покраска» и служебные записи."));
    }

    // The administrator, checked before anything is written: an existing
    // login must be a plain one; a new one needs its password now, so that
    // a missing password refuses the whole installation untouched.
    void prepareAdministrator(Session &server)
    {
        const QString login = m_req.adminLogin;
        const auto role = server.rows(
            QStringLiteral("select rolsuper, rolcanlogin from pg_roles where rolname = $1"), {login});
        // An existing role must be a plain login, neither a superuser nor a role that cannot log
        // in. It is kept as it is: m_createAdmin stays empty and no password is asked for.
        if (!role.isEmpty()) {
            if (role.first()[0] == u"t")
                fail(QStringLiteral("%1 — суперпользователь PostgreSQL; администратором базы назначается "
                                    "обычный логин. Выберите другой. Ничего не изменено.").arg(login));
            if (role.first()[1] != u"t")
                fail(QStringLiteral("%1 — роль без входа (группа), а не логин. Выберите другой. "
                                    "Ничего не изменено.").arg(login));
            return;
        }
        // A request without askPassword counts as an empty password, so a new login is refused.
        const QString password = m_req.askPassword ? m_req.askPassword() : QString();
        if (password.isEmpty())
            fail(QStringLiteral("пароль нового администратора %1 не задан (переменная MELVIX_ADMIN_PASSWORD "
                                "или ввод с терминала). Ничего не изменено: ни база, ни логин не созданы.")
                     .arg(login));
        // The SCRAM verifier is computed on the client, so the CREATE ROLE statement carries the
        // verifier and never the plain password.
        char *verifier = PQencryptPasswordConn(server.pg(), password.toUtf8().constData(),
                                               login.toUtf8().constData(), "scram-sha-256");
        if (!verifier)
            fail(QStringLiteral("пароль не зашифрован: %1. Ничего не изменено.")
                     .arg(QString::fromUtf8(PQerrorMessage(server.pg())).trimmed()));
        const QString literal = quotedLiteral(server, QString::fromUtf8(verifier));
        PQfreemem(verifier);
        // The statement is stored rather than run, and makeAdministrator runs it inside the
        // transaction.
        m_createAdmin = QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %2")
                            .arg(quotedIdent(server, login), literal);
    }

    // The administrator: a plain login, a member of the working role and of
    // the administrator role, with its row in adm_user.users. An existing
    // plain login keeps its password.
    void makeAdministrator(Session &db)
    {
        const QString login = m_req.adminLogin;
        const QString ident = quotedIdent(db, login);
        try {
            if (!m_createAdmin.isEmpty()) {
                // m_createAdmin is non-empty only when prepareAdministrator found no such role, so
                // an existing login is never created again.
                db.exec(m_createAdmin);
                // A new login's connection limit, as the logins window gives
                // one: no login of the site may take every slot of the server.
                db.exec(QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT %2")
                            .arg(ident, db.value(QStringLiteral("select public.login_default_limit()"))));
            }
            // This database's own roles: administering it gives no right in
            // another database of the server.
            const QString working = quotedIdent(db, db.value(QStringLiteral("select public.own_role('user')")));
            const QString administrators =
                quotedIdent(db, db.value(QStringLiteral("select public.own_role('admin')")));
            db.exec(QStringLiteral("GRANT %1, %2 TO %3").arg(working, administrators, ident));
            // The administrator's job, and the jobs it held: a login holding
            // none of the factory's works as every login did before the jobs.
            db.rows(QStringLiteral("select public.login_set_jobs($1, array_append(array_remove(public.login_jobs($1), "
                                   "'admin'), 'admin'))"),
                    {login});
            // The user row is added only when none exists for the login, with id_person 0.
            db.rows(QStringLiteral("insert into adm_user.users (s_name, s_caption, id_person) "
                                   "select $1::varchar, $2::varchar, 0"
                                   " where not exists (select 1 from adm_user.users where s_name = $1::varchar)"),
                    {login, QStringLiteral("Администратор")});
            db.exec(QStringLiteral("RESET ROLE"));
        } catch (const Failure &f) {
            fail(QStringLiteral("администратор %1 не назначен, сервер ответил: %2").arg(login, f.message));
        }
        say(m_createAdmin.isEmpty()
                ? QStringLiteral("Логин %1 уже был (пароль не менялся); он администратор базы.").arg(login)
                : QStringLiteral("Создан логин %1 — администратор базы.").arg(login));
    }

    // The names public.schema_problems lists now.
    static QStringList listedProblems(Session &db)
    {
        QStringList names;
        // Before the migrations create public.schema_problems, there are no names to list.
        if (db.value(QStringLiteral("select to_regclass('public.schema_problems') is not null")) != u"t")
            return names;
        for (const QStringList &r : db.rows(QStringLiteral("select distinct check_name from public.schema_problems")))
            names << r.first();
        return names;
    }

    // While taking over, a later migration may leave its own key off and list
    // the rows itself: what it listed is noted to be run again by a later
    // installation, once the rows are mended.
    void noteMigrationProblems(Session &db, int version, const QStringList &listedBefore)
    {
        const QStringList now = listedProblems(db);
        bool tables = false;
        // Only names that were not listed before this migration ran are noted.
        for (const QString &name : now) {
            if (listedBefore.contains(name))
                continue;
            if (!tables) {
                // Called at most once per migration, and only before the first new name is noted.
                db.exec(QStringLiteral("SELECT pg_temp.problem_tables()"));
                tables = true;
            }
            // On a second note for the same name, only retry_version changes, so it holds the
            // latest migration that left the name off.
            db.rows(QStringLiteral(
                        "INSERT INTO public.schema_left_off (check_name, probe, restore, retry_version)"
                        " VALUES ($1, 'SELECT NULL', NULL, $2::integer)"
                        " ON CONFLICT (check_name) DO UPDATE SET retry_version = EXCLUDED.retry_version"),
                    {name, QString::number(version)});
        }
    }

    // Runs again, with the take-over setting on, each migration that left
    // something off: with the rows mended it adds what it left off, otherwise
    // it lists the rows again. A migration that cannot run twice is rolled
    // back and reported.
    void retryLeftOffMigrations(Session &db)
    {
        if (db.value(QStringLiteral("select to_regclass('public.schema_left_off') is not null")) != u"t")
            return;
        // Versions come in ascending order. A version with no matching built-in file is skipped.
        const auto versions = db.rows(QStringLiteral(
            "select distinct retry_version from public.schema_left_off where retry_version is not null order by 1"));
        for (const QStringList &v : versions) {
            const int version = v.first().toInt();
            QString file;
            for (const QString &f : migrationFiles())
                if (versionOf(f) == version)
                    file = f;
            if (file.isEmpty())
                continue;
            // A savepoint: a migration that cannot run twice is undone alone,
            // the rest of the installation goes on.
            db.exec(QStringLiteral("SAVEPOINT retry_left_off"));
            try {
                const QStringList listedBefore = listedProblems(db);
                db.exec(QStringLiteral("SET LOCAL melvix.adopting = 'on'"));
                // Clears this version's problem rows and left-off rows before running it again. If
                // the rows are still bad, the migration lists them again and noteMigrationProblems
                // records them again.
                db.rows(QStringLiteral(
                            "DELETE FROM public.schema_problems WHERE check_name IN "
                            "(SELECT check_name FROM public.schema_left_off WHERE retry_version = $1::integer)"),
                        {QString::number(version)});
                db.rows(QStringLiteral("DELETE FROM public.schema_left_off WHERE retry_version = $1::integer"),
                        {QString::number(version)});
                db.exec(resourceText(file));
                db.exec(QStringLiteral("RESET ROLE"));
                noteMigrationProblems(db, version, listedBefore);
                // Ends the take-over setting for the rest of the transaction.
                db.exec(QStringLiteral("SET LOCAL melvix.adopting = ''"));
                dropTemporaryTables(db);
                db.exec(QStringLiteral("RELEASE SAVEPOINT retry_left_off"));
                // The warnings of a repeated run are discarded unreported.
                db.takeWarnings();
            } catch (const Failure &f) {
                // Rolling back to the savepoint also restores the problem and left-off rows
                // deleted above, so the list stays as it was. The installation goes on without
                // this version.
                db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT retry_left_off"));
                db.exec(QStringLiteral("RELEASE SAVEPOINT retry_left_off"));
                say(QStringLiteral("Миграция %1 не выполнена повторно (%2); оставленное ею по-прежнему "
                                   "перечислено в public.schema_problems.")
                        .arg(QFileInfo(file).completeBaseName(), f.message));
            }
        }
    }

    // What is still left off, after the installation has committed.
    void listProblems(Session &db)
    {
        if (db.value(QStringLiteral("select to_regclass('public.schema_problems') is not null")) != u"t")
            return;
        // Details are cut to 300 characters in the messages. The table keeps the full text.
        const auto problems = db.rows(QStringLiteral(
            "select check_name, left(details, 300) from public.schema_problems order by check_name"));
        if (problems.isEmpty())
            return;
        say(QStringLiteral("Оставлено до исправления строк (%1; строки полностью — в public.schema_problems):")
                .arg(problems.size()));
        for (const QStringList &p : problems)
            say(QStringLiteral("  - %1: %2").arg(p[0], p[1]));
    }

    // A reference, so the caller's Request must outlive the Installer, which it does inside run.
    const Request &m_req;
    Options m_options;
    QString m_database;
    // Empty when there is no administrator or the login already exists.
    QString m_createAdmin;   // the statement creating a new administrator, when one is
};

} // namespace

QStringList migrationFiles()
{
    QStringList files;
    const QDir dir(QStringLiteral(":/schema/migrations"));
    // Resource paths of the *.sql files in name order, keeping only those whose version is above
    // 0.
    for (const QString &f : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        if (versionOf(f) > 0)
            files << dir.filePath(f);
    return files;
}

int newestSchemaVersion()
{
    const QStringList files = migrationFiles();
    // The version of the last file in name order, or 0 when there are no migrations.
    return files.isEmpty() ? 0 : versionOf(files.last());
}

QString databaseName(const QString &conninfo)
{
    try {
        const Options o = parseConninfo(conninfo);
        // An unparseable conninfo gives an empty name instead of an exception.
        return o.contains("dbname") ? QString::fromUtf8(o.value("dbname")) : QString::fromLatin1(kDefaultDatabase);
    } catch (const Failure &) {
        return {};
    }
}

QString loginNameProblem(const QString &login)
{
    // One lower-case letter or '_' followed by up to 29 letters, digits or '_', so 30 characters
    // at most. "store_1" passes; "Admin" and "1st" fail.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,29}$"));
    if (!plain.match(login).hasMatch())
        return QStringLiteral("логин «%1» не подходит: нужны строчные латинские буквы, цифры и «_», "
                              "не больше 30 знаков, первая — буква или «_».").arg(login);
    static const QStringList reserved{QStringLiteral("melvix_owner"), QStringLiteral("melvix_user"),
                                      QStringLiteral("melvix_admin"), QStringLiteral("melvix_logins"),
                                      QStringLiteral("sys"),
                                      QStringLiteral("postgres"), QStringLiteral("public")};
    // Besides the fixed names, any name starting with "pg_" is refused, a prefix PostgreSQL keeps
    // for its own roles.
    if (reserved.contains(login) || login.startsWith(QStringLiteral("pg_")))
        return QStringLiteral("логин «%1» занят самой системой; выберите другой.").arg(login);
    return {};
}

int run(const Request &request)
{
    // Returns 0 on success and 1 after reporting a Failure. Exceptions of other types are not
    // caught here.
    try {
        Installer(request).run();
        return 0;
    } catch (const Failure &f) {
        if (request.say)
            request.say(QStringLiteral("Ошибка: %1").arg(f.message));
        return 1;
    }
}

} // namespace data::install

#pragma once
// The one database connection of the program, over libpq.
//
// Every statement of the client goes through a Connection. Writing
// statements run inside the current user action (see ActionScope): the first
// write of an action opens a transaction, the action's end commits it, a
// failure rolls the whole action back. A check that decides a write reads
// its rows with lockRows() (or checks the row count of a conditional update
// with executeCounted()), inside that same transaction.
//
// Each session starts with standard_conforming_strings on, ISO dates, and a
// lock timeout and a statement timeout, so that a workstation waiting for
// another one's locks gets a clear message instead of a frozen window.
// A connection that breaks is noticed; the action in flight fails, and the
// next action connects again with the same account.
//
// No statement blocks the program out of sight: one that has not answered
// within waitDelayMs() is handed to the wait hook (the wait window), which
// keeps the windows painted and lets the person cancel it on the server.
// A data source may name several servers; the program works on the one
// that accepts writes and finds it again after a failover.

#include "data/errors.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>

namespace data {

struct ResultSet;   // data/resultset.h

// Connection-string forms, composed exactly as the screens know them.
QString dataSourceConnectionString(const QString &dataSource, const QString &login, const QString &password);
QString serverConnectionString(const QString &server, const QString &database, const QString &login, const QString &password);
// The data-source form as an ODBC string (DSN=..;UID=..;PWD=..), values
// braced where needed; the server form comes back as it is.
QString toOdbcConnectionString(const QString &connectionString);

// What libpq needs to reach the server, from either connection-string form.
// A data source is looked up in the user's odbc.ini ($ODBCINI, else
// ~/.odbc.ini), then in the system's ($ODBCSYSINI/odbc.ini, else
// /etc/odbc.ini): Servername, Port, Database, SSLmode, and an account
// (Username/UID, Password) used when the string names none.
// Servername (SERVER in the server form) may list several servers
// separated by commas, Port their ports in the same order (one port serves
// them all); the program then connects to the one that accepts writes.
struct ConnectionSettings {
    QString host, port, database, user, password, sslmode;
    QString dataSource;         // the data-source name, for messages
    bool severalServers() const { return host.contains(u','); }
};
// Throws DbError when a data-source name cannot be resolved.
ConnectionSettings connectionSettings(const QString &connectionString);

// Whether a statement text writes (and so takes part in the action's
// transaction): insert/update/delete/truncate/returning/nextval/setval,
// select ... for update/share, or "select [schema.]function(...)".
bool isWritingStatement(const QString &sql);
// The same, knowing which database functions may write (lower-case names,
// bare and schema-qualified): any call of one of them, in any position.
bool isWritingStatement(const QString &sql, const QStringList &writingFunctions);

// A select as lockRows() sends it: " for update" added unless it already
// says how it locks, a closing ";" dropped.
QString lockingSelect(const QString &select);

// Lock and statement timeouts of each session, in milliseconds (0: none).
// Defaults: 10 s for locks, 5 min for a statement; the environment variables
// MELVIX_LOCK_TIMEOUT_MS and MELVIX_STATEMENT_TIMEOUT_MS override them.
struct SessionTimeouts {
    int lockMs = 10000;
    int statementMs = 300000;
    static SessionTimeouts defaults();
    // base with the environment variables laid over it.
    static SessionTimeouts fromEnvironment(SessionTimeouts base);
};

// What a person sees of a statement (or a connection attempt) that keeps
// them waiting. The wait hook polls finished() from its own event loop and
// returns once it is true; cancel() asks the server to stop the statement,
// which then fails (the action rolls back) a moment later. A server that
// does not answer the cancel is given up: the connection is closed (so the
// statement can never commit), the action fails as cancelled, and the
// server's session is ended at the next connection. Nothing is sent again.
// The wait needs no second connection: a wait for another session's row is
// named from the server's answer once it ends.
class WaitControl {
public:
    virtual ~WaitControl() = default;
    virtual bool finished() = 0;
    virtual bool connecting() const = 0;
    virtual qint64 elapsedMs() const = 0;
    virtual void cancel() = 0;
    virtual bool cancelled() const = 0;
};
using WaitHook = std::function<void(WaitControl &)>;
// One hook for the program (the wait window); none: statements just wait.
void setWaitHook(WaitHook hook);
// How long a statement may take before the wait hook is called.
constexpr int waitDelayMs() { return 300; }
// A wait hook is running: a statement issued now (from a timer of the
// nested event loop) would re-enter the connection, so it is refused.
bool waitInProgress();

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Either form above.
    void setConnectionString(const QString &s);
    QString connectionString() const;
    // Take effect at the next open.
    void setTimeouts(const SessionTimeouts &t);
    SessionTimeouts timeouts() const;

    void open();                 // throws DbError
    void close();
    bool isOpen() const;

    // Runs one text (possibly several statements separated by ';') and
    // returns the rows of the last statement that returned rows (empty set
    // when none did). Writing statements take part in the current action.
    std::shared_ptr<ResultSet> query(const QString &sql);
    // One statement with its values bound by the server (never spliced
    // into the text): $1, $2 ... stand for values[0], values[1] ..., each
    // sent as a result set stores it (cellText), an invalid or null QVariant
    // as NULL. Otherwise as query(); the rows carry rowsAffected.
    std::shared_ptr<ResultSet> queryBound(const QString &sql, const QList<QVariant> &values);
    // Runs a text for its effect only.
    void execute(const QString &sql);
    // Runs a text for its effect and returns the number of rows its last
    // statement changed (a conditional update checks it).
    qint64 executeCounted(const QString &sql);
    // Reads rows for a check that decides a write: begins the action's
    // transaction and runs the select with " for update" added (unless it
    // already says for update/share). The rows stay locked until the action
    // ends. Needs an open action.
    std::shared_ptr<ResultSet> lockRows(const QString &select);

    // Transaction control used by ActionScope; screens do not call these.
    void beginAction();
    void endAction(bool success);   // commit (or release) / roll back the action's part
    int actionDepth() const;
    bool inTransaction() const;

    // Lower-case names (bare and schema.name) of the database's functions
    // that may write (volatile functions outside the system schemas), as
    // read at open.
    QStringList writingFunctions() const;

    // Sees every statement the program runs on this connection, just before
    // it is sent (not the data layer's own BEGIN/SAVEPOINT/COMMIT). Used by
    // the benchmarks to learn a screen's statements and by the fault tests
    // to make a statement fail: a DbError the watcher throws is that
    // statement's failure, undone like any other. An empty function stops
    // watching.
    using StatementWatcher = std::function<void(const QString &sql, bool writes)>;
    void setStatementWatcher(StatementWatcher watcher);

    // Raw libpq handle (PGconn *) for the data layer's own use.
    void *dbc() const;

    // The server of the open session as host:port (empty when closed).
    QString serverName() const;
    // Called after every successful (re)connection, e.g. to show the
    // server in the window caption.
    void setConnectedObserver(std::function<void()> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One user action (a button press, a menu command, a timer tick). Nested
// actions (a modal screen opened from a handler) become savepoints of the
// outer one. Commits on commit(), rolls back in the destructor otherwise.
class ActionScope {
public:
    explicit ActionScope(Connection &c);
    ~ActionScope();
    void commit();
private:
    Connection &m_conn;
    bool m_done = false;
};

} // namespace data

#pragma once
// The one database connection of the program, over unixODBC.
//
// Every statement of the client goes through a Connection. Writing
// statements run inside the current user action (see ActionScope): the first
// write of an action opens a transaction, the action's end commits it, a
// failure rolls the whole action back.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QList>
#include <QPair>
#include <stdexcept>
#include <memory>

namespace data {

// A failure reported by the driver or the server. what() is the driver's
// own message (UTF-8), shown to the user as it stands.
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &sqlState = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(sqlState) {}
    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }
private:
    QString m_message;
    QString m_sqlState;
};

struct ResultSet;   // defined in dataset.h

// Connection-string forms. Composed exactly as the older client did, then
// handed to unixODBC (the data-source form becomes DSN=..;UID=..;PWD=..).
QString dataSourceConnectionString(const QString &dataSource, const QString &login, const QString &password);
QString serverConnectionString(const QString &server, const QString &database, const QString &login, const QString &password);
// Turns either form into the text SQLDriverConnect takes.
QString toOdbcConnectionString(const QString &connectionString);
// Whether a statement text writes (and so takes part in the action's
// transaction): insert/update/delete/truncate/returning/nextval/setval, or
// "select [schema.]function(...)".
bool isWritingStatement(const QString &sql);

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The ADO-style string (either form above).
    void setConnectionString(const QString &s);
    QString connectionString() const;

    void open();                 // throws DbError
    void close();
    bool isOpen() const;

    // Runs one text (possibly several statements separated by ';') and
    // returns the rows of the last statement that returned rows (empty set
    // when none did). Writing statements take part in the current action.
    std::shared_ptr<ResultSet> query(const QString &sql);
    // Runs a text for its effect only.
    void execute(const QString &sql);

    // Transaction control used by ActionScope; screens do not call these.
    void beginAction();
    void endAction(bool success);   // commit (or release) / roll back the action's part
    int actionDepth() const;
    bool inTransaction() const;

    // Raw handle for the data layer's own use.
    void *dbc() const;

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

#pragma once
// Failures of the data layer and the Russian sentence the user reads first.
//
// A DbError carries the driver's or the server's own text (UTF-8) and the
// SQLSTATE when there is one. friendlySentence() gives the plain sentence for
// the failures a user meets most (connection lost, data locked by another
// workstation, value too long, a row still referenced ...); the error display
// shows it above the server's text.

#include <QString>
#include <stdexcept>

namespace data {

// SQLSTATEs the data layer itself reports for failures without a server answer.
inline constexpr char16_t kStateConnectionLost[] = u"08006";       // connection_failure
inline constexpr char16_t kStateCommitUnknown[] = u"08007";        // transaction_resolution_unknown
// The person ended a wait with "Отмена" (not a server state).
inline constexpr char16_t kStateWaitCancelled[] = u"57C01";
// A save cut off by a lost connection turned out to be written after all;
// the action that found it out is not run, so nothing is written twice.
inline constexpr char16_t kStateEarlierSaveWritten[] = u"25C01";

class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &sqlState = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(sqlState) {}
    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }
    // The connection broke (or was found broken) while this failure happened.
    bool connectionLost() const { return m_sqlState.startsWith(u"08"); }
private:
    QString m_message;
    QString m_sqlState;
};

// The Russian sentence for a failure; empty when there is none for it.
QString friendlySentence(const DbError &e);
QString friendlySentence(const QString &sqlState);

// The server's or driver's text with its SQLSTATE: what a message box
// keeps under its details.
QString technicalDetail(const DbError &e);

// Sentence first, then the technical detail, for logs and tests; a failure
// without a sentence is the server's text as it stands.
QString userMessage(const DbError &e);

// Why a connection could not be opened, as far as the person at the login
// window must tell the cases apart: another try with another password, a
// call to the administrator, or a look at the data source or the server.
enum class ConnectFailure {
    WrongLoginOrPassword,   // 28P01, an empty password, a login the server does not know
    LoginClosed,            // 28000: the login may not log in (disabled)
    NoConnectRight,         // 42501: the login may not connect to this database
    LoginLimit,             // 53300: the login's own connection limit is reached
    ServerFull,             // 53300: the server's connection limit is reached
    ServerStarting,         // 57P03: the server starts or shuts down
    NoDatabase,             // 3D000: no database of that name on the server
    HostNotAllowed,         // the server's access rules (pg_hba.conf) refuse this computer or login
    ServerUnreachable,      // nobody answers at the server's address and port
    Cancelled,              // the person ended the wait with "Отмена"
    DataSourceMissing,      // the data-source name is not described (the caller knows)
    Other,
};
// The kind of a failure of Connection::open(). libpq hands a refused
// connection over without its SQLSTATE, so the server's words decide where
// the connection layer set none.
ConnectFailure connectFailureKind(const DbError &e);
// The refusal is about the account typed: another login or password may work.
bool accountRefused(ConnectFailure kind);
// The Russian reason shown under the connection message. server is
// host:port of the server tried, database its database name, dataSource the
// data-source name (empty in the server form).
QString connectFailureReason(ConnectFailure kind, const QString &server, const QString &database,
                             const QString &dataSource);

} // namespace data

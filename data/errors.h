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

} // namespace data

#pragma once
// A new password leaves the program only as a SCRAM-SHA-256 hash (libpq's
// PQencryptPasswordConn): the server stores it as it is, so the password
// itself is never in a statement and never in the server's log, even when
// the statement is refused and logged. The checks a password must pass
// (passwordProblem) run before it is hashed; the server can no longer see
// them.

#include <QString>

namespace data {

class Connection;

// The hash of password for login, made on the client. The connection must
// be open (libpq takes its encoding from it); nothing is sent to the
// server. Throws DbError when libpq cannot make it.
QString passwordHash(const Connection &db, const QString &login, const QString &password);

// Why a new password cannot be taken (the Russian sentence, ending with a
// point), or empty when it can: at least 4 characters.
QString passwordProblem(const QString &password);

} // namespace data

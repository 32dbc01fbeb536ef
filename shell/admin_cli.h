#pragma once
// The administrator's commands on the command line, run instead of the
// program's windows:
//
//   melvix-erp --login-add <login> [--person <id>]   a login for a person
//   melvix-erp --login-disable <login>               the login can no longer connect
//   melvix-erp --login-password <login>              a new password
//
// The connection: --db "<libpq connection string of an administrator>", or
// the default data source melvix_erp_dev (its account, else PGUSER /
// PGPASSWORD / ~/.pgpass). The new password: MELVIX_LOGIN_PASSWORD, or asked
// twice on the terminal without echo (one line of standard input when that is
// no terminal). The database does the work and refuses anybody who is not an
// administrator. Exit status 0 on success, 1 on a refusal or failure, 2 on a
// wrong command line.

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace shell {

// Whether the arguments (without the program name) ask for one of the
// commands above.
bool isAdminCommand(const QStringList &args);

// Runs the command the arguments name; std::nullopt when they name none.
// readPassword asks for a password with the prompt given (empty when none
// was given); messages go to out (success) and err.
std::optional<int> runAdminCommand(const QStringList &args, QTextStream &out, QTextStream &err,
                                   const std::function<QString(const QString &prompt)> &readPassword);

// main()'s hook: the command of argv, with the terminal for passwords.
std::optional<int> runAdminCommandLine(int argc, char **argv);

} // namespace shell

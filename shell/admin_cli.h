#pragma once
// The administrator's commands on the command line, run instead of the
// program's windows:
//
//   melvix-erp --login-add <login> [--person <id>] [--job <job>]...
//                                                    a login (for a person, or none yet)
//   melvix-erp --login-disable <login>               the login can no longer connect
//   melvix-erp --login-password <login>              a new password
//   melvix-erp --login-jobs <login> [--job <job>]... the login's jobs
//   melvix-erp --login-limit <login> <n>             at most n connections at once
//   melvix-erp --login-sessions                      who is connected to the database
//   melvix-erp --login-end <login>                   ends the login's sessions there
//   melvix-erp --login-repair [--limit <n>]          the built-in account as the program needs it
//   melvix-erp --builtin-login off|on                the password box's code off or on
//
// The connection: --db with a data source name (looked up as the program
// does) or a libpq connection string / URI of an administrator; without
// --db the default data source melvix_erp_dev (its account, else PGUSER /
// PGPASSWORD / ~/.pgpass). The new password: MELVIX_LOGIN_PASSWORD, or
// asked twice on the terminal without echo (one line of standard input
// when that is no terminal); it is checked and hashed here and only its
// hash is sent. The database does the work and refuses anybody who is not
// an administrator. Exit status 0 on success, 1 on a refusal or failure, 2
// on a wrong command line.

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

// The connection string of --db: a value with "=" or a postgresql:// URI
// goes to libpq as it is, any other names a data source; empty: the
// default data source.
QString adminConnectionString(const QString &db);

// main()'s hook: the command of argv, with the terminal for passwords.
std::optional<int> runAdminCommandLine(int argc, char **argv);

} // namespace shell

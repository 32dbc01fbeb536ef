#pragma once
// Installing and upgrading a site's database from the program itself
// (melvix-erp --db-install), for an administrator who may have no psql.
//
// Given a superuser's libpq connection string, it creates the database when
// it is missing, brings the schema to the newest version with the
// migrations built into the program, optionally loads the demo factory or
// the starting reference data, and creates the site's administrator login.
// A database of the old client (its schema without our version table) is
// taken over in place after a dump is taken; keys and checks that its rows
// break are left off and listed in public.schema_problems. Any other
// non-empty database is refused untouched.
//
// All or nothing: every refusal that can be known beforehand (the server,
// the account, the kind of database, the administrator and its password,
// pg_dump) comes before the first write, and all the writing is one
// transaction. A failure leaves the database as it was; a database the run
// created is dropped again.
//
// Qt Core only: no window is needed, the command runs on a bare server.

#include <QString>
#include <QStringList>
#include <functional>

namespace data::install {

struct Request {
    QString conninfo;            // libpq connection string (or URI) of a superuser
    QString adminLogin;          // administrator login to create (empty: none)
    bool demo = false;           // load the demo factory into a new database
    bool starter = false;        // add the starting reference data (install/starter.sql)
    QString dumpDir;             // where the copy taken before a take-over goes
    QString programDir;          // pg_dump is looked for here first, then on PATH
    // The new administrator's password; asked only when the login is created.
    // An empty answer refuses.
    std::function<QString()> askPassword;
    // Progress and result lines, in Russian.
    std::function<void(const QString &)> say;
};

// Runs the installation. Returns 0 on success; otherwise the reason has been
// said (starting with "Ошибка: ") and the result is non-zero.
int run(const Request &request);

// The newest schema version built into the program.
int newestSchemaVersion();

// The built-in migrations, ordered: resource paths of NNNN_name.sql files.
QStringList migrationFiles();

// The database name a connection string names, "melvix_erp" when none.
QString databaseName(const QString &conninfo);

// A login name this command can create or promote: a plain lower-case
// identifier (letters, digits, "_", at most 30), none of the system's own
// roles. Empty when fine, otherwise the Russian reason.
QString loginNameProblem(const QString &login);

} // namespace data::install

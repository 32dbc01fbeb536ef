/*
 * Runs the login administration commands given on the command line against the database.
 * runAdminCommandLine turns argv into strings and returns nullopt when none of the command names
 * appears, leaving the arguments to the caller. Otherwise runAdminCommand parses the arguments and
 * asks for a new password where the command needs one. It then opens an administrator connection,
 * runs the command's server function inside one action and prints the outcome. Exit codes are 0 on
 * success, 2 for a malformed command line (with the usage text) and 1 for a password problem, a
 * failed connection or a server refusal.
 */
#include "shell/admin_cli.h"

#include "data/bound.h"
#include "data/connection.h"
#include "data/conninfo.h"
#include "data/errors.h"
#include "data/password_hash.h"
#include "shell/terminal.h"

#include <QRegularExpression>
#include <cstdio>

namespace shell {

namespace {

// Used when --db is absent or blank.
const char kDefaultDataSource[] = "melvix_erp_dev";

// What follows a command's name on the command line.
enum class Takes { Nothing, Login, LoginAndNumber, OnOff };

struct CommandSpec {
    const char *name;
    Takes takes;
};

const QList<CommandSpec> &commandSpecs()
{
    // Only one of these names may appear in a line; isAdminCommand and parse both recognise
    // commands by looking them up here.
    static const QList<CommandSpec> specs{
        {"--login-add", Takes::Login},          {"--login-disable", Takes::Login},
        {"--login-password", Takes::Login},     {"--login-jobs", Takes::Login},
        {"--login-limit", Takes::LoginAndNumber}, {"--login-sessions", Takes::Nothing},
        {"--login-end", Takes::Login},          {"--login-repair", Takes::Nothing},
        {"--builtin-login", Takes::OnOff}};
    return specs;
}

// Exact match only, so "--login-add=bob" is not recognised as a command.
const CommandSpec *specFor(const QString &arg)
{
    for (const CommandSpec &s : commandSpecs())
        if (arg == QLatin1String(s.name))
            return &s;
    return nullptr;
}

struct Command {
    QString name;
    QString login;
    // "0" stands for no --person: parse compares against it to refuse --person with other
    // commands, and login_add receives 0 when none is given.
    QString person = QStringLiteral("0");
    QStringList jobs;           // --job, as many as given
    int number = 0;             // --login-limit's n
    std::optional<int> limit;   // --login-repair --limit n
    bool on = false;            // --builtin-login on
    QString db;                 // --db as given
};

QString usage()
{
    return QStringLiteral("Использование:\n"
                          "  melvix-erp --login-add <логин> [--person <код сотрудника>] [--job <работа>]... [--db …]\n"
                          "  melvix-erp --login-disable <логин> [--db …]\n"
                          "  melvix-erp --login-password <логин> [--db …]\n"
                          "  melvix-erp --login-jobs <логин> [--job <работа>]... [--db …]\n"
                          "  melvix-erp --login-limit <логин> <число подключений> [--db …]\n"
                          "  melvix-erp --login-sessions [--db …]\n"
                          "  melvix-erp --login-end <логин> [--db …]\n"
                          "  melvix-erp --login-repair [--limit <число подключений>] [--db …]\n"
                          "  melvix-erp --builtin-login off|on [--db …]\n"
                          "--db: имя источника данных или строка подключения администратора "
                          "(\"host=… dbname=… user=…\"); без --db — источник данных melvix_erp_dev.\n"
                          "Работы: office (Офис), planner (Планировщик), storekeeper (Кладовщик), "
                          "shiftmaster (Мастер смены), accountant (Бухгалтер), admin (Администратор); "
                          "--login-jobs без --job снимает все работы.\n"
                          "Пароль берётся из MELVIX_LOGIN_PASSWORD или спрашивается.");
}

// A value is any next argument not starting with "--", so a login or job cannot itself begin with
// "--".
bool isValue(const QStringList &args, int i)
{
    return i < args.size() && !args[i].startsWith(QLatin1String("--"));
}

// A whole number as typed (blanks around it aside), else nullopt.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    // " 12 " gives 12; "12a", "1.5", empty text and numbers beyond int give nullopt.
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The command line as a command; an empty error means it is well formed.
Command parse(const QStringList &args, QString *error)
{
    Command c;
    // Options may come in any order around the command name; each branch moves i past the values
    // it consumed.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (const CommandSpec *spec = specFor(a)) {
            // A second command name is refused even when it repeats the first.
            if (!c.name.isEmpty()) {
                *error = QStringLiteral("Указано больше одной команды.");
                return c;
            }
            c.name = a;
            switch (spec->takes) {
            case Takes::Nothing:
                break;
            case Takes::Login:
                if (!isValue(args, i + 1)) {
                    *error = QStringLiteral("После %1 нужен логин.").arg(a);
                    return c;
                }
                c.login = args[++i].trimmed();
                break;
            case Takes::LoginAndNumber: {
                // The number is read only when it is a value, so "--login-limit bob --db x" is
                // refused instead of taking "--db" as the number.
                const std::optional<int> n = isValue(args, i + 2) ? wholeNumber(args[i + 2]) : std::nullopt;
                if (!isValue(args, i + 1) || !n) {
                    *error = QStringLiteral("После %1 нужны логин и число подключений.").arg(a);
                    return c;
                }
                c.login = args[i + 1].trimmed();
                c.number = *n;
                i += 2;
                break;
            }
            case Takes::OnOff: {
                const QString v = i + 1 < args.size() ? args[i + 1].trimmed() : QString();
                if (v != QLatin1String("on") && v != QLatin1String("off")) {
                    *error = QStringLiteral("После %1 нужно on или off.").arg(a);
                    return c;
                }
                c.on = v == QLatin1String("on");
                ++i;
                break;
            }
            }
        } else if (a == QLatin1String("--person")) {
            bool ok = false;
            // --person must be a non-negative whole number; "--person -1" and "--person x" are
            // refused.
            const int id = i + 1 < args.size() ? args[i + 1].trimmed().toInt(&ok) : 0;
            if (!ok || id < 0) {
                *error = QStringLiteral("После --person нужен код сотрудника (целое число).");
                return c;
            }
            c.person = QString::number(id);
            ++i;
        } else if (a == QLatin1String("--job")) {
            if (!isValue(args, i + 1)) {
                *error = QStringLiteral("После --job нужна работа.");
                return c;
            }
            // Jobs accumulate: "--job office --job admin" gives two.
            c.jobs << args[++i].trimmed();
        } else if (a == QLatin1String("--limit")) {
            const std::optional<int> n = i + 1 < args.size() ? wholeNumber(args[i + 1]) : std::nullopt;
            if (!n) {
                *error = QStringLiteral("После --limit нужно число подключений.");
                return c;
            }
            c.limit = n;
            ++i;
        } else if (a == QLatin1String("--db")) {
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty()) {
                *error = QStringLiteral("После --db нужно имя источника данных или строка подключения.");
                return c;
            }
            // Kept untrimmed here; adminConnectionString trims it.
            c.db = args[++i];
        } else {
            *error = QStringLiteral("Неизвестный параметр: %1").arg(a);
            return c;
        }
    }
    // Run after the loop, so they see the whole line; when several apply, the message of the last
    // one is kept.
    if (c.person != QLatin1String("0") && c.name != QLatin1String("--login-add"))
        *error = QStringLiteral("--person относится только к --login-add.");
    if (!c.jobs.isEmpty() && c.name != QLatin1String("--login-add") && c.name != QLatin1String("--login-jobs"))
        *error = QStringLiteral("--job относится только к --login-add и --login-jobs.");
    if (c.limit && c.name != QLatin1String("--login-repair"))
        *error = QStringLiteral("--limit относится только к --login-repair.");
    return c;
}

bool needsPassword(const Command &c)
{
    return c.name == QLatin1String("--login-add") || c.name == QLatin1String("--login-password");
}

// The new password: MELVIX_LOGIN_PASSWORD, or asked twice; checked as the
// logins window checks it, since the server only sees its hash.
bool newPassword(const Command &c, QTextStream &err, const std::function<QString(const QString &)> &readPassword,
                 QString *password)
{
    // When set, even to an empty value, it is used without asking; passwordProblem then judges it.
    if (qEnvironmentVariableIsSet("MELVIX_LOGIN_PASSWORD")) {
        *password = qEnvironmentVariable("MELVIX_LOGIN_PASSWORD");
    } else {
        const QString first = readPassword(QStringLiteral("Пароль для %1: ").arg(c.login));
        const QString second = readPassword(QStringLiteral("Пароль ещё раз: "));
        // A mismatch stops before any connection is opened.
        if (first != second) {
            err << "Пароли не совпадают; ничего не изменено.\n";
            return false;
        }
        *password = first;
    }
    const QString problem = data::passwordProblem(*password);
    if (!problem.isEmpty()) {
        err << problem << " Ничего не изменено.\n";
        return false;
    }
    return true;
}

QString loginParam() { return QStringLiteral("login"); }

// The jobs named: given to a new login when any is named, and always by
// --login-jobs (none named: no job). Values bound.
void giveJobs(data::Connection &db, const Command &c)
{
    // Returns unless the command is --login-jobs, or --login-add with at least one job;
    // --login-jobs with no job sends an empty list, which takes away all jobs.
    if (c.name != QLatin1String("--login-jobs") && (c.name != QLatin1String("--login-add") || c.jobs.isEmpty()))
        return;
    // Jobs travel as one comma-joined bound parameter split again on the server: office and admin
    // go as "office,admin".
    data::execute(db, QStringLiteral("select public.login_set_jobs(:login, string_to_array(:jobs, ','))"),
                  {{loginParam(), c.login}, {QStringLiteral("jobs"), c.jobs.join(u',')}});
}

QString jobsText(const Command &c)
{
    return c.jobs.isEmpty() ? QStringLiteral("без работы") : QStringLiteral("работы: ") + c.jobs.join(QStringLiteral(", "));
}

// One value of a statement with its parameters bound.
QString value(data::Connection &db, const QString &sql, data::Params params)
{
    const auto rs = data::open(db, sql, params);
    // The first column of the first row; no rows gives an empty string.
    return rs->RecordCount() > 0 ? rs->FieldAt(0, 0).AsString() : QString();
}

// Who is connected, as a table for the terminal.
QString sessionsText(data::Connection &db)
{
    const auto rs = data::open(db,
                               QStringLiteral("select login, address, to_char(since, 'DD.MM.YYYY HH24:MI:SS') as since,"
                                              " state, this_session from public.login_sessions()"),
                               {});
    const QStringList head{QStringLiteral("Логин"), QStringLiteral("Адрес"), QStringLiteral("Подключён с"),
                           QStringLiteral("Состояние")};
    QList<QStringList> rows{head};
    for (int r = 0; r < rs->RecordCount(); ++r) {
        QString state = rs->FieldAt(r, 3).AsString();
        if (rs->FieldAt(r, 4).AsBoolean())
            state += QStringLiteral(" (этот сеанс)");
        rows << QStringList{rs->FieldAt(r, 0).AsString(), rs->FieldAt(r, 1).AsString(), rs->FieldAt(r, 2).AsString(),
                            state};
    }
    // Each column is as wide as its longest text, header included; every column but the last is
    // padded to that width plus two spaces.
    QList<int> width(head.size(), 0);
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i)
            width[i] = qMax(width[i], int(row[i].size()));
    QString text;
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(width[i] + 2) : row[i];
        text += line + u'\n';
    }
    // The count leaves out the header row.
    text += QStringLiteral("Сеансов: %1.").arg(rs->RecordCount());
    return text;
}

// Runs the command on the open connection, in one action; returns what is
// said on success.
QString perform(data::Connection &db, const Command &c, const QString &password)
{
    const QString login = loginParam();
    if (c.name == QLatin1String("--login-add")) {
        // login_add receives the result of passwordHash, not the password itself.
        const QString id = value(db, QStringLiteral("select public.login_add(:login, :password, :person)"),
                                 {{login, c.login},
                                  {QStringLiteral("password"), data::passwordHash(db, c.login, password)},
                                  {QStringLiteral("person"), c.person.toInt()}});
        // Jobs are set in the same action, so a refusal there also undoes the new login.
        giveJobs(db, c);
        return QStringLiteral("Логин %1 создан (пользователь %2, %3).").arg(c.login, id, jobsText(c));
    }
    if (c.name == QLatin1String("--login-jobs")) {
        giveJobs(db, c);
        return QStringLiteral("Логин %1: %2.").arg(c.login, jobsText(c));
    }
    if (c.name == QLatin1String("--login-disable")) {
        data::execute(db, QStringLiteral("select public.login_disable(:login)"), {{login, c.login}});
        return QStringLiteral("Логин %1 отключён.").arg(c.login);
    }
    if (c.name == QLatin1String("--login-password")) {
        data::execute(db, QStringLiteral("select public.login_password(:login, :password)"),
                      {{login, c.login}, {QStringLiteral("password"), data::passwordHash(db, c.login, password)}});
        return QStringLiteral("Пароль логина %1 изменён.").arg(c.login);
    }
    if (c.name == QLatin1String("--login-limit")) {
        data::execute(db, QStringLiteral("select public.login_set_limit(:login, :limit)"),
                      {{login, c.login}, {QStringLiteral("limit"), c.number}});
        return QStringLiteral("Логин %1: подключений не больше %2.").arg(c.login).arg(c.number);
    }
    if (c.name == QLatin1String("--login-sessions"))
        return sessionsText(db);
    if (c.name == QLatin1String("--login-end")) {
        const QString ended = value(db, QStringLiteral("select public.login_end(:login)"), {{login, c.login}});
        return QStringLiteral("Логин %1: завершено сеансов: %2.").arg(c.login, ended);
    }
    // Without --limit a null QVariant is bound.
    if (c.name == QLatin1String("--login-repair"))
        return value(db, QStringLiteral("select public.login_repair(:limit)"),
                     {{QStringLiteral("limit"), c.limit ? QVariant(*c.limit) : QVariant()}});
    // Any command reaching this point is --builtin-login, the only name of commandSpecs not
    // handled above.
    return value(db, QStringLiteral("select public.builtin_login_set(:on)"), {{QStringLiteral("on"), c.on}});
}

// The server's refusal as a person reads it: the Russian sentence where there
// is one, the server's own message without its "ERROR:" and its PL/pgSQL
// context.
QString refusalText(const data::DbError &e)
{
    QString text = e.message();
    // Both the English and the Russian server prefix are removed along with the blanks after them.
    text.remove(QRegularExpression(QStringLiteral("^(ERROR|ОШИБКА):\\s*")));
    // Everything from the CONTEXT line on is dropped.
    const qsizetype context = text.indexOf(QStringLiteral("\nCONTEXT:"));
    if (context >= 0)
        text.truncate(context);
    const QString sentence = data::friendlySentence(e);
    // The friendly sentence, when there is one, comes first, with the cleaned server text on the
    // next line.
    return sentence.isEmpty() ? text.trimmed() : sentence + QStringLiteral("\n") + text.trimmed();
}

} // namespace

QString adminConnectionString(const QString &db)
{
    const QString v = db.trimmed();
    if (v.isEmpty())
        return data::dataSourceConnectionString(QString::fromLatin1(kDefaultDataSource), {}, {});
    // Text with "=" or a postgres URI is taken as a libpq connection string; any other word is a
    // data source name.
    if (v.contains(u'=') || v.startsWith(QLatin1String("postgresql://")) || v.startsWith(QLatin1String("postgres://")))
        return data::libpqConnectionString(v);
    return data::dataSourceConnectionString(v, {}, {});
}

bool isAdminCommand(const QStringList &args)
{
    for (const QString &a : args)
        if (specFor(a))
            return true;
    return false;
}

std::optional<int> runAdminCommand(const QStringList &args, QTextStream &out, QTextStream &err,
                                   const std::function<QString(const QString &prompt)> &readPassword)
{
    if (!isAdminCommand(args))
        return std::nullopt;
    QString error;
    // Parse errors return 2 before any password prompt or connection.
    const Command c = parse(args, &error);
    if (!error.isEmpty()) {
        err << error << "\n" << usage() << "\n";
        return 2;
    }
    QString password;
    // The password is settled before connecting, so a mismatch or a refused password opens no
    // connection.
    if (needsPassword(c) && !newPassword(c, err, readPassword, &password))
        return 1;

    data::Connection db;
    try {
        db.setConnectionString(adminConnectionString(c.db));
        db.open();
    } catch (const data::DbError &e) {
        // Connection failures print the server message as it is, unlike the refusals below.
        err << "Нет подключения к базе данных: " << e.message() << "\n";
        return 1;
    }
    try {
        // One action: a login, its user row, its limit and its jobs are
        // written together or not at all.
        data::ActionScope action(db);
        const QString said = perform(db, c, password);
        // An exception from perform skips commit; the refusal then goes to err with code 1 and
        // nothing goes to out.
        action.commit();
        out << said << "\n";
    } catch (const data::DbError &e) {
        err << refusalText(e) << "\n";
        return 1;
    }
    return 0;
}

std::optional<int> runAdminCommandLine(int argc, char **argv)
{
    QStringList args;
    // argv[0] is skipped; arguments are decoded in the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Checked here as well so the stdout and stderr streams are only made for an admin command.
    if (!isAdminCommand(args))
        return std::nullopt;
    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::optional<int> code = runAdminCommand(args, out, err, readHiddenLine);
    // Flushed before returning so all output is written before the caller goes on.
    out.flush();
    err.flush();
    return code;
}

} // namespace shell

#include "shell/admin_cli.h"

#include "data/bound.h"
#include "data/connection.h"
#include "data/conninfo.h"
#include "data/errors.h"
#include "data/resultset.h"
#include "data/sqltext.h"
#include "shell/terminal.h"

#include <QRegularExpression>
#include <cstdio>

namespace shell {

namespace {

const char kDefaultDataSource[] = "melvix_erp_dev";

struct Command {
    QString name;               // --login-add, --login-disable, --login-password, --login-jobs
    QString login;
    QString person = QStringLiteral("0");
    QStringList jobs;           // --job, as many as given
    QString conninfo;
};

const QStringList &commandNames()
{
    static const QStringList names{QStringLiteral("--login-add"), QStringLiteral("--login-disable"),
                                   QStringLiteral("--login-password"), QStringLiteral("--login-jobs")};
    return names;
}

QString usage()
{
    return QStringLiteral("Использование:\n"
                          "  melvix-erp --login-add <логин> [--person <код сотрудника>] [--job <работа>]... "
                          "[--db \"<строка подключения>\"]\n"
                          "  melvix-erp --login-disable <логин> [--db \"<строка подключения>\"]\n"
                          "  melvix-erp --login-password <логин> [--db \"<строка подключения>\"]\n"
                          "  melvix-erp --login-jobs <логин> [--job <работа>]... [--db \"<строка подключения>\"]\n"
                          "Работы: office (Офис), planner (Планировщик), storekeeper (Кладовщик), "
                          "shiftmaster (Мастер смены), accountant (Бухгалтер), admin (Администратор); "
                          "--login-jobs без --job снимает все работы.\n"
                          "Пароль берётся из MELVIX_LOGIN_PASSWORD или спрашивается.");
}

// The command line as a command; an empty error means it is well formed.
Command parse(const QStringList &args, QString *error)
{
    Command c;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (commandNames().contains(a)) {
            if (!c.name.isEmpty()) {
                *error = QStringLiteral("Указано больше одной команды.");
                return c;
            }
            if (!hasValue || args[i + 1].startsWith(QLatin1String("--"))) {
                *error = QStringLiteral("После %1 нужен логин.").arg(a);
                return c;
            }
            c.name = a;
            c.login = args[++i].trimmed();
        } else if (a == QLatin1String("--person")) {
            bool ok = false;
            const int id = hasValue ? args[i + 1].trimmed().toInt(&ok) : 0;
            if (!ok || id < 0) {
                *error = QStringLiteral("После --person нужен код сотрудника (целое число).");
                return c;
            }
            c.person = QString::number(id);
            ++i;
        } else if (a == QLatin1String("--job")) {
            if (!hasValue || args[i + 1].startsWith(QLatin1String("--"))) {
                *error = QStringLiteral("После --job нужна работа.");
                return c;
            }
            c.jobs << args[++i].trimmed();
        } else if (a == QLatin1String("--db")) {
            if (!hasValue) {
                *error = QStringLiteral("После --db нужна строка подключения.");
                return c;
            }
            c.conninfo = args[++i];
        } else {
            *error = QStringLiteral("Неизвестный параметр: %1").arg(a);
            return c;
        }
    }
    if (c.person != QLatin1String("0") && c.name != QLatin1String("--login-add"))
        *error = QStringLiteral("--person относится только к --login-add.");
    if (!c.jobs.isEmpty() && c.name != QLatin1String("--login-add") && c.name != QLatin1String("--login-jobs"))
        *error = QStringLiteral("--job относится только к --login-add и --login-jobs.");
    return c;
}

// The new password: MELVIX_LOGIN_PASSWORD, or asked twice.
bool newPassword(const Command &c, QTextStream &err, const std::function<QString(const QString &)> &readPassword,
                 QString *password)
{
    if (qEnvironmentVariableIsSet("MELVIX_LOGIN_PASSWORD")) {
        *password = qEnvironmentVariable("MELVIX_LOGIN_PASSWORD");
        return true;
    }
    const QString first = readPassword(QStringLiteral("Пароль для %1: ").arg(c.login));
    const QString second = readPassword(QStringLiteral("Пароль ещё раз: "));
    if (first != second) {
        err << "Пароли не совпадают; ничего не изменено.\n";
        return false;
    }
    *password = first;
    return true;
}

bool needsPassword(const Command &c)
{
    return c.name == QLatin1String("--login-add") || c.name == QLatin1String("--login-password");
}

QString statementFor(const Command &c, const QString &password)
{
    if (c.name == QLatin1String("--login-jobs"))
        return {};   // the jobs alone (giveJobs)
    if (c.name == QLatin1String("--login-add"))
        return QStringLiteral("select public.login_add(%1, %2, %3)")
            .arg(data::quoted(c.login), data::quoted(password), c.person);
    if (c.name == QLatin1String("--login-disable"))
        return QStringLiteral("select public.login_disable(%1)").arg(data::quoted(c.login));
    return QStringLiteral("select public.login_password(%1, %2)").arg(data::quoted(c.login), data::quoted(password));
}

// The jobs named: given to a new login when any is named, and always by
// --login-jobs (none named: no job). Values bound.
void giveJobs(data::Connection &db, const Command &c)
{
    if (c.name != QLatin1String("--login-jobs") && (c.name != QLatin1String("--login-add") || c.jobs.isEmpty()))
        return;
    data::execute(db, QStringLiteral("select public.login_set_jobs(:login, string_to_array(:jobs, ','))"),
                  {{QStringLiteral("login"), c.login}, {QStringLiteral("jobs"), c.jobs.join(u',')}});
}

QString jobsText(const Command &c)
{
    return c.jobs.isEmpty() ? QStringLiteral("без работы") : QStringLiteral("работы: ") + c.jobs.join(QStringLiteral(", "));
}

QString doneText(const Command &c, const QString &result)
{
    if (c.name == QLatin1String("--login-jobs"))
        return QStringLiteral("Логин %1: %2.").arg(c.login, jobsText(c));
    if (c.name == QLatin1String("--login-add"))
        return QStringLiteral("Логин %1 создан (пользователь %2, %3).").arg(c.login, result, jobsText(c));
    if (c.name == QLatin1String("--login-disable"))
        return QStringLiteral("Логин %1 отключён.").arg(c.login);
    return QStringLiteral("Пароль логина %1 изменён.").arg(c.login);
}

// The server's refusal as a person reads it: the Russian sentence where there
// is one, the server's own message without its "ERROR:" and its PL/pgSQL
// context.
QString refusalText(const data::DbError &e)
{
    QString text = e.message();
    text.remove(QRegularExpression(QStringLiteral("^(ERROR|ОШИБКА):\\s*")));
    const qsizetype context = text.indexOf(QStringLiteral("\nCONTEXT:"));
    if (context >= 0)
        text.truncate(context);
    const QString sentence = data::friendlySentence(e);
    return sentence.isEmpty() ? text.trimmed() : sentence + QStringLiteral("\n") + text.trimmed();
}

} // namespace

bool isAdminCommand(const QStringList &args)
{
    for (const QString &a : args)
        if (commandNames().contains(a))
            return true;
    return false;
}

std::optional<int> runAdminCommand(const QStringList &args, QTextStream &out, QTextStream &err,
                                   const std::function<QString(const QString &prompt)> &readPassword)
{
    if (!isAdminCommand(args))
        return std::nullopt;
    QString error;
    const Command c = parse(args, &error);
    if (!error.isEmpty()) {
        err << error << "\n" << usage() << "\n";
        return 2;
    }
    QString password;
    if (needsPassword(c) && !newPassword(c, err, readPassword, &password))
        return 1;

    data::Connection db;
    db.setConnectionString(c.conninfo.isEmpty()
                               ? data::dataSourceConnectionString(QString::fromLatin1(kDefaultDataSource), {}, {})
                               : data::libpqConnectionString(c.conninfo));
    try {
        db.open();
    } catch (const data::DbError &e) {
        err << "Нет подключения к базе данных: " << e.message() << "\n";
        return 1;
    }
    try {
        // One action: the login, its user row and its jobs are written together.
        data::ActionScope action(db);
        const QString sql = statementFor(c, password);
        QString result;
        if (!sql.isEmpty()) {
            const auto rs = db.query(sql);
            result = rs->rowCount() > 0 ? rs->text(0, 0).toString() : QString();
        }
        giveJobs(db, c);
        action.commit();
        out << doneText(c, result) << "\n";
    } catch (const data::DbError &e) {
        err << refusalText(e) << "\n";
        return 1;
    }
    return 0;
}

std::optional<int> runAdminCommandLine(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (!isAdminCommand(args))
        return std::nullopt;
    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::optional<int> code = runAdminCommand(args, out, err, readHiddenLine);
    out.flush();
    err.flush();
    return code;
}

} // namespace shell

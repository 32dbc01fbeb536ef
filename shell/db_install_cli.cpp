/*
 * Runs the installer without a window: a raw scan of argv decides whether --db-install was asked,
 * the other arguments become a data::install::Request, and data::install::run does the work,
 * printing through say and asking for the password through a closure built here. A wrong command
 * line ends with exit code 2 before run is called.
 */
#include "shell/db_install_cli.h"

#include "data/db_install.h"
#include "shell/terminal.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace shell {

namespace {

void printLine(const QString &line, std::FILE *to)
{
    // Written as UTF-8 with its own newline and flushed at once, so stdout and stderr lines appear
    // in the order they were said.
    const QByteArray utf8 = (line + u'\n').toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
    std::fflush(to);
}

void say(const QString &line)
{
    // A line starting with "Ошибка:" goes to stderr, any other to stdout.
    printLine(line, line.startsWith(QStringLiteral("Ошибка:")) ? stderr : stdout);
}


// The new administrator's password: the environment, else asked twice.
QString administratorPassword(const QString &login)
{
    // A set but empty variable still wins, giving an empty password.
    if (qEnvironmentVariableIsSet("MELVIX_ADMIN_PASSWORD"))
        return qEnvironmentVariable("MELVIX_ADMIN_PASSWORD");
    // Without a terminal nothing is read, and the result is empty.
    if (!stdinIsTerminal())
        return {};
    const QString first = readHiddenLine(QStringLiteral("Пароль нового администратора %1: ").arg(login));
    if (first.isEmpty())
        return {};
    const QString again = readHiddenLine(QStringLiteral("Ещё раз: "));
    // A mismatch, like an empty first answer, yields an empty password.
    if (again != first) {
        say(QStringLiteral("Пароли не совпали."));
        return {};
    }
    return first;
}

} // namespace

QString dbInstallUsage()
{
    return QStringLiteral(
        "melvix-erp --db-install \"<строка подключения суперпользователя>\" [--admin <логин>] [--demo | --starter] "
        "[--dump-dir <папка>]\n"
        "  Создаёт или обновляет базу (имя из dbname, по умолчанию melvix_erp), схему и логин администратора;\n"
        "  всё одной транзакцией: при ошибке база остаётся как была, созданная запуском база удаляется.\n"
        "  --demo     демонстрационная фабрика (только в новую базу);\n"
        "  --starter  начальные справочники: единицы измерения, склады трёх видов, роли, «Покраска»;\n"
        "  --dump-dir папка копии, снимаемой перед переводом базы прежней программы.\n"
        "  Пароль нового администратора: переменная MELVIX_ADMIN_PASSWORD или ввод с терминала.");
}

std::optional<int> runDbInstallCommand(int argc, char **argv)
{
    bool asked = false;
    // Checked with strcmp before any Qt object exists, so other runs create no application here.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--db-install") == 0)
            asked = true;
    if (!asked)
        return std::nullopt;
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    // QCoreApplication::arguments and applicationDirPath need this instance.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    data::install::Request request;
    bool haveConninfo = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Only the first --db-install takes a value, whatever the next argument is; a second one
        // with a value ends as an unknown argument.
        if (a == u"--db-install" && hasValue && !haveConninfo) {
            request.conninfo = args[++i];
            haveConninfo = true;
        } else if (a == u"--admin" && hasValue) {
            request.adminLogin = args[++i];
        } else if (a == u"--dump-dir" && hasValue) {
            request.dumpDir = args[++i];
        } else if (a == u"--demo") {
            request.demo = true;
        } else if (a == u"--starter") {
            request.starter = true;
        } else if (a == u"--db-install" && !hasValue) {
            break;   // the connection string is missing: the usage says it
        } else {
            // --admin or --dump-dir without a value also lands here.
            printLine(QStringLiteral("Ошибка: непонятный аргумент «%1».").arg(a), stderr);
            printLine(QStringLiteral("Использование: ") + dbInstallUsage(), stderr);
            return 2;
        }
    }
    if (!haveConninfo) {
        printLine(QStringLiteral("Ошибка: не указана строка подключения."), stderr);
        printLine(QStringLiteral("Использование: ") + dbInstallUsage(), stderr);
        return 2;
    }
    if (request.demo && request.starter) {
        printLine(QStringLiteral("Ошибка: --demo и --starter вместе не указываются: в демонстрационной фабрике "
                                 "справочники уже заполнены."), stderr);
        return 2;
    }
    request.programDir = QCoreApplication::applicationDirPath();
    request.say = say;
    const QString login = request.adminLogin;
    // The login is copied into the closure, so the prompt names it whenever run asks.
    request.askPassword = [login] { return administratorPassword(login); };
    return data::install::run(request);
}

} // namespace shell

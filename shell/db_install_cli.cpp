#include "shell/db_install_cli.h"

#include "data/db_install.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace shell {

namespace {

void printLine(const QString &line, std::FILE *to)
{
    const QByteArray utf8 = (line + u'\n').toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
    std::fflush(to);
}

void say(const QString &line)
{
    printLine(line, line.startsWith(QStringLiteral("Ошибка:")) ? stderr : stdout);
}

const char *const kUsage =
    "Использование: melvix-erp --db-install \"<строка подключения суперпользователя>\" "
    "[--admin <логин>] [--demo] [--dump-dir <папка>]\n"
    "  Создаёт или обновляет базу (имя из dbname, по умолчанию melvix_erp), схему и логин "
    "администратора.\n"
    "  Пароль администратора: переменная MELVIX_ADMIN_PASSWORD или ввод с терминала.";

bool stdinIsTerminal()
{
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// One line from the terminal without echo.
QString readHidden(const QString &prompt)
{
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    std::string line;
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    wchar_t buf[512];
    DWORD got = 0;
    QString text;
    if (ReadConsoleW(in, buf, 511, &got, nullptr))
        text = QString::fromWCharArray(buf, int(got));
    SetConsoleMode(in, mode);
    std::fputs("\n", stderr);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
#else
    termios old{};
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::getline(std::cin, line);
    if (tty)
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputs("\n", stderr);
    return QString::fromUtf8(line.c_str());
#endif
}

// The new administrator's password: the environment, else asked twice.
QString administratorPassword(const QString &login)
{
    if (qEnvironmentVariableIsSet("MELVIX_ADMIN_PASSWORD"))
        return qEnvironmentVariable("MELVIX_ADMIN_PASSWORD");
    if (!stdinIsTerminal())
        return {};
    const QString first = readHidden(QStringLiteral("Пароль нового администратора %1: ").arg(login));
    if (first.isEmpty())
        return {};
    const QString again = readHidden(QStringLiteral("Ещё раз: "));
    if (again != first) {
        say(QStringLiteral("Пароли не совпали."));
        return {};
    }
    return first;
}

} // namespace

std::optional<int> runDbInstallCommand(int argc, char **argv)
{
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--db-install") == 0)
            asked = true;
    if (!asked)
        return std::nullopt;
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    data::install::Request request;
    bool haveConninfo = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--db-install" && hasValue && !haveConninfo) {
            request.conninfo = args[++i];
            haveConninfo = true;
        } else if (a == u"--admin" && hasValue) {
            request.adminLogin = args[++i];
        } else if (a == u"--dump-dir" && hasValue) {
            request.dumpDir = args[++i];
        } else if (a == u"--demo") {
            request.demo = true;
        } else if (a == u"--db-install" && !hasValue) {
            break;   // the connection string is missing: the usage says it
        } else {
            printLine(QStringLiteral("Ошибка: непонятный аргумент «%1».").arg(a), stderr);
            printLine(QString::fromUtf8(kUsage), stderr);
            return 2;
        }
    }
    if (!haveConninfo) {
        printLine(QString::fromUtf8(kUsage), stderr);
        return 2;
    }
    request.programDir = QCoreApplication::applicationDirPath();
    request.say = say;
    const QString login = request.adminLogin;
    request.askPassword = [login] { return administratorPassword(login); };
    return data::install::run(request);
}

} // namespace shell

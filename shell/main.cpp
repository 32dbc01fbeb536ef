// MELVIX.ERP: start-up.

#include "platform/app.h"
#include "shell/admin_cli.h"
#include "shell/build_stamp.h"
#include "shell/db_install_cli.h"
#include "shell/forms.h"
#include "shell/style_file.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void printUtf8(const QString &text, std::FILE *to)
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    const QByteArray utf8 = (text + u'\n').toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
    std::fflush(to);
}

bool helpAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char *h : {"--help", "-h", "-?", "/?"})
            if (std::strcmp(argv[i], h) == 0)
                return true;
    return false;
}

QString usage()
{
    return QStringLiteral(
               "MELVIX.ERP — учёт производства.\n"
               "\n"
               "Запуск программы (окна):\n"
               "  melvix-erp                       источник данных ODBC melvix_erp_dev\n"
               "  melvix-erp <источник данных>     названный источник данных ODBC\n"
               "  melvix-erp <сервер> <база>       сервер PostgreSQL и база на нём\n"
               "\n"
               "Команды без окон:\n"
               "  melvix-erp --help                эта справка\n"
               "  ")
        + shell::dbInstallUsage().replace(QStringLiteral("\n  "), QStringLiteral("\n      "))
        + QStringLiteral(
               "\n"
               "  melvix-erp --login-add <логин> [--person <код сотрудника>] [--job <работа>]... [--db ...]\n"
               "  melvix-erp --login-disable <логин> [--db ...]\n"
               "  melvix-erp --login-password <логин> [--db ...]\n"
               "  melvix-erp --login-jobs <логин> [--job <работа>]... [--db ...]\n"
               "      логины базы (от администратора базы); команда без логина выводит свою справку.\n"
               "\n"
               "Подробно: docs/site.md.");
}

// Whether the windows have a screen to open on. Without one Qt aborts the
// program; a person starting it over ssh or from a service gets a sentence
// instead.
bool displayMissing(int argc, char **argv)
{
#if defined(__linux__) || defined(__FreeBSD__)
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return false;
    return true;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return false;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    // The command line is decided before any window system is needed: the
    // help and the commands run on a server without a screen.
    if (helpAsked(argc, argv)) {
        printUtf8(usage(), stdout);
        return 0;
    }
    // Installing runs without a window, before any display is needed.
    if (const auto installed = shell::runDbInstallCommand(argc, argv))
        return *installed;
    // The administrator's login commands run without windows.
    if (const auto code = shell::runAdminCommandLine(argc, argv))
        return *code;
    if (displayMissing(argc, argv)) {
        printUtf8(QStringLiteral("Ошибка: нет экрана (не задан DISPLAY): окна программы открываются только в "
                                 "графическом сеансе. Команды без окон: melvix-erp --help."),
                  stderr);
        return 1;
    }
    QApplication app(argc, argv);
    platform::setupApplication(app);
    // This file is compiled on every build, so these are the build's moment.
    shell::setCurrentBuildStamp(shell::decodeBuildStamp(__DATE__, __TIME__));
    platform::applyStyle(shell::readStyleName());
    if (!shell::createForms())
        return 1;
    if (qEnvironmentVariableIsSet("MELVIX_STARTUP_PROBE")) {
        // Start-up benchmark: report once the login window is up, then leave.
        QTimer::singleShot(0, [] {
            std::puts("login-window-shown");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}

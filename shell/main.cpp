// MELVIX.ERP: start-up.

#include "platform/app.h"
#include "shell/admin_cli.h"
#include "shell/build_stamp.h"
#include "shell/db_install_cli.h"
#include "shell/forms.h"
#include "shell/style_file.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    // Installing runs without a window, before any display is needed.
    if (const auto installed = shell::runDbInstallCommand(argc, argv))
        return *installed;
    // The administrator's login commands run without windows.
    if (const auto code = shell::runAdminCommandLine(argc, argv))
        return *code;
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

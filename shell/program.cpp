/*
 * Holds the program-wide ending state and the start-up arguments. endProgram marks the program
 * ended, then calls the hook if one is set, otherwise quits Qt. startupArguments returns the list
 * given by setStartupArguments if there is one; otherwise it returns the application arguments
 * minus Qt's options.
 */
#include "shell/program.h"

#include <QApplication>

namespace shell {

namespace {
bool g_ended = false;
std::function<void(int)> g_hook;
bool g_argsSet = false;
QStringList g_args;
}

void endProgram(int code)
{
    g_ended = true;
    if (g_hook) {
        g_hook(code);
        return;
    }
    // Leaves every running event loop, modal ones included.
    QCoreApplication::exit(code);
}

bool programEnded() { return g_ended; }
void setEndProgramHook(std::function<void(int)> hook) { g_hook = std::move(hook); }
void resetProgramEnded() { g_ended = false; }

QStringList startupArguments()
{
    // Once set, even an empty list wins over the real arguments.
    if (g_argsSet)
        return g_args;
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    // Qt's own options (-platform ...) are not ours.
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1Char('-'))) {
            // These two take a value, which is skipped too: "-platform offscreen db" yields just
            // "db".
            if (args[i] == QLatin1String("-platform") || args[i] == QLatin1String("-style"))
                ++i;
            continue;
        }
        out << args[i];
    }
    return out;
}

void setStartupArguments(const QStringList &arguments)
{
    g_argsSet = true;
    g_args = arguments;
}

} // namespace shell

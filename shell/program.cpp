#include "shell/program.h"

#include <QApplication>

namespace shell {

namespace {
bool g_ended = false;
std::function<void(int)> g_hook;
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

} // namespace shell

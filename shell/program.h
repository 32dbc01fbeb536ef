#pragma once
// Ending the program from anywhere (a refused build, a failed connection,
// the login window closing). Tests replace the ending with a hook so that
// they can see that the program would have ended.

#include <QStringList>
#include <functional>

namespace shell {

void endProgram(int code = 0);
bool programEnded();
// Tests: called instead of quitting the application.
void setEndProgramHook(std::function<void(int)> hook);
void resetProgramEnded();

// The start-up arguments without the program name (tests set their own).
QStringList startupArguments();
void setStartupArguments(const QStringList &arguments);

} // namespace shell

#pragma once
// The command-line forms' terminal: passwords typed without echo.

#include <QString>

namespace shell {

// Whether standard input is a terminal (a console on Windows) a person types at.
bool stdinIsTerminal();
// Shows prompt on standard error and reads one line without echoing it
// (echo stays on where input is not a terminal); the line end is dropped.
QString readHiddenLine(const QString &prompt);

} // namespace shell

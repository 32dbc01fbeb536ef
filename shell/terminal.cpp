/*
 * Detects whether standard input is interactive and reads a password line from it without echo.
 * readHiddenLine writes the prompt to standard error and turns echo off only for the read,
 * restoring the saved mode afterwards. It then prints the newline the hidden Enter did not show
 * and strips trailing CR and LF. When input is not a terminal, it reads an ordinary line with
 * std::getline.
 */
#include "shell/terminal.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace shell {

bool stdinIsTerminal()
{
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

QString readHiddenLine(const QString &prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QString text;
#ifdef _WIN32
    // The console's own wide read: Cyrillic passwords arrive whole whatever
    // the console's code page.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode)) {
        SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
        wchar_t buf[512];
        DWORD got = 0;
        // At most 511 UTF-16 units are read, and the console includes the CR/LF of Enter, which is
        // stripped below.
        if (ReadConsoleW(in, buf, 511, &got, nullptr))
            text = QString::fromWCharArray(buf, int(got));
        SetConsoleMode(in, mode);
    } else {
        std::string line;
        std::getline(std::cin, line);
        text = QString::fromLocal8Bit(line.c_str());
    }
#else
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH discards typed-ahead input that has not yet been read, both when echo is
        // turned off and when it is restored.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    text = QString::fromLocal8Bit(line.c_str());
#endif
    std::fputs("\n", stderr);
    // The Windows console read ends in "\r\n". getline drops '\n' but leaves the '\r' of CRLF
    // input, so both are chopped here.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace shell

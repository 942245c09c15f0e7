// Reading a password from a POSIX terminal: echo off while the line is typed, restored on every path.
#include "PasswordTerminal.h"

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

bool ConsolePasswordTerminal::IsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool ConsolePasswordTerminal::ErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

std::optional<std::string> ConsolePasswordTerminal::ReadHidden(const std::string& prompt) {
    // Prompt goes to standard error, flushed so it appears before the blocking read.
    std::cerr << prompt << std::flush;
    termios saved{};
    // tcgetattr fails when standard input is not a terminal; echo is then neither changed nor
    // restored.
    const bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor leaves the prompt line though typed
        // characters stay hidden.
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    // Restored before the end-of-input check, so both returns leave echo on.
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!read)
        return std::nullopt;
    return line;
}

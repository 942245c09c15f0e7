// Reading a password from a Windows console: echo off while the line is typed, restored on every path.
#include "PasswordTerminal.h"

#include <windows.h>

#include <iostream>

bool ConsolePasswordTerminal::IsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// A console, not merely a character device: NUL is one too, and must not receive the progress line.
bool ConsolePasswordTerminal::ErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::optional<std::string> ConsolePasswordTerminal::ReadHidden(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool restore = GetConsoleMode(input, &saved) != 0;
    if (restore)
        SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (restore)
        SetConsoleMode(input, saved);
    std::cerr << "\n";
    if (!read)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

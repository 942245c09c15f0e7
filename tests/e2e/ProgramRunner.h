// Running packaged Windows programs from a test: build one from a program beside the test and a session, start it,
// and collect its exit code and output.
#pragma once

#include "TempDir.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PackEntry {
    PackEntry(std::string name, std::string data, std::string folder = "", uint64_t time = 0x01D9'1234'5678'9A00ULL)
        : Name(std::move(name)), Data(std::move(data)), Folder(std::move(folder)), Time(time) {}
    std::string Name;
    std::string Data;
    std::string Folder;
    uint64_t Time;
};

struct PackSession {
    std::string Name;
    std::vector<PackEntry> Entries;
};

struct ProgramResult {
    DWORD ExitCode = 0;
    std::string Output; // standard output
    std::string Error;  // standard error, without trailing line breaks
};

// The directory of the running test program, with a trailing backslash.
std::string ModuleDirectory();
std::string ReadWholeFile(const std::string& path);

// Copies program (a file beside the test program) to target and appends the sessions, then tail.
void PackageProgram(const std::string& program, const std::string& target, const std::vector<PackSession>& sessions,
                    const std::string& tail = "");

// Starts program with the command line "program" arguments, waits up to timeoutMs, and kills it if it is still
// running then (ExitCode is then STILL_ACTIVE).
ProgramResult RunProgram(const TempDir& dir, const std::string& program, const std::string& arguments,
                         DWORD timeoutMs = 60000);

// The first message box with this caption that appears within the time (of that process, with an id), or nullptr.
HWND FindMessageBox(const char* caption, DWORD timeoutMs, DWORD processId = 0);

// Closes the first message box with this caption that appears within the time, returning its text; with a process
// id, only a box of that process (tests running at the same time show boxes with the same captions).
std::string DismissMessageBox(const char* caption, DWORD timeoutMs, DWORD processId = 0);

struct DismissedRun {
    DWORD ExitCode = 0;
    std::string BoxText;
};

// Starts program, dismisses the one message box with this caption that it shows, and waits for its end; whileShown
// runs while the box is on the screen.
DismissedRun RunAndDismiss(const std::string& program, const char* caption,
                           const std::function<void()>& whileShown = nullptr);

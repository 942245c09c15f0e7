// Packaging and starting test programs as separate Windows processes.
#include "ProgramRunner.h"

#include "SessionWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

// Returns the folder of the running test program, trailing backslash included, so callers can
// append a file name directly. A path longer than MAX_PATH is cut short.
std::string ModuleDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PackageProgram(const std::string& program, const std::string& target, const std::vector<PackSession>& sessions,
                    const std::string& tail) {
    // Opening with "r+b" keeps the copied program's bytes, and each session gets its own writer
    // over the same stream.
    ASSERT_TRUE(CopyFileA((ModuleDirectory() + program).c_str(), target.c_str(), FALSE)) << program;
    std::FILE* out = std::fopen(target.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    for (const PackSession& session : sessions) {
        SessionWriter writer(out);
        for (const PackEntry& e : session.Entries)
            writer.AddEntry(e.Name, e.Folder, e.Time, e.Data);
        writer.Finish(session.Name);
    }
    // Seeking to the end puts the tail after everything the writers wrote, wherever they left the
    // stream position.
    std::fseek(out, 0, SEEK_END);
    std::fwrite(tail.data(), 1, tail.size(), out);
    std::fclose(out);
}

namespace {

// The handle is inheritable so the child can write through it; CREATE_ALWAYS empties any output
// left by an earlier run in the same directory.
HANDLE InheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

} // namespace

ProgramResult RunProgram(const TempDir& dir, const std::string& program, const std::string& arguments,
                         DWORD timeoutMs) {
    const std::string outPath = dir.File("stdout.txt");
    const std::string errPath = dir.File("stderr.txt");
    HANDLE out = InheritableFile(outPath);
    HANDLE err = InheritableFile(errPath);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::string commandLine = "\"" + program + "\" " + arguments;
    const BOOL started =
        CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent closes its copies once the child holds them, so the files can be read back after
    // the child exits.
    CloseHandle(out);
    CloseHandle(err);
    ProgramResult result;
    if (!started) {
        // When the process cannot start, the exit code is the system error with its high bit set,
        // and the output files are not read.
        result.ExitCode = GetLastError() | 0x80000000u;
        result.Error = "CreateProcess failed";
        return result;
    }
    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        // A child that overruns is killed with STILL_ACTIVE as its code, then given up to 5 s to
        // end before its exit code is read.
        TerminateProcess(pi.hProcess, STILL_ACTIVE);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &result.ExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    result.Output = ReadWholeFile(outPath);
    result.Error = ReadWholeFile(errPath);
    // Only the error text loses its trailing line breaks; the output is returned as written.
    while (!result.Error.empty() && (result.Error.back() == '\n' || result.Error.back() == '\r'))
        result.Error.pop_back();
    return result;
}

namespace {

struct BoxSearch {
    const char* Caption;
    DWORD ProcessId;
    HWND Found = nullptr;
};

// A window matches only when it has the dialog class "#32770" and exactly the wanted caption. A
// process id of 0 accepts any process. Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchBox(HWND window, LPARAM context) {
    BoxSearch& search = *reinterpret_cast<BoxSearch*>(context);
    char className[32] = {}, caption[1024] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (lstrcmpA(className, "#32770") == 0 && lstrcmpA(caption, search.Caption) == 0 &&
        (search.ProcessId == 0 || owner == search.ProcessId)) {
        search.Found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND FindMessageBox(const char* caption, DWORD timeoutMs, DWORD processId) {
    // Searches every 50 ms; a 30000 ms timeout gives at most 600 searches, and a timeout of 0
    // returns nullptr without searching at all.
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        BoxSearch search{caption, processId};
        EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
        if (search.Found)
            return search.Found;
        Sleep(50);
    }
    return nullptr;
}

std::string DismissMessageBox(const char* caption, DWORD timeoutMs, DWORD processId) {
    HWND box = FindMessageBox(caption, timeoutMs, processId);
    if (!box)
        return "(no message box)";
    char text[2048] = {};
    // PostMessageA does not wait, so the text is read before the box is closed.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
}

// The child's standard handles are not redirected. whileShown runs only if the box appears within
// 30 s, and the box is then searched for again and dismissed.
DismissedRun RunAndDismiss(const std::string& program, const char* caption, const std::function<void()>& whileShown) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string commandLine = "\"" + program + "\"";
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return {GetLastError() | 0x80000000u, "CreateProcess failed"};
    if (whileShown && FindMessageBox(caption, 30000, pi.dwProcessId))
        whileShown();
    DismissedRun run{STILL_ACTIVE, DismissMessageBox(caption, 30000, pi.dwProcessId)};
    WaitForSingleObject(pi.hProcess, 30000);
    GetExitCodeProcess(pi.hProcess, &run.ExitCode);
    // If the child has not ended within 30 s it is killed, but the returned code stays
    // STILL_ACTIVE.
    if (run.ExitCode == STILL_ACTIVE)
        TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

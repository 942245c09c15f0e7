// Packaged programs run as separate Windows processes: the reader finds the running program's own file through
// GetModuleFileName, opens it while it is executing, and extracts with the stored times.
#include "SessionWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the running executable's directory with its trailing backslash, so a file name can be
// appended directly; for C:\b\tests.exe it gives C:\b\.
std::string ModuleDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes unchanged; a missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte i is (7i + i/251) mod 256; the i/251 term shifts the sequence every 251 bytes, so it does
// not repeat every 256. For i = 251 that is (1757 + 1) mod 256 = 222.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

struct Entry {
    std::string name;
    std::string data;
    // Compared with the extracted file's last write time, so it is in FILETIME units.
    uint64_t time;
};

// Copies the stub and appends one session per list, named in order.
std::string Package(const TempDir& dir, const std::vector<std::pair<std::string, std::vector<Entry>>>& sessions,
                    const std::string& tail = "") {
    // Always the same packed.exe in the directory; CopyFileA with FALSE overwrites an earlier
    // copy.
    const std::string packed = dir.Path() + "\\packed.exe";
    EXPECT_TRUE(CopyFileA((ModuleDirectory() + "extract_self.exe").c_str(), packed.c_str(), FALSE));
    // "r+b" opens the copy without truncating it, and the seek places the sessions after the
    // stub's own bytes, each after the one before.
    std::FILE* out = std::fopen(packed.c_str(), "r+b");
    EXPECT_NE(out, nullptr);
    std::fseek(out, 0, SEEK_END);
    for (const auto& [name, entries] : sessions) {
        SessionWriter writer(out);
        for (const Entry& e : entries)
            writer.AddEntry(e.name, "", e.time, e.data);
        // Finish writes the session's name, which the run later looks up.
        writer.Finish(name);
    }
    // Tail bytes after the last session let a test check that sessions are found even when they do
    // not end the file.
    std::fwrite(tail.data(), 1, tail.size(), out);
    std::fclose(out);
    return packed;
}

struct RunResult {
    DWORD exitCode;
    std::string error;
};

RunResult RunProgram(const TempDir& dir, const std::string& program, const std::string& arguments) {
    const std::string errorPath = dir.Path() + "\\stderr.txt";
    // An inheritable handle with STARTF_USESTDHANDLES makes this file the child's standard error;
    // bInheritHandles must be TRUE for the handle to pass.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileA(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // The program path is quoted so that a path with spaces stays one argument.
    std::string commandLine = "\"" + program + "\" " + arguments;
    const BOOL started =
        CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent's handle is closed at once; the child writes through its own inherited copy, so
    // the file can be read after the child exits.
    CloseHandle(err);
    if (!started)
        return {GetLastError() | 0x80000000u, "CreateProcess failed"};
    // If the process is still running after 60 s, GetExitCodeProcess reports STILL_ACTIVE, which
    // is 259.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string error = ReadFile(errorPath);
    // Trailing CR and LF are stripped so that a one-line message compares equal to a plain string.
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
        error.pop_back();
    return {code, error};
}

uint64_t LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The two halves form one 64-bit FILETIME; 0 stands for a failed query, which no kTime-based
    // value equals.
    return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// Each entry adds 0 to 3 to this fixed time, so a time taken from the wrong entry is caught.
constexpr uint64_t kTime = 0x01D9'1234'5678'9A00ULL;

TEST(SelfExtract, ExtractsItsOwnSessionWithTimes) {
    TempDir dir;
    // Sizes run from an empty file through 108 and 109 bytes to 196609, each with its own time.
    const std::vector<Entry> entries = {
        {"empty.txt", "", kTime}, {"raw.bin", Pattern(108), kTime + 1}, {"packed.bin", Pattern(109), kTime + 2},
        {"big.bin", Pattern(196609), kTime + 3}};
    const std::string packed = Package(dir, {{"Session1", entries}});
    const std::string out = dir.Path() + "\\out";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));

    const RunResult result = RunProgram(dir, packed, "\"" + out + "\"");
    ASSERT_EQ(result.exitCode, 0u) << result.error;
    for (const Entry& e : entries) {
        EXPECT_EQ(ReadFile(out + "\\" + e.name), e.data) << e.name;
        EXPECT_EQ(LastWriteTime(out + "\\" + e.name), e.time) << e.name;
    }
}

TEST(SelfExtract, FindsEachSessionByNameBehindTrailingBytes) {
    TempDir dir;
    // Two sessions are followed by 300 bytes of 'x', so the last session does not end the file.
    const std::string packed = Package(
        dir, {{"Session1", {{"first.txt", "one", kTime}}}, {"Extras", {{"second.txt", Pattern(5000), kTime}}}},
        std::string(300, 'x'));
    // No trailing backslash: it would escape the closing quote on the command line.
    const std::string out = dir.Path();

    // The name after the directory picks Extras; the next run, given no name, extracts first.txt
    // from Session1.
    RunResult result = RunProgram(dir, packed, "\"" + out + "\" Extras");
    ASSERT_EQ(result.exitCode, 0u) << result.error;
    EXPECT_EQ(ReadFile(out + "\\second.txt"), Pattern(5000));
    result = RunProgram(dir, packed, "\"" + out + "\"");
    ASSERT_EQ(result.exitCode, 0u) << result.error;
    EXPECT_EQ(ReadFile(out + "\\first.txt"), "one");
}

TEST(SelfExtract, ReportsMissingSessionWithItsOwnPath) {
    TempDir dir;
    const std::string packed = Package(dir, {{"Session1", {{"a.txt", "a", kTime}}}});
    // The lowercase name finds nothing, so names match case-sensitively: exit code 2 and a message
    // on standard error carrying the program's own path.
    const RunResult result = RunProgram(dir, packed, "\"" + dir.Path() + "\" session1");
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.error, "Session not found on extract from " + packed);
}

} // namespace

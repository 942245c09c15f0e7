// Show start-up benchmark: a packaged show from its start to the projector shown inside the host, against the
// projector started alone and the session's extraction in-process, and the stub's CPU use while a show idles.
// Usage: show_bench [RUNS]   (default 5); halvane.exe, standin-projector.exe and tamblerun.dll sit beside it.
#include "SessionWriter.h"
#include "ShowRunner.h"
#include "TempDir.h"
#include "archive/VexExeAppender.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The packaged program's base name, which is also its section of viewer preferences.
constexpr char kProgramName[] = "showbench";
constexpr char kPreferencesRoot[] = "Software\\Halvane";
constexpr char kSession[] = "Session1";
constexpr uint64_t kFileTime = 0x01D9'1234'5678'9A00ULL;
constexpr int kDefaultRuns = 5;
constexpr double kStartLimitMs = 30000;
constexpr DWORD kEndMs = 30000;
constexpr DWORD kSettleMs = 1000;
constexpr DWORD kIdleMs = 5000;

// The run's own pauses, in ms: after the capture, in the embedding before and after the re-parenting (the host and
// the projector are shown at the embedding's end), and in the show loop before it places and shows the projector.
constexpr int kPausesToShown = 55 + 55 + 55;
constexpr int kShowLoopPause = 55;
constexpr int kPausesToStarted = kPausesToShown + kShowLoopPause;
constexpr double kOverheadGoalMs = 150;

double NowMs() {
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / ticksPerMs;
}

struct Figures {
    double Min = 0;
    double Median = 0;
    std::vector<double> Samples; // in the order measured
};

Figures Summarize(const std::vector<double>& samples) {
    Figures figures;
    figures.Samples = samples;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    figures.Min = sorted.front();
    figures.Median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return figures;
}

void PrintFigures(const char* label, const Figures& figures) {
    std::printf("%-58s min %7.1f ms  median %7.1f ms   (", label, figures.Min, figures.Median);
    for (size_t i = 0; i < figures.Samples.size(); ++i)
        std::printf("%s%.1f", i ? " " : "", figures.Samples[i]);
    std::printf(")\n");
}

std::string WineVersion() {
    using GetVersionText = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto get = reinterpret_cast<GetVersionText>(
        ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")) : nullptr);
    return get ? get() : "none";
}

std::string Bytes(const char* name) {
    std::string data = FileBesideProgram(name);
    if (data.empty())
        throw std::runtime_error(std::string(name) + " is missing beside show_bench.exe");
    return data;
}

struct Show {
    std::string ProgramPath;
    std::string ProjectorPath; // a copy of the session's projector, started alone
    uint64_t SessionBytes = 0;
};

// The packaged program: the stub with one session of settings, the stand-in projector and the hook library.
Show PackShow(const TempDir& dir) {
    const std::string settings = "[Settings]\nPassword=0\n";
    const std::string projector = Bytes("standin-projector.exe");
    const std::string hookLibrary = Bytes("tamblerun.dll");
    const std::string stub = Bytes("halvane.exe");

    Show show;
    show.ProgramPath = dir.File(std::string(kProgramName) + ".exe");
    show.ProjectorPath = dir.File("projector.exe");
    std::FILE* out = std::fopen(show.ProgramPath.c_str(), "w+b");
    if (!out)
        throw std::runtime_error("cannot create " + show.ProgramPath);
    std::fwrite(stub.data(), 1, stub.size(), out);
    SessionWriter writer(out);
    writer.AddEntry("show.ini", "", kFileTime, settings);
    writer.AddEntry("projector.exe", "", kFileTime, projector);
    writer.AddEntry("tamblerun.dll", "", kFileTime, hookLibrary);
    writer.Finish(kSession);
    std::fseek(out, 0, SEEK_END);
    show.SessionBytes = static_cast<uint64_t>(std::ftell(out)) - stub.size();
    const bool written = std::ferror(out) == 0;
    std::fclose(out);
    if (!written)
        throw std::runtime_error("cannot write " + show.ProgramPath);

    std::FILE* copy = std::fopen(show.ProjectorPath.c_str(), "wb");
    if (!copy || std::fwrite(projector.data(), 1, projector.size(), copy) != projector.size())
        throw std::runtime_error("cannot write " + show.ProjectorPath);
    std::fclose(copy);
    return show;
}

struct ClassSearch {
    DWORD ProcessId; // 0: any
    const char* ClassName;
    HWND Parent; // nullptr: any
    HWND Found = nullptr;
};

bool HasClass(HWND window, const char* className) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpA(name, className) == 0;
}

// Matches a window of the class, in the process and under the parent when they are given; hidden ones too.
BOOL CALLBACK MatchAny(HWND window, LPARAM context) {
    ClassSearch& search = *reinterpret_cast<ClassSearch*>(context);
    if (search.ProcessId) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.ProcessId)
            return TRUE;
    }
    if (search.Parent && GetAncestor(window, GA_PARENT) != search.Parent)
        return TRUE;
    if (!HasClass(window, search.ClassName))
        return TRUE;
    search.Found = window;
    return FALSE;
}

BOOL CALLBACK MatchVisible(HWND window, LPARAM context) {
    return IsWindowVisible(window) ? MatchAny(window, context) : TRUE;
}

// The host window of the process, shown or not yet.
HWND FindHost(DWORD processId) {
    ClassSearch search{processId, kHostClass, nullptr};
    EnumWindows(MatchAny, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

bool ProjectorShownInside(HWND host) {
    ClassSearch search{0, kProjectorClass, host};
    EnumChildWindows(host, MatchVisible, reinterpret_cast<LPARAM>(&search));
    return search.Found != nullptr;
}

uint64_t CpuTime100ns(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return value(kernel) + value(user);
}

struct ShowTimes {
    double ShownMs = 0;   // the host visible with the projector visible inside it
    double StartedMs = 0; // the run's started flag set: the show loop's entering steps done
    double EndMs = 0;     // from the close box to the program's end
    double CpuPercent = -1;
    double CpuWallMs = 0;
};

// Polls each millisecond until done() holds; false when the show ends first or the start limit passes.
template <typename Done> bool PollShow(const ShowProcess& show, double start, Done done) {
    for (;;) {
        if (done())
            return true;
        if (WaitForSingleObject(show.Handle(), 0) != WAIT_TIMEOUT || NowMs() - start > kStartLimitMs)
            return false;
        Sleep(1);
    }
}

// Starts the packaged show, times it to the projector shown and to the show's start, measures the stub's CPU while
// the show idles when asked, and ends the show through the host's close box.
ShowTimes TimeShow(const Show& packaged, const std::string& base, bool measureIdle) {
    ShowTimes times;
    const double start = NowMs();
    const ShowProcess show(packaged.ProgramPath);
    if (!show.Started())
        throw std::runtime_error("cannot start " + packaged.ProgramPath);

    HWND host = nullptr;
    const bool shown = PollShow(show, start, [&] {
        if (!host || !IsWindow(host))
            host = FindHost(show.Id());
        return host && IsWindowVisible(host) && ProjectorShownInside(host);
    });
    times.ShownMs = NowMs() - start;

    std::string failure;
    if (!shown) {
        failure = "the projector was not shown inside the host";
    } else {
        const MappingView mapping(InstanceSuffix(0));
        if (!mapping.IsOpen()) {
            failure = "the run's shared view is not there (was a run directory left under the base?)";
        } else if (!PollShow(show, start, [&] { return mapping->Started == 1; })) {
            failure = "the show did not start";
        } else {
            times.StartedMs = NowMs() - start;
            if (measureIdle) {
                // Idle means after the first-show step, which follows the projector's ready report.
                if (!PollShow(show, start, [&] { return mapping->ReadyAck == 1; })) {
                    failure = "the projector never reported ready";
                } else {
                    Sleep(kSettleMs);
                    const uint64_t cpuBefore = CpuTime100ns(show.Handle());
                    const double wallBefore = NowMs();
                    Sleep(kIdleMs);
                    const uint64_t cpuAfter = CpuTime100ns(show.Handle());
                    times.CpuWallMs = NowMs() - wallBefore;
                    times.CpuPercent = static_cast<double>(cpuAfter - cpuBefore) / 1e4 / times.CpuWallMs * 100;
                }
            }
        }
    }

    if (host && IsWindow(host)) {
        const double closing = NowMs();
        PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
        const DWORD code = show.WaitForExit(kEndMs);
        times.EndMs = NowMs() - closing;
        if (code != 0 && failure.empty())
            failure = "the stub ended with code " + std::to_string(code) + " after the close box";
    }
    if (failure.empty() && !DirectoryListing(base).empty())
        failure = "the run left " + DirectoryListing(base) + " under the temporary base";
    if (!failure.empty())
        throw std::runtime_error(failure);
    return times;
}

// Starts the projector as the stub does (first window far off-screen, no start-up feedback) and times it to its
// top-level window being visible; then closes it.
double TimeProjectorAlone(const std::string& path) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION | STARTF_FORCEOFFFEEDBACK;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.dwX = 5000;
    startup.dwY = static_cast<DWORD>(-5000);
    const std::string directory = path.substr(0, path.find_last_of('\\'));
    PROCESS_INFORMATION info{};
    const double start = NowMs();
    if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup, &info))
        throw std::runtime_error("cannot start " + path + " (error " + std::to_string(GetLastError()) + ")");

    ClassSearch search{0, kProjectorClass, GetDesktopWindow()};
    double elapsed = 0;
    for (;;) {
        EnumThreadWindows(info.dwThreadId, MatchVisible, reinterpret_cast<LPARAM>(&search));
        elapsed = NowMs() - start;
        if (search.Found || elapsed > kStartLimitMs || WaitForSingleObject(info.hProcess, 0) != WAIT_TIMEOUT)
            break;
        Sleep(1);
    }
    if (search.Found)
        PostMessageA(search.Found, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(info.hProcess, kEndMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (!search.Found)
        throw std::runtime_error("the projector started alone showed no window");
    if (!ended)
        throw std::runtime_error("the projector started alone did not end on WM_CLOSE");
    return elapsed;
}

double TimeExtraction(const Show& packaged, const std::string& directory) {
    if (!CreateDirectoryA(directory.c_str(), nullptr))
        throw std::runtime_error("cannot create " + directory);
    TVexExeAppender appender;
    appender.UseOwnExecutable = false;
    appender.SourceFile = packaged.ProgramPath;
    appender.DestDir = directory + "\\";
    const double start = NowMs();
    appender.Extract(kSession);
    return NowMs() - start;
}

bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void Run(int runs) {
    const DWORD version = GetVersion();
    std::printf("show_bench: %d runs of each; Wine %s, Windows %lu.%lu; stand-in projector (product version 6)\n", runs,
                WineVersion().c_str(), static_cast<unsigned long>(LOBYTE(LOWORD(version))),
                static_cast<unsigned long>(HIBYTE(LOWORD(version))));

    const TempDir dir;
    const Show packaged = PackShow(dir);
    const std::string base = dir.File("base");
    if (!CreateDirectoryA(base.c_str(), nullptr))
        throw std::runtime_error("cannot create " + base);
    PreferenceSection preferences(kProgramName);
    if (!preferences.Set("Tamble Temp Directory", base))
        throw std::runtime_error("cannot set the temporary-directory preference");

    std::vector<double> shown, started, ended, alone, extraction;
    for (int i = 0; i < runs; ++i) {
        const ShowTimes times = TimeShow(packaged, base, false);
        shown.push_back(times.ShownMs);
        started.push_back(times.StartedMs);
        ended.push_back(times.EndMs);
    }
    for (int i = 0; i < runs; ++i)
        alone.push_back(TimeProjectorAlone(packaged.ProjectorPath));
    for (int i = 0; i < runs; ++i)
        extraction.push_back(TimeExtraction(packaged, dir.File("extract" + std::to_string(i))));
    const ShowTimes idle = TimeShow(packaged, base, true);

    const Figures shownFigures = Summarize(shown), startedFigures = Summarize(started), aloneFigures = Summarize(alone),
                  extractionFigures = Summarize(extraction);
    PrintFigures("1. packaged show: start to projector shown in the host", shownFigures);
    PrintFigures("   packaged show: start to show loop entered (started)", startedFigures);
    PrintFigures("   packaged show: close box to the program's end", Summarize(ended));
    PrintFigures("2. projector alone: start to its window visible", aloneFigures);
    char label[96];
    std::snprintf(label, sizeof label, "3. session extracted in-process (%llu bytes)",
                  static_cast<unsigned long long>(packaged.SessionBytes));
    PrintFigures(label, extractionFigures);

    const auto breakdown = [&](const char* what, const Figures& total, int pauses, const char* pauseList) {
        for (const bool medians : {true, false}) {
            const double difference = medians ? total.Median - aloneFigures.Median - extractionFigures.Median
                                              : total.Min - aloneFigures.Min - extractionFigures.Min;
            std::printf("   %-7s %s: (1) - (2) - (3) = %6.1f ms; pauses %s = %d ms; overhead %6.1f ms "
                        "(goal: under %.0f ms)\n",
                        medians ? "medians" : "minima", what, difference, pauseList, pauses, difference - pauses,
                        kOverheadGoalMs);
        }
    };
    std::printf("4. where the start-up goes\n");
    breakdown("to shown  ", shownFigures, kPausesToShown, "55+55+55");
    breakdown("to started", startedFigures, kPausesToStarted, "55+55+55+55");
    std::printf("5. stub CPU over %.0f ms of an idle show: %.2f%% of one core\n", idle.CpuWallMs, idle.CpuPercent);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::min(50, std::atoi(argv[1]))) : kDefaultRuns;
    const std::string preferencesKey = std::string(kPreferencesRoot);
    const bool rootExisted = KeyExists(preferencesKey.c_str());
    int result = 0;
    try {
        Run(runs);
    } catch (const std::exception& error) {
        std::printf("show_bench: %s\n", error.what());
        result = 1;
    }
    // Only a root key that this program created goes; RegDeleteKey leaves it when another section is in it.
    if (!rootExisted)
        RegDeleteKeyA(HKEY_CURRENT_USER, preferencesKey.c_str());
    std::fflush(stdout);
    return result;
}

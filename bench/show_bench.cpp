// Show start-up benchmark: a packaged show from its start to the projector shown inside the host, against the
// projector started alone and the session's extraction in-process, the stub's CPU use while a show idles and while
// its setup dialog is open, and the stub's peak memory in a show.
// Usage: show_bench [RUNS]   (default 5); halvane.exe, standin-projector.exe and tamblerun.dll sit beside it.
#include "SessionWriter.h"
#include "ShowRunner.h"
#include "TempDir.h"
#include "archive/VexExeAppender.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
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
constexpr double kMB = 1e6;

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

uint64_t Value(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Kernel plus user time of the process's threads that run now, in 10 ms steps under Wine. GetProcessTimes is no use
// here: Wine 8 answers it for another process's handle with the caller's own times.
uint64_t CpuTime100ns(DWORD processId) {
    uint64_t total = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        if (HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID)) {
            FILETIME created, exited, kernel, user;
            if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
                total += Value(kernel) + Value(user);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
    return total;
}

// Times since CreateProcess, in ms, of what a show's start can be seen to pass from outside.
struct ShowTimes {
    double HostMs = 0;     // the host window exists (hidden)
    double ViewMs = 0;     // the run's shared view exists: settings read, session extracted, binding begun
    double LaunchedMs = 0; // the projector's process id is in the view: the projector was created
    double ShownMs = 0;    // the host visible with the projector visible inside it
    double StartedMs = 0;  // the view's started flag: the show loop's entering steps are done
    double HiddenMs = 0;   // from the close box to the host off the screen
    double EndMs = 0;      // from the close box to the program's end
    double CpuMs = 0;      // the stub's CPU time while the show idled
    double CpuWallMs = 0;
    double PeakWorkingSetMB = 0; // the stub's, up to the idle show's end
    double PeakPrivateMB = 0;    // its peak committed private memory (PeakPagefileUsage)
};

// The process's peak working set and peak private memory so far, in MB; 0 when they cannot be read.
std::pair<double, double> PeakMemoryMB(HANDLE process) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process, &memory, sizeof memory))
        return {0, 0};
    return {static_cast<double>(memory.PeakWorkingSetSize) / kMB, static_cast<double>(memory.PeakPagefileUsage) / kMB};
}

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

// Starts the packaged show, times its stages up to the show's start, measures the stub's CPU while the show idles
// when asked, and ends the show through the host's close box.
ShowTimes TimeShow(const Show& packaged, const std::string& base, bool measureIdle) {
    ShowTimes times;
    const double start = NowMs();
    const ShowProcess show(packaged.ProgramPath);
    if (!show.Started())
        throw std::runtime_error("cannot start " + packaged.ProgramPath);

    HWND host = nullptr;
    std::unique_ptr<MappingView> view;
    const bool shown = PollShow(show, start, [&] {
        const double now = NowMs() - start;
        if (!host || !IsWindow(host)) {
            host = FindProcessWindow(show.Id(), kHostClass, false);
            if (host && times.HostMs == 0)
                times.HostMs = now;
        }
        if (!view) {
            view = std::make_unique<MappingView>(InstanceSuffix(0));
            if (view->IsOpen())
                times.ViewMs = now;
            else
                view.reset();
        }
        if (view && times.LaunchedMs == 0 && (*view)->ProjectorProcessId != 0)
            times.LaunchedMs = now;
        return host && IsWindowVisible(host) && FindHostedWindow(host, kProjectorClass);
    });
    times.ShownMs = NowMs() - start;

    std::string failure;
    if (!shown) {
        failure = "the projector was not shown inside the host";
    } else if (!view || times.LaunchedMs == 0) {
        failure = "the run's shared view was not seen (was a run directory left under the base?)";
    } else if (!PollShow(show, start, [&] { return (*view)->Started == 1; })) {
        failure = "the show did not start";
    } else {
        times.StartedMs = NowMs() - start;
        // Idle means after the first-show step, which follows the projector's ready report.
        if (measureIdle && !PollShow(show, start, [&] { return (*view)->ReadyAck == 1; })) {
            failure = "the projector never reported ready";
        } else if (measureIdle) {
            Sleep(kSettleMs);
            const uint64_t before = CpuTime100ns(show.Id());
            const double wallBefore = NowMs();
            Sleep(kIdleMs);
            times.CpuMs = static_cast<double>(CpuTime100ns(show.Id()) - before) / 1e4;
            times.CpuWallMs = NowMs() - wallBefore;
            std::tie(times.PeakWorkingSetMB, times.PeakPrivateMB) = PeakMemoryMB(show.Handle());
        }
    }
    // Not held across the end, so the next run creates its view afresh.
    view.reset();

    if (host && IsWindow(host)) {
        const double closing = NowMs();
        PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
        while (IsWindow(host) && IsWindowVisible(host) && NowMs() - closing < kEndMs)
            Sleep(1);
        times.HiddenMs = NowMs() - closing;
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

// Opens the packaged program's setup dialog alone ("/C") and measures the stub's CPU while the dialog waits for the
// viewer; the dialog's close box then ends the program. Returns {CPU ms, wall ms}.
std::pair<double, double> DialogCpu(const Show& packaged) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string commandLine = "\"" + packaged.ProgramPath + "\" /C";
    if (!CreateProcessA(packaged.ProgramPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("cannot start " + packaged.ProgramPath + " /C");
    CloseHandle(info.hThread);
    const double start = NowMs();
    HWND dialog = nullptr;
    while (!dialog && NowMs() - start < kStartLimitMs && WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT) {
        dialog = FindProcessWindow(info.dwProcessId, "#32770");
    }
    std::pair<double, double> figures{0, 0};
    if (dialog) {
        Sleep(kSettleMs);
        const uint64_t before = CpuTime100ns(info.dwProcessId);
        const double wallBefore = NowMs();
        Sleep(kIdleMs);
        figures = {static_cast<double>(CpuTime100ns(info.dwProcessId) - before) / 1e4, NowMs() - wallBefore};
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    const bool ended = WaitForSingleObject(info.hProcess, kEndMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    if (!dialog)
        throw std::runtime_error("the setup dialog was not shown");
    if (!ended)
        throw std::runtime_error("the program did not end when its setup dialog was closed");
    return figures;
}

// Starts the projector as the stub does (first window far off-screen, no start-up feedback) and times it to its
// top-level window being visible; then closes it. peakMB receives its peak working set up to then.
double TimeProjectorAlone(const std::string& path, double& peakMB) {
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

    HWND window = nullptr;
    double elapsed = 0;
    for (;;) {
        window = FindProcessWindow(info.dwProcessId, kProjectorClass);
        elapsed = NowMs() - start;
        if (window || elapsed > kStartLimitMs || WaitForSingleObject(info.hProcess, 0) != WAIT_TIMEOUT)
            break;
        Sleep(1);
    }
    peakMB = PeakMemoryMB(info.hProcess).first;
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(info.hProcess, kEndMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (!window)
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

    std::vector<ShowTimes> shows;
    std::vector<double> alone, extraction;
    double projectorPeakMB = 0;
    for (int i = 0; i < runs; ++i)
        shows.push_back(TimeShow(packaged, base, false));
    for (int i = 0; i < runs; ++i) {
        double peakMB = 0;
        alone.push_back(TimeProjectorAlone(packaged.ProjectorPath, peakMB));
        projectorPeakMB = std::max(projectorPeakMB, peakMB);
    }
    for (int i = 0; i < runs; ++i)
        extraction.push_back(TimeExtraction(packaged, dir.File("extract" + std::to_string(i))));
    const ShowTimes idle = TimeShow(packaged, base, true);
    const auto [dialogCpuMs, dialogWallMs] = DialogCpu(packaged);

    const auto each = [&](double (*field)(const ShowTimes&)) {
        std::vector<double> values;
        for (const ShowTimes& times : shows)
            values.push_back(field(times));
        return Summarize(values);
    };
    const Figures shown = each([](const ShowTimes& t) { return t.ShownMs; });
    const Figures started = each([](const ShowTimes& t) { return t.StartedMs; });
    const Figures projectorAlone = Summarize(alone), extracted = Summarize(extraction);

    PrintFigures("1. packaged show: start to projector shown in the host", shown);
    PrintFigures("   start to host window created", each([](const ShowTimes& t) { return t.HostMs; }));
    PrintFigures("   start to shared view created (session extracted)",
                 each([](const ShowTimes& t) { return t.ViewMs; }));
    PrintFigures("   start to projector process created", each([](const ShowTimes& t) { return t.LaunchedMs; }));
    PrintFigures("   start to show loop entered (started flag)", started);
    PrintFigures("   close box to the host hidden", each([](const ShowTimes& t) { return t.HiddenMs; }));
    PrintFigures("   close box to the program's end", each([](const ShowTimes& t) { return t.EndMs; }));
    PrintFigures("2. projector alone: start to its window visible", projectorAlone);
    char label[96];
    std::snprintf(label, sizeof label, "3. session extracted in-process (%llu bytes)",
                  static_cast<unsigned long long>(packaged.SessionBytes));
    PrintFigures(label, extracted);

    std::printf("4. (1) - (2) - (3) against the run's own pauses\n");
    const auto overhead = [&](const char* what, const Figures& total, int pauses, const char* pauseList) {
        const double byMedians = total.Median - projectorAlone.Median - extracted.Median;
        const double byMinima = total.Min - projectorAlone.Min - extracted.Min;
        std::printf("   %s: difference %6.1f ms (medians), %6.1f ms (minima); pauses %s = %d ms; "
                    "overhead %6.1f ms (medians), %6.1f ms (minima); goal: under %.0f ms\n",
                    what, byMedians, byMinima, pauseList, pauses, byMedians - pauses, byMinima - pauses,
                    kOverheadGoalMs);
    };
    overhead("to projector shown ", shown, kPausesToShown, "55+55+55");
    overhead("to show loop entered", started, kPausesToStarted, "55+55+55+55");
    std::printf("   by stage, medians of each run's stage: stub start to host window %.1f ms; host window to shared "
                "view %.1f ms (extraction alone %.1f ms); shared view to projector created %.1f ms; projector "
                "created to shown %.1f ms (projector alone %.1f ms, pauses %d ms); shown to show loop entered %.1f "
                "ms (pause %d ms)\n",
                each([](const ShowTimes& t) { return t.HostMs; }).Median,
                each([](const ShowTimes& t) { return t.ViewMs - t.HostMs; }).Median, extracted.Median,
                each([](const ShowTimes& t) { return t.LaunchedMs - t.ViewMs; }).Median,
                each([](const ShowTimes& t) { return t.ShownMs - t.LaunchedMs; }).Median, projectorAlone.Median,
                kPausesToShown, each([](const ShowTimes& t) { return t.StartedMs - t.ShownMs; }).Median,
                kShowLoopPause);
    std::printf(
        "5. stub CPU over %.0f ms of an idle show: %.0f ms (kernel + user of its threads) = %.2f%% of one core\n",
        idle.CpuWallMs, idle.CpuMs, idle.CpuMs / idle.CpuWallMs * 100);
    std::printf("6. stub CPU over %.0f ms with its setup dialog open (\"/C\"): %.0f ms = %.2f%% of one core\n",
                dialogWallMs, dialogCpuMs, dialogCpuMs / dialogWallMs * 100);
    // Under Wine a working set counts the Wine libraries mapped into the process as well as the program's own pages;
    // the stand-in projector, a small window program, shows what that alone comes to.
    std::printf("7. stub peak memory in a show (MB = 10^6 bytes): working set %.2f MB, private %.2f MB; the projector "
                "alone to its window shown: working set %.2f MB\n",
                idle.PeakWorkingSetMB, idle.PeakPrivateMB, projectorPeakMB);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::min(50, std::atoi(argv[1]))) : kDefaultRuns;
    const bool rootExisted = KeyExists(kPreferencesRoot);
    int result = 0;
    try {
        Run(runs);
    } catch (const std::exception& error) {
        std::printf("show_bench: %s\n", error.what());
        result = 1;
    }
    // Only a root key that this program created goes; RegDeleteKey leaves it when another section is in it.
    if (!rootExisted)
        RegDeleteKeyA(HKEY_CURRENT_USER, kPreferencesRoot);
    std::fflush(stdout);
    return result;
}

// The whole-show fixture and the outside actions of the tests.
#include "ShowFixture.h"

#include <tlhelp32.h>

// Each test's base directory, which Pack sets as the program's temporary-directory preference.
void Show::SetUp() {
    base_ = dir_.File("base");
    ASSERT_TRUE(CreateDirectoryA(base_.c_str(), nullptr));
}

// The display mode that the whole suite runs in when its environment names one, unless a test chooses its own.
std::string SuiteDisplayMode(const std::string& settings) {
    // Holds at most 7 characters plus the NUL. A longer value makes GetEnvironmentVariableA return
    // the size it needs, 8 or more, so no mode is added; an unset variable returns 0, and a test's
    // own DisplayMode= line also wins.
    char mode[8] = {};
    const DWORD n = GetEnvironmentVariableA("HV_TEST_DISPLAY_MODE", mode, sizeof mode);
    if (n == 0 || n >= sizeof mode || settings.find("DisplayMode=") != std::string::npos)
        return "";
    return std::string("DisplayMode=") + mode + "\n";
}

std::string Show::Pack(const std::string& name, const ShowOptions& options) {
    // show.ini holds Password=0, then the suite's display mode line if there is one, then the
    // test's settings.
    std::vector<PackEntry> entries = {
        {"show.ini", "[Settings]\nPassword=0\n" + SuiteDisplayMode(options.Settings) + options.Settings},
        {"projector.exe",
         FileBesideProgram(options.OlderProjector ? "standin-projector-v5.exe" : "standin-projector.exe")}};
    // tamblerun.dll is packed only when the options ask for it, and standin.txt only for a
    // non-empty script.
    if (options.HookLibrary)
        entries.push_back({"tamblerun.dll", FileBesideProgram("tamblerun.dll")});
    if (!options.Script.empty())
        entries.push_back({"standin.txt", options.Script});
    entries.insert(entries.end(), options.Extra.begin(), options.Extra.end());
    const std::string program = dir_.File(name + ".exe");
    PackageProgram(options.Stub, program, {{"Session1", entries}});
    // One preference section per packed program, named after it and kept in prefs_ for the
    // fixture's lifetime.
    prefs_.push_back(std::make_unique<PreferenceSection>(name));
    EXPECT_TRUE(prefs_.back()->Set("Tamble Temp Directory", base_));
    return program;
}

DWORD Show::CloseThroughCloseBox(const ShowProcess& show, HWND host) {
    // Posted rather than sent, so the test does not block on the host's handling; the result is
    // what WaitForExit returns within kEndMs.
    PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    return show.WaitForExit(kEndMs);
}

namespace {

// The host says in its mapping when it has placed itself and its projector for the show; a test that moved the
// host before then would see the host's own placement undo the move.
bool WaitForShowEntered(HWND host) {
    // The mapping holds the host window as 32 bits, so the handle is cut to 32 bits before
    // comparing.
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
    return WaitUntil(
        [&] {
            // Scans instance suffixes 0 to 15, and the first mapping naming this host decides;
            // until its Started is 1, WaitUntil keeps polling up to kStartMs.
            for (int instance = 0; instance < 16; ++instance) {
                const MappingView mapping(InstanceSuffix(instance));
                if (mapping.IsOpen() && mapping->HostWnd == handle)
                    return mapping->Started == 1;
            }
            return false;
        },
        kStartMs);
}

} // namespace

// Each wait runs only after the one before it succeeded, each up to kStartMs; Projector is cleared
// when the host never reports the show entered, so a null Projector means the show did not start.
StartedShow::StartedShow(const std::string& program) : Process(program) {
    Host = Process.WaitForHost(kStartMs);
    if (Host)
        Projector = Process.WaitForProjector(Host, kStartMs);
    if (Projector && !WaitForShowEntered(Host))
        Projector = nullptr;
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Ids of every running process whose executable name matches, compared case-insensitively.
std::vector<DWORD> ProcessesNamed(const char* name) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, name) == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

void TerminateProcesses(const std::vector<DWORD>& ids) {
    for (DWORD id : ids) {
        // Ids that cannot be opened are skipped; each opened process is ended with exit code 1 and
        // waited on for up to 5 s.
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
}

void PressKey(WORD key) {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Key down and key up go in a single SendInput call.
    SendInput(2, inputs, sizeof(INPUT));
}

bool WaitForReady(const std::string& instanceSuffix) {
    const MappingView mapping(instanceSuffix);
    // Polls for up to 10 s until ReadyAck is 1 in the mapping with that suffix.
    return WaitUntil([&] { return mapping.IsOpen() && mapping->ReadyAck == 1; }, 10000);
}

bool WaitPastFirstShowStep() {
    // False when the ready flag never comes; otherwise another half second passes before returning
    // true.
    if (!WaitForReady())
        return false;
    Sleep(500);
    return true;
}

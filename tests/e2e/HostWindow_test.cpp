// The host that a packaged program sets up from the settings file in its session: window class, styles, place,
// title and popup menu for each kind of window the settings ask for, and the report of a damaged session.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace {

// Each "key=value" line becomes one entry, split at the first '=' so a value may hold more; a
// trailing carriage return is dropped, lines without '=' are skipped, and a repeated key keeps its
// last value. "rect=10,20,310,220\r" gives rect mapped to "10,20,310,220". A key absent from the
// output reads back through operator[] as an empty string.
std::map<std::string, std::string> ParseProbe(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Windows adds these to every top-level window and to framed ones; they say nothing about the host's choice.
unsigned long OwnStyle(const std::string& hex) {
    // stoul with base 16 reads the hex text, with or without a 0x prefix.
    return std::stoul(hex, nullptr, 16) & ~WS_CLIPSIBLINGS;
}
unsigned long OwnExStyle(const std::string& hex) {
    return std::stoul(hex, nullptr, 16) & ~WS_EX_WINDOWEDGE;
}

// "10,20,310,220" gives four parts; an empty string gives none.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> parts;
    std::istringstream in(list);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

// The primary screen at the origin, in the same left,top,right,bottom form as the probe's rect.
std::string ScreenRect() {
    return "0,0," + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," + std::to_string(GetSystemMetrics(SM_CYSCREEN));
}

std::map<std::string, std::string> ProbeWithSettings(const TempDir& dir, const std::string& ini,
                                                     const std::string& arguments = "",
                                                     const std::string& program = "show.exe") {
    const std::string packed = dir.File(program);
    // The probe program is packed with one session that holds show.ini; program sets the packed
    // file's name, which some tests need for name-keyed settings.
    PackageProgram("host_probe.exe", packed, {{"Session1", {{"show.ini", ini}}}});
    const ProgramResult result = RunProgram(dir, packed, arguments);
    // EXPECT rather than ASSERT, so a failed run still returns whatever output was parsed.
    EXPECT_EQ(result.ExitCode, 0u) << result.Output << result.Error;
    return ParseProbe(result.Output);
}

constexpr unsigned long kBase = WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr unsigned long kTitled = kBase | WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;

struct StyleCase {
    const char* Name;
    const char* Settings;
    unsigned long Style;
    unsigned long ExStyle;
    std::string Rect; // empty: the whole screen
};

TEST(HostWindow, StyleAndPlaceFollowTheSettings) {
    // Full screen ignores Left, Width and AllowResize. Plain full screen is not topmost, while the
    // custom-size kinds are. Without Width and Height the window is 640 by 480, so Left=10 and
    // Top=20 give 10,20,650,500.
    const StyleCase cases[] = {
        {"plain full screen", "FullScreen=1\nNoTitle=1\nAllowResize=1\nLeft=5\nWidth=100\n", kBase, WS_EX_APPWINDOW,
         ""},
        {"no border", "NoBorder=1\nAlwaysOnTop=1\nLeft=10\nTop=20\nWidth=300\nHeight=200\n", kBase,
         WS_EX_APPWINDOW | WS_EX_TOPMOST, "10,20,310,220"},
        {"no title, resizable", "NoTitle=1\nLeft=10\nTop=20\nWidth=300\nHeight=200\n", kBase | WS_THICKFRAME,
         WS_EX_APPWINDOW, "10,20,310,220"},
        {"no title, fixed", "NoTitle=1\nAllowResize=0\nLeft=10\nTop=20\nWidth=300\nHeight=200\n", kBase | WS_BORDER,
         WS_EX_APPWINDOW, "10,20,310,220"},
        {"titled, resizable", "Left=10\nTop=20\nWidth=300\nHeight=200\n", kTitled | WS_THICKFRAME, WS_EX_APPWINDOW,
         "10,20,310,220"},
        {"titled, fixed", "AllowResize=0\nLeft=10\nTop=20\n", kTitled, WS_EX_APPWINDOW, "10,20,650,500"},
        {"custom-size full screen without title", "FullScreen=1\nCustomSize=1\nNoTitle=1\nAllowResize=0\nLeft=10\n",
         kBase | WS_BORDER, WS_EX_APPWINDOW | WS_EX_TOPMOST, ""},
        {"custom-size full screen without border", "FullScreen=1\nCustomSize=1\nNoBorder=1\nWidth=300\n", kBase,
         WS_EX_APPWINDOW | WS_EX_TOPMOST, ""},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        auto probe = ProbeWithSettings(dir, std::string("[Settings]\n") + c.Settings);
        EXPECT_EQ(probe["class"], "ZozoBrondelWindow");
        EXPECT_EQ(OwnStyle(probe["style"]), c.Style);
        EXPECT_EQ(OwnExStyle(probe["exstyle"]), c.ExStyle);
        EXPECT_EQ(probe["rect"], c.Rect.empty() ? ScreenRect() : c.Rect);
        EXPECT_EQ(probe["zoomed"], "0");
        EXPECT_EQ(probe["started"], "1");
    }
}

// Wine reports the Windows version that AppDefaults name for one executable, so the Windows 2000/XP branch of the
// style table can be checked.
TEST(HostWindow, PlainFullScreenIsTopmostOnWindowsNt5) {
    const std::string appDefaults = "Software\\Wine\\AppDefaults\\xpshow.exe";
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, appDefaults.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // Six bytes: the five letters of "winxp" and the terminating null.
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("winxp"), 6);
    RegCloseKey(key);
    TempDir dir;
    // The program's name must match the AppDefaults key for Wine to apply the version.
    auto probe = ProbeWithSettings(dir, "[Settings]\nFullScreen=1\n", "", "xpshow.exe");
    // Removed as soon as the run is over, before any check.
    RegDeleteKeyA(HKEY_CURRENT_USER, appDefaults.c_str());
    EXPECT_EQ(OwnStyle(probe["style"]), kBase);
    EXPECT_EQ(OwnExStyle(probe["exstyle"]), static_cast<unsigned long>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(probe["rect"], ScreenRect());
}

TEST(HostWindow, CustomSizeFullScreenWithTitleIsMaximised) {
    TempDir dir;
    auto probe = ProbeWithSettings(dir, "[Settings]\nFullScreen=1\nCustomSize=1\nLeft=10\nTop=20\nWidth=300\n");
    // WS_MAXIMIZE and WS_VISIBLE come with the maximised, shown window, so they are masked out
    // before the styles are compared.
    EXPECT_EQ(OwnStyle(probe["style"]) & ~(WS_MAXIMIZE | WS_VISIBLE), kTitled | WS_THICKFRAME);
    EXPECT_EQ(OwnExStyle(probe["exstyle"]), static_cast<unsigned long>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(probe["zoomed"], "1");
    // The recorded place follows the window, which the maximising moved.
    const std::vector<std::string> rect = Split(probe["rect"]);
    ASSERT_EQ(rect.size(), 4u);
    // fields holds left, top, width and height, taken from rect: rect "-8,-8,1032,776" must give
    // "-8,-8,1040,784".
    EXPECT_EQ(probe["fields"], rect[0] + "," + rect[1] + "," + std::to_string(std::stoi(rect[2]) - std::stoi(rect[0])) +
                                   "," + std::to_string(std::stoi(rect[3]) - std::stoi(rect[1])));
    // Not the place the settings asked for: 10,20, width 300 and the default height of 480.
    EXPECT_NE(probe["fields"], "10,20,300,480");
}

TEST(HostWindow, TitleIsTheScreenNameOrTheExecutablesBaseName) {
    TempDir named;
    EXPECT_EQ(ProbeWithSettings(named, "[Settings]\nTamble Screen Name=My Show\n")["title"], "My Show");
    TempDir unnamed;
    // Without a screen name the title is the executable's name without ".exe": show.exe gives
    // "show".
    EXPECT_EQ(ProbeWithSettings(unnamed, "[Settings]\nWidth=300\n")["title"], "show");
}

TEST(HostWindow, PopupMenuHoldsTheItemsThatAreOnInTheirOrder) {
    const struct {
        const char* Settings;
        // Items are written as id:name, separated by commas and in a fixed order; Close is on
        // unless turned off, Setup is off unless turned on, and an empty string means no items.
        const char* Menu;
    } cases[] = {
        {"SetupMenu=1\nMinimizeMenu=1\n", "129:Close,130:Setup,131:Minimize"},
        {"CloseMenu=0\nMinimizeMenu=1\n", "131:Minimize"},
        {"CloseMenu=0\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Settings);
        TempDir dir;
        EXPECT_EQ(ProbeWithSettings(dir, std::string("[Settings]\n") + c.Settings)["menu"], c.Menu);
    }
}

TEST(HostWindow, SetupOnlyReadsNoSettingsAndCoversTheScreenWithACaption) {
    TempDir dir;
    // With "/c" the host ignores NoTitle, the screen name and SetupMenu alike.
    auto probe = ProbeWithSettings(dir, "[Settings]\nNoTitle=1\nTamble Screen Name=Ignored\nSetupMenu=1\n", "/c");
    EXPECT_EQ(probe["setuponly"], "1");
    EXPECT_EQ(OwnStyle(probe["style"]), kTitled);
    EXPECT_EQ(probe["rect"], ScreenRect());
    EXPECT_EQ(probe["title"], "");
    EXPECT_EQ(probe["menu"], "");
    EXPECT_EQ(probe["midilooptimes"], "0");
}

TEST(HostWindow, ViewerPreferencesOfTheProgramsOwnSectionApply) {
    // A section of its own, so that tests running beside this one are not affected.
    const std::string section = "Software\\Halvane\\prefshow";
    TempDir dir;
    const std::string base = dir.File("base");
    // The preferred temporary directory must exist before the run.
    ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, section.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // Registry string sizes count the terminating null: 2 bytes for "0" and 4 for "0x1".
    RegSetValueExA(key, "MouseExit", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    RegSetValueExA(key, "Mute", 0, REG_SZ, reinterpret_cast<const BYTE*>("0x1"), 4);
    RegSetValueExA(key, "Tamble Temp Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                   static_cast<DWORD>(base.size() + 1));
    RegCloseKey(key);

    auto probe = ProbeWithSettings(dir, "[Settings]\nSound=0\n", "", "prefshow.exe");
    RegDeleteKeyA(HKEY_CURRENT_USER, section.c_str());

    EXPECT_EQ(probe["interaction"], "111");    // choosable, enabled, on: MouseExit 0
    EXPECT_EQ(probe["rightclickmenu"], "110"); // enabled because interaction is on, off by default
    EXPECT_EQ(probe["sound"], "011");          // fixed by the project: the preference does not apply
    EXPECT_EQ(probe["keyinteraction"], "111");
    // The settings file was extracted under the preferred directory and deleted again.
    EXPECT_EQ(GetFileAttributesA((base + "\\show.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(probe["started"], "1");
}

TEST(HostWindow, MidiLoopTimesZeroMeansEndless) {
    TempDir dir;
    // 2147483647 is the largest 32-bit signed value, 2^31 - 1.
    EXPECT_EQ(ProbeWithSettings(dir, "[Settings]\nMidiLoopTimes=0\n")["midilooptimes"], "2147483647");
}

TEST(HostWindow, DamagedSessionEndsWithAnApplicationErrorReport) {
    TempDir dir;
    const std::string packed = dir.File("show.exe");
    PackageProgram("halvane.exe", packed, {{"Session1", {{"show.ini", "[Settings]\n"}}}});
    // One byte of the first entry header, behind the stub, no longer matches its checksum.
    WIN32_FILE_ATTRIBUTE_DATA stub{};
    // The stub's file size is the offset in the packed file where the appended package data
    // starts.
    ASSERT_TRUE(GetFileAttributesExA((ModuleDirectory() + "halvane.exe").c_str(), GetFileExInfoStandard, &stub));
    HANDLE file = CreateFileA(packed.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // 100 bytes past that offset, and the single byte written there is '#'.
    SetFilePointer(file, static_cast<LONG>(stub.nFileSizeLow + 100), nullptr, FILE_BEGIN);
    DWORD done = 0;
    WriteFile(file, "#", 1, &done, nullptr);
    CloseHandle(file);

    const DismissedRun outcome = RunAndDismiss(packed, "Application Error");
    const std::string& text = outcome.BoxText;
    const DWORD exitCode = outcome.ExitCode;

    EXPECT_EQ(exitCode, 1u);
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(text.rfind("Exception Exception in module show.exe at ", 0), 0u) << text;
    EXPECT_NE(text.find("\nFile prefix format error on extract from " + packed + "."), std::string::npos) << text;
}

TEST(RestartLoop, HandlerErrorIsShownOnceAndTheNextPassGetsAFreshHost) {
    TempDir dir;
    const std::string packed = dir.File("show.exe");
    PackageProgram("pass_probe.exe", packed, {{"Session1", {{"show.ini", "[Settings]\nPassword=0\nWidth=300\n"}}}});
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // The child inherits the output file as its standard output, which needs the inheritable
    // handle and bInheritHandles TRUE.
    si.dwFlags = STARTF_USESTDHANDLES;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string outPath = dir.File("out.txt");
    si.hStdOutput = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    PROCESS_INFORMATION pi{};
    // A writable copy, because CreateProcessA may change the command-line buffer.
    std::string commandLine = "\"" + packed + "\"";
    ASSERT_TRUE(
        CreateProcessA(packed.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    // This process's copy of the handle is closed; the child keeps its own.
    CloseHandle(si.hStdOutput);
    // Waits up to 30 seconds for a box titled "Error" from this process, closes it, and returns
    // its text.
    const std::string text = DismissMessageBox("Error", 30000, pi.dwProcessId);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    // A process still running is ended, so that it does not outlive the test.
    if (exitCode == STILL_ACTIVE)
        TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_EQ(text, "Exception occured: raised by a handler");
    // A second box would have held the process until the wait above ran out.
    EXPECT_EQ(exitCode, 0u);
    // One line for each of the two passes, each written after its host was freed.
    EXPECT_EQ(ReadWholeFile(outPath), "pass 1 ended, host freed\r\npass 2 ended, host freed\r\n");
}

} // namespace

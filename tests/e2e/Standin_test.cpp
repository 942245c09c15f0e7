// The stand-in projector as a launcher sees it: its window class, place, View menu and full-screen command, its
// version resource, its end on WM_CLOSE, the texts its script sends to its host, and its crashes and windowless runs.
#include "ProgramRunner.h"
#include "StandinMenu.h"
#include "StandinScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr char kProjectorClass[] = "ShockwaveFlash";
constexpr char kEngineWindowVariable[] = "BrondelEngine_WH";

std::string WriteScript(const TempDir& dir, const std::string& text) {
    const std::string path = dir.File("script.txt");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Handles sent and posted messages of this thread until done() holds or the time is up; answers done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        // Unlike WaitUntil, there is no last check: done() was already evaluated just after the
        // final drain.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Sleeps up to 10 ms, but wakes early when new input arrives for this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

BOOL CALLBACK FindProjector(HWND wnd, LPARAM found) {
    // A class name longer than the buffer is cut off, and so never equals the projector's class.
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    if (std::string(name) != kProjectorClass)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = wnd;
    // Returning FALSE stops the enumeration at the first window of the class.
    return FALSE;
}

struct ProcessWindowSearch {
    DWORD ProcessId;
    HWND Found;
};

BOOL CALLBACK FindProjectorOfProcess(HWND wnd, LPARAM param) {
    auto* search = reinterpret_cast<ProcessWindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    // Windows of other processes answer TRUE and the walk goes on. For this process's windows,
    // FindProjector decides, and it answers FALSE, ending the walk, once it has stored a match.
    return pid != search->ProcessId || FindProjector(wnd, reinterpret_cast<LPARAM>(&search->Found));
}

// One stand-in process, started as the stub starts a projector: positioned far off-screen, without feedback.
class RunningStandin {
public:
    // engineWindow, unless empty, goes into the process's environment as the launcher's window.
    RunningStandin(const TempDir& dir, const std::string& program, const std::string& scriptPath,
                   const std::string& engineWindow = "") {
        const std::string errPath = dir.File("stderr.txt");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // The child's standard error goes to stderr.txt, so a test can print it when something
        // fails. The handle is made inheritable for that purpose.
        HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION | STARTF_FORCEOFFFEEDBACK | STARTF_USESTDHANDLES;
        si.wShowWindow = SW_SHOWNORMAL;
        // The position is honoured only because STARTF_USEPOSITION is set. -5000 is passed through
        // the unsigned field and read back as a negative coordinate.
        si.dwX = 5000;
        si.dwY = static_cast<DWORD>(-5000);
        si.hStdError = err;
        const std::string path = ModuleDirectory() + program;
        std::string commandLine = "\"" + path + "\" \"" + scriptPath + "\"";
        // The child inherits this process's environment; the variable is set for its creation only.
        if (!engineWindow.empty())
            SetEnvironmentVariableA(kEngineWindowVariable, engineWindow.c_str());
        // Handle inheritance is on so the child receives the error file's handle.
        started_ = CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                                  &pi_) != FALSE;
        SetEnvironmentVariableA(kEngineWindowVariable, nullptr);
        // The parent's copy is closed. The child keeps its own inherited handle.
        CloseHandle(err);
        errPath_ = errPath;
    }
    ~RunningStandin() {
        if (!started_)
            return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi_.hProcess, 9);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    RunningStandin(const RunningStandin&) = delete;
    RunningStandin& operator=(const RunningStandin&) = delete;

    // The main window among the windows of the main thread, as the stub finds it, once it has been shown (it is
    // enumerable from its creation on); nullptr if none shows in time.
    HWND FindWindow() const {
        if (!started_)
            return nullptr;
        // Waits, up to 10 s, until the child first idles for input, before the window search
        // starts.
        WaitForInputIdle(pi_.hProcess, 10000);
        HWND found = nullptr;
        PumpUntil(
            [&] {
                // Reset on each pass, so a window that was found but is no longer enumerated is
                // not returned.
                found = nullptr;
                EnumThreadWindows(pi_.dwThreadId, FindProjector, reinterpret_cast<LPARAM>(&found));
                return (found && IsWindowVisible(found)) || WaitForSingleObject(pi_.hProcess, 0) != WAIT_TIMEOUT;
            },
            10000);
        return found;
    }
    // Watches the process's top-level windows until it ends, up to timeoutMs; whether one of the projector's class
    // showed up meanwhile.
    bool ShowedAWindowBeforeItsEnd(DWORD timeoutMs) const {
        ProcessWindowSearch search{pi_.dwProcessId, nullptr};
        PumpUntil(
            [&] {
                const bool ended = Ended(); // before the search, so windows of its last moments are seen
                EnumWindows(FindProjectorOfProcess, reinterpret_cast<LPARAM>(&search));
                return ended || search.Found;
            },
            timeoutMs);
        return search.Found != nullptr;
    }
    bool Ended() const { return started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }
    // Waits up to timeoutMs, handling this thread's messages meanwhile; STILL_ACTIVE if it has not ended.
    DWORD ExitCode(DWORD timeoutMs = 10000) const {
        PumpUntil([&] { return Ended(); }, timeoutMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    std::string Error() const { return ReadWholeFile(errPath_); }
    bool Started() const { return started_; }
    DWORD ThreadId() const { return pi_.dwThreadId; }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    std::string errPath_;
};

std::string MenuText(HMENU menu, int position, UINT& id, HMENU& submenu) {
    char text[100] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    // MIIM_TYPE fills fType and copies the text into dwTypeData, up to cch characters.
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    // Separators and other non-string items give "" and leave id and submenu untouched.
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) || info.fType != MFT_STRING)
        return "";
    id = info.wID;
    submenu = info.hSubMenu;
    return text;
}

// The command id of the item whose text starts with item in the menu bar's submenu titled view; 0 if there is none.
UINT FindMenuCommand(HMENU bar, const std::string& view, const std::string& item) {
    // A null bar skips the loop, and the answer is 0.
    for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
        UINT id = 0;
        HMENU submenu = nullptr;
        // The submenu title must match exactly, ampersand included.
        if (MenuText(bar, i, id, submenu) != view)
            continue;
        for (int j = 0; j < GetMenuItemCount(submenu); ++j) {
            HMENU unused = nullptr;
            // rfind from position 0 tests only for a prefix: "Full &Screen" matches "Full
            // &Screen\tCtrl+F".
            if (MenuText(submenu, j, id, unused).rfind(item, 0) == 0)
                return id;
        }
    }
    return 0;
}

RECT WindowRect(HWND wnd) {
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
}

std::string Describe(const RECT& r) {
    // A single string lets an EXPECT_EQ failure print the whole rectangle at once.
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string ScreenRect() {
    return "0,0," + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," + std::to_string(GetSystemMetrics(SM_CYSCREEN));
}

// Both bits together. A style counts as framed only when masking with kFrame gives kFrame back.
constexpr LONG kFrame = WS_CAPTION | WS_THICKFRAME;

TEST(Standin, OpensFramedWhereTheLauncherAsksAndTakesTheTitleItIsSent) {
    TempDir dir;
    RunningStandin standin(dir, "standin-projector.exe", WriteScript(dir, ""));
    ASSERT_TRUE(standin.Started());
    HWND wnd = standin.FindWindow();
    ASSERT_NE(wnd, nullptr) << standin.Error();
    const RECT rect = WindowRect(wnd);
    // The position comes from the STARTUPINFO that RunningStandin passes.
    EXPECT_EQ(rect.left, 5000);
    EXPECT_EQ(rect.top, -5000);
    EXPECT_GT(rect.right - rect.left, 0);
    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    EXPECT_EQ(style & kFrame, kFrame);
    EXPECT_TRUE(style & WS_VISIBLE);

    SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("My Show"));
    char title[64] = {};
    GetWindowTextA(wnd, title, sizeof title);
    EXPECT_STREQ(title, "My Show");

    PostMessageA(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(standin.ExitCode(), 0u);
}

TEST(StandinMenu, ViewMenuOfEachLanguageCarriesTheFullScreenItem) {
    const struct {
        MenuLanguage Language;
        const char* View;
        const char* Item; // the whole text, shortcut included, as the menu shows it
    } cases[] = {
        {MenuLanguage::English, "&View", "Full &Screen\tCtrl+F"},
        {MenuLanguage::German, "&Ansicht", "&Vollbild\tStrg+F"},
        {MenuLanguage::Portuguese, "&Exibir", "&Tela Inteira\tCtrl+F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View);
        // 20111 is the command id the full-screen item must carry.
        HMENU bar = BuildStandinMenu(c.Language, 20111);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(GetMenuItemCount(bar), 2);
        EXPECT_EQ(FindMenuCommand(bar, c.View, c.Item), 20111u);
        UINT id = 0;
        HMENU view = nullptr;
        // Position 1 is the second item of the bar.
        EXPECT_EQ(MenuText(bar, 1, id, view), c.View); // behind the File menu, as a search has to find it
        DestroyMenu(bar);
    }
    // With no menu language, no menu bar is built at all.
    EXPECT_EQ(BuildStandinMenu(MenuLanguage::None, 20048), nullptr);
}

TEST(Standin, FullScreenCommandSwitchesToTheWholeScreenAndBack) {
    const struct {
        const char* Script;
        WORD Id;
        bool HasMenu;
    } cases[] = {
        {"", 20048, true},
        {"menu de 20111\n", 20111, true},
        {"menu none\n", 20048, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        TempDir dir;
        RunningStandin standin(dir, "standin-projector.exe", WriteScript(dir, c.Script));
        HWND wnd = standin.FindWindow();
        ASSERT_NE(wnd, nullptr) << standin.Error();
        HMENU menu = GetMenu(wnd);
        EXPECT_EQ(menu != nullptr, c.HasMenu);
        const RECT framed = WindowRect(wnd);

        // When the full-screen command has another id, 20048 must leave the window's rectangle
        // unchanged.
        if (c.Id != 20048) { // another command leaves the window as it is
            SendMessageA(wnd, WM_COMMAND, 20048, 0);
            EXPECT_EQ(Describe(WindowRect(wnd)), Describe(framed));
        }
        SendMessageA(wnd, WM_COMMAND, c.Id, 0);
        EXPECT_EQ(Describe(WindowRect(wnd)), ScreenRect());
        EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE) & kFrame, 0);
        EXPECT_EQ(GetMenu(wnd), nullptr);

        // A second full-screen command restores the framed rectangle, the frame bits, and the same
        // menu handle as before.
        SendMessageA(wnd, WM_COMMAND, c.Id, 0);
        EXPECT_EQ(Describe(WindowRect(wnd)), Describe(framed));
        EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE) & kFrame, kFrame);
        EXPECT_EQ(GetMenu(wnd), menu);

        PostMessageA(wnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(standin.ExitCode(), 0u);
    }
}

TEST(Standin, ExitItemEndsTheProgram) {
    TempDir dir;
    RunningStandin standin(dir, "standin-projector.exe", WriteScript(dir, ""));
    HWND wnd = standin.FindWindow();
    ASSERT_NE(wnd, nullptr) << standin.Error();
    PostMessageA(wnd, WM_COMMAND, kStandinExitCmd, 0);
    EXPECT_EQ(standin.ExitCode(), 0u);
}

TEST(Standin, FixedWindowHasNoSizingBorder) {
    TempDir dir;
    RunningStandin standin(dir, "standin-projector.exe", WriteScript(dir, "fixed\n"));
    HWND wnd = standin.FindWindow();
    ASSERT_NE(wnd, nullptr) << standin.Error();
    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    // "fixed" keeps the caption but drops the sizing border.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    PostMessageA(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(standin.ExitCode(), 0u);
}

TEST(Standin, ProductVersionSaysWhichProjectorItStandsFor) {
    const struct {
        const char* Program;
        DWORD ProductVersionMS;
    } cases[] = {{"standin-projector.exe", 0x00060000}, {"standin-projector-v5.exe", 0x00050000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        std::string path = ModuleDirectory() + c.Program;
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        ASSERT_NE(size, 0u);
        std::vector<char> data(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root block "\\" of a version resource gives its VS_FIXEDFILEINFO.
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwProductVersionMS, c.ProductVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    }
}

// Windows that stand for the stub's host and record every WM_SETTEXT they receive.
using Texts = std::vector<std::pair<WPARAM, std::string>>;
// Filled by RecordingHostProc, which runs only on this thread while it handles messages.
std::map<HWND, Texts> g_HostTexts;

LRESULT CALLBACK RecordingHostProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The text is recorded before DefWindowProcA sets it. A null lParam is recorded as "".
    if (msg == WM_SETTEXT)
        g_HostTexts[wnd].emplace_back(wParam, lParam ? reinterpret_cast<const char*>(lParam) : "");
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Shown like the stub's host; a hidden one stands for a window that only receives messages, and costs Wine no wait
// for the window manager when it goes.
HWND CreateRecordingHost(bool visible = true) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingHostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "StandinTestHost";
    // From the second call on, registration fails because the class already exists, and windows
    // are still created from the first registration.
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, "StandinTestHost", "host", WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 0, 0,
                                500, 400, nullptr, nullptr, wc.hInstance, nullptr);
    // Clears any texts recorded under this handle value, in case an earlier, destroyed window had
    // the same one.
    g_HostTexts.erase(host);
    return host;
}

std::string WindowNumber(HWND wnd) {
    return std::to_string(reinterpret_cast<UINT_PTR>(wnd));
}

TEST(Standin, ScriptSendsItsTextsOnceHostedToTheLaunchersWindowOrElseTheHostThenEnds) {
    enum class Named { Nothing, Launcher, GoneWindow };
    const struct {
        const char* Name;
        Named Variable;  // what the launcher's window variable names
        bool ToLauncher; // the texts go to the named window rather than the hosting one
    } cases[] = {
        {"no variable", Named::Nothing, false},
        {"the launcher's window", Named::Launcher, true},
        {"a window that no longer exists", Named::GoneWindow, false},
    };
    HWND host = CreateRecordingHost();
    HWND launcher = CreateRecordingHost(false);
    // Created and destroyed at once, so its number names no existing window.
    HWND gone = CreateRecordingHost(false);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(launcher, nullptr);
    DestroyWindow(gone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g_HostTexts.clear();
        TempDir dir;
        // Nothing: the variable is not set, since RunningStandin skips an empty value.
        const std::string variable = c.Variable == Named::Launcher     ? WindowNumber(launcher)
                                     : c.Variable == Named::GoneWindow ? WindowNumber(gone)
                                                                       : "";
        RunningStandin standin(dir, "standin-projector.exe",
                               WriteScript(dir, "# sent as soon as there is a host\n"
                                                "after 0 settext qcommand:fullscreen\n"
                                                "after 50 settext  Mixed Case \n"
                                                "after 100 exit 7\n"),
                               variable);
        HWND wnd = standin.FindWindow();
        ASSERT_NE(wnd, nullptr) << standin.Error();

        // Not yet hosted: nothing is sent, and the exit waits behind the texts.
        EXPECT_FALSE(PumpUntil(
            [&] { return !g_HostTexts[host].empty() || !g_HostTexts[launcher].empty() || standin.Ended(); }, 500));

        SetParent(wnd, host);
        EXPECT_EQ(standin.ExitCode(), 7u) << standin.Error();
        // The one blank after "settext" separates the word from its text, and every other blank is
        // kept: "settext  Mixed Case " gives " Mixed Case ". Both texts carry 0 as wParam.
        const Texts expected = {{0, "qcommand:fullscreen"}, {0, " Mixed Case "}};
        EXPECT_EQ(g_HostTexts[c.ToLauncher ? launcher : host], expected);
        // In the other window nothing is recorded.
        EXPECT_EQ(g_HostTexts[c.ToLauncher ? host : launcher], Texts{});
    }
    DestroyWindow(host);
    DestroyWindow(launcher);
}

TEST(Standin, CrashEndsItAbruptlyAndTakesItsWindowOutOfTheHost) {
    TempDir dir;
    HWND host = CreateRecordingHost();
    ASSERT_NE(host, nullptr);
    // The text holds the crash back until the window is hosted, as in a show.
    RunningStandin standin(dir, "standin-projector.exe",
                           WriteScript(dir, "after 0 settext hosted\nafter 0 crash\nafter 0 exit 1\n"));
    HWND wnd = standin.FindWindow();
    ASSERT_NE(wnd, nullptr) << standin.Error();
    SetParent(wnd, host);
    // The crash gives kStandinCrashCode, not the scripted exit code.
    EXPECT_EQ(standin.ExitCode(), kStandinCrashCode) << standin.Error();
    // The window goes away with the process, and the host is left with no child.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(wnd); }, 5000));
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
    EXPECT_EQ(g_HostTexts[host], (Texts{{0, "hosted"}}));
    DestroyWindow(host);
}

TEST(Standin, ProjectorThatNeverShowsAWindowEndsAsScripted) {
    const struct {
        const char* Script;
        DWORD ExitCode;
        bool RunsAWhile; // still running 300 ms after its start
    } cases[] = {
        {"nowindow\nafter 1000 exit 4\n", 4, true},
        {"nowindow\nafter 1000 crash\n", kStandinCrashCode, true},
        {"exit 6\nafter 0 exit 1\n", 6, false},
        {"fixed\ncrash\n", kStandinCrashCode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        TempDir dir;
        RunningStandin standin(dir, "standin-projector.exe", WriteScript(dir, c.Script));
        ASSERT_TRUE(standin.Started());
        if (c.RunsAWhile) {
            // The process must not have ended 300 ms after its start.
            EXPECT_FALSE(PumpUntil([&] { return standin.Ended(); }, 300));
        }
        EXPECT_FALSE(standin.ShowedAWindowBeforeItsEnd(10000));
        EXPECT_EQ(standin.ExitCode(), c.ExitCode) << standin.Error();
    }
}

TEST(Standin, WithoutAWindowItWaitsBehindItsTextsAndEndsOnAQuitPostedToItsThread) {
    TempDir dir;
    RunningStandin standin(dir, "standin-projector.exe",
                           WriteScript(dir, "nowindow\nafter 0 settext never sent\nafter 0 exit 3\n"));
    ASSERT_TRUE(standin.Started());
    EXPECT_FALSE(PumpUntil([&] { return standin.Ended(); }, 500));
    // Posting fails until the thread has its message queue.
    EXPECT_TRUE(PumpUntil([&] { return PostThreadMessageA(standin.ThreadId(), WM_QUIT, 1, 0) != FALSE; }, 10000));
    // WM_QUIT's wParam of 1 becomes the exit code, in place of the scripted 3.
    EXPECT_EQ(standin.ExitCode(), 1u) << standin.Error();
}

TEST(Standin, FullScreenInsideAHostFillsItsClientArea) {
    TempDir dir;
    HWND host = CreateRecordingHost();
    RunningStandin standin(dir, "standin-projector.exe", WriteScript(dir, ""));
    HWND wnd = standin.FindWindow();
    ASSERT_NE(wnd, nullptr) << standin.Error();
    SetParent(wnd, host);
    SendMessageA(wnd, WM_COMMAND, 20048, 0);
    RECT client{}, inside{};
    GetClientRect(host, &client);
    GetWindowRect(wnd, &inside);
    MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&inside), 2);
    EXPECT_EQ(Describe(inside), Describe(client));
    PostMessageA(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(standin.ExitCode(), 0u);
    DestroyWindow(host);
}

TEST(Standin, UnreadableScriptEndsAtOnceWithItsReason) {
    TempDir dir;
    RunningStandin bad(dir, "standin-projector.exe", WriteScript(dir, "fixed\nafter 10 jump\n"));
    // Exit code 2 means the script was rejected. Standard error names the file, the line counted
    // from 1, and the reason.
    EXPECT_EQ(bad.ExitCode(), 2u);
    EXPECT_NE(bad.Error().find("script.txt: line 2: unknown action \"jump\""), std::string::npos) << bad.Error();

    TempDir other;
    // A script path that does not exist ends the same way, with code 2.
    RunningStandin missing(other, "standin-projector.exe", other.File("absent.txt"));
    EXPECT_EQ(missing.ExitCode(), 2u);
    EXPECT_NE(missing.Error().find("cannot read"), std::string::npos) << missing.Error();
}

TEST(Standin, WithoutArgumentsFollowsTheScriptBesideIt) {
    TempDir dir;
    const std::string program = dir.File("movie.exe");
    ASSERT_TRUE(CopyFileA((ModuleDirectory() + "standin-projector.exe").c_str(), program.c_str(), FALSE));
    // Exit code 5 can come only from this file, found beside the renamed copy. The CRLF line
    // ending must be accepted.
    std::ofstream(dir.File("standin.txt"), std::ios::binary) << "after 0 exit 5\r\n";
    // It runs in the test's current directory: the script is looked for beside the program, not there.
    EXPECT_EQ(RunProgram(dir, program, "", 20000).ExitCode, 5u);
}

TEST(StandinScript, ReadsEveryKindOfLine) {
    std::string error;
    const std::optional<StandinScript> script = ParseStandinScript("menu de 20111\r\n"
                                                                   "  # a comment\n"
                                                                   "\n"
                                                                   "fixed\n"
                                                                   "nowindow\n"
                                                                   "linger 2500\n"
                                                                   "after 5 settext  two  blanks \n"
                                                                   "after 4294967295 exit -3\n"
                                                                   "after 10 exit\n"
                                                                   "after 20 crash\n",
                                                                   error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->Menu, MenuLanguage::German);
    EXPECT_EQ(script->FullScreenId, 20111);
    EXPECT_TRUE(script->Fixed);
    EXPECT_TRUE(script->NoWindow);
    EXPECT_EQ(script->LingerMs, 2500u);
    // AtOnce stays unset because each exit and crash here has a time.
    EXPECT_FALSE(script->AtOnce);
    // Blank lines, the comment, and the setting lines make no actions. The four timed lines keep
    // their order.
    ASSERT_EQ(script->Actions.size(), 4u);
    EXPECT_EQ(script->Actions[0].What, ScriptAction::Kind::SetText);
    EXPECT_EQ(script->Actions[0].AtMs, 5u);
    EXPECT_EQ(script->Actions[0].Text, " two  blanks ");
    EXPECT_EQ(script->Actions[1].What, ScriptAction::Kind::Exit);
    // The largest 32-bit unsigned value is a valid time, and "exit -3" takes a negative code.
    EXPECT_EQ(script->Actions[1].AtMs, 4294967295u);
    EXPECT_EQ(script->Actions[1].ExitCode, -3);
    EXPECT_EQ(script->Actions[2].What, ScriptAction::Kind::Exit);
    // "exit" without a number defaults to 0.
    EXPECT_EQ(script->Actions[2].ExitCode, 0);
    EXPECT_EQ(script->Actions[3].What, ScriptAction::Kind::Crash);
    EXPECT_EQ(script->Actions[3].AtMs, 20u);

    const std::optional<StandinScript> empty = ParseStandinScript("", error);
    ASSERT_TRUE(empty);
    // An empty script gives the defaults: the English menu, id 20048, and no actions.
    EXPECT_EQ(empty->Menu, MenuLanguage::English);
    EXPECT_EQ(empty->FullScreenId, 20048);
    EXPECT_FALSE(empty->Fixed);
    EXPECT_FALSE(empty->NoWindow);
    EXPECT_EQ(empty->LingerMs, 0u);
    EXPECT_FALSE(empty->AtOnce);
    EXPECT_TRUE(empty->Actions.empty());
}

TEST(StandinScript, TheFirstExitOrCrashWithoutATimeCounts) {
    const struct {
        const char* Text;
        ScriptAction::Kind What;
        int ExitCode;
    } cases[] = {
        {"exit", ScriptAction::Kind::Exit, 0},
        {"after 5 exit 2\nexit -1\ncrash", ScriptAction::Kind::Exit, -1},
        {"crash\nexit 4", ScriptAction::Kind::Crash, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string error;
        const std::optional<StandinScript> script = ParseStandinScript(c.Text, error);
        ASSERT_TRUE(script) << error;
        ASSERT_TRUE(script->AtOnce);
        EXPECT_EQ(script->AtOnce->What, c.What);
        EXPECT_EQ(script->AtOnce->ExitCode, c.ExitCode);
    }
}

TEST(StandinScript, RejectsWhatItDoesNotUnderstandWithTheLine) {
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"menu fr", "line 1: unknown menu language \"fr\""},
        {"fixed\nmenu en 0", "line 2: bad command id \"0\""},
        {"menu en 65536", "line 1: bad command id \"65536\""},
        {"menu en 12 13", "line 1: unexpected text after the command"},
        {"after -1 exit", "line 1: bad time \"-1\""},
        {"after 4294967296 exit", "line 1: bad time \"4294967296\""},
        {"after 5", "line 1: unknown action \"\""},
        {"after 5 exit 2147483648", "line 1: bad exit code \"2147483648\""},
        {"after 5 exit 1 2", "line 1: unexpected text after the command"},
        {"fixed now", "line 1: unexpected text after the command"},
        {"nowindow 1", "line 1: unexpected text after the command"},
        {"linger", "line 1: bad time \"\""},
        {"linger 5 5", "line 1: unexpected text after the command"},
        {"after 5 crash 3", "line 1: unexpected text after the command"},
        {"crash now", "line 1: unexpected text after the command"},
        {"exit 1 2", "line 1: unexpected text after the command"},
        {"exit x", "line 1: bad exit code \"x\""},
        {"settext hello", "line 1: unknown keyword \"settext\""},
        {"\n\nplay", "line 3: unknown keyword \"play\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string error;
        EXPECT_FALSE(ParseStandinScript(c.Text, error));
        EXPECT_EQ(error, c.Error);
    }
}

TEST(StandinScript, ReadsTheLaunchersWindowNumber) {
    const struct {
        const char* Text;
        std::optional<uint32_t> Value;
    } cases[] = {
        {"65586", 65586u},
        {"4294967295", 0xFFFFFFFFu},
        {"-2", 0xFFFFFFFEu},
        {"-2147483648", 0x80000000u},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-0", std::nullopt},
        {"4294967296", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x10032", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseWindowNumber(c.Text), c.Value);
    }
}

} // namespace

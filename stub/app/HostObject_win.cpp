// One pass of the restart loop, and the host object's set-up and shutdown: settings, the host window
// (host/HostWindow_win.cpp) and the popup menu.
#include "app/Main.h"

#include "app/ReadProjectSettings.h"
#include "audio/mplayer.h"
#include "base/Ascii.h"
#include "base/Path.h"
#include "settings/Registry.h"

#include <climits>
#include <memory>

int32_t g_ScreenWidth = 0;
int32_t g_ScreenHeight = 0;
int32_t g_ProjectorWidth = 0;
int32_t g_ProjectorHeight = 0;
bool g_HostResized = false;

namespace {

// Compares the first command-line argument, upper-cased, against "/C", so "/c" matches too; with
// no arguments (__argc of 1) it is false.
bool FirstArgumentIsSetupOnly() {
    return __argc > 1 && AsciiUpper(__argv[1]) == "/C";
}

} // namespace

TfrmMain::TfrmMain() = default;
TfrmMain::~TfrmMain() = default;

void TfrmMain::Initialise() {
    const std::string ownPath = PlatformFileSystem().OwnExecutablePath();
    ExeName = FileNameOf(ownPath);
    CloseMsg = RegisterWindowMessageA(kCloseMessageName);
    MidiPlayer = std::make_unique<TMediaPlayer>(PlatformMci());
    Prefs = std::make_unique<THvRegIniFile>(kPreferencesKey);
    SetupOnly = FirstArgumentIsSetupOnly();
    ExeBaseName = ExeBaseNameOf(ExeName);

    // The projector size starts equal to the full screen, e.g. 1920x1080 for all three pairs.
    g_HostResized = false;
    g_ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    g_ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    g_ProjectorWidth = g_ScreenWidth;
    g_ProjectorHeight = g_ScreenHeight;
    Width = g_ScreenWidth;
    Height = g_ScreenHeight;

    Appender = std::make_unique<TVexExeAppender>();
    // In setup-only mode nothing is extracted, so MidiLoopTimes keeps its default.
    if (!SetupOnly) {
        ReadProjectSettings(*this, *this);
        // A loop count of 0 is turned into INT32_MAX.
        if (MidiLoopTimes == 0)
            MidiLoopTimes = INT32_MAX;
    }

    CreateHostWindow();

    // The menu is created only when at least one of the three items is switched on.
    if (SetupMenu.Value || CloseMenu.Value || MinimizeMenu.Value)
        PopupMenu = CreatePopupMenu();
    const struct {
        bool On;
        UINT Id;
        const char* Text;
    } items[] = {{CloseMenu.Value, CMD_CLOSE, "Close"},
                 {SetupMenu.Value, CMD_SETUP, "Setup"},
                 {MinimizeMenu.Value, CMD_MINIMIZE, "Minimize"}};
    for (const auto& item : items) {
        // If any append fails, the whole menu is destroyed and PopupMenu becomes null. The
        // remaining items then fail the PopupMenu test, so the host runs with no menu at all.
        if (PopupMenu && item.On && !AppendMenuA(PopupMenu, MF_STRING, item.Id, item.Text)) {
            DestroyMenu(PopupMenu);
            PopupMenu = nullptr;
        }
    }

    // Posted rather than called, so OnHostStart runs from the pump in RunPass once Initialise has
    // returned.
    PostMessageA(HostWnd, WM_HOST_START, 0, 0);
}

void TfrmMain::Shutdown() {
    Appender.reset();
    ToolIniFiles.clear();
    SatelliteFiles.clear();
    Prefs.reset();
    CreatedSubdirs.clear();
    ExtractedFiles.clear();
    MidiPlayer.reset();
    Sleep(111);
    // CloseWindow minimises the window; this is done only for a full-screen host without a custom
    // size, before the window is destroyed.
    if (FullScreen.Value && !CustomSize.Value)
        CloseWindow(HostWnd);
    DestroyWindow(HostWnd);
}

void RunPass() {
    std::unique_ptr<TfrmMain> host = std::make_unique<TfrmMain>();
    // Set before Initialise, so handlers reached during set-up already find the host.
    g_HostObject = host.get();
    host->Initialise();

    // An exception from a handler, raised again by the pump, is shown to the viewer and the loop
    // goes on. Only WM_QUIT, through g_QuitFlag, ends the loop.
    while (!g_QuitFlag) {
        try {
            // An idle pump waits for input instead of spinning; 11 ms bounds the wait so polling code stays live.
            if (!PumpOneMessage())
                MsgWaitForMultipleObjectsEx(0, nullptr, 11, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        } catch (const std::exception& error) {
            const std::string text = std::string("Exception occured: ") + error.what();
            MessageBoxA(host->HostWnd, text.c_str(), "Error", MB_OK);
        }
    }

    try {
        // Shutdown errors are swallowed so that the hook library deletion and the pointer reset
        // still happen.
        host->Shutdown();
    } catch (...) {
    }
    Sleep(111);
    // Only where this run extracted it: a bare name would otherwise mean a file beside the program.
    if (host->RunDirOwned && !host->HookLibraryPath.empty())
        DeleteFileA(host->InRunDirectory(host->HookLibraryPath).c_str());
    // Cleared before the object is destroyed, so nothing reaches a freed host through the global.
    g_HostObject = nullptr;
    host.reset();
}

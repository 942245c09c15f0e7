// The stub's spine: process-wide state, the hand-written message pump, and the host object that owns one pass.
#pragma once

#include "archive/VexExeAppender.h"
#include "audio/WaveMixer.h"
#include "contract/HookContract.h"
#include "settings/ProjectSettings.h"

#include <windows.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class TfrmMain;
class THvRegIniFile;
class TMediaPlayer;

// Command ids carried by WM_COMMAND with lParam 0.
constexpr UINT CMD_CLOSE = 129;
constexpr UINT CMD_SETUP = 130;
constexpr UINT CMD_MINIMIZE = 131;
constexpr UINT CMD_FULLSCREEN = 132;
constexpr UINT CMD_NOFULLSCREEN = 133;

// The one message-filter slot; empty while Callback is null.
struct MessageFilter {
    void (*Callback)(void* context, MSG& message, bool& handled) = nullptr;
    void* Context = nullptr;
};

extern bool g_RestartFlag;
extern bool g_QuitFlag;
extern TfrmMain* g_HostObject;
extern MessageFilter g_MessageFilter;
extern bool g_IsWin9x;
extern bool g_IsOtherWin9x;
extern bool g_IsWindowsNT5;

extern int32_t g_ScreenWidth;
extern int32_t g_ScreenHeight;
extern int32_t g_ProjectorWidth;
extern int32_t g_ProjectorHeight;
extern bool g_HostResized;

// From GetVersion's low word and GetVersionEx's platform; once, before the first pass.
void ComputeOsFlags();
// Keeps an error caught at a window procedure's edge until the pump that dispatched the message raises it again.
void ReportHandlerError(const std::exception& error);
// One pass of the restart loop (app/HostObject_win.cpp): a host object from creation to shutdown.
void RunPass();
bool PumpOneMessage();
void DrainMessages();

struct SatelliteFile {
    std::string Path;   // full path of the extracted file
    std::string Folder; // the entry's folder, beginning with "QTOOL."
};

// One pass of the show. The settings-file members come from ProjectSettings under their own names.
class TfrmMain : public ProjectSettings {
public:
    TfrmMain();
    ~TfrmMain();
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The host object's operations. Each is defined by the subsystem that owns it, named beside it, which reaches the
    // object's fields; the calls between them follow the one pass of docs/architecture.md.
    // app/HostObject_win.cpp: the pass's set-up and shutdown.
    void Initialise();
    void Shutdown();
    // host/ControlMessages_win.cpp: the WM_HOST_START handler, which runs the show or the setup dialog alone, and the
    // MIDI player's notification.
    void OnHostStart();
    void OnMidiNotify(TMediaPlayer& sender);
    // host/HostWindow_win.cpp: registers the window class and creates the hidden host window with the style and place
    // that the settings ask for.
    void CreateHostWindow();
    // run/ExtractRouting_win.cpp: where each extracted entry goes, or whether it is skipped.
    void OnExtractEntry(TVexExeAppender& sender, std::string& fileName, std::string& directory, bool& skip);
    // run/Cleanup_win.cpp: the tool folders' files and the created sub-directories, deepest first.
    void DeleteToolFiles();
    void RemoveCreatedSubdirs();
    // tools/SatelliteTools_win.cpp: copies each tool named by a tool folder's settings file, and the satellite files
    // tagged for it, into that folder.
    void InstallSatelliteTools();
    // run/BeforeShow_win.cpp: the program or library named by BeforeShow, from the run directory; called only when
    // BeforeShow is set.
    void RunBeforeShow();
    // run/RunSession_win.cpp: the whole show; returns when the run has ended and everything it extracted is gone.
    void RunSession();
    // run/Teardown_win.cpp: name in the run directory, unless it is a full path already.
    std::string InRunDirectory(const std::string& name) const;
    // dialogs/pwDialog_win.cpp: true when no password is required or the viewer typed the right one, within three
    // attempts; the typed text, or CancelMarker when the prompt was not confirmed.
    bool CheckPassword();
    std::string PromptPassword();
    // dialogs/Setup_win.cpp: runs the setup dialog until it is closed; true when a stored viewer preference changed.
    bool OpenSetupDialog();

    HWND HostWnd = nullptr;
    int32_t RatioWidth = 0;
    int32_t RatioHeight = 0;
    std::unique_ptr<TMediaPlayer> MidiPlayer;
    // The wave mapper and mixers that a silent run mutes and restores: the system's, unless a test gives its own.
    IWaveMixer* WaveMixer = &PlatformWaveMixer();
    std::unique_ptr<TVexExeAppender> Appender;
    int32_t FullScreenWidth = 0;
    int32_t FullScreenHeight = 0;
    RECT SavedRect{};
    bool InFullScreen = false;
    uint32_t SavedStyle = 0;
    std::string ExeName;
    std::string RunDir;
    std::vector<SatelliteFile> SatelliteFiles;
    std::vector<std::string> ToolIniFiles;
    std::vector<std::string> CreatedSubdirs;
    UINT RunnerMsg = 0;
    UINT RunnerSvrMsg = 0;
    HANDLE ProjectorProcess = nullptr;
    HANDLE ProjectorThread = nullptr;
    DWORD ProjectorProcessId = 0;
    DWORD ProjectorThreadId = 0;
    HWND ProjectorWnd = nullptr;
    // The projector's window stays top-level, owned by the host and kept over its client area, instead of being
    // re-parented (host/DisplayMode.h); decided when the host window is created.
    bool OwnedDisplay = false;
    // Set once the owned projector window has been given to the host: from then on it follows the host.
    bool ProjectorOwned = false;
    // The owned projector window was hidden, or kept hidden, because the host was hidden or minimised.
    bool ProjectorHiddenWithHost = false;
    // The owned projector is nobody's while the host changes between topmost and other windows.
    bool ProjectorReleased = false;
    HMENU PopupMenu = nullptr;
    SharedMapping* Mapping = nullptr;
    bool ProjectorEnded = false;
    bool ProjectorReady = false;
    bool RunActive = false;
    bool GrayBackground = false;
    int32_t FullScreenCmdId = 0;
    RECT ScreenRect{};
    bool Dragging = false;
    bool DragMoved = false;
    POINT DragAnchor{};
    UINT_PTR DragTimer = 0;
    UINT CloseMsg = 0;
    bool SkipAllEntries = false;
    bool HasFolderEntries = false;
    bool UseOwnDir = false;
    int32_t RunIndex = 0;
    // Set once this run created RunDir itself: only then may anything in it be deleted.
    bool RunDirOwned = false;
    // Set when the show loop has ended: window commands that arrive later are ignored.
    bool ShowOver = false;
    std::string InstanceSuffix;
    bool SettingsPass = false;
    bool SetupOnly = false;
    std::unique_ptr<THvRegIniFile> Prefs;
    std::string ExeBaseName;
    std::string ProjectorFile;
    std::string ProjectorEntryName;
    std::string MidiFile;
    std::string SettingsFile;
    // The settings pass's own directory under the temporary base, while it exists.
    std::string SettingsDir;
    std::string HookLibraryPath;
    std::vector<std::string> ExtractedFiles;
    std::string ProjectorPath;
};

// Process-wide state, the hand-written pump and one pass of the restart loop.
#include "app/Main.h"

#include "base/Error.h"

#include <memory>
#include <optional>

bool g_RestartFlag = true;
bool g_QuitFlag = false;
TfrmMain* g_HostObject = nullptr;
MessageFilter g_MessageFilter;
bool g_IsWin9x = false;
bool g_IsOtherWin9x = false;
bool g_IsWindowsNT5 = false;

namespace {

// An error caught at a window procedure's edge, raised again by the pump that dispatched the message: C++
// exceptions must not unwind through the system's frames.
std::optional<std::string> g_PendingError;

void RaisePendingError() {
    if (!g_PendingError)
        return;
    const std::string message = std::move(*g_PendingError);
    g_PendingError.reset();
    throw Exception(message);
}

} // namespace

void ReportHandlerError(const std::exception& error) {
    if (!g_PendingError)
        g_PendingError = error.what();
}

void ComputeOsFlags() {
    const DWORD version = GetVersion();
    const unsigned major = LOBYTE(LOWORD(version));
    const unsigned minor = HIBYTE(LOWORD(version));
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    const bool nt = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    g_IsWin9x = !nt;
    g_IsOtherWin9x = !nt && !(major == 4 && minor < 90);
    g_IsWindowsNT5 = nt && major == 5;
}

bool PumpOneMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        Sleep(0);
        return false;
    }
    if (message.message == WM_QUIT) {
        g_QuitFlag = true;
        return true;
    }
    bool handled = false;
    if (g_MessageFilter.Callback)
        g_MessageFilter.Callback(g_MessageFilter.Context, message, handled);
    if (!handled) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        RaisePendingError();
    }
    return true;
}

void DrainMessages() {
    while (PumpOneMessage()) {
    }
}

void RunPass() {
    std::unique_ptr<TfrmMain> host = std::make_unique<TfrmMain>();
    g_HostObject = host.get();
    host->Initialise();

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
        host->Shutdown();
    } catch (...) {
    }
    Sleep(111);
    // Only where this run extracted it: a bare name would otherwise mean a file beside the program.
    if (host->RunDirOwned && !host->HookLibraryPath.empty())
        DeleteFileA(host->InRunDirectory(host->HookLibraryPath).c_str());
    g_HostObject = nullptr;
    host.reset();
}

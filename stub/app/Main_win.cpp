// Process-wide state and the hand-written pump.
#include "app/Main.h"

#include "base/Error.h"

#include <optional>
#include <string>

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

// The error is moved out and the slot is cleared before throwing, so the next message does not
// raise it a second time.
void RaisePendingError() {
    if (!g_PendingError)
        return;
    const std::string message = std::move(*g_PendingError);
    g_PendingError.reset();
    throw Exception(message);
}

} // namespace

void ReportHandlerError(const std::exception& error) {
    // Only the first error is kept; later ones are dropped until the pump raises it.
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
    // True for any non-NT system except version 4 with minor below 90: 4.10 gives false, while
    // 4.90 gives true.
    g_IsOtherWin9x = !nt && !(major == 4 && minor < 90);
    g_IsWindowsNT5 = nt && major == 5;
}

bool PumpOneMessage() {
    MSG message;
    // An empty queue yields the time slice and reports false, which is what ends DrainMessages.
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        Sleep(0);
        return false;
    }
    // WM_QUIT is not dispatched; it still returns true, so DrainMessages keeps emptying the queue.
    if (message.message == WM_QUIT) {
        g_QuitFlag = true;
        return true;
    }
    bool handled = false;
    // A filter that sets handled skips translation, dispatch and the raising of a pending error.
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

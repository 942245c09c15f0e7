// The host window's procedure: private messages go to the host object's handlers; errors stop at this edge and
// are raised again by the pump.
#include "app/Main.h"

namespace {

constexpr UINT kPrivateFirst = WM_USER + 1;
constexpr UINT kPrivateLast = WM_USER + 50;

void DestroyPopupMenu(TfrmMain& host) {
    if (host.PopupMenu) {
        DestroyMenu(host.PopupMenu);
        host.PopupMenu = nullptr;
    }
}

// The host is never destroyed by a close request: it asks the projector to close instead.
void AskProjectorToClose(TfrmMain& host) {
    if (!host.ProjectorWnd)
        return;
    AttachThreadInput(GetCurrentThreadId(), host.ProjectorThreadId, FALSE);
    PostMessageA(host.ProjectorWnd, WM_CLOSE, 0, 0);
}

// Returns true when the message was handled and result holds the answer.
bool HandleMessage(TfrmMain& host, UINT message, WPARAM, LPARAM, LRESULT&) {
    switch (message) {
    case WM_CLOSE:
        AskProjectorToClose(host);
        return true;
    case WM_HOST_START:
        host.OnHostStart();
        return true;
    case WM_DESTROY:
        DestroyPopupMenu(host);
        return false;
    default:
        return false;
    }
}

} // namespace

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    bool handled = false;
    try {
        if (g_HostObject)
            handled = HandleMessage(*g_HostObject, message, wParam, lParam, result);
    } catch (const std::exception& error) {
        ReportHandlerError(error);
        handled = true;
    }
    // Every private message is handled, with result 0, whatever its handler did.
    if (message >= kPrivateFirst && message <= kPrivateLast)
        return 0;
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

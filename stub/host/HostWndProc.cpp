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

void RecordWindowRect(TfrmMain& host, HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    host.Left = rect.left;
    host.Top = rect.top;
    host.Width = rect.right - rect.left;
    host.Height = rect.bottom - rect.top;
}

void OnProjectorReady(TfrmMain& host) {
    if (host.Mapping)
        host.Mapping->ReadyAck = 1;
    host.ProjectorReady = true;
}

// Returns true when the message was handled and result holds the answer.
bool HandleMessage(TfrmMain& host, HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    switch (message) {
    case WM_MOVE:
        if (host.HostWnd)
            RecordWindowRect(host, host.HostWnd);
        return false;
    case WM_SIZE: {
        RecordWindowRect(host, window);
        RECT client;
        GetClientRect(window, &client);
        g_ProjectorWidth = client.right;
        g_ProjectorHeight = client.bottom;
        g_HostResized = true;
        return false;
    }
    case WM_CLOSE:
        AskProjectorToClose(host);
        return true;
    case WM_NCPAINT:
        // While the projector is being embedded the frame is left unpainted.
        if (!host.Interaction.Value || !host.Mapping)
            return false;
        return host.Mapping->Embedding == 1;
    case WM_CHAR:
        if (wParam == VK_ESCAPE && host.Mapping && host.Mapping->ExitOnESC == 1)
            AskProjectorToClose(host);
        return false;
    case WM_HOST_START:
        host.OnHostStart();
        return true;
    case WM_HOST_PROJECTOR_READY:
        OnProjectorReady(host);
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
            handled = HandleMessage(*g_HostObject, window, message, wParam, lParam, result);
    } catch (const std::exception& error) {
        ReportHandlerError(error);
        handled = true;
    }
    // Every private message is handled, with result 0, whatever its handler did.
    if (message >= kPrivateFirst && message <= kPrivateLast)
        return 0;
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The show: keeps the host responsive and in order while the projector runs, and performs the first-show step once
// the hook library reports the projector ready.
#include "app/Main.h"

#include "host/Embedding.h"
#include "host/HostWindow.h"
#include "run/ShowModes.h"

namespace {

constexpr DWORD kCycleMs = 44;
constexpr UINT kNoMoveNoSize = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;

void EnterShow(TfrmMain& host) {
    host.Mapping->ProjectorWnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.ProjectorWnd));
    SetWindowPos(host.HostWnd, HWND_TOPMOST, 0, 0, 0, 0, kNoMoveNoSize);
    Sleep(55);
    DrainMessages();
    UINT flags = SWP_NOZORDER | SWP_SHOWWINDOW;
    if (!host.KeyInteraction.Value)
        flags |= SWP_NOACTIVATE;
    PlaceProjectorInHost(host, flags);
    SetForegroundWindow(host.HostWnd);
    host.Mapping->Started = 1;
}

void FirstShowStep(TfrmMain& host) {
    SetWindowPos(host.HostWnd, HWND_NOTOPMOST, 0, 0, 0, 0, kNoMoveNoSize);
    Sleep(111);
    SetWindowPos(host.HostWnd, TopmostMode(LookOf(host), host.InFullScreen) ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 kNoMoveNoSize);
    DrainMessages();
    PostMessageA(host.HostWnd, WM_HOST_PLAY_MIDI, 0, 0);
    SetActiveWindow(host.ProjectorWnd);
    InvalidateRect(host.ProjectorWnd, nullptr, TRUE);
}

// The projector's window goes before its process, which Wine takes another 100 ms or so to end: the host leaves the
// screen with the window, as the movie does.
void HideHostOnceProjectorWindowGone(const TfrmMain& host) {
    if (host.ProjectorWnd && !IsWindow(host.ProjectorWnd) && IsWindowVisible(host.HostWnd))
        ShowWindow(host.HostWnd, SW_HIDE);
}

// One slice of the show. Messages are handled as they arrive rather than once the slice has passed, so a close
// request reaches the projector at once. True while the projector process runs.
bool WaitOutSlice(TfrmMain& host) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kCycleMs)
            return true;
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &host.ProjectorProcess, FALSE, kCycleMs - elapsed, QS_ALLINPUT);
        if (woken == WAIT_TIMEOUT)
            return true;
        if (woken != WAIT_OBJECT_0 + 1)
            return false;
        DrainMessages();
        HideHostOnceProjectorWindowGone(host);
        if (host.ProjectorEnded)
            return true;
    }
}

} // namespace

void RunShowLoop(TfrmMain& host) {
    if (host.ProjectorEnded)
        return;
    EnterShow(host);

    while (WaitOutSlice(host)) {
        if (host.ProjectorEnded)
            break;
        HideHostOnceProjectorWindowGone(host);
        if (g_HostResized) {
            PlaceProjectorInHost(host, SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(host.ProjectorWnd, nullptr, TRUE);
            g_HostResized = false;
        }
        if (TaskBarMode(LookOf(host), host.InFullScreen)) {
            // Keeps the task bar from covering a full-screen host.
            if (HWND taskBar = FindWindowA("Shell_TrayWnd", nullptr))
                SetWindowPos(taskBar, host.HostWnd, 0, 0, 0, 0, kNoMoveNoSize);
        }
        DrainMessages();
        host.Mapping->NotKeyInteraction = host.KeyInteraction.Value ? 0 : 1;
        if (host.ProjectorReady) {
            if (!g_MessageFilter.Callback)
                FirstShowStep(host);
            else
                DrainMessages();
            host.RunActive = true;
            g_MessageFilter = {RunnerMessageFilter, &host};
        }
        if (g_QuitFlag) {
            PostMessageA(host.ProjectorWnd, WM_CLOSE, 0, 0);
        } else {
            UpdateZOrder(host);
            KeepProjectorOverHost(host);
        }
    }
    ShowWindow(host.HostWnd, SW_HIDE);
}

// The host's private messages and the drag timer.
#include "host/ControlMessages.h"

#include "app/Main.h"
#include "audio/mplayer.h"
#include "base/ScopeGuard.h"

namespace {

constexpr LPARAM kOwnRequest = -3;

bool MenuShowing(const TfrmMain& host) {
    return host.Mapping && host.Mapping->MenuShowing != 0;
}

void OnActivate(TfrmMain& host) {
    if (!host.Mapping)
        return;
    if (host.HostWnd)
        SendMessageA(host.HostWnd, WM_NCACTIVATE, TRUE, kOwnRequest);
    if (!host.ProjectorWnd || !host.HostWnd)
        return;
    const bool v6 = host.Mapping->ProjectorV6OrLater == 1;
    UINT flags = SWP_NOSIZE | SWP_NOMOVE;
    if (host.Interaction.Value || v6)
        flags |= SWP_NOACTIVATE;
    SetWindowPos(host.HostWnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
    // Without AlwaysOnTop the host ends up first among the windows that are not topmost.
    if (!host.AlwaysOnTop.Value)
        SetWindowPos(host.HostWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SendMessageA(host.HostWnd, WM_NCACTIVATE, TRUE, 0);
    if (!host.Interaction.Value && !v6)
        SetForegroundWindow(host.HostWnd);
}

void OnProjectorReady(TfrmMain& host) {
    if (host.Mapping)
        host.Mapping->ReadyAck = 1;
    host.ProjectorReady = true;
}

void OnWindowActivated(TfrmMain& host, HWND activated) {
    if (MenuShowing(host) && activated != host.HostWnd &&
        !(GetMenuState(host.PopupMenu, 0, MF_BYPOSITION) & MF_HILITE)) {
        // Another window takes over while the popup menu is open: the menu closes.
        SendMessageA(host.HostWnd, WM_CANCELMODE, 0, 0);
        SetDragTimer(host, false);
    }
    if (!(GetForegroundWindow() == host.HostWnd && activated == host.HostWnd))
        SendMessageA(host.HostWnd, WM_NCACTIVATE, FALSE, kOwnRequest);
}

void OnPopupMenu(TfrmMain& host) {
    if (host.ShowOver || !host.PopupMenu || !IsMenu(host.PopupMenu) || !host.Mapping || host.Mapping->MenuShowing != 0)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    host.Mapping->MenuShowing = 1;
    TrackPopupMenu(host.PopupMenu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, host.HostWnd, nullptr);
    host.Mapping->MenuShowing = 0;
}

void OnMouseDown(TfrmMain& host, WPARAM mouseMessage) {
    if (!host.Mapping || host.Mapping->MenuShowing != 0 || host.Dragging || mouseMessage != WM_LBUTTONDOWN)
        return;
    // Where the cursor was when the press was posted, not when this busy thread got to it: a late anchor would
    // let the window slip under the cursor and count the first pixels of the move as no movement.
    const DWORD pressed = GetMessagePos();
    host.DragAnchor = {static_cast<short>(LOWORD(pressed)), static_cast<short>(HIWORD(pressed))};
    host.DragMoved = false;
    SetDragTimer(host, true);
}

// Failures stay here: a show without its music goes on.
void OnPlayMidi(TfrmMain& host) {
    // A run plays its file once: a repeated message would open a second device over the first.
    if (!host.MidiPlayer || host.MidiPlayer->IsOpen() || host.MidiFile.empty() ||
        GetFileAttributesA(host.MidiFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    TMediaPlayer& player = *host.MidiPlayer;
    try {
        player.NotifyWindow = reinterpret_cast<uintptr_t>(host.HostWnd);
        player.ElementName = host.MidiFile;
        player.Open();
        if (host.MidiLoop.Value)
            player.OnNotify = [&host](TMediaPlayer& sender) { host.OnMidiNotify(sender); };
        player.SetNotify(true);
        player.Play();
    } catch (const std::exception&) {
    }
}

} // namespace

bool SetDragTimer(TfrmMain& host, bool on) {
    if (host.DragTimer != 0)
        KillTimer(host.HostWnd, DRAG_TIMER_ID);
    if (on) {
        host.DragTimer = SetTimer(host.HostWnd, DRAG_TIMER_ID, kDragTimerPeriodMs, nullptr);
        host.Dragging = host.DragTimer == DRAG_TIMER_ID;
    } else {
        host.DragTimer = 0;
        host.Dragging = false;
    }
    return host.Dragging;
}

void OnDragTimer(TfrmMain& host, WPARAM timerId) {
    if (timerId != DRAG_TIMER_ID || !host.Dragging)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The button that produces WM_LBUTTONDOWN, as the hardware numbers it.
    const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(primary) & 0x8000)) {
        SetDragTimer(host, false);
        return;
    }
    const LONG dx = cursor.x - host.DragAnchor.x;
    const LONG dy = cursor.y - host.DragAnchor.y;
    if (!host.DragMoved && labs(dx) < kDragThreshold && labs(dy) < kDragThreshold)
        return;
    host.Left += dx;
    host.Top += dy;
    host.DragAnchor = cursor;
    MoveWindow(host.HostWnd, host.Left, host.Top, host.Width, host.Height, TRUE);
    host.DragMoved = true;
}

void TfrmMain::OnHostStart() {
    // The pass ends with the run, also when the run ends by an error (the pump shows it).
    const ScopeGuard endPass([] { g_QuitFlag = true; });
    if (SetupOnly)
        OpenSetupDialog();
    else
        RunSession();
}

void TfrmMain::OnMidiNotify(TMediaPlayer& sender) {
    ContinueMidiLoop(sender, Midi.Value, MidiLoopTimes);
}

void OnPrivateMessage(TfrmMain& host, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_HOST_START:
        host.OnHostStart();
        break;
    case WM_HOST_ACTIVATE:
        OnActivate(host);
        break;
    case WM_HOST_PROJECTOR_READY:
        OnProjectorReady(host);
        break;
    case WM_HOST_WINDOW_ACTIVATED:
        OnWindowActivated(host, reinterpret_cast<HWND>(wParam));
        break;
    case WM_HOST_FOCUS_PROJECTOR:
        SetForegroundWindow(host.ProjectorWnd);
        break;
    case WM_HOST_POPUP_MENU:
        OnPopupMenu(host);
        break;
    case WM_HOST_STOP_DRAG:
        SetDragTimer(host, false);
        break;
    case WM_HOST_MOUSE_DOWN:
        OnMouseDown(host, wParam);
        break;
    case WM_HOST_CLOSE:
        if (wParam == 0)
            SendMessageA(host.HostWnd, WM_CLOSE, 0, 0);
        break;
    case WM_HOST_END_DRAG:
        if (host.Dragging)
            SetDragTimer(host, false);
        break;
    case WM_HOST_PLAY_MIDI:
        OnPlayMidi(host);
        break;
    default:
        break;
    }
}

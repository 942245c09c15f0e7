// The host window's procedure: the window's record of its place, the frame kept active for the embedded projector,
// closing requests turned into a request to the projector, the command ids, the aspect ratio, the registered close
// broadcast and server query, and the private messages. Errors stop at this edge and are raised again by the pump.
#include "host/HostWndProc.h"

#include "app/Main.h"
#include "audio/mplayer.h"
#include "base/Path.h"
#include "commands/Commands.h"
#include "dialogs/Setup.h"
#include "host/ControlMessages.h"
#include "host/Embedding.h"
#include "host/SizingRatio.h"

namespace {

constexpr UINT kPrivateFirst = WM_USER + 1;
constexpr UINT kPrivateLast = WM_USER + 50;
constexpr LPARAM kOwnRequest = -3; // WM_NCACTIVATE sent by the host itself
constexpr int kOffScreen = -15000;
// "BNDE" read as a little-endian number.
constexpr LRESULT kServerIdentification = 'B' | ('N' << 8) | ('D' << 16) | ('E' << 24);

// One message as the handlers see it: handled decides between the result and the default processing.
struct Message {
    HWND Window;
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result = 0;
    bool Handled = false;
};

LRESULT Default(const Message& message) {
    return DefWindowProcA(message.Window, message.Msg, message.WParam, message.LParam);
}

void RecordWindowRect(TfrmMain& host, HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    host.Left = rect.left;
    host.Top = rect.top;
    host.Width = rect.right - rect.left;
    host.Height = rect.bottom - rect.top;
}

// The host is never destroyed by a close request: it asks the projector to close instead.
void AskProjectorToClose(TfrmMain& host) {
    AttachThreadInput(GetCurrentThreadId(), host.ProjectorThreadId, FALSE);
    PostMessageA(host.ProjectorWnd, WM_CLOSE, 0, 0);
}

bool TrueFullScreen(const TfrmMain& host) {
    return host.FullScreen.Value && !host.CustomSize.Value;
}

void MoveProjectorOffScreen(const TfrmMain& host) {
    SetWindowPos(host.ProjectorWnd, HWND_NOTOPMOST, kOffScreen, kOffScreen, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void EnterFullScreen(TfrmMain& host) {
    if (TrueFullScreen(host) || host.InFullScreen)
        return;
    host.InFullScreen = true;
    GetWindowRect(host.HostWnd, &host.SavedRect);
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    host.SavedStyle = static_cast<uint32_t>(GetWindowLongA(host.HostWnd, GWL_STYLE));
    MoveProjectorOffScreen(host);
    SetWindowLongA(host.HostWnd, GWL_STYLE, WS_VISIBLE);
    AdjustWindowRectEx(&desktop, WS_VISIBLE, FALSE, static_cast<DWORD>(GetWindowLongA(host.HostWnd, GWL_EXSTYLE)));
    SetWindowPos(host.HostWnd, HWND_NOTOPMOST, desktop.left, desktop.top, desktop.right - desktop.left,
                 desktop.bottom - desktop.top, SWP_NOZORDER);
}

void LeaveFullScreen(TfrmMain& host) {
    if (TrueFullScreen(host) || !host.InFullScreen)
        return;
    host.InFullScreen = false;
    MoveProjectorOffScreen(host);
    SetWindowLongA(host.HostWnd, GWL_STYLE, static_cast<LONG>(host.SavedStyle));
    const RECT& saved = host.SavedRect;
    SetWindowPos(host.HostWnd, HWND_NOTOPMOST, saved.left, saved.top, saved.right - saved.left,
                 saved.bottom - saved.top, SWP_NOZORDER);
}

void OnCommand(TfrmMain& host, Message& message) {
    // Commands still queued when the show ended open no dialog and restart no show the viewer closed.
    if (message.LParam != 0 || !host.ProjectorWnd || host.ShowOver)
        return;
    switch (message.WParam) {
    case CMD_CLOSE:
        if (g_SetupDialog && g_SetupDialog->DialogWnd)
            SendMessageA(g_SetupDialog->DialogWnd, WM_CLOSE, 0, 0);
        else
            AskProjectorToClose(host);
        break;
    case CMD_MINIMIZE:
        PostMessageA(host.HostWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case CMD_FULLSCREEN:
        EnterFullScreen(host);
        break;
    case CMD_NOFULLSCREEN:
        LeaveFullScreen(host);
        break;
    case CMD_SETUP:
        // The dialog runs its own loop inside this call, so a second Setup command can arrive while it is open.
        if (g_SetupDialog) {
            if (g_SetupDialog->DialogWnd)
                SetFocus(g_SetupDialog->DialogWnd);
        } else if (host.OpenSetupDialog() && host.ProjectorWnd) {
            PostMessageA(host.ProjectorWnd, WM_CLOSE, 0, 0);
            g_RestartFlag = true;
        }
        break;
    default:
        break;
    }
}

void OnSizing(TfrmMain& host, Message& message) {
    if (!host.HostWnd || !host.MaintainRatio.Value)
        return;
    host.GrayBackground = true;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT& proposed = *reinterpret_cast<RECT*>(message.LParam);
    SizingRect rect{proposed.left, proposed.top, proposed.right, proposed.bottom};
    KeepAspectRatio(static_cast<int32_t>(message.WParam), rect, cursor.x, cursor.y,
                    {host.Left, host.Top, host.Width, host.Height}, host.RatioWidth, host.RatioHeight);
    proposed = {rect.Left, rect.Top, rect.Right, rect.Bottom};
}

// Keeps the frame drawn active while the embedded projector, a window of another thread, has the focus.
void OnNcActivate(TfrmMain& host, Message& message) {
    if (!host.Interaction.Value || message.LParam == kOwnRequest)
        return;
    message.Handled = true;
    const HWND foreground = GetForegroundWindow();
    if (message.WParam || (foreground != host.ProjectorWnd && foreground != host.HostWnd))
        message.Result = Default(message);
    else if (foreground == host.ProjectorWnd)
        message.Result = DefWindowProcA(message.Window, WM_NCACTIVATE, TRUE, 0);
    else
        message.Result = TRUE;
}

// The default processing sends WM_MOVE and WM_SIZE, which record the new place and client size; an owned projector
// then follows, and goes back right above the host when the host's place in the z-order changed.
void OnWindowPosChanged(TfrmMain& host, Message& message) {
    if (!host.ProjectorOwned)
        return;
    TakeProjectorBack(host);
    const WINDOWPOS& position = *reinterpret_cast<const WINDOWPOS*>(message.LParam);
    message.Result = Default(message);
    message.Handled = true;
    // A change that claims to leave the host's place alone may still have moved it: see KeepHostWhereItWasPlaced.
    if ((position.flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE))
        KeepHostWhereItWasPlaced(host);
    constexpr UINT kChanges = SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED;
    if ((position.flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) || (position.flags & kChanges))
        FollowHost(host);
    if (!(position.flags & SWP_NOZORDER))
        StackProjectorOverHost(host);
}

void OnActivateApp(TfrmMain& host, Message& message) {
    const DWORD otherThread = static_cast<DWORD>(message.LParam);
    if (!message.WParam && otherThread != host.ProjectorThreadId)
        SetDragTimer(host, false);
    if (host.Interaction.Value) {
        if (!message.WParam && otherThread == host.ProjectorThreadId)
            SendMessageA(message.Window, WM_NCACTIVATE, TRUE, kOwnRequest);
        message.Handled = true;
    }
}

// The hook library judges the host's keys by the show's rules as it judges the movie's (the end of the show, Escape,
// the Windows keys), so a key that reaches the host is one the rules leave to the movie: it goes there, and the
// activation sends the keys after it there too. Its WM_CHAR stays here; the movie makes its own from the key.
void HandKeyToMovie(const TfrmMain& host, const Message& message) {
    if (!host.ProjectorWnd)
        return;
    SetActiveWindow(host.ProjectorWnd);
    PostMessageA(host.ProjectorWnd, WM_KEYDOWN, message.WParam, message.LParam);
}

bool SameFileName(const std::string& a, const std::string& b) {
    return lstrcmpiA(std::string(FileNameOf(a)).c_str(), std::string(FileNameOf(b)).c_str()) == 0;
}

void OnCloseBroadcast(TfrmMain& host, Message& message) {
    const ATOM atom = LOWORD(message.LParam);
    if (message.WParam != 0) {
        // The projector of a show started from within the ending one learns that its parent has gone.
        if (EnvVarEquals(static_cast<int32_t>(message.WParam), atom) && host.ProjectorWnd)
            PostMessageA(host.ProjectorWnd, message.Msg, message.WParam, message.LParam);
        return;
    }
    host.CloseMsg = static_cast<UINT>(-1);
    if (SameFileName(GetAtomText(atom), PlatformFileSystem().OwnExecutablePath()))
        SendMessageA(host.HostWnd, WM_CLOSE, 0, 0);
}

void OnServerQuery(Message& message) {
    message.Handled = true;
    message.Result = -1;
    if (message.WParam == 0) {
        message.Result = kServerIdentification;
    } else if (message.WParam == 1) {
        POINT corner{0, 0};
        if (message.LParam & 1)
            corner = {g_ProjectorWidth, g_ProjectorHeight};
        ClientToScreen(message.Window, &corner);
        const LPARAM coordinate = message.LParam & ~LPARAM{1};
        if (coordinate == 0)
            message.Result = corner.x;
        else if (coordinate == 2)
            message.Result = corner.y;
    }
}

void HandleMessage(TfrmMain& host, Message& message) {
    switch (message.Msg) {
    case WM_DESTROY:
        if (host.PopupMenu && IsMenu(host.PopupMenu)) {
            DestroyMenu(host.PopupMenu);
            host.PopupMenu = nullptr;
        }
        return;
    case WM_MOVE:
        if (host.HostWnd)
            RecordWindowRect(host, host.HostWnd);
        return;
    case WM_SIZE: {
        RecordWindowRect(host, message.Window);
        RECT client;
        GetClientRect(message.Window, &client);
        g_ProjectorWidth = client.right;
        g_ProjectorHeight = client.bottom;
        g_HostResized = true;
        return;
    }
    case WM_SETTEXT: {
        HostMessage record{message.Msg, message.WParam, message.LParam, 0};
        WMSetText(host, record);
        // A text taken as a command does not become the title.
        message.Result = record.Result;
        message.Handled = record.Result != 0;
        return;
    }
    case WM_CLOSE:
        if (host.ProjectorWnd)
            AskProjectorToClose(host);
        message.Handled = true;
        return;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        if (g_SetupDialog && g_SetupDialog->DialogWnd)
            SendMessageA(g_SetupDialog->DialogWnd, WM_CLOSE, 0, 0);
        else if (host.ProjectorWnd)
            PostMessageA(host.ProjectorWnd, WM_CLOSE, 0, 0);
        return;
    case WM_ERASEBKGND:
        if (host.GrayBackground) {
            RECT client;
            GetClientRect(message.Window, &client);
            FillRect(reinterpret_cast<HDC>(message.WParam), &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        }
        return;
    case WM_ACTIVATEAPP:
        OnActivateApp(host, message);
        return;
    case WM_CANCELMODE:
        SetDragTimer(host, false);
        return;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(host, message);
        return;
    case WM_WINDOWPOSCHANGING:
        ReleaseProjectorForHostBandChange(host, *reinterpret_cast<const WINDOWPOS*>(message.LParam));
        // After the first show a click does not bring the host to the front.
        if (host.DisableClickForeground.Value && host.RunActive) {
            WINDOWPOS& position = *reinterpret_cast<WINDOWPOS*>(message.LParam);
            if (position.hwndInsertAfter == HWND_TOP)
                position.flags |= SWP_NOZORDER | SWP_NOACTIVATE;
            message.Handled = true;
        }
        return;
    case WM_NCPAINT:
        // While the projector is being embedded the frame is left unpainted.
        if (host.Interaction.Value && host.Mapping) {
            message.Handled = true;
            if (host.Mapping->Embedding != 1)
                message.Result = Default(message);
        }
        return;
    case WM_NCACTIVATE:
        OnNcActivate(host, message);
        return;
    case WM_KEYDOWN:
        HandKeyToMovie(host, message);
        return;
    case WM_COMMAND:
        OnCommand(host, message);
        return;
    case WM_TIMER:
        OnDragTimer(host, message.WParam);
        return;
    case WM_SIZING:
        OnSizing(host, message);
        return;
    case kMmMciNotify:
        if (host.MidiPlayer)
            host.MidiPlayer->HandleMciNotify(message.WParam);
        return;
    default:
        break;
    }
    if (message.Msg >= kPrivateFirst && message.Msg <= kPrivateLast) {
        OnPrivateMessage(host, message.Msg, message.WParam);
        message.Handled = true;
    } else if (message.Msg == host.CloseMsg && host.CloseMsg != 0) {
        OnCloseBroadcast(host, message);
    } else if (message.Msg == host.RunnerSvrMsg && host.RunnerSvrMsg != 0) {
        OnServerQuery(message);
    }
}

} // namespace

LRESULT CALLBACK HostWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    Message message{window, msg, wParam, lParam};
    try {
        if (g_HostObject)
            HandleMessage(*g_HostObject, message);
    } catch (const std::exception& error) {
        ReportHandlerError(error);
        message.Handled = true;
    }
    // Every private message is handled, with result 0, whatever its handler did.
    if (msg >= kPrivateFirst && msg <= kPrivateLast)
        return 0;
    return message.Handled ? message.Result : Default(message);
}

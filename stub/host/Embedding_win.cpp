// Embedding the projector's window into the host window, and the host's side of the show's z-order and close.
#include "host/Embedding.h"

#include "app/Main.h"
#include "host/Alignment.h"

#include <cstring>

namespace {

constexpr int kOffScreen = -15000;
constexpr UINT kNoZNoActivate = SWP_NOZORDER | SWP_NOACTIVATE;

TfrmMain& HostOf(LPARAM host) {
    return *reinterpret_cast<TfrmMain*>(host);
}

void MoveOnly(HWND window, int x, int y, UINT flags) {
    SetWindowPos(window, HWND_NOTOPMOST, x, y, 0, 0, flags | SWP_NOSIZE);
}

void SetProjectorOwner(const TfrmMain& host, HWND owner) {
    SetWindowLongA(host.ProjectorWnd, GWL_HWNDPARENT, static_cast<LONG>(reinterpret_cast<LONG_PTR>(owner)));
}

bool IsTopmost(HWND window) {
    return GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST;
}

bool HostShows(const TfrmMain& host) {
    return IsWindowVisible(host.HostWnd) && !IsIconic(host.HostWnd);
}

// The host's child under one parent or the other: re-parented, or a top-level window that the host owns, which the
// system keeps above it and which follows it from here on.
void TakeProjectorIn(TfrmMain& host) {
    if (!host.OwnedDisplay) {
        SetParent(host.ProjectorWnd, host.HostWnd);
        return;
    }
    SetProjectorOwner(host, host.HostWnd);
    host.ProjectorOwned = true;
}

void WaitAndDrain(DWORD ms) {
    Sleep(ms);
    DrainMessages();
}

void DrainAndWait(DWORD ms) {
    DrainMessages();
    Sleep(ms);
}

// Searches one menu's string items by position for the first whose text equals one of texts (or begins with one,
// when prefix); returns the index of the text it matched, or -1, and gives the item's id and submenu.
int FindItem(HMENU menu, const char* const* texts, size_t count, bool prefix, UINT& id, HMENU& submenu) {
    const int items = GetMenuItemCount(menu);
    for (int position = 0; position < items; ++position) {
        char text[100] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof text;
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) ||
            (info.fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)))
            continue;
        text[sizeof text - 1] = '\0';
        for (size_t i = 0; i < count; ++i) {
            if (prefix ? std::strncmp(text, texts[i], std::strlen(texts[i])) == 0 : std::strcmp(text, texts[i]) == 0) {
                id = info.wID;
                submenu = info.hSubMenu;
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

void ShowHideHost(const TfrmMain& host) {
    ShowWindow(host.HostWnd, SW_SHOW);
    ShowWindow(host.HostWnd, SW_HIDE);
}

// Takes a framed projector into its own full-screen mode, hiding the host while it switches.
void SwitchProjectorToFullScreen(TfrmMain& host) {
    host.FullScreenCmdId = static_cast<int32_t>(FindFullScreenCommand(GetMenu(host.ProjectorWnd)));
    if (host.FullScreenCmdId == 0)
        host.FullScreenCmdId = kDefaultFullScreenCmdId;
    if (!IsWindow(host.ProjectorWnd))
        return;

    host.Mapping->Embedding = 1;
    if (g_IsWin9x)
        SetWindowLongA(host.ProjectorWnd, GWL_STYLE, GetWindowLongA(host.ProjectorWnd, GWL_STYLE) | WS_VISIBLE);
    const bool v6 = host.Mapping->ProjectorV6OrLater == 1;
    if (g_IsWin9x || v6) {
        // The move's WM_MOVE must not change where the host goes back to.
        const int32_t left = host.Left, top = host.Top;
        MoveOnly(host.HostWnd, kOffScreen, kOffScreen, kNoZNoActivate);
        host.Left = left;
        host.Top = top;
        SendMessageA(host.HostWnd, WM_SETREDRAW, FALSE, 0);
        SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        if (v6)
            TakeProjectorIn(host);
        ShowHideHost(host);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    }
    SendMessageA(host.ProjectorWnd, WM_COMMAND, static_cast<WPARAM>(host.FullScreenCmdId), 0);
    // A top-level projector shows on the screen itself: its show and hide happen off-screen, out of sight.
    if (host.OwnedDisplay)
        MoveOnly(host.ProjectorWnd, kOffScreen, kOffScreen, kNoZNoActivate);
    ShowWindow(host.ProjectorWnd, SW_SHOW);
    ShowWindow(host.ProjectorWnd, SW_HIDE);
    if (v6)
        PlaceProjectorInHost(host, kNoZNoActivate);
    if (g_IsWin9x || v6)
        SendMessageA(host.HostWnd, WM_SETREDRAW, TRUE, 0);
}

} // namespace

void PlaceProjectorInHost(TfrmMain& host, UINT flags) {
    if (!host.ProjectorOwned) {
        SetWindowPos(host.ProjectorWnd, HWND_NOTOPMOST, 0, 0, g_ProjectorWidth, g_ProjectorHeight, flags);
        return;
    }
    // An owned window keeps its place above the host whatever the call says, and shows only when the host does.
    flags |= SWP_NOZORDER;
    if ((flags & SWP_SHOWWINDOW) && !HostShows(host)) {
        flags &= ~SWP_SHOWWINDOW;
        host.ProjectorHiddenWithHost = true;
    }
    POINT origin{0, 0};
    ClientToScreen(host.HostWnd, &origin);
    SetWindowPos(host.ProjectorWnd, nullptr, origin.x, origin.y, g_ProjectorWidth, g_ProjectorHeight, flags);
}

void StackProjectorOverHost(const TfrmMain& host) {
    if (!host.ProjectorOwned || !IsWindow(host.ProjectorWnd))
        return;
    constexpr UINT kZOnly = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    const bool hostTopmost = IsTopmost(host.HostWnd);
    if (IsTopmost(host.ProjectorWnd) != hostTopmost) {
        // Wine keeps an owned window where it is relative to its owner, band included, so it changes band while
        // it is nobody's; either band's top is right above the host, which was placed there last.
        SetProjectorOwner(host, nullptr);
        SetWindowPos(host.ProjectorWnd, hostTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kZOnly);
        SetProjectorOwner(host, host.HostWnd);
    }
    const HWND above = GetWindow(host.HostWnd, GW_HWNDPREV);
    if (above == host.ProjectorWnd)
        return;
    HWND after = hostTopmost ? HWND_TOPMOST : HWND_NOTOPMOST;
    if (above && IsTopmost(above) == hostTopmost)
        after = above;
    SetWindowPos(host.ProjectorWnd, after, 0, 0, 0, 0, kZOnly);
}

void ReleaseProjectorForHostBandChange(TfrmMain& host, const WINDOWPOS& position) {
    if (!host.ProjectorOwned || (position.flags & SWP_NOZORDER))
        return;
    const bool toTopmost = position.hwndInsertAfter == HWND_TOPMOST;
    const bool fromTopmost = position.hwndInsertAfter == HWND_NOTOPMOST && IsTopmost(host.HostWnd);
    if (!toTopmost && !fromTopmost)
        return;
    // The system would stack the host right after its owned window and give it that window's band instead of the
    // one asked for; the projector is owned again once the host has moved.
    SetProjectorOwner(host, nullptr);
    host.ProjectorReleased = true;
}

void TakeProjectorBack(TfrmMain& host) {
    if (!host.ProjectorReleased)
        return;
    host.ProjectorReleased = false;
    SetProjectorOwner(host, host.HostWnd);
}

void FollowHost(TfrmMain& host) {
    if (!host.ProjectorOwned || !host.ProjectorWnd)
        return;
    if (!HostShows(host)) {
        if (IsWindowVisible(host.ProjectorWnd))
            ShowWindowAsync(host.ProjectorWnd, SW_HIDE);
        // Once the projector has been told to close it stays hidden.
        host.ProjectorHiddenWithHost = host.ProjectorThreadId != 0;
        return;
    }
    // Asynchronous, so that a projector busy with its movie never holds up the host's own window.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS;
    if (host.ProjectorHiddenWithHost)
        flags |= SWP_SHOWWINDOW;
    host.ProjectorHiddenWithHost = false;
    POINT origin{0, 0};
    ClientToScreen(host.HostWnd, &origin);
    SetWindowPos(host.ProjectorWnd, nullptr, origin.x, origin.y, g_ProjectorWidth, g_ProjectorHeight, flags);
}

void KeepProjectorOverHost(TfrmMain& host) {
    if (!host.ProjectorOwned || !host.ProjectorWnd || !HostShows(host))
        return;
    RECT client{}, projector{};
    GetClientRect(host.HostWnd, &client);
    MapWindowPoints(host.HostWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    GetWindowRect(host.ProjectorWnd, &projector);
    if (!EqualRect(&client, &projector) || !IsWindowVisible(host.ProjectorWnd))
        FollowHost(host);
}

void KeepHostWhereItWasPlaced(TfrmMain& host) {
    if (!host.ProjectorOwned || !host.HostWnd || !host.Mapping || host.Mapping->Started != 1 || host.ShowOver ||
        IsIconic(host.HostWnd) || host.Width <= 0 || host.Height <= 0)
        return;
    RECT actual{};
    GetWindowRect(host.HostWnd, &actual);
    const RECT recorded{host.Left, host.Top, host.Left + host.Width, host.Top + host.Height};
    if (EqualRect(&actual, &recorded))
        return;
    // The client area the system kept is as stale as the window's rectangle: the frame is worked out again.
    SetWindowPos(host.HostWnd, nullptr, host.Left, host.Top, host.Width, host.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

uint32_t FindFullScreenCommand(HMENU menuBar) {
    static const char* const kViewMenus[] = {"&View", "&Ansicht", "&Exibir"};
    // The Portuguese item is compared with a text that no menu carries, so that menu always falls back to the
    // default command.
    static const char* const kItems[][2] = {
        {"Full &Screen", "&Vollbild"}, {"Full &Screen", "&Vollbild"}, {"&Tela Inteirathen", "&Tela Inteirathen"}};
    if (!menuBar)
        return 0;
    UINT id = 0;
    HMENU submenu = nullptr;
    const int view = FindItem(menuBar, kViewMenus, 3, false, id, submenu);
    if (view < 0 || !submenu)
        return 0;
    HMENU ignored = nullptr;
    return FindItem(submenu, kItems[view], 2, true, id, ignored) >= 0 ? id : 0;
}

BOOL CALLBACK FindProjectorWindowProc(HWND window, LPARAM host) {
    char name[1000] = {};
    GetClassNameA(window, name, sizeof name);
    CharLowerA(name);
    if (std::strcmp(name, "shockwaveflash") != 0)
        return TRUE;
    HostOf(host).ProjectorWnd = window;
    return FALSE;
}

void FitHostToProjector(TfrmMain& host) {
    SendMessageA(host.ProjectorWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(host.ScreenName.c_str()));
    if (host.FullScreen.Value || host.CustomSize.Value)
        return;
    RECT rect;
    GetClientRect(host.ProjectorWnd, &rect);
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongA(host.HostWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(host.HostWnd, GWL_EXSTYLE)));
    host.Width = rect.right - rect.left;
    host.Height = rect.bottom - rect.top;
    MoveWindow(host.HostWnd, host.Left, host.Top, host.Width, host.Height, FALSE);
    host.RatioWidth = host.Width;
    host.RatioHeight = host.Height;
}

void EmbedProjector(TfrmMain& host) {
    if (!host.ProjectorWnd)
        return;
    SetWindowPos(host.ProjectorWnd, HWND_NOTOPMOST, kOffScreen, kOffScreen, g_ProjectorWidth, g_ProjectorHeight,
                 kNoZNoActivate | SWP_NOSENDCHANGING);

    RECT client, projector;
    GetClientRect(host.HostWnd, &client);
    GetWindowRect(host.ProjectorWnd, &projector);
    g_ProjectorWidth = projector.right - projector.left;
    g_ProjectorHeight = projector.bottom - projector.top;
    if (g_ProjectorWidth != client.right - client.left || g_ProjectorHeight != client.bottom - client.top) {
        // The WM_SIZE of this call sets the projector size to the host's new client size.
        SetWindowPos(host.HostWnd, HWND_NOTOPMOST, 0, 0, g_ProjectorWidth, g_ProjectorHeight,
                     SWP_NOMOVE | kNoZNoActivate);
    }

    if (!host.FullScreen.Value) {
        const RECT& screen = host.ScreenRect;
        host.Left = AlignedPosition(host.AlignmentH, screen.left, screen.right, host.Width, host.Left);
        host.Top = AlignedPosition(host.AlignmentV, screen.top, screen.bottom, host.Height, host.Top);
    }

    const LONG style = GetWindowLongA(host.ProjectorWnd, GWL_STYLE);
    WaitAndDrain(55);
    if (style & WS_THICKFRAME)
        SwitchProjectorToFullScreen(host);
    TakeProjectorIn(host);

    Sleep(55);
    MoveOnly(host.HostWnd, host.Left, host.Top, kNoZNoActivate);
    const bool keepsCreationPlace = host.CustomSize.Value && host.FullScreen.Value;
    if (!keepsCreationPlace)
        SetWindowPos(host.HostWnd, HWND_NOTOPMOST, host.Left, host.Top, host.Width, host.Height, kNoZNoActivate);
    host.Mapping->Embedding = 0;
    RedrawWindow(host.HostWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    PlaceProjectorInHost(host, kNoZNoActivate);

    const bool trueFullScreen = host.FullScreen.Value && !host.CustomSize.Value;
    if (host.StartInFullscreenMode.Value && !trueFullScreen)
        SendMessageA(host.HostWnd, WM_COMMAND, CMD_FULLSCREEN, 0);
    PlaceProjectorInHost(host, SWP_SHOWWINDOW);
    SetWindowPos(host.HostWnd, HWND_NOTOPMOST, host.Left, host.Top, host.Width, host.Height,
                 SWP_SHOWWINDOW | SWP_NOZORDER | (keepsCreationPlace ? SWP_NOMOVE | SWP_NOSIZE : 0));
    host.Mapping->Embedding = 0;
}

void UpdateZOrder(TfrmMain& host) {
    // An owned projector is stacked over the host instead: placing the host after it would give the host the
    // projector's topmost state in place of its own.
    if (host.ProjectorOwned)
        StackProjectorOverHost(host);
    else
        SetWindowPos(host.HostWnd, host.ProjectorWnd, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    if (GetWindowLongA(host.HostWnd, GWL_EXSTYLE) & WS_EX_TOPMOST)
        EnumWindows(RaiseOwnedWindowProc, reinterpret_cast<LPARAM>(&host));
}

BOOL CALLBACK RaiseOwnedWindowProc(HWND window, LPARAM host) {
    if (GetWindow(window, GW_OWNER) == HostOf(host).ProjectorWnd && !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD) &&
        !(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    return TRUE;
}

void RunnerMessageFilter(void* context, MSG& message, bool& handled) {
    TfrmMain& host = *static_cast<TfrmMain*>(context);
    if (message.message != host.RunnerMsg || message.wParam != 0 || host.RunnerMsg == 0)
        return;
    if (host.ProjectorThreadId != 0) {
        if (host.ProjectorWnd) {
            host.ProjectorThreadId = 0;
            // Off the right edge of the screen, so the projector's way out of full screen is not seen.
            SetWindowPos(host.HostWnd, HWND_NOTOPMOST, g_ScreenWidth - 1, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            DrainAndWait(55);
            SendMessageA(host.ProjectorWnd, WM_COMMAND, static_cast<WPARAM>(host.FullScreenCmdId), 0);
            DrainAndWait(55);
            ShowWindow(host.ProjectorWnd, SW_HIDE);
            DrainAndWait(555);
            PostMessageA(host.ProjectorWnd, WM_CLOSE, 0, 0);
            DrainMessages();
        } else {
            PostThreadMessageA(host.ProjectorThreadId, WM_QUIT, 1, 0);
        }
    }
    host.ProjectorThreadId = 0;
    handled = true;
}

// The host window's creation: the class registered for this pass, and the style and place that the settings ask for.
#include "host/HostWindow.h"

#include "app/Main.h"
#include "base/Wine_win.h"
#include "host/DisplayMode.h"
#include "host/HostWndProc.h"

namespace {

DWORD FrameStyle(HostFrame frame) {
    switch (frame) {
    case HostFrame::Border:
        return WS_BORDER;
    case HostFrame::SizingBorder:
        return WS_THICKFRAME;
    case HostFrame::Caption:
        return WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
    case HostFrame::SizingCaption:
        return WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME;
    case HostFrame::None:
        break;
    }
    return 0;
}

} // namespace

HostLook LookOf(const TfrmMain& host) {
    return {host.FullScreen.Value,
            host.CustomSize.Value,
            host.NoBorder.Value,
            host.NoTitle.Value,
            host.AllowResize.Value,
            host.AlwaysOnTop.Value,
            g_IsWindowsNT5 || g_IsOtherWin9x};
}

void TfrmMain::CreateHostWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = HostWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = HostWindowClass;
    WNDCLASSA registered;
    // Registered by an earlier pass.
    if (GetClassInfoA(instance, HostWindowClass, &registered))
        UnregisterClassA(HostWindowClass, instance);
    RegisterClassA(&windowClass);

    ScreenRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    OwnedDisplay = ChooseDisplayMode(DisplayMode, DisplayModePreference, RunsUnderWine()) == ProjectorDisplay::Owned;
    ProjectorOwned = false;
    ProjectorHiddenWithHost = false;
    FullScreenWidth = ScreenRect.right - ScreenRect.left;
    FullScreenHeight = ScreenRect.bottom - ScreenRect.top;

    const HostPlacement placement = PlaceHostWindow(LookOf(*this));
    if (placement.Area == HostArea::Screen) {
        Left = 0;
        Top = 0;
        Width = g_ScreenWidth;
        Height = g_ScreenHeight;
    } else if (placement.Area == HostArea::ScreenRect) {
        Left = ScreenRect.left;
        Top = ScreenRect.top;
        Width = FullScreenWidth;
        Height = FullScreenHeight;
    }

    const DWORD exStyle = WS_EX_APPWINDOW | (placement.Topmost ? WS_EX_TOPMOST : 0);
    HostWnd = CreateWindowExA(exStyle, HostWindowClass, "",
                              WS_POPUP | WS_SYSMENU | FrameStyle(placement.Frame) | WS_CLIPCHILDREN, Left, Top, Width,
                              Height, nullptr, nullptr, instance, nullptr);
    RatioWidth = Width;
    RatioHeight = Height;
    if (placement.Maximised)
        SendMessageA(HostWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SetWindowTextA(HostWnd, ScreenName.c_str());
    if (placement.ProjectorFromClient) {
        RECT client;
        GetClientRect(HostWnd, &client);
        g_ProjectorWidth = client.right - client.left;
        g_ProjectorHeight = client.bottom - client.top;
    }
}

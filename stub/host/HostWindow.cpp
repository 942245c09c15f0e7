// The host window's creation: the class registered for this pass, and the style and place that the settings ask for.
#include "app/Main.h"

#include "host/HostWndProc.h"

namespace {

// The styles the host is created with. Every host starts as a popup with a system menu and a task
// bar button, and the settings add frame and topmost bits.
struct WindowPlacement {
    DWORD Style = WS_POPUP | WS_SYSMENU;
    DWORD ExStyle = WS_EX_APPWINDOW;
};

} // namespace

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
    // Registration fails while a class of that name exists, which is why the earlier pass's class
    // is unregistered first.
    RegisterClassA(&windowClass);

    // Measured from the primary screen's metrics. Custom-size full screen uses these, while plain
    // full screen takes g_ScreenWidth and g_ScreenHeight instead.
    ScreenRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    FullScreenWidth = ScreenRect.right - ScreenRect.left;
    FullScreenHeight = ScreenRect.bottom - ScreenRect.top;

    WindowPlacement placement;
    const bool plainFullScreen = FullScreen.Value && !CustomSize.Value;
    if (plainFullScreen) {
        if (g_IsWindowsNT5 || g_IsOtherWin9x)
            placement.ExStyle |= WS_EX_TOPMOST;
        Left = 0;
        Top = 0;
        Width = g_ScreenWidth;
        Height = g_ScreenHeight;
    } else {
        if (NoBorder.Value) {
            // A bare popup window.
        } else if (NoTitle.Value) {
            placement.Style |= AllowResize.Value ? WS_THICKFRAME : WS_BORDER;
        } else {
            placement.Style |= WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
            if (AllowResize.Value)
                placement.Style |= WS_THICKFRAME;
        }
        if (AlwaysOnTop.Value || FullScreen.Value)
            placement.ExStyle |= WS_EX_TOPMOST;
    }
    // Custom-size full screen without a title or border covers ScreenRect. With its caption, it
    // keeps the settings' size and is maximised after creation.
    if (FullScreen.Value && CustomSize.Value && (NoTitle.Value || NoBorder.Value)) {
        Left = ScreenRect.left;
        Top = ScreenRect.top;
        Width = FullScreenWidth;
        Height = FullScreenHeight;
    }

    HostWnd = CreateWindowExA(placement.ExStyle, HostWindowClass, "", placement.Style | WS_CLIPCHILDREN, Left, Top,
                              Width, Height, nullptr, nullptr, instance, nullptr);
    // The created size becomes the ratio's base before any maximise changes it.
    RatioWidth = Width;
    RatioHeight = Height;
    if (FullScreen.Value && CustomSize.Value && !NoTitle.Value && !NoBorder.Value)
        SendMessageA(HostWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SetWindowTextA(HostWnd, ScreenName.c_str());
    // A windowed host gives the projector its client size, which excludes the frame just added.
    // Full screen leaves the projector size unchanged.
    if (!FullScreen.Value) {
        RECT client;
        GetClientRect(HostWnd, &client);
        g_ProjectorWidth = client.right - client.left;
        g_ProjectorHeight = client.bottom - client.top;
    }
}

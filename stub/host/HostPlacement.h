// The host window's style and place as the settings ask for them: a decision of the settings alone, kept apart from
// the window's creation so that its table is tested natively.
#pragma once

// What the settings and the system decide the host window's look by.
struct HostLook {
    bool FullScreen = false;
    bool CustomSize = false;
    bool NoBorder = false;
    bool NoTitle = false;
    bool AllowResize = false;
    bool AlwaysOnTop = false;
    // g_IsWindowsNT5 or g_IsOtherWin9x: the systems on which a full-screen host must hold its place above the task
    // bar itself.
    bool TopmostSystem = false;
};

// The frame around the client area, beyond the popup style every host window has.
enum class HostFrame {
    None,          // a bare popup window
    Border,        // a thin border
    SizingBorder,  // a border the viewer can drag
    Caption,       // title bar with minimise and maximise boxes
    SizingCaption, // the same with a sizing border
};

// Where the window is created.
enum class HostArea {
    Settings,   // Left, Top, Width and Height as the settings say
    Screen,     // at 0, 0, as large as the screen's metrics were at the pass's start
    ScreenRect, // ScreenRect: the whole screen, as measured for full screen
};

struct HostPlacement {
    HostFrame Frame = HostFrame::None;
    bool Topmost = false;
    HostArea Area = HostArea::Settings;
    // Maximised right after its creation: a full-screen host that keeps its frame.
    bool Maximised = false;
    // The projector's size is taken from the client area; otherwise it fills the screen.
    bool ProjectorFromClient = false;
};

HostPlacement PlaceHostWindow(const HostLook& look);

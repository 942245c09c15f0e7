// The host window's style and place table.
#include "host/HostPlacement.h"

HostPlacement PlaceHostWindow(const HostLook& look) {
    HostPlacement placement;
    // Only plain full screen, without a custom size, leaves Frame at None. It covers the screen at
    // 0, 0, and is topmost just on the systems that need it.
    if (look.FullScreen && !look.CustomSize) {
        placement.Topmost = look.TopmostSystem;
        placement.Area = HostArea::Screen;
    } else {
        if (look.NoBorder)
            placement.Frame = HostFrame::None;
        else if (look.NoTitle)
            placement.Frame = look.AllowResize ? HostFrame::SizingBorder : HostFrame::Border;
        else
            placement.Frame = look.AllowResize ? HostFrame::SizingCaption : HostFrame::Caption;
        // A custom-size full-screen host keeps its frame but is still made topmost, as an
        // always-on-top one is.
        placement.Topmost = look.AlwaysOnTop || look.FullScreen;
    }
    // Custom-size full screen without a title or border fills ScreenRect. With both a title and a
    // border it is maximised instead, as the next line decides.
    if (look.FullScreen && look.CustomSize && (look.NoTitle || look.NoBorder))
        placement.Area = HostArea::ScreenRect;
    placement.Maximised = look.FullScreen && look.CustomSize && !look.NoTitle && !look.NoBorder;
    placement.ProjectorFromClient = !look.FullScreen;
    return placement;
}

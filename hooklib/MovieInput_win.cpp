// The mouse rules for the movie's windows, shared by the mouse hook and, when the stub installed none, the
// get-message hook.
#include "MovieInput.h"

namespace {

// WM_MOUSEHWHEEL, the last client mouse message, is newer than the system headers' target version.
constexpr UINT kLastClientMouseMessage = 0x020E;
constexpr UINT kFirstNonClientMouseMessage = WM_NCMOUSEMOVE;
constexpr UINT kLastNonClientMouseMessage = 0x00AD; // WM_NCXBUTTONDBLCLK

enum class MouseKind { LeftPress, LeftRelease, RightPress, RightRelease, OtherPress, Other };

MouseKind Classify(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // the second press of a double click, for a class that asks for them
        return MouseKind::LeftPress;
    case WM_LBUTTONUP:
        return MouseKind::LeftRelease;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return MouseKind::RightPress;
    case WM_RBUTTONUP:
        return MouseKind::RightRelease;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCXBUTTONDOWN:
    case WM_NCXBUTTONDBLCLK:
        return MouseKind::OtherPress;
    default:
        return MouseKind::Other;
    }
}

bool HostMenuExists(MappingView& view) {
    return view.CloseMenu != 0 || view.SetupMenu != 0 || view.MinimizeMenu != 0;
}

} // namespace

bool IsMouseMessage(UINT message) {
    return (message >= WM_MOUSEFIRST && message <= kLastClientMouseMessage) ||
           (message >= kFirstNonClientMouseMessage && message <= kLastNonClientMouseMessage);
}

bool IsInputMessage(UINT message) {
    return IsMouseMessage(message) || (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}

bool IsMovieWindow(MappingView& view, HWND window) {
    const HWND projector = AsWindow(view.ProjectorWnd);
    return projector && window && (window == projector || IsChild(projector, window));
}

MouseVerdict JudgeMouse(MappingView& view, UINT message) {
    // While the host's popup menu is open, a click on the movie belongs to that menu (the host's thread shares the
    // projector's input): it is neither swallowed nor turned into a request, so the menu sees it and closes.
    const bool menuShowing = view.MenuShowing != 0;
    const bool blocked = view.NotInteraction != 0 && !menuShowing;
    const bool hostMenu = HostMenuExists(view);
    const MouseKind kind = Classify(message);
    MouseVerdict verdict;
    switch (kind) {
    case MouseKind::RightPress:
    case MouseKind::RightRelease:
        // The host's menu replaces the projector's; without one the projector's own (trimmed) menu shows unless it
        // is hidden, also while mouse interaction is off. Both halves of the click are treated alike, so the
        // projector never sees half of one. The host's menu is asked for on the release, as context menus open.
        verdict.swallow = hostMenu || view.NotRightClickMenu != 0;
        verdict.popupMenu = hostMenu && !menuShowing && kind == MouseKind::RightRelease;
        break;
    case MouseKind::LeftPress:
        verdict.swallow = blocked;
        verdict.beginDrag = view.Draggable != 0 && !menuShowing;
        break;
    case MouseKind::LeftRelease:
        // The host ends a drag on its own when it finds the button up; this spares it the wait for its next tick.
        verdict.swallow = blocked;
        verdict.endDrag = view.Draggable != 0;
        break;
    case MouseKind::OtherPress:
    case MouseKind::Other:
        verdict.swallow = blocked;
        break;
    }
    // A press that never reaches the projector does not activate it either; the host comes to the front instead.
    const bool press = kind == MouseKind::LeftPress || kind == MouseKind::RightPress || kind == MouseKind::OtherPress;
    verdict.activateHost = press && verdict.swallow && view.NotInteraction != 0 && !menuShowing;
    return verdict;
}

void PostMouseRequests(MappingView& view, const MouseVerdict& verdict) {
    if (verdict.activateHost)
        PostToHost(view, WM_HOST_ACTIVATE, 0);
    if (verdict.beginDrag)
        PostToHost(view, WM_HOST_MOUSE_DOWN, WM_LBUTTONDOWN);
    if (verdict.endDrag)
        PostToHost(view, WM_HOST_END_DRAG, 0);
    if (verdict.popupMenu)
        PostToHost(view, WM_HOST_POPUP_MENU, 0);
}

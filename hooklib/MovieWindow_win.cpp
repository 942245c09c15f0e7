// Subclassing of the movie's windows from inside the projector's process. The previous window procedure is kept in
// a window property, and the subclass takes itself out when its window is destroyed; the library stays loaded from
// the first subclass on, so a window never calls into an unloaded library.
#include "MovieWindow.h"

#include "MovieInput.h"

#include <cstddef>

namespace {

constexpr char kPreviousProcProperty[] = "HalvaneMovieWindowProc";
// Bounds on walks through outside structures: window parents, menu nesting, items per menu.
constexpr int kMaxWindowDepth = 16;
constexpr int kMaxMenuDepth = 8;
constexpr int kMaxMenuItems = 256;
// The same command id may stand in a menu and its submenus more than once.
constexpr int kMaxDeletionsPerId = 16;
// MENUITEMINFO without hbmpItem: the size that every version of the system accepts.
constexpr UINT kMenuItemInfoSize = offsetof(MENUITEMINFOA, hbmpItem);

bool IsSeparator(HMENU menu, int position) {
    MENUITEMINFOA info{};
    info.cbSize = kMenuItemInfoSize;
    info.fMask = MIIM_TYPE;
    return GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) && (info.fType & MFT_SEPARATOR) != 0;
}

// After deletions: no separator at either end, none right after another.
void TidySeparators(HMENU menu) {
    int count = GetMenuItemCount(menu);
    bool afterSeparator = true; // a separator at the top separates nothing
    for (int position = 0; position < count && position < kMaxMenuItems;) {
        if (IsSeparator(menu, position)) {
            if (afterSeparator && DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION)) {
                --count;
                continue;
            }
            afterSeparator = true;
        } else {
            afterSeparator = false;
        }
        ++position;
    }
    if (count > 0 && IsSeparator(menu, count - 1))
        DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
}

// Every non-zero entry of RightMenuDeleteItems is a command id. 0 marks an unused entry; taken as an id it would
// match the separators, whose id is 0.
void TrimProjectorMenu(MappingView& view, HMENU menu) {
    bool deleted = false;
    for (size_t i = 0; i < sizeof view.RightMenuDeleteItems / sizeof view.RightMenuDeleteItems[0]; ++i) {
        const int32_t id = view.RightMenuDeleteItems[i];
        if (id == 0)
            continue;
        // By command, DeleteMenu also searches the submenus.
        for (int n = 0; n < kMaxDeletionsPerId && DeleteMenu(menu, static_cast<UINT>(id), MF_BYCOMMAND); ++n)
            deleted = true;
    }
    if (deleted)
        TidySeparators(menu);
}

bool HoldsSubmenu(HMENU menu, HMENU submenu, int depth) {
    if (depth >= kMaxMenuDepth)
        return false;
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count && position < kMaxMenuItems; ++position) {
        const HMENU item = GetSubMenu(menu, position);
        if (item && (item == submenu || HoldsSubmenu(item, submenu, depth + 1)))
            return true;
    }
    return false;
}

// A drop-down of the window's menu bar is the projector's main menu, not its right-click menu.
bool IsMenuBarDropDown(HWND window, HMENU menu) {
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)
        return false; // GetMenu of a child gives its id
    const HMENU bar = GetMenu(window);
    return bar && HoldsSubmenu(bar, menu, 0);
}

bool ProjectorMenuHidden(MappingView& view) {
    return view.CloseMenu != 0 || view.SetupMenu != 0 || view.MinimizeMenu != 0 || view.NotRightClickMenu != 0;
}

template <bool Unicode>
LRESULT CallPrevious(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if constexpr (Unicode)
        return CallWindowProcW(previous, window, message, wParam, lParam);
    else
        return CallWindowProcA(previous, window, message, wParam, lParam);
}

template <bool Unicode> LONG_PTR WindowProcOf(HWND window) {
    if constexpr (Unicode)
        return GetWindowLongPtrW(window, GWLP_WNDPROC);
    else
        return GetWindowLongPtrA(window, GWLP_WNDPROC);
}

template <bool Unicode> LONG_PTR ReplaceWindowProc(HWND window, LONG_PTR proc) {
    if constexpr (Unicode)
        return SetWindowLongPtrW(window, GWLP_WNDPROC, proc);
    else
        return SetWindowLongPtrA(window, GWLP_WNDPROC, proc);
}

template <bool Unicode> LRESULT CALLBACK MovieWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

template <bool Unicode> LONG_PTR OurProc() {
    return reinterpret_cast<LONG_PTR>(&MovieWindowProc<Unicode>);
}

// Unicode windows are subclassed through the wide calls, so their messages are not converted on the way.
template <bool Unicode> void Subclass(HWND window) {
    const LONG_PTR previous = WindowProcOf<Unicode>(window);
    if (previous == 0 || previous == OurProc<Unicode>())
        return;
    // The property goes first: once the procedure is in place, the next message may already need it.
    if (!SetPropA(window, kPreviousProcProperty, reinterpret_cast<HANDLE>(previous)))
        return;
    SetLastError(0);
    const LONG_PTR replaced = ReplaceWindowProc<Unicode>(window, OurProc<Unicode>());
    if (replaced == 0 && GetLastError() != 0)
        RemovePropA(window, kPreviousProcProperty);
    else if (replaced != previous) // another thread subclassed in between
        SetPropA(window, kPreviousProcProperty, reinterpret_cast<HANDLE>(replaced));
}

template <bool Unicode> void Unsubclass(HWND window, WNDPROC previous) {
    // When someone subclassed after us, the chain stays as it is; the window is going anyway.
    if (WindowProcOf<Unicode>(window) == OurProc<Unicode>())
        ReplaceWindowProc<Unicode>(window, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(window, kPreviousProcProperty);
}

template <bool Unicode> LRESULT CALLBACK MovieWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, kPreviousProcProperty));
    if (!previous) {
        if constexpr (Unicode)
            return DefWindowProcW(window, message, wParam, lParam);
        else
            return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        Unsubclass<Unicode>(window, previous);
        return CallPrevious<Unicode>(previous, window, message, wParam, lParam);
    }
    // After the run (the view no longer names this process) the subclass only passes messages on.
    MappingView* view = ProjectorView();
    if (!view)
        return CallPrevious<Unicode>(previous, window, message, wParam, lParam);

    switch (message) {
    case WM_SETCURSOR:
        if (view->HideCursor != 0) {
            SetCursor(nullptr);
            return TRUE; // handled: neither the movie nor a parent sets a cursor of its own
        }
        break;
    case WM_CONTEXTMENU:
        // A context menu asked for from the keyboard; the right button's clicks never get this far when hidden.
        if (ProjectorMenuHidden(*view))
            return 0;
        break;
    case WM_INITMENUPOPUP: {
        // The projector fills its menu first; the trimmed menu then shows as soon as this returns.
        const LRESULT result = CallPrevious<Unicode>(previous, window, message, wParam, lParam);
        const auto menu = reinterpret_cast<HMENU>(wParam);
        const bool windowMenu = HIWORD(lParam) != 0;
        if (!windowMenu && IsMenu(menu) && !IsMenuBarDropDown(window, menu))
            TrimProjectorMenu(*view, menu);
        return result;
    }
    default:
        if (IsMouseMessage(message)) {
            // The movie may set a cursor of its own while it handles the mouse; hide it again afterwards.
            const LRESULT result = CallPrevious<Unicode>(previous, window, message, wParam, lParam);
            if (view->HideCursor != 0)
                SetCursor(nullptr);
            return result;
        }
        break;
    }
    return CallPrevious<Unicode>(previous, window, message, wParam, lParam);
}

void TakeHold(HWND window) {
    if (GetPropA(window, kPreviousProcProperty))
        return;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return; // a window procedure can only be replaced inside its own process
    if (!KeepLibraryLoaded())
        return;
    if (IsWindowUnicode(window))
        Subclass<true>(window);
    else
        Subclass<false>(window);
}

} // namespace

void TouchMovieWindow(MappingView& view, HWND window, UINT message) {
    const HWND projector = AsWindow(view.ProjectorWnd);
    HWND current = window;
    for (int depth = 0; current && depth < kMaxWindowDepth; ++depth) {
        TakeHold(current);
        if (current == projector)
            break;
        current = GetParent(current);
    }
    if (IsMouseMessage(message) && view.HideCursor != 0)
        SetCursor(nullptr);
}

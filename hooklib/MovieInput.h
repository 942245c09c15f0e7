// The rules for mouse input bound for the movie: what the library swallows, and what it asks of the host window
// instead (come to the front, show its popup menu, begin or end a drag).
#pragma once

#include "HookLibrary.h"

struct MouseVerdict {
    bool swallow = false;
    bool activateHost = false; // WM_HOST_ACTIVATE
    bool beginDrag = false;    // WM_HOST_MOUSE_DOWN with WM_LBUTTONDOWN
    bool endDrag = false;      // WM_HOST_END_DRAG
    bool popupMenu = false;    // WM_HOST_POPUP_MENU
};

// Client and non-client mouse messages, wheels included.
bool IsMouseMessage(UINT message);
// Mouse and keyboard messages: the input after which the movie may open its context menu.
bool IsInputMessage(UINT message);

// The projector window (offset 48) or one of its descendants; false while the view names no projector window.
bool IsMovieWindow(MappingView& view, HWND window);

// The rules for one mouse message bound for a movie window, from the settings as the view holds them now.
MouseVerdict JudgeMouse(MappingView& view, UINT message);

// Posts what the verdict asks of the host, in the order activate, drag, end of drag, popup menu.
void PostMouseRequests(MappingView& view, const MouseVerdict& verdict);

// The library's hold on the movie's windows: a window procedure put in front of theirs that trims the projector's
// right-click menu before it shows, keeps that menu shut while it is hidden, and hides the cursor.
#pragma once

#include "HookLibrary.h"

// Input arrived for a movie window: takes hold of it and of its parents up to the projector window (any of them may
// own the context menu that the input opens), and hides the cursor for a mouse message when HideCursor is on.
void TouchMovieWindow(MappingView& view, HWND window, UINT message);

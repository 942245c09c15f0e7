// What the hook procedures share: the run's mapped view, found from the library's own file name, and the messages
// the library posts to the stub.
#pragma once

#include "run/SharedMapping.h"

#include <windows.h>

// The view is written by the stub at any time without locks; reading through volatile makes every use a fresh load.
using MappingView = const volatile SharedMapping;

// The run's view, or nullptr when the library's file name names no run or the mapping could not be opened.
MappingView* RunView();

// The view only when this process is the run's projector; everywhere else the hooks just pass on.
MappingView* ProjectorView();

// Passes a hook call on with the hook handle that the stub stored in the view (nullptr without a view).
LRESULT PassOn(MappingView* view, uint32_t SharedMapping::*hook, int code, WPARAM wParam, LPARAM lParam);

// Posts the runner message with wParam 0 (close the projector) to the stub's GUI thread.
void PostRunnerClose(MappingView& view);

// Tells the host window that the projector is shown, repeated at most every 100 ms until the host acknowledges.
void AnnounceReadyIfShown(MappingView& view);

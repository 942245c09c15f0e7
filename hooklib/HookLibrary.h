// What the hook procedures share: the run's mapped view, found from the library's own file name, and the posts to
// the stub's host window (the messages themselves are the contract's).
#pragma once

#include "contract/HookContract.h"

#include <windows.h>

// The view is written by the stub at any time without locks; reading through volatile makes every use a fresh load.
using MappingView = const volatile SharedMapping;

// The run's view, or nullptr when the library's file name names no run or the mapping could not be opened.
MappingView* RunView();

// The view only when this process is the run's projector.
MappingView* ProjectorView();

// The view only on the stub's GUI thread while its run has a projector and a host window: the host is where the
// viewer's keys and the system's commands go once it has the focus, so the keyboard and CBT hooks apply the show's
// rules there too. Everywhere else (other processes, the stub before and after its run) the hooks just pass on.
MappingView* HostView();

// Passes a hook call on with the hook handle that the stub stored in the view (nullptr without a view).
LRESULT PassOn(MappingView* view, uint32_t SharedMapping::*hook, int code, WPARAM wParam, LPARAM lParam);

// Posts the runner message with wParam 0 (close the projector) to the stub's GUI thread.
void PostRunnerClose(MappingView& view);

// Posts a private message with lParam 0 to the host window; nothing while the view names no host window.
void PostToHost(MappingView& view, UINT message, WPARAM wParam);

// Tells the host window that the projector is shown, repeated at most every 100 ms until the host acknowledges.
void AnnounceReadyIfShown(MappingView& view);

// Takes a reference on the library that is never given back, so that it stays loaded in this process for good;
// false when that failed. Needed before a window procedure of the library is installed.
bool KeepLibraryLoaded();

inline HWND AsWindow(uint32_t handle) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}

// The host window's procedure: the window's record of its place, the frame kept active for the embedded projector,
// closing requests, command ids, the aspect ratio, the close broadcast and server query, and the private messages.
#pragma once

#include <windows.h>

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

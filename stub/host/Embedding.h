// The projector's window as the content of the host window: recognising it, fitting the host to it, taking it out
// of its framed mode, keeping the z-order during the show, and closing it when the hook library asks.
#pragma once

#include <windows.h>

#include <cstdint>

class TfrmMain;

// The command the projector uses for Full Screen when its menu does not say.
constexpr uint32_t kDefaultFullScreenCmdId = 20048;

// EnumThreadWindows callback; lParam is the host object. Stops at the first window of class "ShockwaveFlash".
BOOL CALLBACK FindProjectorWindowProc(HWND window, LPARAM host);
void FitHostToProjector(TfrmMain& host);
void EmbedProjector(TfrmMain& host);
void UpdateZOrder(TfrmMain& host);
// Places the projector over the host's client area at the projector size (g_ProjectorWidth, g_ProjectorHeight), in
// either display mode; an owned projector shows only while the host does.
void PlaceProjectorInHost(TfrmMain& host, UINT flags);
// After the host moved, sized, showed, hid, minimised or restored: an owned projector goes with it. Nothing for a
// re-parented one, which the system moves with its parent.
void FollowHost(TfrmMain& host);
// Once per cycle of the show: an owned projector that is not where the host's client area is (a move the host made
// without a notice of its own, such as one the display server sent back) is placed there again.
void KeepProjectorOverHost(TfrmMain& host);
// At the end of every change of the host's place during the show: a host that is not where its last move or size
// recorded goes back there. Wine restacks an owned window inside the owner's SetWindowPos with a call to the owned
// window's thread, and runs requests sent by other threads while it waits; the rectangles it worked out before them
// are applied after them, undoing such a request's move, size or full screen without a WM_MOVE or WM_SIZE.
void KeepHostWhereItWasPlaced(TfrmMain& host);
// After the host's place in the z-order changed: an owned projector goes right above it, in the host's band of
// topmost or other windows. The host's own changes are made without moving the projector (SWP_NOOWNERZORDER),
// since the system would otherwise stack the host after it and give the host the projector's band.
void StackProjectorOverHost(const TfrmMain& host);
// Around a change of the host's band (WM_WINDOWPOSCHANGING to WM_WINDOWPOSCHANGED): the owned projector is nobody's
// while the host moves, so that the host gets the band asked for.
void ReleaseProjectorForHostBandChange(TfrmMain& host, const WINDOWPOS& position);
void TakeProjectorBack(TfrmMain& host);
// EnumWindows callback; lParam is the host object. Lifts the projector's own windows above a topmost host.
BOOL CALLBACK RaiseOwnedWindowProc(HWND window, LPARAM host);
// The pump's message filter during the show; context is the host object.
void RunnerMessageFilter(void* host, MSG& message, bool& handled);

// The command id of the Full Screen item in the View menu of a menu bar, or 0 when the bar has none.
uint32_t FindFullScreenCommand(HMENU menuBar);

// The host's private messages (most of them from the hook library inside the projector) and the drag timer that
// moves the host while the mouse button is held.
#pragma once

#include <windows.h>

class TfrmMain;

constexpr UINT_PTR DRAG_TIMER_ID = 1231;
constexpr UINT kDragTimerPeriodMs = 11;
// The cursor must leave the press point by this much, across or down, before a drag moves the window.
constexpr LONG kDragThreshold = 8;

// Starts or stops the drag timer; returns whether a drag now runs.
bool SetDragTimer(TfrmMain& host, bool on);
void OnDragTimer(TfrmMain& host, WPARAM timerId);
// One of the messages WM_USER + 1 to WM_USER + 50; those without a meaning are ignored.
void OnPrivateMessage(TfrmMain& host, UINT message, WPARAM wParam);

// Keeping the movie's proportions while the viewer sizes the host window: portable arithmetic on the proposed
// rectangle, shared by the window procedure and its tests.
#pragma once

#include "base/MulDiv.h"

#include <cstdint>
#include <cstdlib>

struct SizingRect {
    int32_t Left, Top, Right, Bottom;
};

// The window's rectangle as last recorded on WM_MOVE or WM_SIZE.
struct RecordedPlace {
    int32_t Left, Top, Width, Height;
};

// Sizing edges as WM_SIZING numbers them.
enum SizingEdge : int32_t {
    EdgeLeft = 1,
    EdgeRight = 2,
    EdgeTop = 3,
    EdgeTopLeft = 4,
    EdgeTopRight = 5,
    EdgeBottom = 6,
    EdgeBottomLeft = 7,
    EdgeBottomRight = 8,
};

// Corrects rect for the edge being dragged so that it keeps ratioWidth x ratioHeight. At a corner the cursor's
// distance from the old edges decides which side leads: the nearer one follows the farther one.
inline void KeepAspectRatio(int32_t edge, SizingRect& rect, int32_t cursorX, int32_t cursorY,
                            const RecordedPlace& place, int32_t ratioWidth, int32_t ratioHeight) {
    const auto heightForWidth = [&] { return RoundedMulDiv(ratioHeight, rect.Right - rect.Left, ratioWidth); };
    const auto widthForHeight = [&] { return RoundedMulDiv(ratioWidth, rect.Bottom - rect.Top, ratioHeight); };
    switch (edge) {
    case EdgeLeft:
    case EdgeRight:
        rect.Bottom = rect.Top + heightForWidth();
        return;
    case EdgeTop:
    case EdgeBottom:
        rect.Right = rect.Left + widthForHeight();
        return;
    case EdgeTopLeft:
    case EdgeTopRight:
    case EdgeBottomLeft:
    case EdgeBottomRight: {
        const bool leftSide = edge == EdgeTopLeft || edge == EdgeBottomLeft;
        const bool topSide = edge == EdgeTopLeft || edge == EdgeTopRight;
        const int32_t dx = std::abs(cursorX - (leftSide ? place.Left : place.Left + place.Width));
        const int32_t dy = std::abs(cursorY - (topSide ? place.Top : place.Top + place.Height));
        if (dx < dy) {
            const int32_t height = heightForWidth();
            if (topSide)
                rect.Top = rect.Bottom - height;
            else
                rect.Bottom = rect.Top + height;
        } else {
            const int32_t width = widthForHeight();
            if (leftSide)
                rect.Left = rect.Right - width;
            else
                rect.Right = rect.Left + width;
        }
        return;
    }
    default:
        return;
    }
}

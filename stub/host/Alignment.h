// Where the host window goes for an alignment setting: portable arithmetic, shared by the embedding and its tests.
#pragma once

#include <cstdint>

// 1 puts the window at the screen's low edge (left or top), 2 centres it, 3 puts it against the high edge; any other
// value keeps current. Centring truncates toward zero, so a window larger than the screen gets a negative place.
constexpr int32_t AlignedPosition(int32_t alignment, int32_t screenLow, int32_t screenHigh, int32_t size,
                                  int32_t current) {
    switch (alignment) {
    case 1:
        return 0;
    case 2:
        return (screenHigh + screenLow - size) / 2;
    case 3:
        return screenHigh - size;
    default:
        return current;
    }
}

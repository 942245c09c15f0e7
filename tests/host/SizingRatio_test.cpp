// The proportions kept while the host window is sized, for every edge.
#include "host/SizingRatio.h"

#include <gtest/gtest.h>

namespace {

struct RatioCase {
    const char* Name;
    int32_t Edge;
    SizingRect Proposed;
    int32_t CursorX, CursorY;
    SizingRect Expected;
};

TEST(AspectRatio, EachEdgeKeepsTheReferenceProportions) {
    // The window was at (100, 100) sized 640 x 480; the reference is 640 x 480.
    const RecordedPlace place{100, 100, 640, 480};
    const RatioCase cases[] = {
        {"right edge to 800 wide", EdgeRight, {100, 100, 900, 580}, 900, 300, {100, 100, 900, 700}},
        {"left edge to 320 wide", EdgeLeft, {420, 100, 740, 580}, 420, 300, {420, 100, 740, 340}},
        {"bottom edge to 600 high", EdgeBottom, {100, 100, 740, 700}, 400, 700, {100, 100, 900, 700}},
        {"top edge to 240 high", EdgeTop, {100, 340, 740, 580}, 400, 340, {100, 340, 420, 580}},
        // Corners: the cursor moved mostly sideways (dx >= dy): the height leads, the dragged vertical edge follows.
        {"bottom-right, height leads", EdgeBottomRight, {100, 100, 1000, 700}, 1000, 700, {100, 100, 900, 700}},
        {"top-left, height leads", EdgeTopLeft, {0, 40, 740, 580}, 0, 40, {20, 40, 740, 580}},
        // The cursor moved mostly up or down (dx < dy): the width leads, the dragged horizontal edge follows.
        {"bottom-right, width leads", EdgeBottomRight, {100, 100, 900, 900}, 760, 900, {100, 100, 900, 700}},
        {"top-right, width leads", EdgeTopRight, {100, 0, 900, 580}, 750, 0, {100, -20, 900, 580}},
        {"bottom-left, width leads", EdgeBottomLeft, {20, 100, 740, 900}, 110, 900, {20, 100, 740, 640}},
        {"other edge values leave it", 9, {1, 2, 3, 4}, 0, 0, {1, 2, 3, 4}},
        {"edge 0 leaves it", 0, {1, 2, 3, 4}, 0, 0, {1, 2, 3, 4}},
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SizingRect rect = c.Proposed;
        KeepAspectRatio(c.Edge, rect, c.CursorX, c.CursorY, place, 640, 480);
        EXPECT_EQ(rect.Left, c.Expected.Left);
        EXPECT_EQ(rect.Top, c.Expected.Top);
        EXPECT_EQ(rect.Right, c.Expected.Right);
        EXPECT_EQ(rect.Bottom, c.Expected.Bottom);
    }
}

TEST(AspectRatio, ProportionsRoundLikeTheSystemsMulDiv) {
    // 333 * 480 / 640 = 249.75, rounded to 250.
    SizingRect rect{0, 0, 333, 1};
    KeepAspectRatio(EdgeRight, rect, 0, 0, {0, 0, 640, 480}, 640, 480);
    EXPECT_EQ(rect.Bottom, 250);
    // A zero reference height makes the system's MulDiv answer -1, and so the correction.
    SizingRect flat{0, 0, 100, 100};
    KeepAspectRatio(EdgeBottom, flat, 0, 0, {0, 0, 640, 0}, 640, 0);
    EXPECT_EQ(flat.Right, -1);
}

} // namespace

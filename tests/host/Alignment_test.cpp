// Where the alignment settings put the host window on the screen.
#include "host/Alignment.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: Expected is what AlignedPosition should return for this alignment on a
// screen running from 0 to ScreenHigh, for a window of Size whose position is now Current.
struct AlignmentCase {
    int32_t Alignment;
    int32_t ScreenHigh;
    int32_t Size;
    int32_t Current;
    int32_t Expected;
};

TEST(Alignment, PlacesAtEitherEdgeOrCentreAndOtherwiseKeepsThePosition) {
    const AlignmentCase cases[] = {
        {1, 1024, 641, 77, 0},    {2, 1024, 641, 77, 191},  {2, 800, 1025, 77, -112}, {2, 1024, 640, 77, 192},
        {3, 1024, 641, 77, 383},  {3, 800, 1025, 77, -225}, {0, 1024, 641, 77, 77},   {-1, 1024, 641, 77, 77},
        {4, 1024, 641, -30, -30}, {2, 768, 481, 5, 143},
    };
    for (const AlignmentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.Alignment << ", screen " << c.ScreenHigh << ", size "
                                        << c.Size);
        // Per the rows, 1 puts the window at 0, 2 centres it ((1024 - 641) / 2 = 191), 3 gives
        // 1024 - 641 = 383, and 0, -1 or 4 keeps Current; a window larger than the screen comes
        // out negative.
        EXPECT_EQ(AlignedPosition(c.Alignment, 0, c.ScreenHigh, c.Size, c.Current), c.Expected);
    }
}

TEST(Alignment, CentringTruncatesTowardZeroOnAScreenThatDoesNotStartAtZero) {
    // (100 + 0 - 103) / 2 is -1.5: toward zero gives -1, not -2.
    EXPECT_EQ(AlignedPosition(2, 0, 100, 103, 0), -1);
    // (100 + 10 - 101) / 2 is 4.5, which truncates to 4.
    EXPECT_EQ(AlignedPosition(2, 10, 100, 101, 0), 4);
}

} // namespace

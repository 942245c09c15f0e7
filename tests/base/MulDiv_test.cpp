// The portable rounded multiply-divide, on the cases that decide its rounding and its failures.
#include "base/MulDiv.h"

#include <gtest/gtest.h>

namespace {

struct MulDivCase {
    int32_t Number, Numerator, Denominator, Expected;
};

TEST(RoundedMulDiv, RoundsToNearestAndGivesMinusOneForNoTotal) {
    // Half-way values round away from zero, as the Win32 function does.
    const MulDivCase cases[] = {
        {100, 0, 8, 0},
        {100, 1, 8, 13},
        {100, 3, 8, 38},
        {100, 1, 3, 33},
        {100, 2, 3, 67},
        {100, 1, 200, 1},
        {100, 1, 201, 0},
        {100, 196608, 196609, 100},
        {100, 0, 0, -1},
        {100, 5, 0, -1},
        {100, 2000000000, 2000000000, 100},
        {100, -1, 8, -13},
        {100, 1, -8, -13},
        {100, 2147483647, 1, -1},
        {100, 1, 2147483647, 0},
    };
    for (const MulDivCase& c : cases)
        EXPECT_EQ(RoundedMulDiv(c.Number, c.Numerator, c.Denominator), c.Expected)
            << c.Number << " * " << c.Numerator << " / " << c.Denominator;
}

} // namespace

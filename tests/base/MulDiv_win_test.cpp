// The portable RoundedMulDiv against kernel32's MulDiv, over the range of arguments the reader's percents can take.

#include "base/MulDiv.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>

namespace {

TEST(MulDivAgainstSystem, AgreesOnPercents) {
    const int32_t values[] = {0,        1,       2,       3,     7,     8,      99,     100,     101,
                              199,      200,     201,     65535, 65536, 196608, 196609, 1000003, 21474836,
                              21474837, 1 << 30, INT_MAX, -1,    -2,    -3,     -8,     -65536,  INT_MIN + 1};
    for (int32_t number : {100, -100, 1, 0, 3}) {
        for (int32_t done : values) {
            for (int32_t total : values)
                EXPECT_EQ(RoundedMulDiv(number, done, total), MulDiv(number, done, total))
                    << number << " * " << done << " / " << total;
        }
    }
}

} // namespace

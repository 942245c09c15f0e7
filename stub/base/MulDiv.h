// Rounded multiply-divide, for progress percentages and the host window's aspect ratio.
#pragma once

#include <cstdint>

// What kernel32's MulDiv gives, everywhere: number * numerator / denominator rounded to the nearest integer, -1 when
// the denominator is 0 or the result does not fit in 32 bits.
int32_t RoundedMulDiv(int32_t number, int32_t numerator, int32_t denominator);

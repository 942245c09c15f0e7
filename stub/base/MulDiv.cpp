// Rounded multiply-divide in 64 bits, so no product overflows.
#include "base/MulDiv.h"

// Works in 64 bits: two int32 values multiply to at most 2^62 in magnitude, which int64 holds.
// Rounding is done on magnitudes, and the sign is applied afterwards.
int32_t RoundedMulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
    const uint64_t divisor = static_cast<uint64_t>(denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
    // For example, 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 * 1 / 2 gives -4.
    const uint64_t rounded = (magnitude + divisor / 2) / divisor; // halves away from zero
    // 65536 * 65536 / 1 = 2^32 is above INT32_MAX, so it returns -1, the same as a zero
    // denominator.
    if (rounded > static_cast<uint64_t>(INT32_MAX))
        return -1;
    return negative ? -static_cast<int32_t>(rounded) : static_cast<int32_t>(rounded);
}

// The password hash: a linear congruential generator drawn once per byte with a range taken from the byte's sine.
#include "dialogs/PasswordHash.h"

#include <cmath>

namespace {

class HashGenerator {
public:
    explicit HashGenerator(uint32_t seed) : state_(seed) {}
    void Reseed(uint32_t seed) { state_ = seed; }
    // A number from 0 to range - 1: the upper half of state * range.
    uint32_t Draw(uint32_t range) {
        state_ = state_ * 134775813u + 1u;
        return static_cast<uint32_t>((static_cast<uint64_t>(state_) * range) >> 32);
    }

private:
    uint32_t state_;
};

} // namespace

int32_t HashPassword(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;

    HashGenerator generator(151);
    uint32_t acc = generator.Draw(0x2AAAAAAA);
    for (size_t i = first; i < last; ++i) {
        const double b = static_cast<unsigned char>(text[i]);
        acc += generator.Draw(static_cast<uint32_t>((std::sin(b) + 2.0) * 121141.0));
    }
    generator.Reseed(acc);
    return static_cast<int32_t>(generator.Draw(0x19999999));
}

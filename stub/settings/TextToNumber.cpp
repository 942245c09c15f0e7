// Text-to-number conversion with the stub's rule: no trailing text, no overflow, "$" for hexadecimal.
#include "settings/TextToNumber.h"

#include <string>

namespace {

// Gives the character's digit value if it is a digit of the base, else -1; for base 10 the letters
// still map to 10-15 and the last test refuses them, so 'a' gives -1 there.
int DigitValue(char c, int base) {
    int v;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else
        return -1;
    return v < base ? v : -1;
}

} // namespace

std::optional<int32_t> TextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Empty text, or text of only blanks, a sign and "$" (such as "-" or " $"), has no digits and
    // is refused here.
    if (i == text.size())
        return std::nullopt;
    // The magnitude may reach 2^31 only for a negative number.
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        // The value is checked after every digit, so it never gets past limit*16+15 and the 64-bit
        // sum cannot overflow; "2147483648" passes only after a minus sign.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > limit)
            return std::nullopt;
    }
    // The negation is done in 64 bits, so a magnitude of 2^31 becomes -2^31 before narrowing.
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

std::optional<int32_t> SettingTextToInt(std::string_view text) {
    // Only an unblanked prefix counts: " 0x10" goes to TextToInt, which reads "0" and then refuses
    // 'x'; "0x-5" becomes "$-5", refused because the sign must come before "$".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return TextToInt("$" + std::string(text.substr(2)));
    return TextToInt(text);
}

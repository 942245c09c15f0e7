// ASCII-only letter case.
#include "base/Ascii.h"

std::string AsciiLower(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = AsciiLower(c);
    return s;
}

std::string AsciiUpper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = AsciiUpper(c);
    return s;
}

// Sizes are compared first. Only 'A'-'Z' is folded, so any other byte must match exactly: "Ab"
// equals "aB", but two differing code-page letters never match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Which temporary-directory preferences the run may extract under.
#include "app/TemporaryBase.h"

namespace {

// Tests only the ASCII ranges, so unlike isalpha the answer does not depend on the C locale.
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Splits on either separator and compares each step whole. "a\..\b" and a trailing ".." hold a
// parent step, while "a..b" and "...\x" do not. Empty steps from doubled separators never match.
bool HasParentStep(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of("\\/", start);
        const std::string_view step = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (step == "..")
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

bool IsLocalAbsolutePath(std::string_view path) {
    if (path.size() < 3 || !IsAsciiLetter(path[0]) || path[1] != ':' || path[2] != '\\')
        return false;
    // Starts at the backslash, past the drive colon, so any later colon, as in "C:\f.txt:s", is
    // refused.
    for (size_t i = 2; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>')
            return false;
    }
    return !HasParentStep(path);
}

// Recognising the projector side's requests to the browser by their "dde:" prefix and the browser's DDE names.
#include "commands/BrowserDde.h"

#include "base/Ascii.h"

namespace {

// Removes name + ":" from the front of rest when rest begins with exactly that.
bool TakeName(std::string_view& rest, std::string_view name) {
    if (rest.size() <= name.size() || rest.substr(0, name.size()) != name || rest[name.size()] != ':')
        return false;
    rest.remove_prefix(name.size() + 1);
    return true;
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

bool IsBrowserDdeText(std::string_view text, std::string_view application, std::string_view topic) {
    if (!EqualsIgnoreCase(text.substr(0, 4), "dde:"))
        return false;
    std::string_view rest = text.substr(4);
    if (!TakeName(rest, application) || !TakeName(rest, topic))
        return false;

    while (!rest.empty() && IsBlankOrControl(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsBlankOrControl(rest.back()))
        rest.remove_suffix(1);

    if (rest.empty() || rest.front() != '"')
        return true;
    const size_t closingQuote = rest.find('"', 1);
    return closingQuote != std::string_view::npos && closingQuote + 1 < rest.size();
}

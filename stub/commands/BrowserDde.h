// Window texts that carry a request for the viewer's web browser: "dde:" + application + ":" + topic + ":" +
// request, addressed to the browser's own DDE names.
#pragma once

#include <string_view>

// True when the text is such a request for the browser with these names (compared with case) and is to be
// swallowed. A request in double quotes must have something behind the closing quote.
bool IsBrowserDdeText(std::string_view text, std::string_view application, std::string_view topic);

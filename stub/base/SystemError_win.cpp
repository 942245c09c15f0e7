// System error texts.
#include "base/SystemError_win.h"

std::string SystemErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // On failure FormatMessage returns 0 and leaves text null. Otherwise length counts the
    // characters without the terminator.
    std::string result = length && text ? std::string(text, length) : std::string();
    // The buffer that FORMAT_MESSAGE_ALLOCATE_BUFFER allocates is released here, after its text
    // has been copied into result.
    LocalFree(text);
    return result;
}

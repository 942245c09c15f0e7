// Win32 side of the tests' own file checks.
#include "NativeFiles.h"

#include <windows.h>

std::optional<uint64_t> ReadLastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

namespace {
class Win32WriteHold : public WriteHold {
public:
    explicit Win32WriteHold(HANDLE handle) : handle_(handle) {}
    ~Win32WriteHold() override { CloseHandle(handle_); }

private:
    HANDLE handle_;
};
} // namespace

std::unique_ptr<WriteHold> HoldOpenForWriting(const std::string& path) {
    // A reader that does not share write access is refused while this handle is open.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<Win32WriteHold>(handle);
}

// Paths that the stub's ANSI calls can reach.
#include "base/AnsiPath_win.h"

#include "base/Path.h"

#include <windows.h>

#include <vector>

// An empty text answers an empty string directly, since a zero-length conversion would fail.
// Otherwise the first call sizes the result and the second fills it, and both must report no lossy
// character.
std::optional<std::string> ExactAnsi(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    BOOL lossy = FALSE;
    // No best fit: "Δ" must not quietly become "D" and name another file.
    const int size =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return std::nullopt;
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, result.data(), size, nullptr, &lossy);
    if (lossy)
        return std::nullopt;
    return result;
}

std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    // No flags are passed, so invalid bytes are replaced rather than failing the whole text. A
    // conversion that fails anyway answers an empty string.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring result(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(), size);
    return result;
}

std::optional<std::wstring> SystemShortName(const std::wstring& path) {
    // The first call answers the size including the terminator, and the second answers the length
    // without it. A length that is not below size means the name no longer fits the buffer.
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), size);
    if (length == 0 || length >= size)
        return std::nullopt;
    // Only the last component is kept, because AnsiPath joins the components itself.
    return std::wstring(FileNameOf(std::wstring_view(buffer.data(), length)));
}

std::optional<std::string> AnsiPath(const std::wstring& path, ShortNameLookup shortName) {
    if (std::optional<std::string> whole = ExactAnsi(path))
        return whole;
    // Component by component, so that a name the code page holds stays long (the program's own name above all).
    std::string result;
    std::wstring longPrefix;
    size_t start = 0;
    // The test uses <= so that a trailing separator still yields one final, empty component. Every
    // separator is written back as '\\', '/' included.
    while (start <= path.size()) {
        const size_t end = path.find_first_of(L"\\/", start);
        const std::wstring component = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        longPrefix += component;
        std::optional<std::string> ansi = ExactAnsi(component);
        if (!ansi) {
            // The lookup is given the long path up to this component, so it names the file as it
            // exists. For example, "C:\\Δ\\a.exe" asks for the short name of "C:\\Δ" and keeps
            // "C:" and "a.exe" as they are.
            const std::optional<std::wstring> shortForm = shortName(longPrefix);
            if (!shortForm || !(ansi = ExactAnsi(*shortForm)))
                return std::nullopt;
        }
        result += *ansi;
        if (end == std::wstring::npos)
            break;
        result += '\\';
        longPrefix += L'\\';
        start = end + 1;
    }
    return result;
}

std::wstring UnreachableFolderText(const std::wstring& programPath) {
    // Without a backslash, find_last_of answers npos, and the whole path is shown as the folder.
    const std::wstring folder = programPath.substr(0, programPath.find_last_of(L'\\'));
    return L"This program cannot run from the folder\n\n" + folder +
           L"\n\nbecause its name holds characters that this computer's language setting for non-Unicode programs "
           L"cannot show. Move the program into a folder with another name, and start it again.";
}

std::wstring OwnExecutablePathW() {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // An answer that fills the whole buffer may be truncated, so it is treated as a failure, and
    // an empty path is answered.
    return (n > 0 && n < buffer.size()) ? std::wstring(buffer.data(), n) : std::wstring();
}

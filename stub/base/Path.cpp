// Windows path text.
#include "base/Path.h"

#include <algorithm>

std::string_view FileNameOf(std::string_view path) {
    // ':' counts as a separator, so "C:file.txt" gives "file.txt".
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::wstring_view FileNameOf(std::wstring_view path) {
    const size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

std::string_view DirectoryOf(std::string_view path) {
    // Cuts by length: "C:\a\b.txt" has the file name "b.txt" (5 characters), so the result is
    // "C:\a\" with its separator kept.
    return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string_view ExtensionOf(std::string_view fileName) {
    const size_t dot = fileName.find_last_of('.');
    // The period is kept: "a.tar.gz" gives ".gz", and a name that ends in "." gives ".".
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

std::string AppendBackslash(const std::string& path) {
    // Only a backslash counts as trailing here, so "dir/" becomes "dir/\".
    if (path.empty() || path.back() == '\\')
        return path;
    return path + '\\';
}

bool IsFolderInside(const std::string& folder) {
    if (folder.empty())
        return true;
    // A ':' anywhere refuses the folder, so drive letters and stream names are treated alike.
    if (folder[0] == '\\' || folder[0] == '/' || folder.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // The `<=` visits the part after the last separator. When no separator is left, end becomes
    // the size and start becomes size + 1, which ends the loop.
    while (start <= folder.size()) {
        const size_t end = std::min(folder.find_first_of("\\/", start), folder.size());
        const std::string part = folder.substr(start, end - start);
        // Parts such as "..", "...", ". ." or blanks alone refuse the folder. Empty parts from
        // doubled separators and a single "." pass.
        if (!part.empty() && part != "." && part.find_last_not_of(". ") == std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

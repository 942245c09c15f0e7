// System libraries by full path: the system directory's own copy, with its dependencies looked up beside it.
#include "base/SystemLibrary_win.h"

#include <string>

namespace {

HMODULE LoadFromSystemDirectory(const char* fileName) {
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof directory);
    // No fallback to the bare name: that is the search order a planted copy wins.
    if (length == 0 || length >= sizeof directory)
        return nullptr;
    std::string path(directory, length);
    if (path.back() != '\\')
        path += '\\';
    path += fileName;
    // With the altered search path, the library's own imports are looked up in the system directory first rather
    // than beside the program.
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

SystemLibrary::SystemLibrary(const char* fileName) : module_(LoadFromSystemDirectory(fileName)) {}

const SystemLibrary& WinmmLibrary() {
    static const SystemLibrary library("winmm.dll");
    return library;
}

const SystemLibrary& VersionLibrary() {
    static const SystemLibrary library("version.dll");
    return library;
}

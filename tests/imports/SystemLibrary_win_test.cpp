// System libraries by full path: found in the system directory and nowhere else, and a missing library or export
// answers null, which the callers take for the call failing.
#include "base/SystemLibrary_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The file of the module that holds the code at address, lower-cased; empty when there is none.
std::string ModuleFileOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module))
        return "";
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return Lower(std::string(path, length < sizeof path ? length : 0));
}

std::string SystemFile(const char* name) {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    return Lower(std::string(path, length < sizeof path ? length : 0) + "\\" + name);
}

TEST(SystemLibrary, ExportsComeFromTheSystemDirectoryAndMissingOnesAreNull) {
    const struct {
        const SystemLibrary& Library;
        const char* File;
        const char* Export;
    } cases[] = {{WinmmLibrary(), "winmm.dll", "mciSendCommandA"},
                 {WinmmLibrary(), "winmm.dll", "mixerGetNumDevs"},
                 {VersionLibrary(), "version.dll", "GetFileVersionInfoA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Export);
        ASSERT_TRUE(c.Library.Loaded());
        const auto function = c.Library.Find<void()>(c.Export);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(ModuleFileOf(reinterpret_cast<const void*>(function)), SystemFile(c.File));
        EXPECT_EQ(c.Library.Find<void()>("NoSuchExportHere"), nullptr);
    }
}

TEST(SystemLibrary, LibraryOutsideTheSystemDirectoryIsNeverLoaded) {
    // The hook library sits beside this program, where the loader's own search would find it first.
    char program[MAX_PATH];
    const std::string path(program, GetModuleFileNameA(nullptr, program, sizeof program));
    ASSERT_NE(GetFileAttributesA((path.substr(0, path.rfind('\\') + 1) + "tamblerun.dll").c_str()),
              INVALID_FILE_ATTRIBUTES);
    for (const char* name : {"tamblerun.dll", "hv-no-such-library.dll"}) {
        SCOPED_TRACE(name);
        const SystemLibrary library(name);
        EXPECT_FALSE(library.Loaded());
        EXPECT_EQ(library.Find<void()>("MProc"), nullptr);
    }
}

} // namespace

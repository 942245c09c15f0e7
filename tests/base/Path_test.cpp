// The path helpers every subsystem splits paths with: one separator set ("\", "/", a drive's ":"), and the folder
// rule that keeps a session's folders below the run directory.
#include "base/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One path with the file name, directory and extension expected from it.
struct SplitCase {
    const char* Path;
    const char* FileName;
    const char* Directory;
    const char* Extension;
};

TEST(Path, SplitsAtTheLastSeparatorOfAnyKind) {
    // "C:\\Dir.v2\\README" shows that ExtensionOf takes the last dot anywhere in the path, not
    // only in the file name, so it returns ".v2\\README"; "C:movie.exe" splits at the drive's
    // colon.
    const SplitCase cases[] = {
        {"C:\\Temp\\Bnd_Rt\\movie.exe", "movie.exe", "C:\\Temp\\Bnd_Rt\\", ".exe"},
        {"C:/Temp/tamblerun2.dll", "tamblerun2.dll", "C:/Temp/", ".dll"},
        {"C:movie.exe", "movie.exe", "C:", ".exe"},
        {"movie.exe", "movie.exe", "", ".exe"},
        {"C:\\Temp\\", "", "C:\\Temp\\", ""},
        {"C:\\Dir.v2\\README", "README", "C:\\Dir.v2\\", ".v2\\README"},
        {"archive.tar.gz", "archive.tar.gz", "", ".gz"},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(FileNameOf(std::string_view(c.Path)), c.FileName);
        EXPECT_EQ(DirectoryOf(c.Path), c.Directory);
        EXPECT_EQ(ExtensionOf(c.Path), c.Extension);
        // Directory plus file name must rebuild the input exactly, so the split neither loses nor
        // repeats a character, and the separator stays with the directory.
        EXPECT_EQ(std::string(DirectoryOf(c.Path)) + std::string(FileNameOf(std::string_view(c.Path))), c.Path);
    }
}

TEST(Path, WideFileNameUsesTheSameSeparators) {
    EXPECT_EQ(FileNameOf(std::wstring_view(L"C:\\\x0395\x03BB\\show.exe")), L"show.exe");
    EXPECT_EQ(FileNameOf(std::wstring_view(L"D:show.exe")), L"show.exe");
    EXPECT_EQ(FileNameOf(std::wstring_view(L"PROGRA~1")), L"PROGRA~1");
}

// Only a missing trailing backslash is added, so applying it twice changes nothing.
TEST(Path, AppendBackslashAddsOneAndLeavesEmptyAlone) {
    EXPECT_EQ(AppendBackslash("C:\\Temp"), "C:\\Temp\\");
    EXPECT_EQ(AppendBackslash("C:\\Temp\\"), "C:\\Temp\\");
    EXPECT_EQ(AppendBackslash(""), "");
}

// Empty, "." and names that merely start with a dot stay inside; any ".." component, a name like
// "... ", a leading separator and any colon, whether drive or stream, are rejected.
TEST(Path, FolderInsideRejectsEveryWayOut) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},        {".", true},       {"data", true},      {"data\\more", true}, {"a/b", true},
        {".hidden", true}, {"..", false},     {"data\\..", false}, {"..\\up", false},    {"a/../b", false},
        {"... ", false},   {"\\root", false}, {"/root", false},    {"C:data", false},    {"file:stream", false},
    };
    for (const auto& [folder, inside] : cases)
        EXPECT_EQ(IsFolderInside(folder), inside) << '"' << folder << '"';
}

} // namespace

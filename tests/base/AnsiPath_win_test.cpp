// Paths outside the ANSI code page: which components become short names, and when a path has no ANSI form at all.
#include "base/AnsiPath_win.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// "Δοκιμή": no character of it is in code page 1252, nor in most others outside Greek.
const std::wstring kGreek = L"\x0394\x03BF\x03BA\x03B9\x03BC\x03AE";

std::optional<std::wstring> NoShortNames(const std::wstring&) {
    return std::nullopt;
}

std::optional<std::wstring> GreekShortName(const std::wstring&) {
    return kGreek.substr(0, 2);
}

std::optional<std::wstring> FixedShortName(const std::wstring&) {
    return L"DOKIM~1";
}

TEST(AnsiPath, OnlyComponentsOutsideTheCodePageBecomeShortNames) {
    if (ExactAnsi(kGreek))
        GTEST_SKIP() << "this code page (" << GetACP() << ") holds Greek";
    const struct {
        std::wstring Path;
        ShortNameLookup Lookup;
        std::optional<std::string> Expected;
    } cases[] = {
        {L"C:\\shows\\show.exe", NoShortNames, "C:\\shows\\show.exe"},
        {L"C:\\" + kGreek + L"\\show.exe", FixedShortName, "C:\\DOKIM~1\\show.exe"},
        // A volume without short names, and a short name the code page cannot hold either: no way in.
        {L"C:\\" + kGreek + L"\\show.exe", NoShortNames, std::nullopt},
        {L"C:\\" + kGreek + L"\\show.exe", GreekShortName, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Expected.value_or("(none)")));
        EXPECT_EQ(AnsiPath(c.Path, c.Lookup), c.Expected);
    }
}

TEST(AnsiPath, RealFolderIsReachedThroughItsShortNameAndKeepsTheFileName) {
    if (ExactAnsi(kGreek))
        GTEST_SKIP() << "this code page (" << GetACP() << ") holds Greek";
    const TempDir dir;
    const std::wstring folder = WideFromAnsi(dir.Path()) + L"\\" + kGreek;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\show.exe";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);

    const std::optional<std::string> ansi = AnsiPath(file);
    ASSERT_TRUE(ansi.has_value());
    EXPECT_EQ(ansi->find('?'), std::string::npos) << *ansi;
    EXPECT_EQ(ansi->substr(ansi->size() - 9), "\\show.exe");
    EXPECT_NE(GetFileAttributesA(ansi->c_str()), INVALID_FILE_ATTRIBUTES) << *ansi;

    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(AnsiPath, UnreachableFolderIsNamedInItsOwnCharacters) {
    const std::wstring text = UnreachableFolderText(L"C:\\" + kGreek + L"\\show.exe");
    EXPECT_NE(text.find(L"C:\\" + kGreek + L"\n"), std::wstring::npos);
    EXPECT_EQ(text.find(L"show.exe"), std::wstring::npos) << "the folder, not the program";
    EXPECT_NE(text.find(L"Move the program"), std::wstring::npos);
}

} // namespace

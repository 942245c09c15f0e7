// Packaged programs run as separate Windows processes: the reader finds the running program's own file through
// GetModuleFileName, opens it while it is executing, and extracts with the stored times.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

namespace {

// The same bytes as the other self-extract test: (7i + i/251) mod 256 for each index i.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

uint64_t LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // Returns 0 on a failed query, which no time based on kTime matches.
    return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// A fixed FILETIME value; the four entries use kTime through kTime + 3.
constexpr uint64_t kTime = 0x01D9'1234'5678'9A00ULL;

TEST(SelfExtract, ExtractsItsOwnSessionWithTimes) {
    TempDir dir;
    // Each PackEntry gives a name, the data, a third field left empty here, and the time checked
    // after extraction.
    const std::vector<PackEntry> entries = {{"empty.txt", "", "", kTime},
                                            {"raw.bin", Pattern(108), "", kTime + 1},
                                            {"packed.bin", Pattern(109), "", kTime + 2},
                                            {"big.bin", Pattern(196609), "", kTime + 3}};
    const std::string packed = dir.File("packed.exe");
    // The packed program is a copy of extract_self.exe with the sessions appended.
    PackageProgram("extract_self.exe", packed, {{"Session1", entries}});
    const std::string out = dir.File("out");
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));

    // The output directory is passed quoted as the only argument.
    const ProgramResult result = RunProgram(dir, packed, "\"" + out + "\"");
    ASSERT_EQ(result.ExitCode, 0u) << result.Error;
    for (const PackEntry& e : entries) {
        EXPECT_EQ(ReadWholeFile(out + "\\" + e.Name), e.Data) << e.Name;
        EXPECT_EQ(LastWriteTime(out + "\\" + e.Name), e.Time) << e.Name;
    }
}

TEST(SelfExtract, FindsEachSessionByNameBehindTrailingBytes) {
    TempDir dir;
    const std::string packed = dir.File("packed.exe");
    // These entries give no time, and 300 'x' bytes follow the two sessions.
    PackageProgram("extract_self.exe", packed,
                   {{"Session1", {{"first.txt", "one"}}}, {"Extras", {{"second.txt", Pattern(5000)}}}},
                   std::string(300, 'x'));
    // No trailing backslash: it would escape the closing quote on the command line.
    const std::string out = dir.Path();

    // Naming Extras extracts second.txt; the next run, given no name, extracts first.txt from
    // Session1.
    ProgramResult result = RunProgram(dir, packed, "\"" + out + "\" Extras");
    ASSERT_EQ(result.ExitCode, 0u) << result.Error;
    EXPECT_EQ(ReadWholeFile(out + "\\second.txt"), Pattern(5000));
    result = RunProgram(dir, packed, "\"" + out + "\"");
    ASSERT_EQ(result.ExitCode, 0u) << result.Error;
    EXPECT_EQ(ReadWholeFile(out + "\\first.txt"), "one");
}

TEST(SelfExtract, ReportsMissingSessionWithItsOwnPath) {
    TempDir dir;
    const std::string packed = dir.File("packed.exe");
    PackageProgram("extract_self.exe", packed, {{"Session1", {{"a.txt", "a"}}}});
    // "session1" differs from "Session1" only in case and is not found: exit code 2, with the
    // program's own path in the message.
    const ProgramResult result = RunProgram(dir, packed, "\"" + dir.Path() + "\" session1");
    EXPECT_EQ(result.ExitCode, 2u);
    EXPECT_EQ(result.Error, "Session not found on extract from " + packed);
}

} // namespace

// Instance names shared by a run and its hook library, and the bounded string fields of the shared view.
#include "contract/HookContract.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The suffix is "_BND_RT" followed by the run index in decimal, and index 0 adds no digit. The
// mapping and message names are fixed prefixes followed by that suffix. The largest int32 shows
// that no digits are cut.
TEST(InstanceNames, SuffixAndNamesFollowTheRunIndex) {
    struct Case {
        int32_t runIndex;
        const char* suffix;
    };
    const Case cases[] = {
        {0, "_BND_RT"},
        {1, "_BND_RT1"},
        {10, "_BND_RT10"},
        {2147483647, "_BND_RT2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runIndex);
        const std::string suffix = InstanceSuffix(c.runIndex);
        EXPECT_EQ(suffix, c.suffix);
        EXPECT_EQ(MappingName(suffix), std::string("HalvaneRunnerMapping") + c.suffix);
        EXPECT_EQ(RunnerMessageName(suffix), std::string("HalvaneRunnerMessage") + c.suffix);
    }
}

TEST(InstanceNames, RunIndexFromHookLibraryName) {
    struct Case {
        const char* fileName;
        std::optional<int32_t> runIndex;
    };
    // Only the part after the last '\\', '/' or ':' counts, and it matches in any case. The digits
    // must be plain decimal with no sign, space or leading zero, and fit in int32, and the
    // extension must be exactly ".dll". So each index has one name, and "tamblerun.dll" is refused
    // even though index 0's suffix has no digit.
    const Case cases[] = {
        {"tamblerun0.dll", 0},
        {"tamblerun1.dll", 1},
        {"tamblerun10.dll", 10},
        {"tamblerun2147483647.dll", 2147483647},
        {"TambleRun3.DLL", 3},
        {"C:\\users\\root\\Temp\\Bnd_Rt1\\tamblerun1.dll", 1},
        {"C:\\Temp\\tamblerun.dll\\tamblerun4.dll", 4},
        {"/tmp/Bnd_Rt2/tamblerun2.dll", 2},
        {"C:tamblerun5.dll", 5},
        // Names a run never writes.
        {"tamblerun.dll", std::nullopt},
        {"tamblerun01.dll", std::nullopt},
        {"tamblerun00.dll", std::nullopt},
        {"tamblerun2147483648.dll", std::nullopt},
        {"tamblerun99999999999999999999.dll", std::nullopt},
        {"tamblerun-1.dll", std::nullopt},
        {"tamblerun+1.dll", std::nullopt},
        {"tamblerun 1.dll", std::nullopt},
        {"tamblerun1a.dll", std::nullopt},
        {"tamblerun1.exe", std::nullopt},
        {"tamblerun1.dll.bak", std::nullopt},
        {"tamblerun1", std::nullopt},
        {"xtamblerun1.dll", std::nullopt},
        {"tamble1.dll", std::nullopt},
        {"C:\\Bnd_Rt1\\", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(RunIndexFromHookLibraryName(c.fileName), c.runIndex);
    }
}

// The library names its mapping from its file name; the run names it from its index. Both must meet.
TEST(InstanceNames, LibraryFindsTheMappingOfTheRunThatNumberedIt) {
    // Round trip: the index parsed from a library's path must lead to the same mapping name as the
    // index the run started with.
    for (int32_t runIndex : {0, 1, 7, 10, 123}) {
        SCOPED_TRACE(runIndex);
        const std::string path = "C:\\Temp\\Bnd_Rt\\tamblerun" + std::to_string(runIndex) + ".dll";
        const std::optional<int32_t> found = RunIndexFromHookLibraryName(path);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(MappingName(InstanceSuffix(*found)), MappingName(InstanceSuffix(runIndex)));
    }
}

class MappingStrings : public ::testing::Test {
protected:
    // Every byte starts as 0xAA, so any byte a store writes outside its field shows up as changed.
    void SetUp() override { std::memset(&view, 0xAA, sizeof view); }
    SharedMapping view;
};

TEST_F(MappingStrings, StoreCutsToTheFieldAndLeavesItsNeighboursAlone) {
    struct Case {
        size_t length;
        size_t stored256; // in a 256-byte field
        size_t stored200; // in a 200-byte buffer
    };
    // A store writes a length byte, then at most the field size minus one characters. So 300
    // characters keep 255 in the 256-byte field and 199 in the 200-byte buffer, and 200 characters
    // keep all 200 in the first and 199 in the second.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {199, 199, 199}, {200, 200, 199}, {255, 255, 199}, {300, 255, 199}};
    uint8_t buffer[200];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Called again for each case, so the 0xAA fill is reset and one case's bytes cannot pass
        // as another's.
        SetUp();
        std::string text(c.length, 'x');
        // Letters cycle a to z, so a copy that starts at the wrong offset would not match the
        // expected substring.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);

        StoreMappingString(view.DdeApplication, text);
        StoreMappingString(buffer, text);

        EXPECT_EQ(view.DdeApplication[0], c.stored256);
        EXPECT_EQ(LoadMappingString(view.DdeApplication), text.substr(0, c.stored256));
        EXPECT_EQ(buffer[0], c.stored200);
        EXPECT_EQ(LoadMappingString(buffer), text.substr(0, c.stored200));
        // The bytes right after each field belong to the next one.
        EXPECT_EQ(view.DdeTopic[0], 0xAA);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&view.ProjectorMajor)[0], 0xAA);
        EXPECT_EQ(view.BrowserCommand[255], 0xAA);
    }
}

TEST_F(MappingStrings, LoadBoundsALengthByteThatOverrunsTheField) {
    uint8_t field[200];
    std::memset(field, 0xAA, sizeof field);
    // A length byte of 255 is more than this field can hold, so a load reads only the 199 bytes
    // after the length byte.
    field[0] = 255; // as another process might leave it
    const std::string loaded = LoadMappingString(field);
    EXPECT_EQ(loaded.size(), 199u);
    EXPECT_EQ(loaded, std::string(199, '\xAA'));

    // A one-byte field holds only the length byte: it loads as empty, and a store writes length 0
    // whatever the text.
    uint8_t tiny[1] = {5};
    EXPECT_EQ(LoadMappingString(tiny), "");
    StoreMappingString(tiny, "abc");
    EXPECT_EQ(tiny[0], 0);
}

} // namespace

// Registry key wrapper and preference store against the real registry: every test works in a key of its own below
// HKEY_CURRENT_USER\Software and deletes it afterwards.
#include "settings/Registry.h"

#include "RegistryTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A key-info query with every output pointer null succeeds only on an open handle, so the tests
// use this to tell whether the wrapper has closed a handle.
bool HandleValid(HKEY key) {
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
}

// Opens the path below HKEY_CURRENT_USER read-only and returns its number of direct subkeys. If
// the key cannot be opened it returns 0xFFFFFFFF, so a missing key never matches an expected count
// such as 0 or 2.
DWORD SubKeyCount(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    // Starts at the same marker, so a query that fails also reports 0xFFFFFFFF rather than 0.
    DWORD count = 0xFFFFFFFF;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return count;
}

// The message of the Exception the call raises, or a marker when it raises none.
template <class Call> std::string ErrorOf(Call call) {
    // Only Exception is caught here; any other exception type escapes and fails the test instead
    // of becoming a message.
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return "<no error>";
}

// Each test gets a fresh key name below HKEY_CURRENT_USER\Software. SetUp refuses to reuse a name
// that already exists, and TearDown removes the whole tree, including section and nested keys such
// as Game or A\B.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mixes random_device with the steady clock, so two runs that draw the same device value
        // still get different names.
        std::mt19937_64 random(std::random_device{}() ^
                               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        // The modulo keeps the suffix to at most twelve decimal digits, for example
        // "Software\HalvaneTest123456789012".
        base_ = "Software\\HalvaneTest" + std::to_string(random() % 1000000000000ULL);
        // ASSERT stops the test if the key already exists, so TearDown never deletes data the test
        // did not create.
        ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));
    }
    void TearDown() override {
        DeleteTree(HKEY_CURRENT_USER, base_);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));
    }

    std::string base_;
};

// Constructing THvRegIniFile creates the base key. Every read returns the caller's default, both
// while the section key is absent and after it exists without the value.
TEST_F(RegistryTest, FirstRunGivesEveryPreferenceItsDefault) {
    THvRegIniFile prefs(base_);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_));
    EXPECT_EQ(prefs.KeyPath, base_);
    // Kept so the end of the test can show that section reads never replace the base handle.
    const HKEY baseKey = prefs.KeyHandle;

    struct Pref {
        const char* Name;
        bool Default;
    };
    const Pref table[] = {
        {"MouseExit", true},
        {"AnyKeyExit", false},
        {"Mute", false},
        {"MidiMute", false},
        {"DisplayRightClickMenu", false},
    };
    // Once without the section key, once with the key but no values.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Pref& pref : table) {
            SCOPED_TRACE(std::string(pref.Name) + " pass " + std::to_string(pass));
            EXPECT_EQ(prefs.GetSectionFlag("Game", pref.Name, pref.Default), pref.Default);
            // Asking with both defaults proves the result is the default, not a fixed false or
            // true.
            EXPECT_EQ(prefs.GetSectionFlag("Game", pref.Name, !pref.Default), !pref.Default);
        }
        EXPECT_EQ(prefs.GetSectionText("Game", "Tamble Temp Directory", "C:\\Temp\\"), "C:\\Temp\\");
        // A missing value read as a number also yields its default, here -3.
        EXPECT_EQ(prefs.GetSectionNumber("Game", "Mute", -3), -3);
        // Pass 0 checks that reads create no section key. It then creates the section holding an
        // unrelated value, so pass 1 runs with the key present but the wanted values absent.
        if (pass == 0) {
            EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Game")) << "reading must not create the section";
            RawSet(HKEY_CURRENT_USER, base_ + "\\Game", "Other", REG_SZ, "1"s + '\0');
        }
    }
    EXPECT_EQ(prefs.KeyHandle, baseKey);
    EXPECT_EQ(prefs.KeyPath, base_);
}

// The tests expect section text to parse as a 32-bit integer, with the default used for refused
// text. A flag is true for any nonzero number. For example, "0X1F" gives 31 and true, while "1 "
// is refused and gives 77 and the flag's default.
TEST_F(RegistryTest, SectionTextsParseAsIntegersOrGiveTheDefault) {
    struct Case {
        const char* Text;
        std::optional<int32_t> Number;
    };
    const Case table[] = {
        {"1", 1},
        {"0", 0},
        {"0x1", 1},
        {"0X1F", 31},
        {"$1f", 31},
        {"  12", 12},
        {"-1", -1},
        {"+5", 5},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"1 ", std::nullopt},
        {"0x1g", std::nullopt},
    };
    THvRegIniFile prefs(base_);
    for (const Case& c : table) {
        SCOPED_TRACE("text \""s + c.Text + "\"");
        // Every case overwrites the same value, so nothing is left over from the previous case.
        RawSet(HKEY_CURRENT_USER, base_ + "\\Game", "Mute", REG_SZ, std::string(c.Text) + '\0');
        EXPECT_EQ(prefs.GetSectionNumber("Game", "Mute", 77), c.Number.value_or(77));
        EXPECT_EQ(prefs.GetSectionFlag("Game", "Mute", false), c.Number ? *c.Number != 0 : false);
        // For text that parses, the default has no effect: "0" is false with either default, and
        // "abc" follows the default both ways.
        EXPECT_EQ(prefs.GetSectionFlag("Game", "Mute", true), c.Number ? *c.Number != 0 : true);
    }
}

// A REG_DWORD value in a section makes flag and text reads raise. After the exception, the object
// is expected to hold its base key again.
TEST_F(RegistryTest, NonStringPreferenceRaisesAndRestoresTheOpenKey) {
    RawSet(HKEY_CURRENT_USER, base_ + "\\Game", "Mute", REG_DWORD, Dword(1));
    THvRegIniFile prefs(base_);
    const HKEY baseKey = prefs.KeyHandle;

    EXPECT_EQ(ErrorOf([&] { prefs.GetSectionFlag("Game", "Mute", false); }), "Invalid data type for 'Mute'");
    EXPECT_EQ(ErrorOf([&] { prefs.GetSectionText("Game", "Mute", "x"); }), "Invalid data type for 'Mute'");

    EXPECT_EQ(prefs.KeyHandle, baseKey);
    EXPECT_EQ(prefs.KeyPath, base_);
    // ASSERT, because the write below would give a misleading result through a closed handle.
    ASSERT_TRUE(HandleValid(prefs.KeyHandle));
    // A plain PutText acts on whatever key the object holds, so the value must land in the base
    // key and not in Game.
    prefs.PutText("After", "x");
    EXPECT_TRUE(RawGet(HKEY_CURRENT_USER, base_, "After").has_value())
        << "value operations must act on the base key again";
    EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, base_ + "\\Game", "After").has_value());
}

// Flags are expected as REG_SZ "1" or "0" with a terminating zero, written in the section key
// only.
TEST_F(RegistryTest, PutSectionFlagWritesOneCharacterStrings) {
    THvRegIniFile prefs(base_);
    const HKEY baseKey = prefs.KeyHandle;
    for (bool value : {true, false}) {
        SCOPED_TRACE(value);
        prefs.PutSectionFlag("Game", "Mute", value);
        const std::optional<RawValue> raw = RawGet(HKEY_CURRENT_USER, base_ + "\\Game", "Mute");
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(raw->Type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(raw->Bytes, (value ? "1"s : "0"s) + '\0');
        EXPECT_EQ(prefs.GetSectionFlag("Game", "Mute", !value), value);
    }
    EXPECT_EQ(prefs.KeyHandle, baseKey);
    EXPECT_EQ(prefs.KeyPath, base_);
    // The base key itself gets no Mute value.
    EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, base_, "Mute").has_value());
}

// An empty section name writes straight into the base key and creates no subkey, as the subkey
// count of 0 shows.
TEST_F(RegistryTest, EmptySectionUsesTheBaseKeyItself) {
    THvRegIniFile prefs(base_);
    const HKEY baseKey = prefs.KeyHandle;

    prefs.PutSectionFlag("", "MidiMute", true);
    const std::optional<RawValue> raw = RawGet(HKEY_CURRENT_USER, base_, "MidiMute");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->Bytes, "1"s + '\0');
    EXPECT_EQ(SubKeyCount(base_), 0u);

    // Written behind the object's back, so the read below has to go to the registry rather than to
    // anything cached.
    RawSet(HKEY_CURRENT_USER, base_, "Tamble Temp Directory", REG_SZ, "D:\\Sessions"s + '\0');
    EXPECT_TRUE(prefs.GetSectionFlag("", "MidiMute", false));
    EXPECT_EQ(prefs.GetSectionText("", "Tamble Temp Directory", "C:\\"), "D:\\Sessions");

    // The section handle was a second handle to the same key; closing it must leave the base key open.
    EXPECT_EQ(prefs.KeyHandle, baseKey);
    EXPECT_TRUE(HandleValid(prefs.KeyHandle));
    EXPECT_EQ(prefs.KeyPath, base_);
}

// The text comes back exactly as stored. A REG_EXPAND_SZ value such as "%TEMP%\Halvane" keeps its
// percent signs.
TEST_F(RegistryTest, TempDirectoryComesFromTheSectionUnexpanded) {
    THvRegIniFile prefs(base_);
    struct Case {
        DWORD Type;
        std::string Stored;
    };
    const Case table[] = {{REG_SZ, "D:\\Halvane\\Tmp"}, {REG_EXPAND_SZ, "%TEMP%\\Halvane"}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.Stored);
        RawSet(HKEY_CURRENT_USER, base_ + "\\Game", "Tamble Temp Directory", c.Type, c.Stored + '\0');
        EXPECT_EQ(prefs.GetSectionText("Game", "Tamble Temp Directory", "C:\\Temp\\"), c.Stored);
    }
    // A section that does not exist gives the default.
    EXPECT_EQ(prefs.GetSectionText("Other", "Tamble Temp Directory", "C:\\Temp\\"), "C:\\Temp\\");
}

// A default-constructed object borrows HKEY_CURRENT_USER, closes keys on release, and has no key
// open.
TEST_F(RegistryTest, OpenPathFollowsAbsoluteAndRelativePaths) {
    THvRegistry reg;
    EXPECT_EQ(reg.RootHandle, HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.CloseOnRelease);
    EXPECT_FALSE(reg.OwnsRoot);
    EXPECT_EQ(reg.KeyHandle, nullptr);

    // Without the create flag, a missing key fails and is not created.
    EXPECT_FALSE(reg.OpenPath(base_, false)) << "no creation without the flag";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));

    // Relative while no key is open: below the root.
    ASSERT_TRUE(reg.OpenPath(base_, true));
    EXPECT_EQ(reg.KeyPath, base_);
    const HKEY first = reg.KeyHandle;

    // Relative below the open key; the previous key is closed.
    ASSERT_TRUE(reg.OpenPath("A\\B", true));
    EXPECT_EQ(reg.KeyPath, base_ + "\\A\\B");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\A\\B"));
    // Opening a new key closes the handle of the previous one.
    EXPECT_FALSE(HandleValid(first));
    reg.PutText("v", "x");
    EXPECT_TRUE(RawGet(HKEY_CURRENT_USER, base_ + "\\A\\B", "v").has_value());

    // A failed open keeps the key that is open.
    const HKEY current = reg.KeyHandle;
    // A failed open, whether relative or absolute, leaves the current handle and path unchanged.
    EXPECT_FALSE(reg.OpenPath("Missing", false));
    EXPECT_FALSE(reg.OpenPathReadOnly("\\" + base_ + "\\Missing"));
    EXPECT_EQ(reg.KeyHandle, current);
    EXPECT_EQ(reg.KeyPath, base_ + "\\A\\B");

    // Absolute: below the root whatever is open, the backslash dropped from the path.
    ASSERT_TRUE(reg.OpenPath("\\" + base_ + "\\A", false));
    EXPECT_EQ(reg.KeyPath, base_ + "\\A");

    // A read-only open works relative to the open key. Reads succeed, but PutText then raises
    // "Failed to set data".
    ASSERT_TRUE(reg.OpenPathReadOnly("B"));
    EXPECT_EQ(reg.KeyPath, base_ + "\\A\\B");
    EXPECT_TRUE(reg.HasValue("v"));
    EXPECT_FALSE(reg.HasValue("w"));
    EXPECT_EQ(reg.GetText("v"), "x");
    EXPECT_EQ(ErrorOf([&] { reg.PutText("w", "y"); }), "Failed to set data for 'w'");

    // ReleaseKey clears both the handle and the path.
    reg.ReleaseKey();
    EXPECT_EQ(reg.KeyHandle, nullptr);
    EXPECT_EQ(reg.KeyPath, "");
}

// An empty path or a lone backslash opens the root itself as a separate handle, leaves the path
// empty, and creates no key.
TEST_F(RegistryTest, EmptyPathOpensTheRootItself) {
    RawSet(HKEY_CURRENT_USER, base_, "v", REG_SZ, "root"s + '\0');
    HKEY root = nullptr;
    // The test opens this root and only lends it to the object (OwnsRoot stays false), so the test
    // still has to close it at the end.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
    {
        THvRegistry reg;
        reg.SelectRoot(root);
        for (const char* path : {"", "\\"}) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(reg.OpenPath(path, true));
            EXPECT_EQ(reg.KeyPath, "");
            EXPECT_EQ(reg.GetText("v"), "root");
            // A separate handle, so releasing it cannot close the borrowed root.
            EXPECT_NE(reg.KeyHandle, root);
            reg.ReleaseKey();
        }
        EXPECT_EQ(SubKeyCount(base_), 0u) << "an empty path must not create a key";
    }
    EXPECT_TRUE(HandleValid(root)) << "a root the object does not own stays open";
    RegCloseKey(root);
}

// MakePath creates relative or absolute paths and leaves the open key alone. When creation fails
// it raises "Failed to create key <path>".
TEST_F(RegistryTest, MakePathCreatesAndClosesOrRaises) {
    THvRegistry reg;
    ASSERT_TRUE(reg.OpenPath(base_, true));
    const HKEY open = reg.KeyHandle;

    EXPECT_TRUE(reg.MakePath("X\\Y"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\X\\Y"));
    EXPECT_TRUE(reg.MakePath("\\" + base_ + "\\Z"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Z"));
    EXPECT_EQ(reg.KeyHandle, open);
    EXPECT_EQ(reg.KeyPath, base_);

    // Key names are limited to 255 characters, so this path cannot be created.
    const std::string tooLong = "N" + std::string(300, 'x');
    EXPECT_EQ(ErrorOf([&] { reg.MakePath(tooLong); }), "Failed to create key " + tooLong);
    // Only X and Z exist below the base key; the refused name added nothing.
    EXPECT_EQ(SubKeyCount(base_), 2u);
    // OpenPath reports the same failure by returning false, not by raising, and keeps the base key
    // open.
    EXPECT_FALSE(reg.OpenPath(tooLong, true));
    EXPECT_EQ(reg.KeyPath, base_);
}

// REG_SZ and REG_EXPAND_SZ are read up to their first zero byte. Other non-empty types raise.
// Empty binary data reads as "", and so does a missing value.
TEST_F(RegistryTest, GetTextReadsStringsUpToTheirFirstZero) {
    struct Case {
        const char* Label;
        DWORD Type;
        std::string Stored;
        std::string Expected; // text, or the error message
    };
    const std::string invalid = "Invalid data type for 'V'";
    const Case table[] = {
        {"string", REG_SZ, "hello"s + '\0', "hello"},
        {"empty string", REG_SZ, "", ""},
        {"inner zero", REG_SZ, "ab\0cd\0"s, "ab"},
        {"no terminating zero", REG_SZ, "abc", "abc"},
        {"expandable", REG_EXPAND_SZ, "%TEMP%\\x"s + '\0', "%TEMP%\\x"},
        {"binary", REG_BINARY, "\x01\x02"s, invalid},
        {"empty binary", REG_BINARY, "", ""},
        {"number", REG_DWORD, Dword(5), invalid},
        {"multi-string", REG_MULTI_SZ, "a\0b\0\0"s, invalid},
    };
    THvRegistry reg;
    ASSERT_TRUE(reg.OpenPath(base_, true));
    for (const Case& c : table) {
        SCOPED_TRACE(c.Label);
        RawSet(HKEY_CURRENT_USER, base_, "V", c.Type, c.Stored);
        EXPECT_TRUE(reg.HasValue("V"));
        std::string text;
        const std::string error = ErrorOf([&] { text = reg.GetText("V"); });
        // Folds the text and the error into one string, so a single column of the table covers
        // both outcomes.
        EXPECT_EQ(error == "<no error>" ? text : error, c.Expected);
    }
    EXPECT_FALSE(reg.HasValue("Missing"));
    EXPECT_EQ(reg.GetText("Missing"), "");
}

// A REG_DWORD is read as a signed value, so 0xFFFFFFFB gives -5. Any other type raises, and a
// missing value raises "Failed to get data".
TEST_F(RegistryTest, GetNumberAcceptsOnlyDwords) {
    THvRegistry reg;
    ASSERT_TRUE(reg.OpenPath(base_, true));
    RawSet(HKEY_CURRENT_USER, base_, "N", REG_DWORD, Dword(0xFFFFFFFB));
    EXPECT_EQ(reg.GetNumber("N"), -5);

    const std::pair<DWORD, std::string> others[] = {{REG_SZ, "5"s + '\0'}, {REG_BINARY, Dword(5)}};
    for (const auto& [type, bytes] : others) {
        SCOPED_TRACE(type);
        RawSet(HKEY_CURRENT_USER, base_, "N", type, bytes);
        EXPECT_EQ(ErrorOf([&] { reg.GetNumber("N"); }), "Invalid data type for 'N'");
    }
    EXPECT_EQ(ErrorOf([&] { reg.GetNumber("Missing"); }), "Failed to get data for 'Missing'");
}

TEST_F(RegistryTest, PutTextAndPutNumberStoreExactData) {
    THvRegistry reg;
    // With no key open, writes raise and number reads raise.
    EXPECT_EQ(ErrorOf([&] { reg.PutText("S", "abc"); }), "Failed to set data for 'S'") << "no key open";
    EXPECT_EQ(ErrorOf([&] { reg.PutNumber("N", 1); }), "Failed to set data for 'N'");
    EXPECT_EQ(ErrorOf([&] { reg.GetNumber("N"); }), "Failed to get data for 'N'");

    ASSERT_TRUE(reg.OpenPath(base_, true));
    reg.PutText("S", "abc");
    reg.PutText("E", "");
    reg.PutNumber("N", -2);

    const std::optional<RawValue> s = RawGet(HKEY_CURRENT_USER, base_, "S");
    const std::optional<RawValue> e = RawGet(HKEY_CURRENT_USER, base_, "E");
    const std::optional<RawValue> n = RawGet(HKEY_CURRENT_USER, base_, "N");
    ASSERT_TRUE(s && e && n);
    EXPECT_EQ(s->Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(s->Bytes, "abc"s + '\0');
    // Empty text is stored as a single zero byte.
    EXPECT_EQ(e->Bytes, "\0"s);
    EXPECT_EQ(n->Type, static_cast<DWORD>(REG_DWORD));
    // -2 is stored as the two's-complement DWORD 0xFFFFFFFE.
    EXPECT_EQ(n->Bytes, Dword(0xFFFFFFFE));
    EXPECT_EQ(reg.GetText("S"), "abc");
    EXPECT_EQ(reg.GetNumber("N"), -2);
}

// With CloseOnRelease false, reopening and ReleaseKey still close handles and the written data
// persists. For THvRegIniFile, section operations leave the base handle open.
TEST_F(RegistryTest, FlushingReleaseStillClosesKeys) {
    {
        THvRegistry reg;
        reg.CloseOnRelease = false;
        ASSERT_TRUE(reg.OpenPath(base_, true));
        reg.PutNumber("N", 7);
        const HKEY first = reg.KeyHandle;
        ASSERT_TRUE(reg.OpenPath("Sub", true));
        EXPECT_FALSE(HandleValid(first));
        reg.PutText("S", "t");
        reg.ReleaseKey();
        EXPECT_EQ(reg.KeyHandle, nullptr);
        EXPECT_EQ(reg.KeyPath, "");
    }
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, base_, "N")->Bytes, Dword(7));
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, base_ + "\\Sub", "S")->Bytes, "t"s + '\0');

    THvRegIniFile prefs(base_);
    prefs.CloseOnRelease = false;
    prefs.PutSectionFlag("Game", "Mute", true);
    EXPECT_TRUE(prefs.GetSectionFlag("Game", "Mute", false));
    EXPECT_TRUE(HandleValid(prefs.KeyHandle));
}

// Selecting the same root changes nothing. Selecting a different root closes an owned root, clears
// OwnsRoot and releases the open key. A borrowed root is never closed.
TEST_F(RegistryTest, SelectRootClosesAnOwnedRoot) {
    RawSet(HKEY_CURRENT_USER, base_, "v", REG_SZ, "x"s + '\0');
    HKEY owned = nullptr;
    HKEY borrowed = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_ALL_ACCESS, &owned), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_ALL_ACCESS, &borrowed), ERROR_SUCCESS);

    THvRegistry reg;
    reg.SelectRoot(owned);
    // Set only after SelectRoot, because selecting a new root is expected to leave OwnsRoot false.
    reg.OwnsRoot = true;
    ASSERT_TRUE(reg.OpenPath("Sub", true));
    EXPECT_EQ(reg.KeyPath, "Sub");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Sub"));

    reg.SelectRoot(owned);
    EXPECT_EQ(reg.KeyPath, "Sub") << "selecting the same root changes nothing";
    EXPECT_TRUE(HandleValid(reg.KeyHandle));

    reg.SelectRoot(borrowed);
    EXPECT_FALSE(HandleValid(owned));
    EXPECT_FALSE(reg.OwnsRoot);
    EXPECT_EQ(reg.RootHandle, borrowed);
    EXPECT_EQ(reg.KeyHandle, nullptr);
    EXPECT_EQ(reg.KeyPath, "");

    // An empty read-only path opens the borrowed root itself.
    ASSERT_TRUE(reg.OpenPathReadOnly(""));
    EXPECT_EQ(reg.GetText("v"), "x");
    reg.SelectRoot(HKEY_CURRENT_USER);
    EXPECT_TRUE(HandleValid(borrowed)) << "a root the object does not own stays open";
    EXPECT_EQ(reg.KeyHandle, nullptr);
    RegCloseKey(borrowed);
}

// Destroying the object closes a root it owns, even while a key below that root is still open.
TEST_F(RegistryTest, DestroyingClosesAnOwnedRoot) {
    RawSet(HKEY_CURRENT_USER, base_, "v", REG_SZ, "x"s + '\0');
    HKEY owned = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_ALL_ACCESS, &owned), ERROR_SUCCESS);
    {
        THvRegistry reg;
        reg.SelectRoot(owned);
        reg.OwnsRoot = true;
        ASSERT_TRUE(reg.OpenPath("Sub", true));
    }
    EXPECT_FALSE(HandleValid(owned));
}

} // namespace

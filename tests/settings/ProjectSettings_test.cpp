// The settings reader: each key's section, kind and default, flags and choices, the menu item list, and the
// viewer preferences laid over the choices the project leaves open.
#include "base/Ascii.h"
#include "settings/IniFile.h"
#include "settings/ProjectSettings.h"

#include "Quoted.h"
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Passed to ReadSettingsFile as the screen name used when the file has none, which is why the
// ScreenName row in kKeys expects "Show" as its default.
const std::string kScreenNameDefault = "Show";

// Preferences from a table; names not in it give the caller's default. Remembers every name asked for.
class TablePreferences : public IViewerPreferences {
public:
    // Holds one table for flags and one for numbers. Only GetFlag records names in asked, so asked
    // lists flag preferences alone and never a number such as DisplayMode.
    explicit TablePreferences(std::map<std::string, bool> values = {}, std::map<std::string, int32_t> numbers = {})
        : values_(std::move(values)), numbers_(std::move(numbers)) {}

    bool GetFlag(const std::string& valueName, bool defaultValue) override {
        // The name is recorded before the lookup, so names missing from the table count as asked
        // too, and a repeated ask shows up as a duplicate entry.
        asked.push_back(valueName);
        const auto it = values_.find(valueName);
        return it == values_.end() ? defaultValue : it->second;
    }
    int32_t GetNumber(const std::string& valueName, int32_t defaultValue) override {
        const auto it = numbers_.find(valueName);
        return it == numbers_.end() ? defaultValue : it->second;
    }

    // Left public so that tests can compare the names asked against the names they expect.
    std::vector<std::string> asked;

private:
    std::map<std::string, bool> values_;
    std::map<std::string, int32_t> numbers_;
};

// Steps of a read with a settings file: presets, the file, then the preferences when given.
ProjectSettings Read(const std::string& text, IViewerPreferences* preferences = nullptr) {
    // The order matters. PresetChoices sets the choice records first, the file then overrides them
    // key by key, and only afterwards are the preferences laid over whatever the file left
    // choosable.
    ProjectSettings settings;
    PresetChoices(settings);
    ReadSettingsFile(IniFile(text), kScreenNameDefault, settings);
    if (preferences)
        ApplyViewerPreferences(*preferences, settings);
    return settings;
}

// A record as "CEV", each letter replaced by '-' when its member is false.
std::string Show(const SettingRecord& r) {
    // For example, a choice left open and enabled with no value shows as "CE-".
    return std::string(r.Choosable ? "C" : "-") + (r.Enabled ? "E" : "-") + (r.Value ? "V" : "-");
}

// Turns a bool into text so that bool members compare in the same string map as the numbers and
// records.
std::string Show(bool b) {
    return b ? "true" : "false";
}

// Every member of the set as text, keyed by member name, so a whole read compares in one assertion.
std::map<std::string, std::string> Describe(const ProjectSettings& s) {
    // Lists only the non-zero entries as "index:value ", so an array of all zeros gives "", which
    // matches the RightMenuDeleteItems default in Defaults().
    std::string items;
    for (int i = 0; i < RightMenuDeleteItemsMax; ++i) {
        if (s.RightMenuDeleteItems[i] != 0)
            items += std::to_string(i) + ":" + std::to_string(s.RightMenuDeleteItems[i]) + " ";
    }
    // Every member is keyed by its name, so when two whole reads are compared with EXPECT_EQ, the
    // failure message shows exactly which members differ.
    return {
        {"ProjectorMajor", std::to_string(s.ProjectorMajor)},
        {"BeforeShow", s.BeforeShow},
        {"ScreenName", s.ScreenName},
        {"Password", Show(s.Password)},
        {"AlignmentX", std::to_string(s.AlignmentX)},
        {"PWEditLabel", s.PWEditLabel},
        {"PWrong", s.PWrong},
        {"HideCursor", Show(s.HideCursor)},
        {"RightMenuDeleteItems", items},
        {"CurrentDir", std::to_string(s.CurrentDir)},
        {"DLL", Show(s.DLL)},
        {"DisableW95Key", Show(s.DisableW95Key)},
        {"DisableClickForeground", Show(s.DisableClickForeground)},
        {"DisableScreenSaver", Show(s.DisableScreenSaver)},
        {"FullScreen", Show(s.FullScreen)},
        {"CustomSize", Show(s.CustomSize)},
        {"MaintainRatio", Show(s.MaintainRatio)},
        {"StartInFullscreenMode", Show(s.StartInFullscreenMode)},
        {"AllowResize", Show(s.AllowResize)},
        {"ExitOnESC", Show(s.ExitOnESC)},
        {"PassESC", Show(s.PassESC)},
        {"AlwaysOnTop", Show(s.AlwaysOnTop)},
        {"NoTitle", Show(s.NoTitle)},
        {"NoBorder", Show(s.NoBorder)},
        {"Draggable", Show(s.Draggable)},
        {"SetupMenu", Show(s.SetupMenu)},
        {"CloseMenu", Show(s.CloseMenu)},
        {"MinimizeMenu", Show(s.MinimizeMenu)},
        {"Left", std::to_string(s.Left)},
        {"Top", std::to_string(s.Top)},
        {"Width", std::to_string(s.Width)},
        {"Height", std::to_string(s.Height)},
        {"AlignmentV", std::to_string(s.AlignmentV)},
        {"AlignmentH", std::to_string(s.AlignmentH)},
        {"MidiLoopTimes", std::to_string(s.MidiLoopTimes)},
        {"Midi", Show(s.Midi)},
        {"MidiLoop", Show(s.MidiLoop)},
        {"Sound", Show(s.Sound)},
        {"Interaction", Show(s.Interaction)},
        {"RightClickMenu", Show(s.RightClickMenu)},
        {"KeyInteraction", Show(s.KeyInteraction)},
    };
}

// One key of the file: where it lives, the member it fills, that member's default (after the presets, before the
// preferences), a value different from the default and what that value reads as.
struct KeyCase {
    // Default and SampleReadsAs are written in Describe's text form: a number, a string, "true" or
    // "false", or a "CEV" pattern for a record.
    const char* Section;
    const char* Key;
    const char* Member;
    const char* Default;
    const char* Sample;
    const char* SampleReadsAs;
    bool IsString;
};

// Prints as "Section.Key", so a failing case is named by where its key lives.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
    return out << c.Section << "." << c.Key;
}

// Worked samples: "$20" reads as 32 and "0x320" as 800. HideCursor reads "7" as true, but Password
// reads "0" as false. A flag record such as DLL keeps Choosable and Enabled clear, so its default
// is "--V" and it reads "0" as "---".
const KeyCase kKeys[] = {
    {"ProjectorVersion", "Major", "ProjectorMajor", "4", "6", "6", false},
    {"EngineCommands", "BeforeShow", "BeforeShow", "", "setup.exe /s", "setup.exe /s", true},
    {"Settings", "Tamble Screen Name", "ScreenName", "Show", "My Show", "My Show", true},
    {"Settings", "Password", "Password", "true", "0", "false", false},
    {"Settings", "AlignmentX", "AlignmentX", "0", "-123456789", "-123456789", false},
    {"Settings", "PWEditLabel", "PWEditLabel", "Please enter password:", "Code:", "Code:", true},
    {"Settings", "PWrong", "PWrong", "Wrong password!", "No.", "No.", true},
    {"Settings", "HideCursor", "HideCursor", "false", "7", "true", false},
    {"Settings", "CurrentDir", "CurrentDir", "0", "2", "2", false},
    {"Settings", "DLL", "DLL", "--V", "0", "---", false},
    {"Settings", "DisableW95Key", "DisableW95Key", "--V", "0", "---", false},
    {"Settings", "DisableClickForeground", "DisableClickForeground", "---", "1", "--V", false},
    {"Settings", "DisableScreenSaver", "DisableScreenSaver", "--V", "0", "---", false},
    {"Settings", "FullScreen", "FullScreen", "---", "1", "--V", false},
    {"Settings", "CustomSize", "CustomSize", "---", "1", "--V", false},
    {"Settings", "MaintainRatio", "MaintainRatio", "--V", "0", "---", false},
    {"Settings", "StartInFullscreenMode", "StartInFullscreenMode", "---", "1", "--V", false},
    {"Settings", "AllowResize", "AllowResize", "--V", "0", "---", false},
    {"Settings", "ExitOnESC", "ExitOnESC", "--V", "0", "---", false},
    {"Settings", "PassESC", "PassESC", "false", "1", "true", false},
    {"Settings", "AlwaysOnTop", "AlwaysOnTop", "---", "1", "--V", false},
    {"Settings", "NoTitle", "NoTitle", "---", "1", "--V", false},
    {"Settings", "NoBorder", "NoBorder", "---", "1", "--V", false},
    {"Settings", "Draggable", "Draggable", "---", "1", "--V", false},
    {"Settings", "SetupMenu", "SetupMenu", "---", "1", "--V", false},
    {"Settings", "CloseMenu", "CloseMenu", "--V", "0", "---", false},
    {"Settings", "MinimizeMenu", "MinimizeMenu", "---", "1", "--V", false},
    {"Settings", "Left", "Left", "0", "-10", "-10", false},
    {"Settings", "Top", "Top", "0", "$20", "32", false},
    {"Settings", "Width", "Width", "640", "0x320", "800", false},
    {"Settings", "Height", "Height", "480", "600", "600", false},
    {"Settings", "AlignmentV", "AlignmentV", "2", "3", "3", false},
    {"Settings", "AlignmentH", "AlignmentH", "2", "1", "1", false},
    {"Settings", "MidiLoopTimes", "MidiLoopTimes", "0", "5", "5", false},
    // A fixed choice keeps the Enabled of the presets; the setup dialog hides its box anyway.
    {"Settings", "Midi", "Midi", "CE-", "1", "-EV", false},
    {"Settings", "MidiLoop", "MidiLoop", "---", "1", "--V", false},
    {"Settings", "Sound", "Sound", "CE-", "0", "-EV", false},
    {"Settings", "Interaction", "Interaction", "CE-", "1", "-EV", false},
    {"Settings", "RightClickMenu", "RightClickMenu", "C--", "1", "--V", false},
    {"Settings", "KeyInteraction", "KeyInteraction", "CE-", "0", "-E-", false},
};

// Made of the Default column plus an empty RightMenuDeleteItems. Every member that Describe prints
// needs a row here; otherwise a whole-map comparison fails for every case.
std::map<std::string, std::string> Defaults() {
    std::map<std::string, std::string> d;
    for (const KeyCase& c : kKeys)
        d[c.Member] = c.Default;
    d["RightMenuDeleteItems"] = "";
    return d;
}

// The four sections the reader looks in. Both AllSections and the other-section test walk them in
// this order.
const char* const kSections[] = {"ProjectorVersion", "EngineCommands", "RightMenuDeleteItems", "Settings"};

// Every section of the file present, so that a missing key is tested rather than a missing section, with line
// under its section when given.
std::string AllSections(const std::string& section = "", const std::string& line = "") {
    // For example, AllSections("Settings", "Width=5") gives the four headers in the order of
    // kSections, with "Width=5" on its own line right after "[Settings]".
    std::string text;
    for (const char* name : kSections) {
        text += std::string("[") + name + "]\n";
        if (section == name)
            text += line + "\n";
    }
    return text;
}

// A file with no sections and a file with only empty sections must both leave every member at its
// default.
TEST(SettingsDefaults, EmptyFileGivesEveryDefault) {
    EXPECT_EQ(Describe(Read("")), Defaults());
    EXPECT_EQ(Describe(Read(AllSections())), Defaults());
}

class SettingsKey : public ::testing::TestWithParam<KeyCase> {};

// Only the case's own member changes from the defaults, which shows the key writes to no other
// member.
TEST_P(SettingsKey, FillsItsOwnMemberOnly) {
    const KeyCase& c = GetParam();
    std::map<std::string, std::string> expected = Defaults();
    expected[c.Member] = c.SampleReadsAs;
    EXPECT_EQ(Describe(Read(AllSections(c.Section, std::string(c.Key) + "=" + c.Sample))), expected);
}

// The section is sent in upper case and the key in lower case. Only the one member is checked,
// since the file here holds no other sections.
TEST_P(SettingsKey, IsFoundWithoutRegardToCase) {
    const KeyCase& c = GetParam();
    const std::string text = "[" + AsciiUpper(c.Section) + "]\n" + AsciiLower(c.Key) + "=" + c.Sample + "\n";
    EXPECT_EQ(Describe(Read(text))[c.Member], c.SampleReadsAs);
}

// The key is put under each of the other three sections in turn, and every member must keep its
// default each time.
TEST_P(SettingsKey, IsIgnoredInAnotherSection) {
    const KeyCase& c = GetParam();
    for (const char* other : kSections) {
        if (std::string(other) == c.Section)
            continue;
        EXPECT_EQ(Describe(Read(AllSections(other, std::string(c.Key) + "=" + c.Sample))), Defaults()) << other;
    }
}

// All five texts fail the integer rule: a word, an empty text, a trailing blank, a lone blank, and
// an int32 overflow. Numeric and choice keys therefore keep their defaults, while string keys take
// the text unchanged, even when it is empty or a blank.
TEST_P(SettingsKey, UnparsableTextGivesTheDefaultUnlessAString) {
    const KeyCase& c = GetParam();
    for (const char* text : {"yes", "", "1 ", " ", "2147483648"}) {
        SCOPED_TRACE(text);
        std::map<std::string, std::string> expected = Defaults();
        if (c.IsString)
            expected[c.Member] = text;
        EXPECT_EQ(Describe(Read(AllSections(c.Section, std::string(c.Key) + "=" + text))), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingsKey, ::testing::ValuesIn(kKeys));

// Strings are never trimmed or converted: "$10" stays text, the value starts after the first '='
// only, and an empty ScreenName replaces the default "Show".
TEST(SettingsStrings, TakeTheTextAsItStands) {
    const ProjectSettings s = Read("[Settings]\nTamble Screen Name=\nPWEditLabel= Code = ? \nPWrong=$10\n"
                                   "[EngineCommands]\nBeforeShow=a=b\n");
    EXPECT_EQ(s.ScreenName, "");
    EXPECT_EQ(s.PWEditLabel, " Code = ? ");
    EXPECT_EQ(s.PWrong, "$10");
    EXPECT_EQ(s.BeforeShow, "a=b");
}

// The value of one flag key for a given text: "default" where the text counts as absent.
struct FlagCase {
    // The expected Value for the text under each flag rule. The comments name the members that
    // follow each rule.
    const char* Text;
    bool OnlyOne;    // flags, Password and PassESC: true only for 1
    bool AnyNonZero; // HideCursor
};

std::ostream& operator<<(std::ostream& out, const FlagCase& c) {
    return out << Quoted(c.Text);
}

class FlagValues : public ::testing::TestWithParam<FlagCase> {};

// The same text goes to five keys at once. For example, "2" is not 1, so FullScreen and CloseMenu
// read false, but HideCursor reads true because any non-zero number counts.
TEST_P(FlagValues, FollowTheirRule) {
    const FlagCase& c = GetParam();
    const std::string v = c.Text;
    const ProjectSettings s = Read("[Settings]\nFullScreen=" + v + "\nCloseMenu=" + v + "\nPassESC=" + v +
                                   "\nPassword=" + v + "\nHideCursor=" + v + "\n");
    EXPECT_EQ(s.FullScreen.Value, c.OnlyOne);
    EXPECT_EQ(s.CloseMenu.Value, c.OnlyOne);
    EXPECT_EQ(s.PassESC, c.OnlyOne);
    EXPECT_EQ(s.Password, c.OnlyOne);
    EXPECT_EQ(s.HideCursor, c.AnyNonZero);
    EXPECT_EQ(Show(s.FullScreen).substr(0, 2), "--") << "a flag uses Value alone";
}

// " 1", "01", "$1" and "0x1" all parse to 1. "-0" and "0x0" are zero, and "$FF" is 255, which is
// non-zero but not 1.
const FlagCase kFlagValues[] = {
    {"1", true, true},     {"0", false, false},  {"2", false, true},   {"-1", false, true},
    {"$1", true, true},    {"0x1", true, true},  {" 1", true, true},   {"01", true, true},
    {"0x0", false, false}, {"$FF", false, true}, {"-0", false, false},
};
INSTANTIATE_TEST_SUITE_P(Integers, FlagValues, ::testing::ValuesIn(kFlagValues));

// Unparsable text counts as absent rather than as "not 1", so each member keeps its default:
// CloseMenu and Password stay true, while FullScreen and HideCursor stay false.
TEST(FlagValues, YesCountsAsAbsent) {
    const ProjectSettings s = Read("[Settings]\nFullScreen=yes\nCloseMenu=yes\nPassword=yes\nHideCursor=yes\n");
    EXPECT_FALSE(s.FullScreen.Value);
    EXPECT_TRUE(s.CloseMenu.Value);
    EXPECT_TRUE(s.Password);
    EXPECT_FALSE(s.HideCursor);
}

// A nullptr field leaves that key out of the file, so the member keeps its default.
struct FullscreenCase {
    const char* FullScreen; // nullptr: key absent
    const char* CustomSize;
    const char* StartInFullscreenMode;
    bool Expected;
};

std::ostream& operator<<(std::ostream& out, const FullscreenCase& c) {
    auto text = [](const char* t) { return t ? std::string(t) : std::string("absent"); };
    return out << "FullScreen " << text(c.FullScreen) << ", CustomSize " << text(c.CustomSize)
               << ", StartInFullscreenMode " << text(c.StartInFullscreenMode);
}

class StartInFullscreen : public ::testing::TestWithParam<FullscreenCase> {};

// The file holds only the keys the case gives, all under [Settings].
TEST_P(StartInFullscreen, DependsOnFullScreenAndCustomSize) {
    const FullscreenCase& c = GetParam();
    std::string text = "[Settings]\n";
    if (c.FullScreen)
        text += std::string("FullScreen=") + c.FullScreen + "\n";
    if (c.CustomSize)
        text += std::string("CustomSize=") + c.CustomSize + "\n";
    if (c.StartInFullscreenMode)
        text += std::string("StartInFullscreenMode=") + c.StartInFullscreenMode + "\n";
    EXPECT_EQ(Read(text).StartInFullscreenMode.Value, c.Expected);
}

// Across these cases, Value is true only when StartInFullscreenMode reads as 1 and either
// FullScreen is not 1 or CustomSize is 1. For example, FullScreen "1" with CustomSize "2" gives
// false, while FullScreen "2" with CustomSize "0" gives true.
const FullscreenCase kFullscreenCases[] = {
    {"0", "0", "1", true},         {"1", "0", "1", false},     {"1", "1", "1", true},   {"0", "1", "1", true},
    {nullptr, nullptr, "1", true}, {"1", nullptr, "1", false}, {"2", "0", "1", true},   {"1", "2", "1", false},
    {"0", "0", "0", false},        {"0", "0", "2", false},     {"0", "0", "-1", false}, {"0", "0", "yes", false},
    {"0", "0", nullptr, false},    {"0", "0", "0x1", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, StartInFullscreen, ::testing::ValuesIn(kFullscreenCases));

TEST(SettingsOrder, StartInFullscreenUsesTheValuesReadBeforeIt) {
    // The file order does not matter; the reader's order does.
    EXPECT_FALSE(Read("[Settings]\nStartInFullscreenMode=1\nFullScreen=1\n").StartInFullscreenMode.Value);
    // The order of keys in the file does not matter: FullScreen and CustomSize are found even when
    // listed after StartInFullscreenMode.
    EXPECT_TRUE(Read("[Settings]\nStartInFullscreenMode=1\nFullScreen=1\nCustomSize=1\n").StartInFullscreenMode.Value);
}

// A choice key with one value, read without preferences: the record as "CEV".
struct ChoiceCase {
    // Key also serves as the member name in Describe's map, so the same text finds both the key in
    // the file and the record in the result.
    const char* Key;
    const char* Text;
    const char* Expected;
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) {
    return out << c.Key << "=" << c.Text;
}

class ChoiceValues : public ::testing::TestWithParam<ChoiceCase> {};

// Reading 0 or 1 fixes the choice and clears Choosable. Any other number, or unparsable text,
// leaves the choice open with the presets' record.
TEST_P(ChoiceValues, FixOrHandToTheViewer) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(Describe(Read(std::string("[Settings]\n") + c.Key + "=" + c.Text + "\n"))[c.Key], c.Expected);
}

// Worked: Midi "1" gives "-EV", but Sound "1" gives "-E-", because Sound's muting value is 0.
// RightClickMenu keeps Enabled clear whether fixed or open.
const ChoiceCase kChoiceValues[] = {
    // Midi's Value is "muted": 1 mutes.
    {"Midi", "0", "-E-"},
    {"Midi", "1", "-EV"},
    {"Midi", "2", "CE-"},
    {"Midi", "-1", "CE-"},
    {"Midi", "yes", "CE-"},
    // Sound's Value is "muted" too, but 0 mutes.
    {"Sound", "0", "-EV"},
    {"Sound", "1", "-E-"},
    {"Sound", "3", "CE-"},
    {"Sound", "$0", "-EV"},
    {"Interaction", "0", "-E-"},
    {"Interaction", "1", "-EV"},
    {"Interaction", "7", "CE-"},
    {"Interaction", "0x1", "-EV"},
    {"KeyInteraction", "0", "-E-"},
    {"KeyInteraction", "1", "-EV"},
    {"KeyInteraction", "", "CE-"},
    {"RightClickMenu", "0", "---"},
    {"RightClickMenu", "1", "--V"},
    {"RightClickMenu", "5", "C--"},
    // MidiLoop is not preset and defaults to 0, so unparsable text fixes it off.
    {"MidiLoop", "0", "---"},
    {"MidiLoop", "1", "--V"},
    {"MidiLoop", "2", "C--"},
    {"MidiLoop", "-1", "C--"},
    {"MidiLoop", "yes", "---"},
};
INSTANTIATE_TEST_SUITE_P(Values, ChoiceValues, ::testing::ValuesIn(kChoiceValues));

// Count asks for more entries than the array holds. Every entry up to RightMenuDeleteItemsMax gets
// 100 plus its index, and the keys past that size are not stored.
TEST(RightMenuDeleteItems, CountSixtyReadsTheFirstFiftyKeysOnly) {
    std::string text = "[RightMenuDeleteItems]\nCount=60\n";
    for (int i = 0; i < 60; ++i)
        text += std::to_string(i) + "=" + std::to_string(100 + i) + "\n";
    const ProjectSettings s = Read(text);
    for (int i = 0; i < RightMenuDeleteItemsMax; ++i)
        EXPECT_EQ(s.RightMenuDeleteItems[i], 100 + i) << "entry " << i;
}

// The -9 fill shows that entries are cleared rather than kept. Count "$4" reads keys 0 to 3: "yes"
// and the missing key 2 give 0, because "2=7" sits under [Settings], and "0x10" gives 16. Key 4 is
// past the count, so it stays 0.
TEST(RightMenuDeleteItems, ReadsCountKeysIntoClearedEntries) {
    ProjectSettings s;
    s.RightMenuDeleteItems.fill(-9);
    ReadSettingsFile(IniFile("[RightMenuDeleteItems]\nCount=$4\n0=5\n1=yes\n3=0x10\n4=8\n[Settings]\n2=7\n"), "", s);
    const std::array<int32_t, 5> firstFive = {5, 0, 0, 16, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.RightMenuDeleteItems[i], firstFive[i]) << "entry " << i;
    for (int i = 5; i < RightMenuDeleteItemsMax; ++i)
        EXPECT_EQ(s.RightMenuDeleteItems[i], 0) << "entry " << i;
}

// With no Count key, or a count that is zero, negative or unparsable, no key is read. The -9 fill
// still ends as all zeros, since Describe lists nothing.
TEST(RightMenuDeleteItems, NoCountReadsNothing) {
    for (const char* count : {"", "Count=0\n", "Count=-1\n", "Count=yes\n", "Count=-2147483648\n"}) {
        SCOPED_TRACE(count);
        ProjectSettings s;
        s.RightMenuDeleteItems.fill(-9);
        ReadSettingsFile(IniFile(std::string("[RightMenuDeleteItems]\n") + count + "0=5\n1=6\n"), "", s);
        EXPECT_EQ(Describe(s)["RightMenuDeleteItems"], "");
    }
}

// Only the exact decimal name matches a key: "00", "$1" and " 2" are not "0", "1" and "2", so only
// entry 10 is filled.
TEST(RightMenuDeleteItems, KeysAreDecimalWithoutPadding) {
    const ProjectSettings s = Read("[RightMenuDeleteItems]\nCount=11\n00=1\n$1=2\n 2=3\n10=4\n");
    EXPECT_EQ(Describe(s)["RightMenuDeleteItems"], "10:4 ");
}

// Without PresetChoices, a choice the file leaves open is Choosable but not Enabled, and a missing
// screen name takes the default passed in, here "x".
TEST(SettingsReader, ChoiceLeftOpenWithoutPresetsIsChoosableButNotEnabled) {
    ProjectSettings s;
    ReadSettingsFile(IniFile(""), "x", s);
    EXPECT_EQ(Show(s.Interaction), "C--");
    EXPECT_EQ(Show(s.RightClickMenu), "C--");
    EXPECT_EQ(s.ScreenName, "x");
}

// Preferences laid over the choices.
struct PreferenceCase {
    // Stored holds the flag preferences the viewer has saved. Asked is the set of names the step
    // must query; a fixed choice's name must not appear in it.
    const char* Title;
    std::string File;
    std::map<std::string, bool> Stored;
    // Records after the preferences: Interaction, KeyInteraction, Sound, Midi, RightClickMenu.
    std::vector<std::string> Expected;
    std::set<std::string> Asked;
};

std::ostream& operator<<(std::ostream& out, const PreferenceCase& c) {
    return out << c.Title;
}

class ViewerPreferences : public ::testing::TestWithParam<PreferenceCase> {};

// The size check catches any preference asked twice. MidiLoop stays "---" in every case, because
// no case sets it and no preference touches it.
TEST_P(ViewerPreferences, ApplyToChoosableChoicesOnly) {
    const PreferenceCase& c = GetParam();
    TablePreferences prefs(c.Stored);
    const ProjectSettings s = Read(c.File, &prefs);
    const std::vector<std::string> records = {Show(s.Interaction), Show(s.KeyInteraction), Show(s.Sound), Show(s.Midi),
                                              Show(s.RightClickMenu)};
    EXPECT_EQ(records, c.Expected);
    EXPECT_EQ(std::set<std::string>(prefs.asked.begin(), prefs.asked.end()), c.Asked);
    EXPECT_EQ(prefs.asked.size(), c.Asked.size()) << "each preference is read once";
    EXPECT_EQ(Show(s.MidiLoop), "---");
}

// By the cases below, MouseExit sets Interaction's Value inverted, AnyKeyExit sets
// KeyInteraction's inverted, and Mute, MidiMute and DisplayRightClickMenu set Sound, Midi and
// RightClickMenu directly.
const std::set<std::string> kAllNames = {"MouseExit", "AnyKeyExit", "Mute", "MidiMute", "DisplayRightClickMenu"};
// Each text fixes its choice with Value clear. Sound needs 1 and Midi needs 0 for that, because of
// their inverted readings.
const std::string kAllFixedOff = "[Settings]\nInteraction=0\nKeyInteraction=0\nSound=1\nMidi=0\nRightClickMenu=0\n";
const std::string kAllFixedOn = "[Settings]\nInteraction=1\nKeyInteraction=1\nSound=0\nMidi=1\nRightClickMenu=1\n";
const std::map<std::string, bool> kAllStoredOn = {
    {"MouseExit", true}, {"AnyKeyExit", true}, {"Mute", true}, {"MidiMute", true}, {"DisplayRightClickMenu", true}};
const std::map<std::string, bool> kAllStoredOff = {{"MouseExit", false},
                                                   {"AnyKeyExit", false},
                                                   {"Mute", false},
                                                   {"MidiMute", false},
                                                   {"DisplayRightClickMenu", false}};

// Worked: storing only MouseExit false gives Interaction "CEV", and RightClickMenu then becomes
// "CE-" because Enabled follows Interaction's Value. Where Interaction is fixed at 0, MouseExit is
// never asked and RightClickMenu stays "C-V".
const PreferenceCase kPreferenceCases[] = {
    {"first run: no mouse, but keyboard interaction", "", {}, {"CE-", "CEV", "CE-", "CE-", "C--"}, kAllNames},
    {"all left open, every preference set", "", kAllStoredOn, {"CE-", "CE-", "CEV", "CEV", "C-V"}, kAllNames},
    {"all left open, every preference cleared", "", kAllStoredOff, {"CEV", "CEV", "CE-", "CE-", "CE-"}, kAllNames},
    {"Interaction 2 without a stored preference",
     "[Settings]\nInteraction=2\n",
     {},
     {"CE-", "CEV", "CE-", "CE-", "C--"},
     kAllNames},
    {"KeyInteraction 2 without a stored preference",
     "[Settings]\nKeyInteraction=2\n",
     {},
     {"CE-", "CEV", "CE-", "CE-", "C--"},
     kAllNames},
    {"fixed choices ignore stored preferences", kAllFixedOff, kAllStoredOff, {"-E-", "-E-", "-E-", "-E-", "---"}, {}},
    {"fixed on ignore stored preferences", kAllFixedOn, kAllStoredOn, {"-EV", "-EV", "-EV", "-EV", "-EV"}, {}},
    {"Interaction 0 keeps the right-click menu box disabled",
     "[Settings]\nInteraction=0\n",
     kAllStoredOn,
     {"-E-", "CE-", "CEV", "CEV", "C-V"},
     {"AnyKeyExit", "Mute", "MidiMute", "DisplayRightClickMenu"}},
    {"mouse interaction chosen by the viewer enables the box",
     "",
     {{"MouseExit", false}},
     {"CEV", "CEV", "CE-", "CE-", "CE-"},
     kAllNames},
    {"a fixed right-click menu follows Interaction for Enabled",
     "[Settings]\nRightClickMenu=0\nInteraction=1\n",
     {},
     {"-EV", "CEV", "CE-", "CE-", "-E-"},
     {"AnyKeyExit", "Mute", "MidiMute"}},
    {"preferences are not crossed", "", {{"Mute", true}}, {"CE-", "CEV", "CEV", "CE-", "C--"}, kAllNames},
    {"MidiMute alone", "", {{"MidiMute", true}}, {"CE-", "CEV", "CE-", "CEV", "C--"}, kAllNames},
    {"AnyKeyExit alone", "", {{"AnyKeyExit", true}}, {"CE-", "CE-", "CE-", "CE-", "C--"}, kAllNames},
    {"DisplayRightClickMenu alone",
     "",
     {{"DisplayRightClickMenu", true}},
     {"CE-", "CEV", "CE-", "CE-", "C-V"},
     kAllNames},
};
INSTANTIATE_TEST_SUITE_P(Cases, ViewerPreferences, ::testing::ValuesIn(kPreferenceCases));

// A bare ProjectSettings has nothing choosable, so no flag is asked and no member changes.
// GetNumber is not recorded, so a DisplayMode lookup would not show up in asked.
TEST(ViewerPreferences, WithoutASettingsFileNothingIsChoosableOrAsked) {
    // A session without a settings file: neither presets nor the file, only the preferences step.
    ProjectSettings s;
    TablePreferences prefs(kAllStoredOff);
    ApplyViewerPreferences(prefs, s);
    EXPECT_TRUE(prefs.asked.empty());
    ProjectSettings untouched;
    EXPECT_EQ(Describe(s), Describe(untouched));
}

// MidiLoop is left open as "C--" by the file, yet even with every preference stored on it gains
// neither Value nor Enabled.
TEST(ViewerPreferences, MidiLoopIsNeverOfferedAPreference) {
    TablePreferences prefs(kAllStoredOn);
    const ProjectSettings s = Read("[Settings]\nMidiLoop=2\n", &prefs);
    EXPECT_EQ(Show(s.MidiLoop), "C--");
}

// DisplayModePreference takes the number stored under "DisplayMode" in both files. DisplayMode
// takes the file's 1, or stays 0 for the empty file.
TEST(ViewerPreferences, DisplayModeIsReadWhetherOrNotTheProjectSetsOne) {
    for (const char* file : {"", "[Settings]\nDisplayMode=1\n"}) {
        SCOPED_TRACE(file);
        TablePreferences prefs({}, {{"DisplayMode", 2}});
        const ProjectSettings s = Read(file, &prefs);
        EXPECT_EQ(s.DisplayModePreference, 2);
        EXPECT_EQ(s.DisplayMode, *file ? 1 : 0);
    }
}

// BaseName is the expected result, and "" where no ".exe" occurs.
struct BaseNameCase {
    const char* ExeName;
    const char* BaseName;
};

std::ostream& operator<<(std::ostream& out, const BaseNameCase& c) {
    return out << Quoted(c.ExeName);
}

class ExeBaseName : public ::testing::TestWithParam<BaseNameCase> {};

// The name is cut before the first ".exe", matched without regard to case, and the match need not
// end the name.
TEST_P(ExeBaseName, CutsBeforeTheFirstExe) {
    EXPECT_EQ(ExeBaseNameOf(GetParam().ExeName), GetParam().BaseName);
}

// "my.exe.exe" keeps only "my", and "a.exEfoo" gives "a". "Game.ex" and "Game.e xe" have no full
// match, so they give "". A non-ASCII byte before ".EXE" is kept as it is.
const BaseNameCase kBaseNames[] = {
    {"Game.EXE", "Game"}, {"show.exe", "show"}, {"my.exe.exe", "my"}, {"noext", ""},
    {"a.exEfoo", "a"},    {"GAME.Exe", "GAME"}, {".exe", ""},         {"", ""},
    {"Game.ex", ""},      {"Game.e xe", ""},    {"x.exe", "x"},       {"Mixed.Case.exe", "Mixed.Case"},
    {"\xC9.EXE", "\xC9"},
};
INSTANTIATE_TEST_SUITE_P(Names, ExeBaseName, ::testing::ValuesIn(kBaseNames));

} // namespace

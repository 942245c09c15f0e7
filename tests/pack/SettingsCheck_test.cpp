// The settings check: every mistake of the table is named with what the stub does instead, clean files pass, the
// values shown are the stub reader's own, and the template checks clean.
#include "SettingsCheck.h"

#include "SettingsCases.h"
#include "dialogs/PasswordHash.h"
#include "settings/IniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using ::testing::HasSubstr;

// Formats each finding as if from "show.ini", one per line, so HasSubstr can search all of them at
// once and failure output lists them.
std::string Findings(const SettingsCheckResult& result) {
    std::string text;
    for (const SettingsFinding& finding : result.Findings)
        text += FormatFinding("show.ini", finding) + "\n";
    return text;
}

// Returns the first row whose Key matches. When none does, it records a failure and returns a
// static empty row, so the caller's expectations fail on empty values instead of reading past the
// table.
const SettingsRow& Row(const SettingsCheckResult& result, const std::string& key) {
    for (const SettingsRow& row : result.Rows) {
        if (row.Key == key)
            return row;
    }
    static const SettingsRow none;
    ADD_FAILURE() << "no row " << key;
    return none;
}

TEST(SettingsCheck, EachMistakeIsNamedWithItsExitStatus) {
    for (const SettingsCase& c : SettingsCases()) {
        SCOPED_TRACE(c.what);
        const SettingsCheckResult result = CheckSettings(c.text, "show");
        EXPECT_EQ(result.ExitStatus(), c.exitStatus) << Findings(result);
        // A case that passes must produce no findings at all, not even warnings.
        if (c.exitStatus == 0) {
            EXPECT_TRUE(result.Findings.empty()) << Findings(result);
        }
        for (const std::string& expected : c.findings)
            EXPECT_THAT(Findings(result), HasSubstr(expected));
        // Every warning says what the stub does instead.
        for (const SettingsFinding& finding : result.Findings) {
            // The text must contain one of these three phrases for the finding to count as saying
            // what the stub does instead.
            const bool saysWhat = finding.Text.find("stub") != std::string::npos ||
                                  finding.Text.find("the show starts") != std::string::npos ||
                                  finding.Text.find("no password can open") != std::string::npos;
            EXPECT_TRUE(saysWhat) << finding.Text;
        }
    }
}

TEST(SettingsCheck, FindingsCarryTheirLineNumbers) {
    const SettingsCheckResult result =
        CheckSettings("[Settings]\r\nPassword=0\r\n; a comment\r\nAllwaysOnTop=1\r\nWidth = 800\r\n", "show");
    ASSERT_EQ(result.Findings.size(), 2u) << Findings(result);
    EXPECT_EQ(result.Findings[0].Line, 4);
    EXPECT_EQ(result.Findings[1].Line, 5);
    EXPECT_EQ(FormatFinding("show.ini", result.Findings[0]).rfind("show.ini:4: warning: key \"AllwaysOnTop\"", 0), 0u);
    // With no Password line, the error carries no line number, so the formatted text has no ":N"
    // after the file name. rfind(prefix, 0) == 0 checks that the text starts with that prefix.
    const SettingsCheckResult locked = CheckSettings("[Settings]\r\n", "show");
    ASSERT_EQ(locked.Findings.size(), 1u);
    EXPECT_EQ(FormatFinding("show.ini", locked.Findings[0]).rfind("show.ini: error: the password is on", 0), 0u);
}

TEST(SettingsCheck, RowsShowTheValueTheStubReadsAndWhereItCameFrom) {
    const SettingsCheckResult result = CheckSettings(
        "[Settings]\r\nPassword=0\r\nFullScreen=yes\r\nCloseMenu=yes\r\nCustomSize=1\r\nWidth=0x320\r\nSound=0\r\n"
        "Width = 1024\r\nStartInFullscreenMode=1\r\n[RightMenuDeleteItems]\r\nCount=2\r\n0=40001\r\n",
        "Game");
    EXPECT_EQ(Row(result, "Password").Value, "0 (off)");
    EXPECT_EQ(Row(result, "Password").Source, "file, line 2");
    // "yes" counts as absent: FullScreen keeps its default off, CloseMenu its default on.
    EXPECT_EQ(Row(result, "FullScreen").Value, "0 (off)");
    EXPECT_EQ(Row(result, "FullScreen").Source, "default: line 3 is not a number");
    EXPECT_EQ(Row(result, "CloseMenu").Value, "1 (on)");
    EXPECT_EQ(Row(result, "Width").Value, "800");
    EXPECT_EQ(Row(result, "Width").Source, "file, line 6");
    EXPECT_EQ(Row(result, "Height").Value, "480");
    EXPECT_EQ(Row(result, "Height").Source, "default");
    EXPECT_EQ(Row(result, "Sound").Value, "0 (muted)");
    EXPECT_EQ(Row(result, "Interaction").Value, "2 (left to the viewer)");
    EXPECT_EQ(Row(result, "StartInFullscreenMode").Value, "1 (on)");
    // This row's value is the show name passed to CheckSettings, quoted, not anything in the file.
    EXPECT_EQ(Row(result, "Tamble Screen Name").Value, "\"Game\"");
    EXPECT_EQ(Row(result, "Count").Value, "2 (2 read)");
    EXPECT_EQ(Row(result, "0").Value, "40001");
    // Only entries 0 and 1 are in the file's [RightMenuDeleteItems] section: Count=2 expects two,
    // and the missing "1" falls back to 0 with source "default".
    EXPECT_EQ(Row(result, "1").Value, "0");
    EXPECT_EQ(Row(result, "1").Source, "default");
    // The values are the stub reader's own.
    EXPECT_EQ(result.Settings.Width, 800);
    EXPECT_TRUE(result.Settings.CloseMenu.Value);
    EXPECT_FALSE(result.Settings.Sound.Choosable);
    EXPECT_TRUE(result.Settings.Sound.Value);
}

TEST(SettingsCheck, TheTableDefaultsAreTheReadersDefaults) {
    // A file with every key of the template and one with none give the same settings.
    const SettingsCheckResult all = CheckSettings(SettingsTemplate(), "show");
    const SettingsCheckResult none = CheckSettings("[Settings]\r\nPassword=0\r\n", "show");
    ASSERT_EQ(all.Rows.size(), none.Rows.size());
    for (size_t i = 0; i < all.Rows.size(); ++i) {
        SCOPED_TRACE(all.Rows[i].Key);
        EXPECT_EQ(all.Rows[i].Value, none.Rows[i].Value);
        // This key's value comes from the show name, so no file line is expected as its source.
        if (all.Rows[i].Key != "Tamble Screen Name") {
            EXPECT_THAT(all.Rows[i].Source, ::testing::StartsWith("file, line ")) << "the template lacks the key";
        }
    }
}

TEST(SettingsCheck, TheTemplateIsCleanCommentedAndTurnsThePasswordOff) {
    const std::string text = SettingsTemplate();
    const SettingsCheckResult result = CheckSettings(text, "show");
    EXPECT_EQ(result.ExitStatus(), 0) << Findings(result);
    EXPECT_FALSE(result.Settings.Password);
    EXPECT_THAT(text, HasSubstr("\r\nPassword=0\r\n"));
    // Each section once, in the guide's order, and a comment line above every key.
    std::set<std::string> sections;
    std::string previous;
    for (const IniLine& line : SplitIniLines(text)) {
        if (line.Type == IniLine::Kind::Section) {
            // set::insert returns false for a section that is already present, so a repeated
            // section fails here.
            EXPECT_TRUE(sections.insert(std::string(line.Text)).second) << line.Text;
        }
        if (line.Type == IniLine::Kind::InSection) {
            // Every key line must come right after a line starting with ";".
            EXPECT_EQ(previous.rfind(";", 0), 0u) << "no comment above " << line.Text;
        }
        previous = std::string(line.Text);
    }
    EXPECT_EQ(sections, (std::set<std::string>{"[ProjectorVersion]", "[EngineCommands]", "[Settings]",
                                               "[RightMenuDeleteItems]"}));
    // Checks that the first line feed directly follows a carriage return; later lines are not
    // examined.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end in CR LF";
}

TEST(SettingsCheck, TheSampleShowsSettingsAreClean) {
    // HV_SOURCE_DIR must name the source tree. The file is read in binary so CR LF endings reach
    // the check unchanged.
    const char* source = std::getenv("HV_SOURCE_DIR");
    ASSERT_TRUE(source);
    std::ifstream in(std::string(source) + "/sample/halvane-sample.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    const SettingsCheckResult result = CheckSettings(text, "halvane-sample");
    EXPECT_EQ(result.ExitStatus(), 0) << Findings(result);
}

TEST(SettingsCheck, AHashOfAPasswordOpensTheShow) {
    const std::string hash = std::to_string(HashPassword("secret"));
    // With the password on, the check passes when AlignmentX holds the decimal HashPassword value.
    // With -1 it fails with exit status 2.
    EXPECT_EQ(CheckSettings("[Settings]\r\nPassword=1\r\nAlignmentX=" + hash + "\r\n", "show").ExitStatus(), 0);
    EXPECT_EQ(CheckSettings("[Settings]\r\nPassword=1\r\nAlignmentX=-1\r\n", "show").ExitStatus(), 2);
}

} // namespace

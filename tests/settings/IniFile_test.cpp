// The settings file parser: lines and breaks, sections, comments, untrimmed keys and values, and case folding.
#include "settings/IniFile.h"

#include "Quoted.h"
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A default that no case expects as a real value, so a missing key can be told apart from one
// whose value is empty, which reads as "".
const std::string kMissing = "(missing)";

// Builds a fresh IniFile from the text for every lookup, so each case parses its own file and no
// state carries over between cases.
std::string Read(const std::string& text, const std::string& section, const std::string& key) {
    return IniFile(text).ReadString(section, key, kMissing);
}

// One parsed text and one lookup. Expected is either the exact value text or kMissing when the
// lookup must fail.
struct LookupCase {
    const char* Title;
    std::string Text;
    const char* Section;
    const char* Key;
    std::string Expected;
};

// Prints only the Title, so a failing parameterized case is reported under its readable title
// rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const LookupCase& c) {
    return out << c.Title;
}

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValue) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(Read(c.Text, c.Section, c.Key), c.Expected);
}

// Worked example: "Width =5" stores the key "Width " with its blank, so looking up "Width" gives
// kMissing while "Width " gives "5". The non-ASCII byte cases show folding only joins ASCII
// letters.
const LookupCase kLookups[] = {
    {"plain key", "[S]\nWidth=5\n", "S", "Width", "5"},
    {"value is everything after the first equals sign", "[S]\nk=a=b \n", "S", "k", "a=b "},
    {"empty value is present", "[S]\nk=\n", "S", "k", ""},
    {"blank before the equals sign belongs to the key", "[S]\nWidth =5\n", "S", "Width", kMissing},
    {"a key ending in a blank is found by that name", "[S]\nWidth =5\n", "S", "Width ", "5"},
    {"blank after the equals sign belongs to the value", "[S]\nWidth= 5\n", "S", "Width", " 5"},
    {"leading blank belongs to the key", "[S]\n Width=5\n", "S", "Width", kMissing},
    {"section names are not trimmed", "[ S ]\nk=1\n", "S", "k", kMissing},
    {"section name with blanks", "[ S ]\nk=1\n", " S ", "k", "1"},
    {"a header with a trailing blank is a key line", "[S]\n[T] \nk=1\n", "T", "k", kMissing},
    {"a header with a trailing blank leaves the section open", "[S]\n[T] \nk=1\n", "S", "k", "1"},
    {"sections ignore case", "[SeTTings]\nk=1\n", "settings", "k", "1"},
    {"keys ignore case", "[S]\nwIDTH=7\n", "S", "Width", "7"},
    {"first matching line wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
    {"first section of a name wins", "[S]\nk=1\n[T]\n[s]\nk=2\nz=3\n", "S", "k", "1"},
    {"a second section of the name is never searched", "[S]\nk=1\n[T]\n[s]\nk=2\nz=3\n", "S", "z", kMissing},
    {"an empty first section hides a later one", "[S]\n[S]\nk=1\n", "S", "k", kMissing},
    {"keys belong to their own section only", "[S]\nk=1\n[T]\nj=2\n", "S", "j", kMissing},
    {"lines before any section are ignored", "k=1\n[S]\nj=2\n", "S", "k", kMissing},
    {"semicolon comments", "[S]\n;k=1\nk=2\n", "S", "k", "2"},
    {"a semicolon after a blank is part of the key", "[S]\n ;k=1\n", "S", " ;k", "1"},
    {"a line without an equals sign is no key", "[S]\nk\nk=2\n", "S", "k", "2"},
    {"empty key", "[S]\n=5\n", "S", "", "5"},
    {"no trailing line break", "[S]\nk=last", "S", "k", "last"},
    {"empty section name", "[]\nk=1\n", "", "k", "1"},
    {"a lone bracket is no header", "[S]\n[\nk=1\n", "S", "k", "1"},
    {"missing section", "[S]\nk=1\n", "T", "k", kMissing},
    {"empty file", "", "S", "k", kMissing},
    {"case folding is ASCII only", "[\xC4]\nk=1\n", "\xE4", "k", kMissing},
    {"case folding does not fold brackets or braces", "[S]\n{=1\n", "S", "[", kMissing},
};
INSTANTIATE_TEST_SUITE_P(Lookups, IniLookup, ::testing::ValuesIn(kLookups));

// The same file with every kind of line break gives the same values, and no break character stays in a value.
class IniLineBreaks : public ::testing::TestWithParam<const char*> {};

TEST_P(IniLineBreaks, SplitLines) {
    const std::string br = GetParam();
    // A comment line comes before the first section, and a blank line sits inside S. Each break
    // kind must end each line exactly once and leave no stray character in the values.
    const std::string text = ";c" + br + "[S]" + br + "a=1" + br + br + "b=2" + br + "[T]" + br + "a=3" + br;
    EXPECT_EQ(Read(text, "S", "a"), "1");
    EXPECT_EQ(Read(text, "S", "b"), "2");
    EXPECT_EQ(Read(text, "T", "a"), "3");
    // ";c" is a comment line placed before any section, so no key named c exists in S.
    EXPECT_EQ(Read(text, "S", "c"), kMissing);
}

INSTANTIATE_TEST_SUITE_P(Breaks, IniLineBreaks, ::testing::Values("\r\n", "\n", "\r", "\r\r\n", "\n\r"));

TEST(IniFile, MixedLineBreaks) {
    // Each value ends with a different break, in the order "\r", "\n", "\r\n" and "\n\r". The last
    // value has none, so the end of the text also ends a line.
    const std::string text = "[S]\ra=1\nb=2\r\nc=3\n\rd=4";
    EXPECT_EQ(Read(text, "S", "a"), "1");
    EXPECT_EQ(Read(text, "S", "b"), "2");
    EXPECT_EQ(Read(text, "S", "c"), "3");
    EXPECT_EQ(Read(text, "S", "d"), "4");
}

// Worked values: "0x280" is 640 and "$10" is 16. " -5" accepts a leading blank, but "5 " with a
// trailing blank fails and gives the default 9. "2147483648" overflows int32 and gives the
// default. "-2147483648" is accepted as INT32_MIN. "Width =5" names the key "Width ", so "Width"
// is absent.
TEST(IniFile, ReadsIntegersWithTheSettingsRule) {
    const IniFile file("[S]\nhex=0x280\ndollar=$10\nlead= -5\ntrail=5 \nword=yes\nempty=\nbig=2147483648\n"
                       "Width =5\nneg=-2147483648\n");
    EXPECT_EQ(file.ReadInteger("S", "hex", 9), 640);
    EXPECT_EQ(file.ReadInteger("S", "dollar", 9), 16);
    EXPECT_EQ(file.ReadInteger("S", "lead", 9), -5);
    EXPECT_EQ(file.ReadInteger("S", "trail", 9), 9);
    EXPECT_EQ(file.ReadInteger("S", "word", 9), 9);
    EXPECT_EQ(file.ReadInteger("S", "empty", 9), 9);
    EXPECT_EQ(file.ReadInteger("S", "big", 9), 9);
    EXPECT_EQ(file.ReadInteger("S", "Width", 9), 9);
    EXPECT_EQ(file.ReadInteger("S", "neg", 9), INT32_MIN);
    EXPECT_EQ(file.ReadInteger("S", "absent", -3), -3);
    EXPECT_EQ(file.ReadInteger("T", "hex", 9), 9);
}

// ReadInteger parses only the first line whose key matches. "yes" fails there and gives the
// default 0; it does not go on to the later "k=1".
TEST(IniFile, UnparsableFirstLineHidesALaterValidOne) {
    const IniFile file("[S]\nk=yes\nk=1\n");
    EXPECT_EQ(file.ReadInteger("S", "k", 0), 0);
}

// Each line gets a Type and a Number counted from 1. "\r\n" counts as a single break, the empty
// line and the ";c" comment are both Skipped, and "[T] " stays an InSection line because of its
// trailing blank.
TEST(IniFile, SplitLinesIsHowTheReaderSeesTheFile) {
    const std::vector<IniLine> lines = SplitIniLines("a=1\r\n[S]\r\n;c\r\n\r\nk=v\n[T] \rx");
    // Seven lines: the final "x" has no break after it but is still a line, numbered 7.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].Type, IniLine::Kind::BeforeSection);
    EXPECT_EQ(lines[1].Type, IniLine::Kind::Section);
    EXPECT_EQ(lines[2].Type, IniLine::Kind::Skipped);
    EXPECT_EQ(lines[3].Type, IniLine::Kind::Skipped);
    EXPECT_EQ(lines[4].Type, IniLine::Kind::InSection);
    EXPECT_EQ(lines[5].Type, IniLine::Kind::InSection) << "a blank after \"]\" is no section";
    EXPECT_EQ(lines[6].Number, 7);
    EXPECT_EQ(lines[6].Text, "x");
}

} // namespace

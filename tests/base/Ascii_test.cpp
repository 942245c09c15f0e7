// ASCII-only case folding: letters outside A-Z and a-z, and bytes of the system code page, never change.
#include "base/Ascii.h"

#include "Quoted.h"
#include <gtest/gtest.h>

#include <ostream>

namespace {

// One pair of strings and whether EqualsIgnoreCase should call them equal; the test checks both
// argument orders, so every expected result must hold either way round.
struct CaseFoldCase {
    const char* A;
    const char* B;
    bool Equal;
};

// Lets gtest name each parameterised case by its two quoted strings.
std::ostream& operator<<(std::ostream& out, const CaseFoldCase& c) {
    return out << Quoted(c.A) << " vs " << Quoted(c.B);
}

class CaseFolding : public ::testing::TestWithParam<CaseFoldCase> {};

TEST_P(CaseFolding, ComparesAsciiLettersOnly) {
    const CaseFoldCase& c = GetParam();
    EXPECT_EQ(EqualsIgnoreCase(c.A, c.B), c.Equal);
    EXPECT_EQ(EqualsIgnoreCase(c.B, c.A), c.Equal);
}

// "[" and "{", "@" and "`", "]" and "}", and the two bytes above 127 each differ by 32, as upper
// and lower ASCII letters do, so a fold that only flips that bit would wrongly call them equal.
const CaseFoldCase kFolds[] = {
    {"Settings", "sETTINGS", true},
    {"", "", true},
    {"a", "ab", false},
    {"AZ", "az", true},
    {"[", "{", false},
    {"@", "`", false},
    {"\xC4", "\xE4", false},
    {"1", "1", true},
    {"]", "}", false},
    {"exe", "EXE", true},
    {"Width ", "Width", false},
};
INSTANTIATE_TEST_SUITE_P(Pairs, CaseFolding, ::testing::ValuesIn(kFolds));

TEST(CaseFolding, LowerAndUpperTouchOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLower("Game.EXE [@Z]\xC4"), "game.exe [@z]\xC4");
    EXPECT_EQ(AsciiUpper("Game.exe {`a}\xE4"), "GAME.EXE {`A}\xE4");
}

} // namespace

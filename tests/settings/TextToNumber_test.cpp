// The one text-to-number rule, as the commands read numbers and as the settings file and preferences read them.
#include "settings/TextToNumber.h"

#include "Quoted.h"
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr std::optional<int32_t> kAbsent = std::nullopt;

struct NumberCase {
    const char* Text;
    std::optional<int32_t> Plain;   // TextToInt
    std::optional<int32_t> Setting; // SettingTextToInt
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
    return out << Quoted(c.Text);
}

class TextToNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumber, ConvertsOrRefuses) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(TextToInt(c.Text), c.Plain);
    EXPECT_EQ(SettingTextToInt(c.Text), c.Setting);
}

const NumberCase kDecimal[] = {
    {"0", 0, 0},
    {"42", 42, 42},
    {"007", 7, 7},
    {"+7", 7, 7},
    {"-5", -5, -5},
    {" -5", -5, -5},
    {"   12", 12, 12},
    {"-0", 0, 0},
    {"2147483647", INT32_MAX, INT32_MAX},
    {"2147483648", kAbsent, kAbsent},
    {"-2147483648", INT32_MIN, INT32_MIN},
    {"-2147483649", kAbsent, kAbsent},
    {"99999999999999999999999", kAbsent, kAbsent},
    {"00000000000000000000001", 1, 1},
};
INSTANTIATE_TEST_SUITE_P(Decimal, TextToNumber, ::testing::ValuesIn(kDecimal));

const NumberCase kHexadecimal[] = {
    {"$10", 16, 16},
    {"$ff", 255, 255},
    {"$FF", 255, 255},
    {"-$10", -16, -16},
    {"+$A", 10, 10},
    {" $1f", 31, 31},
    {"$7FFFFFFF", INT32_MAX, INT32_MAX},
    // Hexadecimal text is a signed magnitude like decimal text: bit 31 is not a sign bit.
    {"$80000000", kAbsent, kAbsent},
    {"$FFFFFFFF", kAbsent, kAbsent},
    {"-$80000000", INT32_MIN, INT32_MIN},
    {"$000000000000000000000001", 1, 1},
    {"0x280", kAbsent, 640},
    {"0X1F", kAbsent, 31},
    {"0x0", kAbsent, 0},
    {"0x7FFFFFFF", kAbsent, INT32_MAX},
    {"0x80000000", kAbsent, kAbsent},
    // "0x" is taken as "$" only at the very start of the text.
    {" 0x10", kAbsent, kAbsent},
    {"-0x10", kAbsent, kAbsent},
    {"0x-10", kAbsent, kAbsent},
    {"0x$10", kAbsent, kAbsent},
    {"0x 5", kAbsent, kAbsent},
    {"0xg", kAbsent, kAbsent},
    {"$g", kAbsent, kAbsent},
    {"$-10", kAbsent, kAbsent},
    {"10h", kAbsent, kAbsent},
};
INSTANTIATE_TEST_SUITE_P(Hexadecimal, TextToNumber, ::testing::ValuesIn(kHexadecimal));

const NumberCase kRefused[] = {
    {"", kAbsent, kAbsent},    {" ", kAbsent, kAbsent},   {"+", kAbsent, kAbsent},   {"-", kAbsent, kAbsent},
    {"$", kAbsent, kAbsent},   {"-$", kAbsent, kAbsent},  {"0x", kAbsent, kAbsent},  {"0X", kAbsent, kAbsent},
    {"5 ", kAbsent, kAbsent},  {"5\r", kAbsent, kAbsent}, {"\t5", kAbsent, kAbsent}, {"- 5", kAbsent, kAbsent},
    {"--5", kAbsent, kAbsent}, {"+-5", kAbsent, kAbsent}, {"1 2", kAbsent, kAbsent}, {"12abc", kAbsent, kAbsent},
    {"1e3", kAbsent, kAbsent}, {"1.0", kAbsent, kAbsent}, {"yes", kAbsent, kAbsent},
};
INSTANTIATE_TEST_SUITE_P(Refused, TextToNumber, ::testing::ValuesIn(kRefused));

TEST(TextToNumberBounds, ReadsOnlyTheGivenView) {
    // A view into a longer buffer: the digits after its end must not be read.
    const std::string buffer = "123456";
    EXPECT_EQ(TextToInt(std::string_view(buffer).substr(0, 3)), 123);
    EXPECT_EQ(SettingTextToInt(std::string_view("0x1fz").substr(0, 4)), 31);
    const std::string withZero = std::string("1") + '\0' + "2";
    EXPECT_EQ(TextToInt(withZero), std::nullopt);
}

} // namespace

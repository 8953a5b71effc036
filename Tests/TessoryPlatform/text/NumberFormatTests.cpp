// Numbers in a locale's default decimal form, and which code points count as
// illegal characters (non-characters and those Unicode 3.2 had not assigned).

#include "TessoryPlatform/text/NumberFormat.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

TEST(NumberFormatTests, NumbersAreGroupedAndSeparatedAsTheLocaleWritesThem) {
    struct Case {
        double value;
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        {1'000'000, "en_US", "1,000,000"}, {1'000'000, "de_DE", "1.000.000"}, {0.5, "en_US", "0.5"},
        {0.5, "de_DE", "0,5"},             {2.12345, "en_US", "2.123"},      {0, "zh_CN", "0"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(formatDecimalNumber(testCase.value, testCase.locale), testCase.text) << testCase.locale;
    }
}

TEST(NumberFormatTests, IllegalCharactersAreNonCharactersAndCodePointsNewerThanUnicode32) {
    const std::pair<char32_t, bool> cases[] = {
        {U'A', false},     {0x20AC, false}, // the euro sign, Unicode 2.1
        {0x0378, true},    // unassigned
        {0xFDD0, true},    {0xFFFE, true}, // non-characters
        {0x1F600, true},   // an emoji of Unicode 6.1
        {0x4E00, false},   {0x0009, false}, // a control character is legal, only not wanted
    };
    for (const auto& [codePoint, illegal] : cases) {
        EXPECT_EQ(isIllegalCharacter(codePoint), illegal) << std::hex << static_cast<std::uint32_t>(codePoint);
    }
}

} // namespace
} // namespace tessory::platform

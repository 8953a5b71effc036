// Parsing and printing of the custom icon colour: hexadecimal text, decimal
// channels and colour components.

#include "TessoryProductModel/icons/ProductIconSRGB.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::product {
namespace {

using Color = ProductIconSRGB;

// Checks the three ways to make a colour and the way back through hexText. Each parser returns an
// empty optional for input it refuses, so refusals are compared with std::nullopt and no exception
// is expected.
TEST(ProductIconSRGBTests, HexadecimalText) {
    // 0x1A is 26, 0x2B is 43 and 0x3C is 60. Digit case, a missing # and surrounding whitespace,
    // the ideographic space U+3000 included, leave that result unchanged.
    const Color expected{26, 43, 60};
    for (const auto text : {"#1a2B3c", "1A2B3C", "  #1A2B3C\n", "\t1a2b3c \r\n", "\u3000#1A2B3C"}) {
        EXPECT_EQ(Color::fromHex(text), expected) << text;
    }
    EXPECT_EQ(Color::fromHex("#000000"), (Color{0, 0, 0}));
    EXPECT_EQ(Color::fromHex("#FFFFFF"), (Color{255, 255, 255}));
    // The last entry is six bytes that are not valid UTF-8; a parser that only counted bytes would
    // let it through.
    const char* refused[] = {"##1A2B3C", "#1A2B3",  "#1A2B3C4",      "#GGGGGG", "#+1A2B3",  "",
                             "#",        "1A 2B3C", "#１２３４５６", "0x1A2B",  "#1A2B3C#", "\xFF\xFE\xFD\xFC\xFB\xFA"};
    for (const auto text : refused) EXPECT_EQ(Color::fromHex(text), std::nullopt) << text;
}

TEST(ProductIconSRGBTests, DecimalChannels) {
    EXPECT_EQ(Color::fromChannelTexts("255", "0", "16"), (Color{255, 0, 16}));
    EXPECT_EQ(Color::fromChannelTexts("255", "0", "16")->hexText(), "#FF0010");
    EXPECT_EQ(Color::fromChannelTexts(" 7 ", "007", "\n42\n"), (Color{7, 7, 42}));
    // A channel has at most three digits: 007 above reads as 7, while 0255 is refused although its
    // value would fit.
    const std::array<const char*, 9> refused = {"256", "0255", "+12", "-0", "", "1.5", "٣", "1e2", " "};
    for (const auto text : refused) {
        EXPECT_EQ(Color::fromChannelTexts(text, "0", "0"), std::nullopt) << text;
        EXPECT_EQ(Color::fromChannelTexts("0", "0", text), std::nullopt) << text;
    }
}

TEST(ProductIconSRGBTests, Components) {
    // 0.5 * 255 is 127.5 and rounds up to 128; 1.2 and -0.1 are clamped to 255 and 0.
    EXPECT_EQ(Color::fromSRGBComponents(0.5, 1.2, -0.1), (Color{128, 255, 0}));
    EXPECT_EQ(Color::fromSRGBComponents(0, 1, 0.2), (Color{0, 255, 51}));
    // 0.001 * 255 is 0.255 and rounds to 0, while 0.002 * 255 is 0.51 and rounds to 1.
    EXPECT_EQ(Color::fromSRGBComponents(-0.0, 0.001, 0.002), (Color{0, 0, 1}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Color::fromSRGBComponents(nan, 0, 0), std::nullopt);
    // Infinity is refused like NaN, not clamped to 255 as the finite 1.2 is.
    EXPECT_EQ(Color::fromSRGBComponents(0, infinity, 0), std::nullopt);
    EXPECT_EQ(Color::fromSRGBComponents(0, 0, -infinity), std::nullopt);
}

TEST(ProductIconSRGBTests, TextFormIsUpperCaseWithLeadingZerosAndRoundTrips) {
    EXPECT_EQ((Color{0, 10, 255}).hexText(), "#000AFF");
    for (int value = 0; value < 256; value += 17) {
        // For value 17 this gives 17, 238 and 8, so the text is #11EE08 and the last channel needs
        // its leading zero to be read back.
        const Color color{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(255 - value),
                          static_cast<std::uint8_t>(value / 2)};
        EXPECT_EQ(Color::fromHex(color.hexText()), color);
    }
}

} // namespace
} // namespace tessory::product

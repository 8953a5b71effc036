// A compact tile's reset line keeps its two figures apart. Faults caught:
// the count and the time to the next reset set a word space apart, so
// "Reset 1" and "2H" read as "Reset 12H"; a line too wide even with its
// letters as close as they may be drawn with its two texts over each other;
// the figures shortened instead of the word.
// Widths are the panel font's advances (DejaVu Sans and its condensed cut,
// WenQuanYi Micro Hei for the Chinese word) at the tile's readable floor.

#include "Surface/accounts/CompactResetLine.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

TEST(CompactResetLineTests, TheCountAndTheTimeStandPlainlyApart) {
    // "Reset " | "1" | "2H" at 9 pixels, and their condensed advances.
    const CompactResetLineTexts reset{27.97, 5.72, 12.48};
    const CompactResetLineTexts resetCondensed{25.11, 5.14, 11.22};
    // "Reset " | "1" | "59M".
    const CompactResetLineTexts minutes{27.97, 5.72, 19.19};
    const CompactResetLineTexts minutesCondensed{25.11, 5.14, 17.27};
    // "重置 " | "1" | "2H" at 10 pixels.
    const CompactResetLineTexts chinese{23.17, 6.36, 13.88};
    const CompactResetLineTexts chineseCondensed{22.84, 5.72, 12.48};
    struct Case {
        std::string name;
        CompactResetLineMeasure measure;
        CompactResetLineFit fit;
    };
    const std::vector<Case> cases{
        {"room to spare: the tile's own face, the rest between the figures",
         {.room = 60,
          .pixelSize = 9,
          .plain = reset,
          .condensed = resetCondensed,
          .wordLetters = 6,
          .countLetters = 1,
          .countdownLetters = 2},
         {.condensed = false, .gap = 60 - 46.17}},
        {"the condensed face holds it with the least gap",
         {.room = 45,
          .pixelSize = 9,
          .plain = reset,
          .condensed = resetCondensed,
          .wordLetters = 6,
          .countLetters = 1,
          .countdownLetters = 2},
         {.condensed = true, .gap = 45 - 41.47}},
        {"the tile's screen at the floor: condensed, letters closer, half the size between the figures",
         {.room = 41,
          .pixelSize = 9,
          .plain = reset,
          .condensed = resetCondensed,
          .wordLetters = 6,
          .countLetters = 1,
          .countdownLetters = 2},
         {.condensed = true, .letterSpacing = (41 - 4.5 - 41.47) / 9, .gap = 4.5}},
        {"Chinese at its floor: the least gap",
         {.room = 41,
          .pixelSize = 10,
          .plain = chinese,
          .condensed = chineseCondensed,
          .wordLetters = 3,
          .countLetters = 1,
          .countdownLetters = 2},
         {.condensed = true, .letterSpacing = (41 - 3 - 41.04) / 6, .gap = 3}},
        {"minutes to go: the word gives up its end, the figures whole",
         {.room = 41,
          .pixelSize = 9,
          .plain = minutes,
          .condensed = minutesCondensed,
          .wordLetters = 6,
          .countLetters = 1,
          .countdownLetters = 3},
         {.condensed = true, .letterSpacing = -0.6, .gap = 2.7, .wordRoom = 41 - 2.7 - (5.14 + 17.27 - 0.6 * 4)}},
        {"no condensed face: the tile's own with its letters closer",
         {.room = 46, .pixelSize = 9, .plain = reset, .wordLetters = 6, .countLetters = 1, .countdownLetters = 2},
         {.condensed = false, .letterSpacing = (46 - 4.5 - 46.17) / 9, .gap = 4.5}},
        {"a large tile keeps its two units apart at least",
         {.room = 53,
          .pixelSize = 9,
          .unit = 2,
          .plain = reset,
          .condensed = resetCondensed,
          .wordLetters = 6,
          .countLetters = 1,
          .countdownLetters = 2},
         {.condensed = false, .gap = 53 - 46.17}},
        {"no room even for the figures: no word at all",
         {.room = 20,
          .pixelSize = 9,
          .plain = minutes,
          .condensed = minutesCondensed,
          .wordLetters = 6,
          .countLetters = 1,
          .countdownLetters = 3},
         {.condensed = true, .letterSpacing = -0.6, .gap = 2.7, .wordRoom = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fit = compactResetLineFit(c.measure);
        EXPECT_EQ(fit.condensed, c.fit.condensed);
        EXPECT_NEAR(fit.letterSpacing, c.fit.letterSpacing, 1e-9);
        EXPECT_NEAR(fit.gap, c.fit.gap, 1e-9);
        ASSERT_EQ(fit.wordRoom.has_value(), c.fit.wordRoom.has_value());
        if (fit.wordRoom) EXPECT_NEAR(*fit.wordRoom, *c.fit.wordRoom, 1e-9);
        // Whatever the face, the figures are a word space and more apart,
        // and the line is no wider than its room.
        const auto& texts = fit.condensed ? *c.measure.condensed : c.measure.plain;
        EXPECT_GE(fit.gap, compactResetLineLeastGap(c.measure.pixelSize, c.measure.unit) - 1e-9);
        EXPECT_GE(fit.letterSpacing, -kResetLineMaximumTightening * c.measure.unit - 1e-9);
        const int letters = c.measure.wordLetters + c.measure.countLetters + c.measure.countdownLetters;
        if (!fit.wordRoom) EXPECT_LE(texts.total() + fit.letterSpacing * letters + fit.gap, c.measure.room + 1e-9);
    }
    // The least gap: 0.3 of the text's size, never under the tile's 2 units.
    EXPECT_DOUBLE_EQ(compactResetLineLeastGap(9, 1), 2.7);
    EXPECT_DOUBLE_EQ(compactResetLineLeastGap(10, 1), 3);
    EXPECT_DOUBLE_EQ(compactResetLineLeastGap(9, 2), 4);
}

} // namespace
} // namespace tessory::app

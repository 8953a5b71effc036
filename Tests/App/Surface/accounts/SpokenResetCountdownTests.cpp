// The time to the next reset as a tile speaks and draws it in each language:
// Chinese speaks its unit as a word and draws the letter as English does; the states without a time
// stay what they are in each.

#include "Surface/accounts/SpokenResetCountdown.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using product::ProductLanguage;

TEST(SpokenResetCountdownTests, EachLanguageReadsTheUnitAsItsOwn) {
    const struct {
        const char* countdown;
        const char* chinese;
        const char* english;
        const char* drawnInChinese;
    } cases[] = {
        {"3H", "3小时", "3H", "3H"},
        {"12D", "12天", "12D", "12D"},
        {"1M", "1分钟", "1M", "1M"},
        {"待更新", "待更新", "Pending", "待更新"},
        {"\u2014", "\u2014", "\u2014", "\u2014"},
        // Not a countdown the tiles make: shown as it is.
        {"H", "H", "H", "H"},
        {"3X", "3X", "3X", "3X"},
        {"a3H", "a3H", "a3H", "a3H"},
        {"", "", "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.countdown);
        EXPECT_EQ(spokenResetCountdown(row.countdown, ProductLanguage::simplifiedChinese), row.chinese);
        EXPECT_EQ(spokenResetCountdown(row.countdown, ProductLanguage::english), row.english);
        EXPECT_EQ(tileResetCountdown(row.countdown, ProductLanguage::simplifiedChinese), row.drawnInChinese);
        EXPECT_EQ(tileResetCountdown(row.countdown, ProductLanguage::english), row.english);
    }
}

} // namespace
} // namespace tessory::app

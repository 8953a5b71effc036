// The panel's own dates with any fields a caller names: a date alone and a
// date with its time, as the AI page writes them, follow the same rule as the
// news card's (whose table is in WorkspaceNewsPresentationTests).

#include "Surface/decisions/UserDateForm.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tessory::app {
namespace {

// The user's time locale whatever the panel's language; an English panel
// with a Chinese locale keeps that locale's hours in English words, and a
// date alone has no hour to keep; no locale or an unknown one gives the
// panel's language.
TEST(UserDateFormTests, ADateAloneAndADateWithItsTimeFollowTheTimeLocaleAsFarAsThePanelAllows) {
    using namespace std::chrono;
    const platform::WallTime moment{sys_days{2027y / January / 4} + 19h + 50min};
    struct Case {
        bool english;
        const char* timeLocale;
        const char* locale;
        const char* dateSkeleton;
        const char* date;
        const char* timeSkeleton;
        const char* time;
    };
    const Case cases[] = {
        {true, "en_US.UTF-8", "en_US", "yMMMd", "Jan 4, 2027", "yMMMdjmm", "Jan 4, 2027, 7:50\u202fPM"},
        {true, "en_GB.UTF-8", "en_GB", "yMMMd", "4 Jan 2027", "yMMMdjmm", "4 Jan 2027, 19:50"},
        {false, "zh_CN.UTF-8", "zh_CN", "yMMMd", "2027年1月4日", "yMMMdjmm", "2027年1月4日 19:50"},
        // A Chinese panel with an English time locale: that locale's form whole.
        {false, "en_US.UTF-8", "en_US", "yMMMd", "Jan 4, 2027", "yMMMdjmm", "Jan 4, 2027, 7:50\u202fPM"},
        {false, "de_DE@euro", "de_DE", "yMMMd", "4. Jan. 2027", "yMMMdjmm", "4. Jan. 2027, 19:50"},
        // An English panel shows no Chinese.
        {true, "zh_CN.UTF-8", "en", "yMMMd", "Jan 4, 2027", "yMMMdHmm", "Jan 4, 2027, 19:50"},
        {true, "zh_TW.UTF-8", "en", "yMMMd", "Jan 4, 2027", "yMMMdhmm", "Jan 4, 2027, 7:50\u202fPM"},
        // No locale: the panel's language on a 24-hour clock.
        {true, "C", "en", "yMMMd", "Jan 4, 2027", "yMMMdHmm", "Jan 4, 2027, 19:50"},
        {false, "C.UTF-8", "zh_Hans", "yMMMd", "2027年1月4日", "yMMMdHmm", "2027年1月4日 19:50"},
        {true, "", "en", "yMMMd", "Jan 4, 2027", "yMMMdHmm", "Jan 4, 2027, 19:50"},
        // A name ICU does not know: the panel's language and its own cycle.
        {true, "xx_YY.UTF-8", "en", "yMMMd", "Jan 4, 2027", "yMMMdjmm", "Jan 4, 2027, 7:50\u202fPM"},
    };
    for (const auto& c : cases) {
        const auto shown = std::string(c.english ? "English panel, " : "Chinese panel, ") + c.timeLocale;
        const auto date = userDateForm(c.english, c.timeLocale, "yMMMd");
        EXPECT_EQ(date, (UserDateForm{c.locale, c.dateSkeleton})) << shown;
        EXPECT_EQ(userDateText(moment, date, "UTC"), c.date) << shown;
        const auto time = userDateForm(c.english, c.timeLocale, "yMMMdjmm");
        EXPECT_EQ(time, (UserDateForm{c.locale, c.timeSkeleton})) << shown;
        EXPECT_EQ(userDateText(moment, time, "UTC"), c.time) << shown;
    }
}

} // namespace
} // namespace tessory::app

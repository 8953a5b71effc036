// The user's time locale as POSIX orders its variables, and what ICU knows
// of a locale's names and hours.

#include "TessoryPlatform/text/TimeLocale.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessory::platform {
namespace {

TEST(TimeLocaleTests, LcAllThenLcTimeThenLangAndNeverLcMessages) {
    using Environment = std::map<std::string, std::string, std::less<>>;
    struct Case {
        Environment environment;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}}, "en_GB.UTF-8"},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}, {"LC_ALL", "fr_FR"}}, "fr_FR"},
        {{{"LC_MESSAGES", "en_US.UTF-8"}}, ""},
        {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "de_DE"}}, "de_DE"},
        // Set but empty counts as unset.
        {{{"LC_ALL", ""}, {"LC_TIME", ""}, {"LANG", "en_US"}}, "en_US"},
        {{{"LC_ALL", ""}, {"LANG", ""}}, ""},
    };
    for (const auto& testCase : cases) {
        // The lookup is passed in as a function, so each case brings its own variables and the
        // process environment is neither read nor changed. It returns an empty optional for a
        // missing variable and an empty string for one set to nothing; the search must go on to
        // the next name in both cases.
        const auto name = timeLocaleName([&](std::string_view variable) -> std::optional<std::string> {
            const auto found = testCase.environment.find(variable);
            return found == testCase.environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        EXPECT_EQ(name, testCase.expected);
    }
}

TEST(TimeLocaleTests, KnownLocalesAndTheirHourCycles) {
    struct Case {
        const char* locale;
        bool known;
        bool twelveHour;
    };
    // Language alone does not settle the hour cycle: zh_CN uses 24 hours and zh_TW 12.
    const Case cases[] = {
        {"en_US", true, true},   {"en_GB", true, false}, {"de_DE", true, false}, {"de_AT", true, false},
        {"zh_CN", true, false},  {"zh_TW", true, true},  {"ko_KR", true, true},  {"fr_CA", true, false},
        {"xx_YY", false, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(localeIsKnown(testCase.locale), testCase.known) << testCase.locale;
        // The hour cycle is asked for known locales, so the last value of the xx_YY row is not
        // checked.
        if (testCase.known) EXPECT_EQ(localeUsesTwelveHourClock(testCase.locale), testCase.twelveHour) << testCase.locale;
    }
    // The empty name is what timeLocaleName gives when nothing is set, and it must not count as a
    // locale.
    EXPECT_FALSE(localeIsKnown(""));
}

} // namespace
} // namespace tessory::platform

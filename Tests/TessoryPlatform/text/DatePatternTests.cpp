// Dates read with a fixed pattern: the whole text must match, the zone in the
// text decides the instant.

#include "TessoryPlatform/text/DatePattern.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

// The pattern asks for a weekday name, a numeric day, seconds and a zone, so a text that lacks the
// seconds or uses the ISO order must be refused.
constexpr std::string_view kRss = "EEE, dd MMM yyyy HH:mm:ss Z";

WallTime unix(std::int64_t seconds) { return WallTime(std::chrono::seconds(seconds)); }

TEST(DatePatternTests, ReadsTheRssFormWithItsOffset) {
    struct Case {
        const char* text;
        // An empty value means the text must be refused; otherwise it is the expected count of
        // seconds since 1970-01-01 UTC.
        std::optional<std::int64_t> unixSeconds;
    };
    // The first four rows name one instant: 09:30 at +0100 and 03:30 at -0500 are both 08:30 UTC.
    // The 1791 row lies before the epoch and must come back as a negative count, while 1600 and
    // 9999 must be refused.
    const Case cases[] = {
        {"Sat, 01 Mar 2025 08:30:00 +0000", 1'740'817'800},
        {"Sat, 01 Mar 2025 09:30:00 +0100", 1'740'817'800},
        {"Sat, 01 Mar 2025 03:30:00 -0500", 1'740'817'800},
        {"Sat, 01 Mar 2025 08:30:00 GMT", 1'740'817'800},
        {"2025-03-01T08:30:00Z", std::nullopt},
        {"Sat, 01 Mar 2025 08:30:00 +0000 trailing", std::nullopt},
        {"Sat, 01 Mar 2025 08:30 +0000", std::nullopt},
        {"Sat, 32 Mar 2025 08:30:00 +0000", std::nullopt},
        {"", std::nullopt},
        {"\xff", std::nullopt},
        {"Sat, 01 Jan 1600 00:00:00 +0000", std::nullopt}, // beyond what the clock's arithmetic holds
        {"Fri, 01 Jan 9999 00:00:00 +0000", std::nullopt},
        {"Sat, 01 Jan 1791 00:00:00 +0000", -5'648'659'200},
    };
    for (const auto& testCase : cases) {
        const auto parsed = parseDateWithPattern(testCase.text, kRss, "en_US_POSIX");
        if (testCase.unixSeconds) {
            // ASSERT leaves the test on an empty result, so the dereference on the next line is
            // reached with a value.
            ASSERT_TRUE(parsed) << testCase.text;
            EXPECT_EQ(*parsed, unix(*testCase.unixSeconds)) << testCase.text;
        } else {
            EXPECT_FALSE(parsed) << testCase.text;
        }
    }
}

TEST(DatePatternTests, WritesAMomentInTheLocalesOwnOrderAndHourCycle) {
    // Mid-month at noon UTC: the same month in every time zone the test may run in.
    const auto moment = unix(1'742'040'000); // 2025-03-15 12:00 UTC
    struct Case {
        const char* locale;
        std::vector<std::string> contains;
        std::vector<std::string> lacks;
    };
    const Case cases[] = {
        {"en_US", {"Mar", "M"}, {}},
        {"de_DE", {"M\u00e4r"}, {"AM", "PM"}},
        {"zh_CN", {"3\u6708"}, {"Mar"}},
    };
    for (const auto& testCase : cases) {
        // No zone is passed here, so the hour and even the day may differ between machines. That
        // is why the rows look for month names and day-period markers and not for a whole text.
        // The "j" in the skeleton lets the locale choose its hour cycle, so German must show
        // neither AM nor PM.
        const auto text = formatDateWithSkeleton(moment, "MMMdjmm", testCase.locale);
        for (const auto& piece : testCase.contains) EXPECT_NE(text.find(piece), std::string::npos) << text;
        for (const auto& piece : testCase.lacks) EXPECT_EQ(text.find(piece), std::string::npos) << text;
    }
}

TEST(DatePatternTests, WritesTheDayOfTheNamedZoneAtItsBoundaryAndAcrossDaylightSaving) {
    struct Case {
        std::int64_t unixSeconds;
        const char* zone;
        const char* text;
    };
    // The whole text is compared, including the narrow no-break space U+202F before AM and PM; an
    // ordinary space there would fail.
    const Case cases[] = {
        // Midnight at UTC+08:00 is 16:00 UTC of the day before.
        {1'798'646'400, "Asia/Shanghai", "Dec 31, 2026, 12:00\u202fAM"},
        {1'798'646'400 - 1, "Asia/Shanghai", "Dec 30, 2026, 11:59\u202fPM"},
        {1'798'646'400, "UTC", "Dec 30, 2026, 4:00\u202fPM"},
        // New York leaves daylight saving at 2026-11-01 06:00 UTC: 1:30 comes twice.
        {1'793'511'000, "America/New_York", "Nov 1, 2026, 1:30\u202fAM"}, // 05:30 UTC, EDT
        {1'793'514'600, "America/New_York", "Nov 1, 2026, 1:30\u202fAM"}, // 06:30 UTC, EST
        {1'793'507'400, "America/New_York", "Nov 1, 2026, 12:30\u202fAM"},
        {1'793'500'200, "America/New_York", "Oct 31, 2026, 10:30\u202fPM"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(formatDateWithSkeleton(unix(testCase.unixSeconds), "yMMMdjmm", "en_US", testCase.zone), testCase.text)
            << testCase.unixSeconds << " " << testCase.zone;
    }
    // The zone counts even when the skeleton has no hour: this instant is still Dec 30 in UTC.
    EXPECT_EQ(formatDateWithSkeleton(unix(1'798'646'400), "yMMMd", "en_US", "Asia/Shanghai"), "Dec 31, 2026");
}

} // namespace
} // namespace tessory::platform

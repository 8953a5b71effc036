/*
 * Checks the conversions between the system clock and three written forms of an instant: seconds
 * since 2001 as a double, whole milliseconds since 1970, and ISO 8601 text. The expected instants
 * are built from calendar dates with std::chrono, independently of the code under test. The edge
 * cases are instants before an epoch, where rounding direction shows, and those near or beyond the
 * ends of the clock's range.
 */
#include "TessoryPlatform/base/JsonDate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using namespace std::chrono;

TEST(JsonDateTests, SwiftDateFollowsFoundationsReferenceDate) {
    EXPECT_EQ(SwiftDate::fromSystemTime(sys_days(2001y / January / 1)).secondsSinceReferenceDate, 0.0);
    // The start of 2001 is 978307200 seconds after the start of 1970, which leaves 1.5.
    EXPECT_EQ(SwiftDate::fromUnixSeconds(978307201.5).secondsSinceReferenceDate, 1.5);
    EXPECT_EQ(SwiftDate{1.5}.millisecondsSince1970(), 978307201500.0);
    const SystemTime instant = sys_days(1999y / December / 31) + 23h + 59min + 59s + 999ms;
    // A double of seconds holds about a microsecond at this distance from 2001, not nanoseconds.
    EXPECT_LT(abs(SwiftDate::fromSystemTime(instant).systemTime() - instant), 1us);
    // The instant is one millisecond before 2000, and 2000 was a leap year: 366 days of 86400
    // seconds are 31622400, plus the 0.001.
    EXPECT_EQ(SwiftDate::fromSystemTime(instant).secondsSinceReferenceDate, -31622400.001);
    EXPECT_LT(SwiftDate::fromSystemTime(instant), SwiftDate{});
}

TEST(JsonDateTests, TheEarliestInstantsTheClockHoldsAreCountedWithoutOverflow) {
    // 2001 minus 1700 is more nanoseconds than 64 bits hold below 1970.
    const SystemTime early = sys_days(1700y / January / 1) + 500ms;
    // From 1700 to 2001 are 109938 days, or 9498643200 seconds, less the half second. Signed
    // 64-bit nanoseconds reach only about 9.22e9 seconds, so subtracting the two instants in the
    // clock's own unit would overflow.
    EXPECT_EQ(SwiftDate::fromSystemTime(early).secondsSinceReferenceDate, -9'498'643'199.5);
    // Exact equality holds here because a half is a binary fraction, which the double keeps
    // without rounding.
    EXPECT_EQ(SwiftDate::fromSystemTime(early).systemTime(), early);
    EXPECT_LT(SwiftDate::fromSystemTime(SystemTime::min()).secondsSinceReferenceDate, -1.0e10);
}

TEST(JsonDateTests, UnixMillisecondsFloorTowardThePast) {
    EXPECT_EQ(unixMilliseconds(SystemTime(microseconds(1500))), 1);
    // This is -1.5 milliseconds: integer division would cut it to -1, a later instant, while the
    // floor gives -2.
    EXPECT_EQ(unixMilliseconds(SystemTime(microseconds(-1500))), -2);
    EXPECT_EQ(fromUnixMilliseconds(1714566615250), SystemTime(milliseconds(1714566615250)));
}

TEST(JsonDateTests, Iso8601FormatsInUtcAndTruncates) {
    // Rounding would carry 999.999 milliseconds into the next second; truncation must leave both
    // the second and the .999 alone.
    const SystemTime instant = sys_days(1970y / January / 1) + 999ms + 999us;
    EXPECT_EQ(formatIso8601(instant, Iso8601Fraction::none), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatIso8601(instant, Iso8601Fraction::milliseconds), "1970-01-01T00:00:00.999Z");
    // This is 999 milliseconds before 1970. The second must be floored to 23:59:59 so that the
    // fraction left over is a positive .001.
    EXPECT_EQ(formatIso8601(sys_days(1969y / December / 31) + 23h + 59min + 59s + 1ms, Iso8601Fraction::milliseconds),
              "1969-12-31T23:59:59.001Z");
}

TEST(JsonDateTests, Iso8601Parsing) {
    struct Case {
        std::string text;
        Iso8601ParseOptions options;
        std::optional<SystemTime> expected;
    };
    using Rule = Iso8601ParseOptions::FractionRule;
    // The rows with +08:00 name this same instant: 07:59:58 on 1 March there is 23:59:58 on 29
    // February in UTC.
    const SystemTime base = sys_days(2024y / February / 29) + 23h + 59min + 58s;
    // Default options take a fraction of one to nine digits or none at all, and refuse an offset.
    // The clock's range ends partway through 11 April 2262 and begins partway through 21 September
    // 1677, so the last accepted rows lie on the nearest days that fit whole.
    const std::vector<Case> cases = {
        {"2024-02-29T23:59:58Z", {}, base},
        {"2024-02-29T23:59:58.5Z", {}, base + 500ms},
        {"2024-02-29T23:59:58.123456789Z", {}, base + 123456789ns},
        {"2024-02-29T23:59:58.250Z", {.fraction = Rule::required}, base + 250ms},
        {"2024-02-29T23:59:58Z", {.fraction = Rule::required}, std::nullopt},
        {"2024-02-29T23:59:58.250Z", {.fraction = Rule::forbidden}, std::nullopt},
        {"2024-03-01T07:59:58+08:00", {.allowOffset = true}, base},
        {"2024-03-01T07:59:58+08:00", {}, std::nullopt},
        {"2023-02-29T00:00:00Z", {}, std::nullopt}, // not a leap year
        {"2024-02-29T24:00:00Z", {}, std::nullopt},
        {"2024-02-29T23:59:60Z", {}, std::nullopt},
        {"2024-02-29t23:59:58Z", {}, std::nullopt},
        {"2024-02-29T23:59:58z", {}, std::nullopt},
        {"2024-02-29T23:59:58.Z", {}, std::nullopt},
        {"2024-02-29T23:59:58.1234567890Z", {}, std::nullopt},
        {"2024-02-29T23:59:58Z ", {}, std::nullopt},
        {"2024-2-29T23:59:58Z", {}, std::nullopt},
        {"0000-01-01T00:00:00Z", {}, std::nullopt},
        // Outside the clock's 64-bit nanoseconds: refused, not wrapped to another year.
        {"1012-01-02T03:04:05Z", {}, std::nullopt},
        {"9999-12-31T23:59:59Z", {}, std::nullopt},
        {"0001-01-01T00:00:00Z", {}, std::nullopt},
        {"2262-04-12T00:00:00Z", {}, std::nullopt},
        {"1677-09-21T00:00:00Z", {}, std::nullopt},
        {"2262-04-10T23:59:59.999999999Z", {}, sys_days(2262y / April / 10) + 23h + 59min + 59s + 999999999ns},
        {"1677-09-22T00:00:00Z", {}, sys_days(1677y / September / 22)},
        {"", {}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(parseIso8601(testCase.text, testCase.options), testCase.expected) << testCase.text;
    }
}

} // namespace
} // namespace tessory::platform

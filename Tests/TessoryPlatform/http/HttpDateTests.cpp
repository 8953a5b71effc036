/*
 * Runs a table of texts through parseHttpDate and compares each result with the expected Unix
 * seconds, where an empty optional stands for a refusal.
 */
#include "TessoryPlatform/http/HttpDate.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

TEST(HttpDateTests, ReadsOnlyTheStrictImfFixdate) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> unixSeconds;
    };
    // The 2261 case is 9183110400 s, close under the 9223372036 s that a signed 64-bit count of
    // nanoseconds holds. "Thu, 30 Feb 1995" would roll over to 2 March, itself a Thursday, so its
    // day name cannot give it away.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777}, // the example of RFC 9110 section 5.6.7
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Tue, 01 Jan 2261 00:00:00 GMT", 9183110400},
        {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt}, // beyond the clock's range
        {"Thu, 06 Nov 1000 08:49:37 GMT", std::nullopt}, // before the clock's range
        {"Mon, 06 Nov 1994 08:49:37 GMT", std::nullopt}, // the day name is not the date's
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt}, // RFC 850 form
        {"Sun Nov  6 08:49:37 1994", std::nullopt}, // asctime form
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
        {"Thu, 30 Feb 1995 08:49:37 GMT", std::nullopt},
        {" Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto parsed = parseHttpDate(testCase.text);
        // Must stay an ASSERT: a text parsed against expectation would otherwise reach the
        // dereference of an empty unixSeconds below.
        ASSERT_EQ(parsed.has_value(), testCase.unixSeconds.has_value()) << testCase.text;
        if (parsed) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(parsed->time_since_epoch()).count(),
                      *testCase.unixSeconds)
                << testCase.text;
        }
    }
}

} // namespace
} // namespace tessory::platform

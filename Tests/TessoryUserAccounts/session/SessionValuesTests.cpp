/*
 * Checks the session rules: how a date becomes whole milliseconds, when the dates of an activity
 * agree with each other and with a held expiry, when a session counts as valid, and what session
 * values show when printed. The activity tests work mostly in Unix milliseconds through
 * atMilliseconds, while the validity tests pass plain SwiftDate seconds through sessionOf. The
 * tests share no state, and no expectation rests on the value of a random identifier.
 */
#include "TessoryUserAccounts/session/AuthenticatedResponse.hpp"
#include "TessoryUserAccounts/session/ProtectedVaultContents.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"
#include "TessoryUserAccounts/profile/VerificationResult.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace tessory::useraccounts {
namespace {

using platform::SwiftDate;

// Takes milliseconds since the Unix epoch, fractions included, so a case can name a moment inside
// a millisecond.
SwiftDate atMilliseconds(double milliseconds) { return SwiftDate::fromUnixSeconds(milliseconds / 1000.0); }

TEST(SessionActivityTests, MillisecondsCoverTheYearsOneNineSevenZeroToNineNineNineNine) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The epoch itself gives no value: the accepted range runs from 1 ms to the last millisecond
    // of the year 9999, both ends included.
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate::fromUnixSeconds(0)), std::nullopt);
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate::fromUnixSeconds(0.001)), 1);
    // Neighbouring doubles of this size lie about 0.00003 s apart, fine enough for rounding to
    // give back the exact millisecond.
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate::fromUnixSeconds(253'402'300'799.999)), 253'402'300'799'999);
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate::fromUnixSeconds(253'402'300'800)), std::nullopt);
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate::fromUnixSeconds(-1)), std::nullopt);
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate{infinity}), std::nullopt);
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate{std::numeric_limits<double>::quiet_NaN()}), std::nullopt);
    // Halves away from zero.
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate::fromUnixSeconds(0.0625)), 63); // 62.5 exactly
    // SwiftDate counts from the start of 2001, which lies 978'307'200 s after the Unix epoch, so
    // the two scales must not be mixed.
    EXPECT_EQ(SessionActivity::milliseconds(SwiftDate{0}), 978'307'200'000);
}

// The idle expiry has to equal the earlier of last sighting plus seven days and the absolute
// expiry, to the millisecond.
TEST(SessionActivityTests, ConsistencyTiesTheIdleExpiryToTheLastSightingAndTheAbsoluteExpiry) {
    constexpr double kDay = 86'400'000;
    const double seen = 1'700'000'000'000;
    // Thirty days leave the seven-day rule in charge; the capped cases use one day instead, where
    // the earlier of 7 and 1 days is the absolute expiry.
    const double absolute = seen + 30 * kDay;
    struct Case {
        const char* name;
        SessionActivity activity;
        // The absolute expiry the activity is compared with, in whole milliseconds: absolute + 0.4
        // still matches, absolute + 1 does not.
        double held;
        bool consistent;
    };
    // Each activity lists the absolute expiry, the idle expiry and the last sighting, in that
    // order. With all three equal the idle expiry does equal its cap, yet the result is false,
    // because a sighting must come before the expiry.
    const std::vector<Case> cases = {
        {"seven days idle", {atMilliseconds(absolute), atMilliseconds(seen + 7 * kDay), atMilliseconds(seen)},
         absolute, true},
        {"one millisecond more", {atMilliseconds(absolute), atMilliseconds(seen + 7 * kDay + 1), atMilliseconds(seen)},
         absolute, false},
        {"one millisecond less", {atMilliseconds(absolute), atMilliseconds(seen + 7 * kDay - 1), atMilliseconds(seen)},
         absolute, false},
        {"capped by the absolute expiry",
         {atMilliseconds(seen + kDay), atMilliseconds(seen + kDay), atMilliseconds(seen)}, seen + kDay, true},
        {"cap passed", {atMilliseconds(seen + kDay), atMilliseconds(seen + 2 * kDay), atMilliseconds(seen)},
         seen + kDay, false},
        {"seen at the idle expiry", {atMilliseconds(seen + kDay), atMilliseconds(seen), atMilliseconds(seen)},
         seen + kDay, false},
        {"seen at the absolute expiry", {atMilliseconds(seen), atMilliseconds(seen), atMilliseconds(seen)}, seen,
         false},
        {"another absolute expiry", {atMilliseconds(absolute), atMilliseconds(seen + 7 * kDay), atMilliseconds(seen)},
         absolute + 1, false},
        {"the same millisecond", {atMilliseconds(absolute), atMilliseconds(seen + 7 * kDay), atMilliseconds(seen)},
         absolute + 0.4, true},
        {"a date out of range", {atMilliseconds(absolute), atMilliseconds(seen + 7 * kDay), atMilliseconds(0)},
         absolute, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.activity.isConsistent(atMilliseconds(testCase.held)), testCase.consistent) << testCase.name;
    }
}

// Both numbers are seconds on SwiftDate's own scale, directly comparable with the now of 1000 used
// below.
ProtectedSession sessionOf(AccountEnvironment environment, double absolute, double idle) {
    return {OpaqueCredential("token"), std::move(environment), SwiftDate{absolute}, SwiftDate{idle}};
}

TEST(ProtectedSessionTests, ValidOnlyInItsEnvironmentBeforeBothExpiries) {
    const auto production = AccountEnvironment::production();
    const SwiftDate now{1000};
    EXPECT_TRUE(sessionOf(production, 2000, 1500).isValid(production, now));
    EXPECT_FALSE(sessionOf(production, 2000, 1000).isValid(production, now)); // idle expiry is now
    // Both limits are exclusive: a session whose expiry equals now is already over.
    EXPECT_FALSE(sessionOf(production, 1000, 1000).isValid(production, now));
    // Both dates lie in the future here; the order alone makes the session invalid.
    EXPECT_FALSE(sessionOf(production, 2000, 2500).isValid(production, now)); // idle after absolute
    EXPECT_FALSE(sessionOf(AccountEnvironment::dev2(), 2000, 1500).isValid(production, now));
    // The first text matches production and the second does not, so both parts of an environment
    // count.
    EXPECT_FALSE(sessionOf({"production", "other"}, 2000, 1500).isValid(production, now));
    // An infinite expiry is later than any now but is still refused.
    EXPECT_FALSE(
        sessionOf(production, std::numeric_limits<double>::infinity(), 1500).isValid(production, now));
}

template <class Value>
std::string printedSessionValue(const Value& value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// These values carry a token, an email address or a verifier, so a stream gets a fixed label and
// none of the content.
TEST(ProtectedSessionTests, SessionValuesPrintOnlyTheirFixedTexts) {
    const auto session = sessionOf(AccountEnvironment::production(), 2000, 1500);
    const ProtectedLoginContext login("a@example.com", "Mac", AccountEnvironment::production(), platform::Uuid::random(),
                                      false, platform::Uuid::random(), FlowVerifier());
    EXPECT_EQ(printedSessionValue(session), "<protected-session>");
    EXPECT_EQ(printedSessionValue(login), "<protected-login>");
    EXPECT_EQ(printedSessionValue(PendingRevocation{platform::Uuid::random(), session}), "<pending-revocation>");
    EXPECT_EQ(printedSessionValue(AuthenticationResult{session, UserProfile{}}), "<authentication-result>");
    const AuthenticatedOperationFailure failure(AccountErrorCase::conflict, SessionActivity{});
    EXPECT_EQ(printedSessionValue(failure), "<authenticated-operation-failure>");
    // The exception text is the same label, while code can still read the error through cause().
    EXPECT_STREQ(failure.what(), "<authenticated-operation-failure>");
    EXPECT_EQ(failure.cause(), AccountErrorCase::conflict);
}

TEST(ProtectedSessionTests, ALoginStartsWithoutFlowOrVerification) {
    const ProtectedLoginContext login("a@example.com", "Mac", AccountEnvironment::dev2(), platform::Uuid::random(),
                                      false, platform::Uuid::random(), FlowVerifier());
    EXPECT_FALSE(login.revokeOnly);
    EXPECT_FALSE(login.flow);
    EXPECT_FALSE(login.verificationOperationID);
    EXPECT_EQ(login.environment, AccountEnvironment::dev2());
}

} // namespace
} // namespace tessory::useraccounts

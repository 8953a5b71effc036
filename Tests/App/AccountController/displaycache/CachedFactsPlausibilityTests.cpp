// Which cached card facts are plausible enough to write or show: one table of
// facts, each changed in one member from facts that pass, at and just past
// every bound.

#include "AccountController/displaycache/CachedFactsPlausibility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace tessory::testing {
namespace {

using boundary::CodexAccountFacts;

// Every case is judged against this fixed time, so the bounds near "now" give the same result
// whenever the suite runs. The number counts from SwiftDate's reference date, not from the Unix
// epoch.
constexpr platform::SwiftDate kCachedFactsPlausibilityNow{800'000'000};

// Stays on the reference-date scale, with positive offsets in the future: 3600 gives 800,003,600
// and -60 gives 799,999,940.
platform::SwiftDate secondsFromNow(double seconds) { return {kCachedFactsPlausibilityNow.secondsSinceReferenceDate + seconds}; }
// Serves the bounds that are absolute rather than relative to now. unixSeconds(0) is the Unix
// epoch itself, whereas secondsFromNow(0) would be the judging time.
platform::SwiftDate unixSeconds(double seconds) { return platform::SwiftDate::fromUnixSeconds(seconds); }

// Each case starts from a fresh result of this function, so a rejected row can be put down to its
// own change. These facts must therefore pass as they stand, which the "plausible" row checks.
// membershipObservedAt stays unset although a plan is present, so that row also shows that a plan
// passes here without an observation time of its own.
CodexAccountFacts plausibleFacts() {
    CodexAccountFacts facts;
    facts.id = "5e1f";
    facts.name = "Ada";
    facts.email = "ada@example.com";
    facts.membership = "plus";
    facts.remainingQuota = "42%";
    // Zero is the lowest count that passes; the row with -1 is refused.
    facts.quotaRefreshCount = 0;
    facts.resetsAt = secondsFromNow(3600);
    facts.profileObservedAt = secondsFromNow(-60);
    facts.quotaObservedAt = secondsFromNow(-60);
    facts.quotaWindow = "primary";
    return facts;
}

// The name also becomes the generated test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct PlausibilityCase {
    const char* name;
    // Edits the facts in place. It may also replace them entirely, as the two rows that assign an
    // empty CodexAccountFacts do.
    std::function<void(CodexAccountFacts&)> change;
    bool valid;
};

class CachedFactsPlausibility : public ::testing::TestWithParam<PlausibilityCase> {};

// The change runs before the check and works on a local copy, so no row can affect another and
// their order does not matter.
TEST_P(CachedFactsPlausibility, JudgesEachMember) {
    CodexAccountFacts facts = plausibleFacts();
    GetParam().change(facts);
    EXPECT_EQ(app::validCachedFacts(facts, kCachedFactsPlausibilityNow), GetParam().valid);
}

// At namespace scope these constants can be used by the table's lambdas without a capture.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Limits come in pairs that pin the exact edge: an observation 5 seconds ahead passes and 6 fails,
// a name of 128 characters passes and 129 fails, Unix second 253,402,300,799 passes as a reset
// time and the next one fails. When a bound moves, change both rows of its pair. The last row
// keeps "42%" but removes its observation time, so a quota has to come with one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CachedFactsPlausibility,
    ::testing::Values(
        PlausibilityCase{"plausible", [](auto&) {}, true},
        // Observation times.
        PlausibilityCase{"onlyAResetTimeAndNoObservation",
                         [](auto& facts) {
                             // Clearing everything first matters: the baseline's observation times
                             // would otherwise remain. What is left is an id and a reset time that
                             // is valid by itself, so the refusal comes from having no
                             // observation.
                             facts = CodexAccountFacts{};
                             facts.id = "5e1f";
                             facts.resetsAt = secondsFromNow(3600);
                         },
                         false},
        PlausibilityCase{"onlyAMembershipObservation",
                         [](auto& facts) {
                             // The counterpart of the row above: one membership observation is
                             // enough, with no name, email or quota. Its time equals the judging
                             // time, so an age of zero passes.
                             facts = CodexAccountFacts{};
                             facts.id = "5e1f";
                             facts.membership = "pro";
                             facts.membershipObservedAt = kCachedFactsPlausibilityNow;
                         },
                         true},
        PlausibilityCase{"quotaObservedFiveSecondsAhead",
                         [](auto& facts) { facts.quotaObservedAt = secondsFromNow(5); }, true},
        PlausibilityCase{"quotaObservedSixSecondsAhead", [](auto& facts) { facts.quotaObservedAt = secondsFromNow(6); },
                         false},
        PlausibilityCase{"profileObservedAtTheUnixEpoch", [](auto& facts) { facts.profileObservedAt = unixSeconds(0); },
                         false},
        PlausibilityCase{"profileObservedJustAfterTheUnixEpoch",
                         [](auto& facts) { facts.profileObservedAt = unixSeconds(1); }, true},
        PlausibilityCase{"membershipObservedAtNaN",
                         [](auto& facts) { facts.membershipObservedAt = platform::SwiftDate{kNaN}; }, false},
        // Name.
        PlausibilityCase{"nameWithAnAtSign", [](auto& facts) { facts.name = "ada@example.com"; }, false},
        PlausibilityCase{"nameOfBlanks", [](auto& facts) { facts.name = " \n "; }, false},
        PlausibilityCase{"nameWithAControlCharacter", [](auto& facts) { facts.name = "Ada\x07"; }, false},
        PlausibilityCase{"nameOf128Characters", [](auto& facts) { facts.name = std::string(128, 'a'); }, true},
        PlausibilityCase{"nameOf129Characters", [](auto& facts) { facts.name = std::string(129, 'a'); }, false},
        // Plan.
        PlausibilityCase{"planInBlanks", [](auto& facts) { facts.membership = "  plus \n"; }, true},
        PlausibilityCase{"planOfBlanks", [](auto& facts) { facts.membership = "   "; }, false},
        PlausibilityCase{"planWithAFormatCharacter", [](auto& facts) { facts.membership = "pl\u200Bus"; }, false},
        PlausibilityCase{"planOf129Characters", [](auto& facts) { facts.membership = std::string(129, 'p'); }, false},
        PlausibilityCase{"planNotUtf8", [](auto& facts) { facts.membership = "pl\xFFus"; }, false},
        // Refresh count and window.
        PlausibilityCase{"negativeRefreshCount", [](auto& facts) { facts.quotaRefreshCount = -1; }, false},
        PlausibilityCase{"secondaryWindow", [](auto& facts) { facts.quotaWindow = "secondary"; }, true},
        PlausibilityCase{"otherWindow", [](auto& facts) { facts.quotaWindow = "weekly"; }, false},
        // Reset time.
        PlausibilityCase{"resetAtTheLastSecondOfYear9999",
                         [](auto& facts) { facts.resetsAt = unixSeconds(253'402'300'799); }, true},
        PlausibilityCase{"resetAfterYear9999", [](auto& facts) { facts.resetsAt = unixSeconds(253'402'300'800); },
                         false},
        PlausibilityCase{"resetAtTheUnixEpoch", [](auto& facts) { facts.resetsAt = unixSeconds(0); }, false},
        PlausibilityCase{"resetInfinite", [](auto& facts) { facts.resetsAt = platform::SwiftDate{kInfinity}; }, false},
        // Remaining quota.
        PlausibilityCase{"quotaOf100", [](auto& facts) { facts.remainingQuota = "100%"; }, true},
        PlausibilityCase{"quotaOfZeroWithFraction", [](auto& facts) { facts.remainingQuota = "0.5%"; }, true},
        PlausibilityCase{"quotaOver100", [](auto& facts) { facts.remainingQuota = "100.5%"; }, false},
        PlausibilityCase{"quotaNegative", [](auto& facts) { facts.remainingQuota = "-1%"; }, false},
        PlausibilityCase{"quotaWithoutPercentSign", [](auto& facts) { facts.remainingQuota = "50"; }, false},
        PlausibilityCase{"quotaWithTrailingText", [](auto& facts) { facts.remainingQuota = "50 %"; }, false},
        PlausibilityCase{"quotaOnlyAPercentSign", [](auto& facts) { facts.remainingQuota = "%"; }, false},
        PlausibilityCase{"quotaNaN", [](auto& facts) { facts.remainingQuota = "nan%"; }, false},
        PlausibilityCase{"quotaWithoutItsObservation", [](auto& facts) { facts.quotaObservedAt.reset(); }, false}),
    [](const ::testing::TestParamInfo<PlausibilityCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing

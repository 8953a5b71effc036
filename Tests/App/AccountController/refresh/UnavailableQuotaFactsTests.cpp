// Which failures keep the last quota (stale) and which forget the remembered
// display, and what an account card shows after each.

#include "AccountController/refresh/UnavailableQuotaFacts.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::UnavailableQuotaError;
using app::ZudoRerazErrorCase;
using Kind = app::ZudoRerazReadFailure::Kind;

// Packs a value into an exception_ptr so that unrelated exception types fit one table column. E is
// deduced from the argument, so the stored exception keeps its concrete type and can be caught by
// it.
template <class E>
std::exception_ptr error(E value) {
    return std::make_exception_ptr(std::move(value));
}

// The HTTP status alone can decide: 401 and 403 count as credential rejections, while 402 and 404
// set no flag. An import rejection with status 400 needs its code as well, since invalid_grant is
// permanent and without a code nothing is set.
TEST(UnavailableQuotaFacts, EachErrorIsTransientPermanentOrACredentialRejection) {
    struct Case {
        std::string name;
        std::exception_ptr error;
        // The flags are not exclusive: an identity mismatch is permanent and a credential
        // rejection at once. All three false is a valid answer too, given for cancellations and
        // for exception types the classifier does not know.
        UnavailableQuotaError expected; // transient, permanent, credential
    };
    const std::vector<Case> cases = {
        {"timeout", error(app::ZudoRerazReadFailure(Kind::timeout)), {true, false, false}},
        {"rate limited", error(app::ZudoRerazReadFailure(Kind::rateLimited, 429)), {true, false, false}},
        {"offline", error(app::ZudoRerazReadFailure(Kind::offline)), {true, false, false}},
        {"malformed quota", error(app::ZudoRerazReadFailure(Kind::malformedQuota)), {true, false, false}},
        {"invalid response", error(app::ZudoRerazReadFailure(Kind::invalidResponse)), {false, false, false}},
        {"access rejected", error(app::ZudoRerazReadFailure(Kind::accessRejected, 401)), {false, false, true}},
        {"http 403", error(app::ZudoRerazReadFailure(Kind::httpRejected, 403)), {false, false, true}},
        {"http 401", error(app::ZudoRerazReadFailure(Kind::httpRejected, 401)), {false, false, true}},
        {"http 402", error(app::ZudoRerazReadFailure(Kind::httpRejected, 402)), {false, false, false}},
        {"http 404", error(app::ZudoRerazReadFailure(Kind::httpRejected, 404)), {false, false, false}},
        {"unauthorized", error(app::ZudoRerazError(ZudoRerazErrorCase::unauthorized)), {false, false, true}},
        {"identity mismatch", error(app::ZudoRerazError(ZudoRerazErrorCase::identityMismatch)), {false, true, true}},
        {"service unavailable", error(app::ZudoRerazError(ZudoRerazErrorCase::unavailable)), {true, false, false}},
        {"cancelled", error(app::ZudoRerazError(ZudoRerazErrorCase::cancelled)), {false, false, false}},
        {"permanent rejection", error(app::ZudoRerazImportRejection(400, "invalid_grant")), {false, true, true}},
        {"rejection without code", error(app::ZudoRerazImportRejection(400, std::nullopt)), {false, false, false}},
        {"URL load timed out",
         error(platform::HttpTransportError(platform::HttpTransportErrorKind::timedOut)),
         {true, false, false}},
        {"URL load cancelled",
         error(platform::HttpTransportError(platform::HttpTransportErrorKind::cancelled)),
         {false, false, false}},
        {"another type", error(std::runtime_error("other")), {false, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::classifyUnavailableQuotaError(c.error), c.expected) << c.name;
}

// The three observation times differ (100, 200 and 300), so a result that mixed up the profile,
// membership and quota times would not compare equal.
boundary::CodexAccountFacts cachedFacts() {
    boundary::CodexAccountFacts facts;
    // Differs from the "seat" the tests pass in, which shows that the result takes its id from the
    // argument and not from the cache.
    facts.id = "old-id";
    facts.name = "Cached Name";
    facts.email = "cached@example.com";
    facts.membership = "plus";
    facts.remainingQuota = "42%";
    facts.quotaRefreshCount = 2;
    facts.resetsAt = platform::SwiftDate{900};
    facts.profileObservedAt = platform::SwiftDate{100};
    facts.membershipObservedAt = platform::SwiftDate{200};
    facts.quotaObservedAt = platform::SwiftDate{300};
    facts.quotaWindow = "5h";
    return facts;
}

TEST(UnavailableQuotaFacts, ATransientFailureKeepsTheLastQuotaMarkedStale) {
    const auto account = savedAccount(1);
    const UnavailableQuotaError transient{true, false, false};
    auto facts = app::unavailableQuotaFacts("seat", account, transient, cachedFacts(), std::nullopt);
    // The expected value starts as the whole snapshot and changes two fields, so the comparison
    // also proves that nothing else was touched.
    auto expected = cachedFacts();
    expected.id = "seat";
    expected.quotaIsStale = true;
    EXPECT_EQ(facts, expected);

    // A membership observed separately replaces the cached plan and its time even though the quota
    // could not be read: plus becomes pro. The quota keeps its old time, so a newer plan does not
    // make the stale quota look fresh.
    const app::MembershipObservation observation{"primary", std::nullopt, 0, "pro",
                                                 platform::WallTime(std::chrono::seconds(1'700'000'000))};
    facts = app::unavailableQuotaFacts("seat", account, transient, cachedFacts(), observation);
    EXPECT_EQ(facts.membership, "pro");
    // The observation holds a WallTime and the facts a SwiftDate, so the expected time is built
    // from the same Unix seconds.
    EXPECT_EQ(facts.membershipObservedAt, platform::SwiftDate::fromUnixSeconds(1'700'000'000));
    EXPECT_EQ(facts.quotaObservedAt, cachedFacts().quotaObservedAt) << "the card keeps its last quota time";
}

// When the failure is not transient, or there is no snapshot to keep, quota fields are dropped
// while name, email and membership survive as far as a source for them exists.
TEST(UnavailableQuotaFacts, OtherwiseOnlyTheIdentityIsShownWithoutAnyQuota) {
    auto account = savedAccount(1);
    // Set apart from the cached plan on purpose: with a cache the card still says plus, and only
    // without one does this plan show, stripped of its spaces and line break.
    account.plan = "  team \n";
    const UnavailableQuotaError rejected{false, false, true};

    auto withCache = app::unavailableQuotaFacts("seat", account, rejected, cachedFacts(), std::nullopt);
    EXPECT_EQ(withCache.id, "seat");
    EXPECT_EQ(withCache.name, "Cached Name");
    EXPECT_EQ(withCache.email, "cached@example.com");
    EXPECT_EQ(withCache.membership, "plus");
    EXPECT_EQ(withCache.profileObservedAt, cachedFacts().profileObservedAt);
    EXPECT_EQ(withCache.membershipObservedAt, cachedFacts().membershipObservedAt);
    EXPECT_FALSE(withCache.remainingQuota || withCache.quotaRefreshCount || withCache.resetsAt ||
                 withCache.quotaObservedAt || withCache.quotaWindow);
    // The stale mark belongs to a quota that is still shown, so it must not be set once the quota
    // is gone.
    EXPECT_FALSE(withCache.quotaIsStale);

    // A transient failure without a snapshot falls back the same way.
    const auto bare = app::unavailableQuotaFacts("seat", account, {true, false, false}, std::nullopt, std::nullopt);
    // Without a cached name the ID token supplies one. The email has no such fallback and stays
    // empty.
    EXPECT_EQ(bare.name, app::ZudoRerazTokenClaims::standardProfileNameFromToken(account.idToken));
    EXPECT_FALSE(bare.email);
    EXPECT_EQ(bare.membership, "team") << "the account's own plan, trimmed";
    EXPECT_FALSE(bare.remainingQuota || bare.quotaObservedAt);

    // The copy keeps the ID token but changes the account ID, so the two no longer match and the
    // token's name must not be used.
    auto foreign = account;
    foreign.accountID = "another-workspace";
    EXPECT_FALSE(app::unavailableQuotaFacts("seat", foreign, rejected, std::nullopt, std::nullopt).name)
        << "a token of another workspace names nobody";
}

TEST(UnavailableQuotaFacts, APlanIsShownOnlyWhenItIsShortPrintableText) {
    // Trimming comes before the checks, and the length limit is inclusive: 128 characters pass and
    // 129 do not. A control character inside the text refuses the whole plan. That literal is
    // split because a hex escape takes in every hex digit that follows, so "\x01am" would read the
    // a as part of the escape.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"plus", "plus"},
        {" pro\t", "pro"},
        {"", std::nullopt},
        {"  \n", std::nullopt},
        {std::string(128, 'a'), std::string(128, 'a')},
        {std::string(129, 'a'), std::nullopt},
        {"te\x01"
         "am",
         std::nullopt},
        {"\xff", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // A missing plan is printed as "-" so that its failure message still has a label.
    for (const auto& [plan, expected] : cases) EXPECT_EQ(app::acceptablePlan(plan), expected) << plan.value_or("-");
}

} // namespace
} // namespace tessory::testing

// The health reducer: duplicates and conflicts, worst state, freshness against
// the policy and one clock reading, and the downgrade of healthy results that
// rest on package-local or synthetic evidence.

#include "TessoryFoundation/health/FoundationOperationalHealthTestSupport.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthReducer.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tessory::foundation {
namespace {

using namespace testing::health;

// The reducer's idea of the present in all fixture tests; ages are measured back from here.
const auto kNow = dateFromMillisecondsSince1970(1'700'000'000'000);

// Counts its readings so a test can see the reducer reads it once per call.
struct FixedClock {
    FoundationDate date = kNow;
    // Held by pointer so that copies of the clock add to the same count, and so that the const
    // now() can change it.
    std::shared_ptr<int> readings = std::make_shared<int>(0);
    FoundationDate now() const {
        ++*readings;
        return date;
    }
};

// A negative argument gives a time after kNow, which the freshness test uses for an observation
// from the future.
FoundationDate secondsBefore(double seconds) { return kNow - FoundationSeconds(seconds); }

// The defaults describe a fact that needs no adjustment: observed right now and vouched for
// locally. Leaving observedAt out means kNow, while passing std::nullopt makes an undated fact.
Fact fact(Source source, State state, std::optional<FoundationDate> observedAt = kNow,
          Provenance provenance = Provenance::authoritativeLocal,
          std::optional<FoundationRecoveryRequirement> needs = std::nullopt) {
    return Fact(source, state, provenance, observedAt, std::move(needs));
}

class FoundationOperationalHealthReducerTests : public ::testing::Test {
protected:
    // Declared before reducer_, because members are initialised in declaration order and the
    // reducer is built from this clock.
    FixedClock clock_;
    // The limits are in seconds: an age up to 60 is fresh, up to 300 aging, and beyond that stale.
    FoundationOperationalHealthReducer<FixedClock> reducer_{clock_, FoundationOperationalFreshnessPolicy(60, 300)};

    // For calls expected to be refused; the snapshot of a call that succeeds is dropped.
    std::optional<Error::Case> errorOf(const std::vector<Fact>& facts) const {
        return testing::errorCaseOf<Error>([&] { reducer_.reduce(facts); });
    }
};

TEST_F(FoundationOperationalHealthReducerTests, EmptyListIsUnavailable) {
    // No facts is a valid input and not an error, but it must not look healthy: nothing was
    // observed, so the state is unavailable and the freshness unknown.
    const auto snapshot = reducer_.reduce({});
    EXPECT_EQ(snapshot.state(), State::unavailable);
    EXPECT_EQ(snapshot.freshness(), Freshness::unknown);
    EXPECT_TRUE(snapshot.sourceKinds().empty());
    EXPECT_TRUE(snapshot.provenance().empty());
    EXPECT_TRUE(snapshot.requirements().empty());
    // There is no fact to take a time from, so this can only be the clock reading.
    EXPECT_EQ(snapshot.observedAt(), kNow);
    EXPECT_EQ(snapshot.schemaVersion(), 1);
    // The fixture is built anew for each test, so the count covers just the one reduce call above.
    EXPECT_EQ(*clock_.readings, 1);
}

TEST_F(FoundationOperationalHealthReducerTests, DuplicatesAndConflicts) {
    const auto needs = requirement("k", Kind::storageRecovery, Source::storageBootstrap);
    const auto withNeeds =
        fact(Source::storageBootstrap, State::recoveryRequired, kNow, Provenance::authoritativeLocal, needs);
    // Two equal facts count as one. The reducer has to drop the repeat itself, since the snapshot
    // constructor refuses repeated sources and requirement keys.
    const auto twice = reducer_.reduce({withNeeds, withNeeds});
    EXPECT_EQ(twice.sourceKinds().size(), 1u);
    EXPECT_EQ(twice.requirements(), std::vector<FoundationRecoveryRequirement>{needs});

    // The facts agree in source and state and differ by one second in observation time, which is
    // enough: facts on one source must be equal in full.
    EXPECT_EQ(errorOf({fact(Source::durableLedger, State::healthy),
                       fact(Source::durableLedger, State::healthy, secondsBefore(1))}),
              Error::Case::conflictingFact);
    // Here only the requirement differs, present in one fact and absent in the other.
    EXPECT_EQ(errorOf({withNeeds, fact(Source::storageBootstrap, State::recoveryRequired)}),
              Error::Case::conflictingFact);

    // A stable key must mean one requirement across all sources. This one repeats key and kind and
    // differs only in its source, so it conflicts with the first.
    const auto otherSourceSameKey = fact(Source::durableLedger, State::blocked, kNow, Provenance::authoritativeLocal,
                                         requirement("k", Kind::storageRecovery, Source::durableLedger));
    EXPECT_EQ(errorOf({withNeeds, otherSourceSameKey}), Error::Case::conflictingRequirement);
    // The first conflict in input order is the one reported.
    EXPECT_EQ(errorOf({withNeeds, otherSourceSameKey, fact(Source::storageBootstrap, State::healthy)}),
              Error::Case::conflictingRequirement);
    // The same three facts with the last two swapped: the source conflict now comes first, so the
    // reported case changes with the input order.
    EXPECT_EQ(errorOf({withNeeds, fact(Source::storageBootstrap, State::healthy), otherSourceSameKey}),
              Error::Case::conflictingFact);
}

TEST_F(FoundationOperationalHealthReducerTests, FreshnessBoundsAreInclusive) {
    // Each limit is tried at its exact value and just past it: 60 is fresh and 60.5 aging, 300 is
    // aging and 300.001 stale. An undated fact and one a millisecond in the future are both
    // treated as unknown, which turns healthy into unavailable.
    const struct {
        std::optional<FoundationDate> observedAt;
        State state;
        Freshness freshness;
    } cases[] = {
        {secondsBefore(0), State::healthy, Freshness::fresh},
        {secondsBefore(60), State::healthy, Freshness::fresh},
        {secondsBefore(60.5), State::healthy, Freshness::aging},
        {secondsBefore(300), State::healthy, Freshness::aging},
        {secondsBefore(300.001), State::stale, Freshness::stale},
        {std::nullopt, State::unavailable, Freshness::unknown},
        {secondsBefore(-0.001), State::unavailable, Freshness::unknown},
    };
    for (const auto& c : cases) {
        const auto snapshot = reducer_.reduce({fact(Source::durableLedger, State::healthy, c.observedAt)});
        // In the failure message -1 marks the undated case.
        EXPECT_EQ(snapshot.state(), c.state) << (c.observedAt ? millisecondsSince1970(*c.observedAt) : -1);
        EXPECT_EQ(snapshot.freshness(), c.freshness) << (c.observedAt ? millisecondsSince1970(*c.observedAt) : -1);
    }
}

TEST_F(FoundationOperationalHealthReducerTests, WorstStateWinsAndStalenessAdjustsOnlyMildStates) {
    // One second past the stale limit. Staleness replaces degraded with stale, but blocked is
    // worse than stale and must not be softened, so there it shows only in the freshness.
    const auto old = secondsBefore(301);
    EXPECT_EQ(reducer_.reduce({fact(Source::durableLedger, State::degraded, old)}).state(), State::stale);
    const auto blocked = reducer_.reduce({fact(Source::durableLedger, State::blocked, old)});
    EXPECT_EQ(blocked.state(), State::blocked);
    EXPECT_EQ(blocked.freshness(), Freshness::stale);
    // A missing date does not touch degraded, while the table above shows it turning healthy into
    // unavailable.
    EXPECT_EQ(reducer_.reduce({fact(Source::durableLedger, State::degraded, std::nullopt)}).state(), State::degraded);

    // The worse state stands first in the first row and second in the others, so neither always
    // taking the first fact nor always the last would pass.
    const struct {
        State first;
        State second;
        State worst;
    } cases[] = {{State::blocked, State::unavailable, State::blocked},
                 {State::futureUnsupported, State::corrupt, State::corrupt},
                 {State::blocked, State::recoveryRequired, State::recoveryRequired},
                 {State::stale, State::unavailable, State::unavailable},
                 {State::healthy, State::degraded, State::degraded}};
    for (const auto& c : cases) {
        // The two facts name different sources, because two states for one source would be a
        // conflict.
        const auto snapshot =
            reducer_.reduce({fact(Source::durableLedger, c.first), fact(Source::projectContext, c.second)});
        EXPECT_EQ(snapshot.state(), c.worst) << platform::toRaw(c.first) << " " << platform::toRaw(c.second);
    }
}

TEST_F(FoundationOperationalHealthReducerTests, FreshnessWalkStopsAtTheFirstDecidingSourceInSourceOrder) {
    // compensationClaim comes before storageBootstrap in source order but is passed second, so
    // input order cannot explain the result. Blocked states keep freshness from changing the
    // state.
    const auto staleClaim = fact(Source::compensationClaim, State::blocked, secondsBefore(400));
    const auto undatedBootstrap = fact(Source::storageBootstrap, State::blocked, std::nullopt);
    EXPECT_EQ(reducer_.reduce({undatedBootstrap, staleClaim}).freshness(), Freshness::stale);

    // The roles are swapped: now the claim is undated and the bootstrap stale, and the answer is
    // unknown. Neither stale nor unknown outranks the other; the earlier source that is not in
    // order decides.
    const auto undatedClaim = fact(Source::compensationClaim, State::blocked, std::nullopt);
    const auto staleBootstrap = fact(Source::storageBootstrap, State::blocked, secondsBefore(400));
    EXPECT_EQ(reducer_.reduce({staleBootstrap, undatedClaim}).freshness(), Freshness::unknown);
}

TEST_F(FoundationOperationalHealthReducerTests, UnvouchedHealthyEvidenceIsDegraded) {
    // Both facts are healthy and fresh, so only their provenance can cause the downgrade. Two
    // unvouched sources add one requirement, not two.
    const auto snapshot =
        reducer_.reduce({fact(Source::storageBootstrap, State::healthy, kNow, Provenance::synthetic),
                         fact(Source::durableLedger, State::healthy, kNow, Provenance::packageLocal)});
    EXPECT_EQ(snapshot.state(), State::degraded);
    ASSERT_EQ(snapshot.requirements().size(), 1u);
    const auto& added = snapshot.requirements().front();
    EXPECT_EQ(added.stableKey().rawValue(), "foundation-health:host-capability-deferred");
    EXPECT_EQ(added.kind(), Kind::hostCapabilityDeferred);
    EXPECT_EQ(added.disposition(), FoundationRecoveryDisposition::hostDeferred);
    // The ledger is named although the bootstrap fact came first in the input.
    EXPECT_EQ(added.sourceKind(), Source::durableLedger);
    EXPECT_FALSE(added.willExecute());

    // The added requirement explains a downgrade from healthy. A state that is already degraded is
    // not lowered, so nothing is added.
    const auto alreadyDegraded =
        reducer_.reduce({fact(Source::durableLedger, State::degraded, kNow, Provenance::synthetic)});
    EXPECT_EQ(alreadyDegraded.state(), State::degraded);
    EXPECT_TRUE(alreadyDegraded.requirements().empty());

    const auto vouched =
        reducer_.reduce({fact(Source::durableLedger, State::healthy, kNow, Provenance::authoritativeHost)});
    EXPECT_EQ(vouched.state(), State::healthy);
    EXPECT_TRUE(vouched.requirements().empty());
}

TEST_F(FoundationOperationalHealthReducerTests, SnapshotListsAreOrderedAndDistinct) {
    // Sources, provenance and requirements are all passed out of order. The blocked states keep
    // the healthy downgrade out, so exactly these four requirements come back.
    const auto snapshot = reducer_.reduce({
        fact(Source::storageBootstrap, State::blocked, kNow, Provenance::synthetic,
             requirement("h", Kind::hostCapabilityDeferred, Source::storageBootstrap)),
        fact(Source::durableLedger, State::blocked, kNow, Provenance::authoritativeHost,
             requirement("x", Kind::corruptSnapshot, Source::durableLedger)),
        fact(Source::compensationClaim, State::blocked, kNow, Provenance::synthetic,
             requirement("c", Kind::consentRequired, Source::compensationClaim)),
        fact(Source::durableConsent, State::blocked, kNow, Provenance::authoritativeHost,
             requirement("b", Kind::consentRequired, Source::durableConsent)),
    });
    // Four facts carry two distinct provenances, each listed once.
    EXPECT_EQ(snapshot.provenance(), (std::vector<Provenance>{Provenance::authoritativeHost, Provenance::synthetic}));
    std::vector<std::string> keys;
    for (const auto& r : snapshot.requirements()) keys.push_back(r.stableKey().rawValue());
    // Kind decides first, so x leads as corruptSnapshot and h goes last although it was passed
    // first. The two consentRequired entries tie and are ordered by key, b before c.
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "b", "c", "h"}));
    EXPECT_EQ(snapshot.sourceKinds().front(), Source::compensationClaim);
}

TEST(FoundationOperationalHealthReducerSystemClockTests, ReadsThePlatformWallClock) {
    const FoundationOperationalHealthReducer<SystemFoundationOperationalHealthClock> reducer(
        SystemFoundationOperationalHealthClock(), FoundationOperationalFreshnessPolicy(60, 300));
    // Must be read before reduce, so that the reading taken inside it is no earlier while the wall
    // clock runs forward. An empty fact list makes observedAt that very reading.
    const auto before = dateFromWallTime(platform::SystemClock::shared().wallNow());
    const auto snapshot = reducer.reduce({});
    EXPECT_GE(snapshot.observedAt(), before);
}

} // namespace
} // namespace tessory::foundation

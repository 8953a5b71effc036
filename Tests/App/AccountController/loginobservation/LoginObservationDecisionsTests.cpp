// The decisions of the login observations: the desktop display's catalogue,
// e-mail profile reads and failure reasons, the life of a shown match, the
// command line's retry intervals, and the automatic import's gates.

#include "AccountController/loginobservation/LoginObservationDecisions.hpp"
#include "AccountController/core/ControllerFields.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

// A fixed clock: each age in the tables below is an offset from this instant, so no result depends
// on when the tests run.
const platform::WallTime kNow = platform::WallTime(std::chrono::seconds(1'800'000'000));

// Negative offsets lie in the past: at(-2.9) is 2.9 seconds before kNow. The cast is explicit
// because the clock's tick is an integer count, to which a fractional number of seconds does not
// convert by itself.
platform::WallTime at(double seconds) {
    return kNow + std::chrono::duration_cast<platform::WallTime::duration>(std::chrono::duration<double>(seconds));
}

// Two subjects made for one seat are equal in every member, so a test that needs a differing one
// changes a member afterwards.
ChatGPTDisplaySubject subject(const std::string& seat) { return {seat, "primary", std::nullopt, 0, "ws", "user"}; }

// The life is counted from the observation, not from the moment it is asked for. An observation
// stamped after kNow gives no life at all, just like one that has run out.
TEST(GUIDisplayDecisionsTest, MatchLivesThreeSecondsFromItsObservation) {
    struct Case {
        double observedAgo;
        bool shown;
    };
    // The start is included and the end is not: an age of 0 is shown and 2.9 still is, but exactly
    // 3 is over. The age -1 becomes at(1), one second in the future.
    for (const auto& c : std::vector<Case>{{-1, false}, {0, true}, {2.9, true}, {3, false}, {10, false}}) {
        const auto life = remainingMatchLife(at(-c.observedAgo), kNow);
        EXPECT_EQ(life.has_value(), c.shown) << c.observedAgo;
        // The upper bound applies only to a match that is shown. Equality is allowed because an
        // observation made at kNow itself may have all three seconds left.
        if (life) {
            EXPECT_LE(*life, std::chrono::duration_cast<platform::WallTime::duration>(3s));
        }
    }
}

// A stored failure becomes a reason only when the seat has no usable profile. Without a stored
// failure there is no reason either, even if the profile is absent.
TEST(GUIDisplayDecisionsTest, ProfileFailureReasonCountsOnlyMissingProfiles) {
    struct Case {
        const char* name;
        std::optional<double> profileAge;
        std::optional<DisplayProfileReadFailure> failure;
        std::optional<ChatGPTDisplayUnavailable> expected;
    };
    // The ages bracket the limit without pinning it: 3650 seconds still counts as present and 3691
    // does not. By the e-mail read test below, a read is already due at 3650, so a profile can be
    // due for renewal and still keep the failure from being reported.
    const std::vector<Case> cases{
        {"no profile, no failure", std::nullopt, std::nullopt, std::nullopt},
        {"no profile, held", std::nullopt, DisplayProfileReadFailure::held,
         ChatGPTDisplayUnavailable::profileAccessHeld},
        {"no profile, unavailable", std::nullopt, DisplayProfileReadFailure::unavailable,
         ChatGPTDisplayUnavailable::profileUnavailable},
        {"profile 3650 s old still present", 3650, DisplayProfileReadFailure::held, std::nullopt},
        {"profile 3691 s old is missing", 3691, DisplayProfileReadFailure::held,
         ChatGPTDisplayUnavailable::profileAccessHeld},
        {"profile from the future is missing", -5, DisplayProfileReadFailure::unavailable,
         ChatGPTDisplayUnavailable::profileUnavailable},
    };
    for (const auto& c : cases) {
        GUIDisplayFields gui;
        gui.guiDisplaySubjects = {subject("a")};
        // The age is negated to get the time of the read, so the case with -5 stores a profile
        // read five seconds after kNow, which must count as missing.
        if (c.profileAge)
            gui.guiDisplayProfiles["a"] = {subject("a"), std::nullopt, "a@example.com", at(-*c.profileAge)};
        if (c.failure) gui.displayProfileFailures["a"] = *c.failure;
        EXPECT_EQ(displayProfileFailureReason(gui, kNow), c.expected) << c.name;
    }
}

// A read needs all of these: a verified seat, no held failure, no later read time set for the
// seat, and no fresh profile.
TEST(GUIDisplayDecisionsTest, EmailReadIsNeededForVerifiedSeatsWithoutAFreshProfile) {
    struct Case {
        const char* name;
        bool verified;
        std::optional<double> profileAge;
        std::optional<double> nextReadIn;
        bool held;
        bool expected;
    };
    // Both time limits are inclusive: a next read set for exactly kNow is due, and a profile of
    // exactly 3600 seconds is still fresh. Each refusing case departs in one point from the first,
    // which is allowed.
    const std::vector<Case> cases{
        {"verified, no profile", true, std::nullopt, std::nullopt, false, true},
        {"not verified", false, std::nullopt, std::nullopt, false, false},
        {"held", true, std::nullopt, std::nullopt, true, false},
        {"next read later", true, std::nullopt, 10, false, false},
        {"next read due", true, std::nullopt, 0, false, true},
        {"profile 3600 s old", true, 3600, std::nullopt, false, false},
        {"profile 3650 s old", true, 3650, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        GUIDisplayFields gui;
        if (c.profileAge)
            gui.guiDisplayProfiles["a"] = {subject("a"), std::nullopt, "a@example.com", at(-*c.profileAge)};
        // Left unset, the seat has no entry in the map, and a missing entry does not delay the
        // read.
        if (c.nextReadIn) gui.nextDisplayEmailRead["a"] = at(*c.nextReadIn);
        if (c.held) gui.displayProfileFailures["a"] = DisplayProfileReadFailure::held;
        const std::set<SeatID> verified = c.verified ? std::set<SeatID>{"a"} : std::set<SeatID>{};
        EXPECT_EQ(subjectNeedsEmailRead(subject("a"), gui, verified, kNow), c.expected) << c.name;
    }
}

TEST(GUIDisplayDecisionsTest, ACatalogueChangeKeepsOnlyWhatBelongsToUnchangedSubjects) {
    GUIDisplayFields gui;
    // Starts equal to the stored subject b, so that the later change of its epoch is the only
    // difference between the two catalogues.
    auto changed = subject("b");
    gui.guiDisplaySubjects = {subject("a"), subject("b")};
    gui.guiDisplayProfiles["a"] = {subject("a"), std::nullopt, "a@example.com", kNow};
    gui.guiDisplayProfiles["b"] = {subject("b"), std::nullopt, "b@example.com", kNow};
    gui.nextDisplayEmailRead = {{"a", kNow}, {"b", kNow}};
    gui.displayProfileFailures = {{"a", DisplayProfileReadFailure::held}, {"b", DisplayProfileReadFailure::held}};
    const auto revision = gui.guiDisplayRevision;

    // Handing in an equal catalogue reports no change and must leave the revision alone, or
    // anything comparing revisions would see a change where there is none.
    EXPECT_FALSE(replaceGUIDisplayCatalog(gui, {subject("a"), subject("b")}));
    EXPECT_EQ(gui.guiDisplayRevision, revision);

    changed.bindingEpoch = 1; // the seat's account was removed and saved again
    EXPECT_TRUE(replaceGUIDisplayCatalog(gui, {subject("a"), changed}));
    // Only the difference from the old revision is checked, not its new value.
    EXPECT_NE(gui.guiDisplayRevision, revision);
    // Seat b is still in the catalogue, but its subject differs, so its profile, read time and
    // failure all go. Comparing seat identifiers alone would carry the old account's e-mail over
    // to the new one.
    EXPECT_EQ(gui.guiDisplayProfiles.size(), 1u);
    EXPECT_TRUE(gui.guiDisplayProfiles.contains("a"));
    EXPECT_FALSE(gui.nextDisplayEmailRead.contains("b"));
    EXPECT_FALSE(gui.displayProfileFailures.contains("b"));
    EXPECT_TRUE(gui.displayProfileFailures.contains("a"));
}

TEST(GUIDisplayDecisionsTest, FailuresAreForgottenWhenTheSavedAccountChanges) {
    const auto account = testing::savedAccount(1);
    const SeatID seat = account.seatID();
    std::map<SeatID, ZudoRerazAccount> saved{{seat, account}};
    GUIDisplayFields gui;
    gui.displayProfileFailures[seat] = DisplayProfileReadFailure::held;
    // The account is kept beside the failure so that it can be compared with the one saved now.
    // The two maps are keyed alike and must lose their entries together.
    gui.displayProfileFailureAccounts[seat] = account;
    forgetStaleDisplayProfileFailures(gui, saved);
    EXPECT_TRUE(gui.displayProfileFailures.contains(seat));

    // The rotated account is put under the same seat key, so the key alone cannot show that
    // anything changed; the comparison has to look at the account.
    saved[seat] = testing::rotatedAccount(1);
    forgetStaleDisplayProfileFailures(gui, saved);
    EXPECT_FALSE(gui.displayProfileFailures.contains(seat));
    EXPECT_FALSE(gui.displayProfileFailureAccounts.contains(seat));
}

TEST(GUIDisplayDecisionsTest, SubjectsFollowSeatOrderWithEpochZeroWhenAbsent) {
    auto first = testing::savedAccount(1);
    auto second = testing::savedAccount(2);
    // Only the first account is given a binding here, so the loop below would notice a binding
    // attached to the wrong seat.
    first.queueBindingID = platform::Uuid::random();
    std::map<SeatID, ZudoRerazAccount> accounts{{first.seatID(), first}, {second.seatID(), second}};
    // Only the second seat has an epoch entry. It must come out as 4, and the first, which has
    // none, as 0.
    const auto subjects = currentGUIDisplaySubjects(accounts, {{second.seatID(), 4}}, "primary");
    ASSERT_EQ(subjects.size(), 2u);
    EXPECT_LT(subjects[0].seatID, subjects[1].seatID);
    for (const auto& s : subjects) {
        const auto& account = accounts.at(s.seatID);
        EXPECT_EQ(s.bindingID, account.queueBindingID);
        EXPECT_EQ(s.workspaceID, account.accountID);
        EXPECT_EQ(s.bindingEpoch, s.seatID == second.seatID() ? 4u : 0u);
    }
    EXPECT_TRUE(currentGUIDisplaySubjects({}, {}, "primary").empty());
}

// The short intervals apply only when the worker is not ready and a launch time is known that is
// not in the future. In every other case the base interval, here 60, is returned.
TEST(CLIObservationDecisionsTest, RetryIntervalShortlyAfterLaunchWhileTheWorkerIsNotReady) {
    struct Case {
        std::optional<double> launchedAgo;
        bool notReady;
        double expected;
    };
    // Each step begins at its lower limit: from 0 to below 15 seconds after launch the interval is
    // 1, from 15 to below 300 it is 5, and from 300 on it is the base 60. So 299 gives 5 and 300
    // gives 60.
    const std::vector<Case> cases{
        {10, true, 1},   {0, true, 1},    {15, true, 5},  {100, true, 5},  {299, true, 5},
        {300, true, 60}, {400, true, 60}, {-1, true, 60}, {10, false, 60}, {std::nullopt, true, 60},
    };
    for (const auto& c : cases) {
        const auto launched = c.launchedAgo ? std::optional(at(-*c.launchedAgo)) : std::nullopt;
        // The -999 appears only in the failure message, where it marks the case without a launch
        // time.
        EXPECT_EQ(cliRetryInterval(60, launched, c.notReady, kNow), c.expected) << c.launchedAgo.value_or(-999);
    }
    EXPECT_EQ(cliReadInterval(CLIReaderKind::defaultIdentity), 5);
    EXPECT_EQ(cliReadInterval(CLIReaderKind::sharedDisplay), 60);
    EXPECT_EQ(cliReadInterval(CLIReaderKind::query), 60);
}

TEST(CachedCLIImportDecisionsTest, ObservationsAtMostNinetySecondsOldMayStartAnImport) {
    const platform::SwiftDate now{800'000'000};
    // The limit itself is included, so 90 is fresh and 91 is not. An age of -1 is an observation
    // dated after now, which is refused rather than taken as very fresh.
    for (const auto& [age, fresh] :
         std::vector<std::pair<double, bool>>{{0, true}, {90, true}, {91, false}, {-1, false}})
        EXPECT_EQ(cachedCLIObservationIsFresh({now.secondsSinceReferenceDate - age}, now), fresh) << age;
}

TEST(CachedCLIImportDecisionsTest, SchedulingWaitsForEveryGate) {
    // Builds fields in which every gate is open. Each case below starts from a new copy and closes
    // one gate, so a refusal can be put down to that gate.
    const auto idle = [] {
        ControllerFields fields;
        fields.publication.enabled = true;
        fields.saved.restored = true;
        fields.publication.state.loaded = true;
        fields.ledger.pendingImportsLoaded = true;
        fields.cachedCLIImport.pendingCachedCLIImport = boundary::CodexCLIAccountMetadata{};
        return fields;
    };
    // This must hold first: if the idle fields were refused already, every refusal expected below
    // would pass without testing its gate.
    EXPECT_TRUE(cachedCLIImportMayBeScheduled(CachedCLIImportGuardFields::of(idle()), {}));
    struct Case {
        const char* name;
        std::function<void(ControllerFields&)> change;
        CachedCLIImportGuardFacts facts;
    };
    // The last two cases leave the fields untouched and close their gate through the facts, which
    // are passed to the decision separately.
    const std::vector<Case> cases{
        {"held", [](auto& f) { f.cachedCLIImport.cachedCLIImportHeld = true; }, {}},
        {"scheduled", [](auto& f) { f.cachedCLIImport.cachedCLIImportScheduled = true; }, {}},
        {"no observation", [](auto& f) { f.cachedCLIImport.pendingCachedCLIImport.reset(); }, {}},
        {"maintenance running", [](auto& f) { f.cachedCLIImport.cachedFailureMaintenanceRunning = true; }, {}},
        {"disabled", [](auto& f) { f.publication.enabled = false; }, {}},
        {"not idle", [](auto& f) { f.publication.state.phase = ZudoRerazSurfaceState::Phase::refreshing; }, {}},
        {"reviewing", [](auto& f) { f.publication.state.reviewingAccountRecovery = true; }, {}},
        {"deleting", [](auto& f) { f.ledger.deletionInProgress = true; }, {}},
        {"active import", [](auto& f) { f.ledger.activeImportIDs.insert(platform::Uuid::random()); }, {}},
        {"unresolved rebind", [](auto&) {}, {.unresolvedRebind = true}},
        {"switcher recovery", [](auto&) {}, {.switcherHoldsRecovery = true}},
    };
    for (const auto& c : cases) {
        auto fields = idle();
        c.change(fields);
        EXPECT_FALSE(cachedCLIImportMayBeScheduled(CachedCLIImportGuardFields::of(fields), c.facts)) << c.name;
    }
}

// History of committed automatic imports that later work may rely on.
TEST(CachedCLIImportDecisionsTest, OnlyACleanCommitOfThisOwnerAndNamespaceIsHistory) {
    namespace fx = testing::ledger;
    // Returns a new record on each call, so a case can alter its own without affecting the next.
    const auto committed = [] {
        auto record = fx::validRecoveryImport(ZudoRerazRecovery430::Mode::cachedCLIImport);
        auto& recovery = *record.recovery430;
        recovery.accessVerified = fx::accessProof(recovery);
        recovery.stage = ZudoRerazRecovery430::Stage::committed;
        recovery.committedAt = platform::SwiftDate{fx::kPreparedAt + 5};
        record.phase = ZudoRerazPendingImport::Phase::committed;
        return record;
    };
    // Shows that the unaltered record is a supported one, so the refusals below come from the
    // changed argument or member and not from a malformed fixture.
    ASSERT_TRUE(committed().supportedVersion());
    EXPECT_TRUE(committedCachedCLIHistory(committed(), fx::kNamespace, fx::kOwner));
    // Namespace and owner are each changed alone, since a match in one must not make up for a
    // difference in the other.
    EXPECT_FALSE(committedCachedCLIHistory(committed(), "other", fx::kOwner));
    EXPECT_FALSE(committedCachedCLIHistory(committed(), fx::kNamespace, "tessory.mac"));
    struct Case {
        const char* name;
        std::function<void(ZudoRerazPendingImport&)> change;
    };
    // Each change spoils one condition of an otherwise accepted record. The phase and the commit
    // time are tested separately, as neither stands in for the other, and the last case requires
    // that a record with no recovery is refused before anything in it is read.
    const std::vector<Case> cases{
        {"cancelled", [](auto& r) { r.cancelled = true; }},
        {"pool removal requested", [](auto& r) { r.poolRemovalRequested = true; }},
        {"not committed", [](auto& r) { r.phase = ZudoRerazPendingImport::Phase::verified; }},
        {"no commit time", [](auto& r) { r.recovery430->committedAt.reset(); }},
        {"no access proof", [](auto& r) { r.recovery430->accessVerified.reset(); }},
        {"a revoked binding", [](auto& r) { r.recovery430->revokedBindings.push_back(platform::Uuid::random()); }},
        {"a host descriptor", [](auto& r) { r.recovery430->hostDescriptor = "host"; }},
        {"no recovery", [](auto& r) { r.recovery430.reset(); }},
    };
    for (const auto& c : cases) {
        auto record = committed();
        c.change(record);
        EXPECT_FALSE(committedCachedCLIHistory(record, fx::kNamespace, fx::kOwner)) << c.name;
    }
}

} // namespace
} // namespace tessory::app

// Which rewrites of a stored recovery record are allowed: the stage table, the
// frozen identity and response, the one-time addition of a retained host
// group, and what a rewrite takes over from a copy already known.

#include "AccountController/recoveryrecords/RecoveryTransitions.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace tessory::testing {
namespace {

using namespace ledger;
using app::ZudoRerazRecovery430;

// Feeds pairs of recovery records, a stored one and its rewrite, to the transition rules and
// compares each verdict with a table. Records start from a valid import fixture and are then
// altered by small lambdas, so a case differs from a valid pair just where its lambda touches it.
// Stage moves are checked as a complete grid built from this array, which means a stage left out
// here would go untested. The last test checks a merge instead of a verdict: a rewrite takes over
// revocations from a known copy and is inspected afterwards.
constexpr Stage kAllStages[] = {Stage::prepared,      Stage::dispatchArmed, Stage::responseReceived, Stage::verified,
                                Stage::commitIntent,  Stage::commitUnknown, Stage::committed,        Stage::exported,
                                Stage::launchUnknown, Stage::active,        Stage::revoked};

// Walks all 121 ordered pairs of the 11 stages, so a move that is wrongly allowed fails as surely
// as one that is wrongly refused. For example, prepared to verified is listed and must pass, while
// prepared to responseReceived is not listed and must fail.
TEST(RecoveryStageTable, AllowsExactlyTheListedMovesAndRevocationFromEveryStage) {
    // Each row contains its own stage, because a record may be rewritten without moving on. Each
    // stage also needs a row, even one with no other exit, since the lookup below uses at(), which
    // throws for a missing key.
    const std::map<Stage, std::set<Stage>> allowed{
        {Stage::prepared, {Stage::prepared, Stage::dispatchArmed, Stage::verified}},
        {Stage::dispatchArmed, {Stage::dispatchArmed, Stage::responseReceived}},
        {Stage::responseReceived, {Stage::responseReceived, Stage::verified}},
        {Stage::verified, {Stage::verified, Stage::commitIntent, Stage::exported}},
        {Stage::commitIntent, {Stage::commitIntent, Stage::commitUnknown, Stage::committed}},
        {Stage::commitUnknown, {Stage::commitUnknown, Stage::committed}},
        {Stage::committed, {Stage::committed}},
        {Stage::exported, {Stage::exported, Stage::launchUnknown, Stage::active}},
        {Stage::launchUnknown, {Stage::launchUnknown, Stage::active}},
        {Stage::active, {Stage::active}},
        {Stage::revoked, {Stage::revoked}},
    };
    for (const auto from : kAllStages) {
        for (const auto to : kAllStages) {
            // Revocation is tested before the table and so is not repeated in the rows. It is an
            // end state: from revoked to committed the first test is false and the row holds just
            // revoked, so the move is expected to fail.
            const bool expected = to == Stage::revoked || allowed.at(from).contains(to);
            EXPECT_EQ(app::recoveryStageMayFollow(from, to), expected)
                << platform::toRaw(from) << " -> " << platform::toRaw(to);
        }
    }
}

// One rewrite to judge. The before step prepares the stored record and runs ahead of the copy, so
// its effects are in both records; the change step then touches the rewrite alone. Setup put in
// the wrong step would itself count as a change.
struct TransitionCase {
    const char* name;
    Mode mode;
    std::function<void(ZudoRerazRecovery430& previous)> before;
    std::function<void(ZudoRerazRecovery430& next)> change;
    bool valid;
};

// Covers rules beyond the stage table: identity fields stay fixed, some values may be written
// once, and some freeze when a response or a proof is recorded. Several rows come in pairs that
// show the same edit accepted in one state and refused in another.
TEST(RecoveryTransition, RefusesIdentityChangesAndUnfreezingAndAcceptsTheAllowedMoves) {
    const auto nothing = [](ZudoRerazRecovery430&) {};
    // Puts the stored record in the state where its response is already known. Changing the
    // proposed plan to "team" is accepted without this step and refused with it; the returned
    // fields, the latest-refresh flag and the response date are frozen in the same way.
    const auto responded = [](ZudoRerazRecovery430& record) {
        record.stage = Stage::responseReceived;
        record.responseReceivedAt = platform::SwiftDate{kPreparedAt + 5};
        record.returnedFields = {"access_token"};
        record.latestRefreshKnown = true;
    };
    // Write-once values are probed from both sides. The revocation date may go from absent to
    // kPreparedAt + 9, but from there neither to + 10 nor back to absent. The rebind confirmation
    // may likewise become true but not false again, and once it is true the rebind's expected
    // bytes are frozen too.
    const TransitionCase cases[] = {
        {"unchanged", Mode::refresh, nothing, nothing, true},
        {"stage forward", Mode::refresh, nothing, [](auto& next) { next.stage = Stage::dispatchArmed; }, true},
        {"stage skips ahead", Mode::refresh, nothing, [](auto& next) { next.stage = Stage::committed; }, false},
        {"revoked from prepared", Mode::refresh, nothing, [](auto& next) { next.stage = Stage::revoked; }, true},
        {"mode", Mode::refresh, nothing, [](auto& next) { next.mode = Mode::hostSync; }, false},
        {"owner", Mode::refresh, nothing, [](auto& next) { next.owner = "other"; }, false},
        {"channel", Mode::refresh, nothing, [](auto& next) { next.channel = "other"; }, false},
        {"namespace", Mode::refresh, nothing, [](auto& next) { next.namespace_ = "other"; }, false},
        {"operation", Mode::refresh, nothing, [](auto& next) { next.operation.userID = "user-other"; }, false},
        {"source", Mode::refresh, nothing, [](auto& next) { next.source->rootInode += 1; }, false},
        {"cached source dropped", Mode::cachedCLIImport, nothing, [](auto& next) { next.cachedCLISource.reset(); },
         false},
        {"revocation date written", Mode::localOAuthOwnedRebind, nothing,
         [](auto& next) { next.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 9}; }, true},
        {"revocation date changed", Mode::localOAuthOwnedRebind,
         [](auto& previous) { previous.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 9}; },
         [](auto& next) { next.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 10}; }, false},
        {"revocation date dropped", Mode::localOAuthOwnedRebind,
         [](auto& previous) { previous.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 9}; },
         [](auto& next) { next.localRefreshRevokedAt.reset(); }, false},
        {"stopped source uncaptured", Mode::accessHandoff,
         [](auto& previous) { previous.stoppedSourceCaptured = true; },
         [](auto& next) { next.stoppedSourceCaptured = false; }, false},
        {"proposal before a response", Mode::refresh, nothing, [](auto& next) { next.proposed.plan = "team"; }, true},
        {"proposal after a response", Mode::refresh, responded, [](auto& next) { next.proposed.plan = "team"; }, false},
        {"returned fields after a response", Mode::refresh, responded,
         [](auto& next) { next.returnedFields.push_back("id_token"); }, false},
        {"latest refresh after a response", Mode::refresh, responded,
         [](auto& next) { next.latestRefreshKnown.reset(); }, false},
        {"response date after a response", Mode::refresh, responded,
         [](auto& next) { next.responseReceivedAt = platform::SwiftDate{kPreparedAt + 6}; }, false},
        {"verified after a response", Mode::refresh, responded, [](auto& next) { next.stage = Stage::verified; }, true},
        {"rebind epoch", Mode::localOAuthRebind, nothing, [](auto& next) { next.queueRebind->epoch += 1; }, false},
        {"rebind dropped", Mode::targetedOAuthRebind, nothing, [](auto& next) { next.queueRebind.reset(); }, false},
        {"rebind original bytes", Mode::localOAuthRebind, nothing,
         [](auto& next) { next.queueRebind->originalBytes.reset(); }, false},
        {"rebind confirmed", Mode::localOAuthRebind, nothing, [](auto& next) { next.queueRebind->confirmed = true; },
         true},
        {"rebind unconfirmed", Mode::localOAuthRebind, [](auto& previous) { previous.queueRebind->confirmed = true; },
         [](auto& next) { next.queueRebind->confirmed = false; }, false},
        {"confirmed rebind rewritten", Mode::localOAuthRebind,
         [](auto& previous) { previous.queueRebind->confirmed = true; },
         [](auto& next) { next.queueRebind->expectedBytes.reset(); }, false},
        {"external write disarmed", Mode::externalCurrentAccessSync,
         [](auto& previous) { previous.externalSyncWriteArmed = true; },
         [](auto& next) { next.externalSyncWriteArmed = false; }, false},
        {"external proposal after proof", Mode::externalCurrentAccessSync,
         [](auto& previous) { previous.accessVerified = accessProof(previous); },
         [](auto& next) { next.proposed.plan = "team"; }, false},
        {"external proof replaced", Mode::externalCurrentAccessSync,
         [](auto& previous) { previous.accessVerified = accessProof(previous); },
         [](auto& next) { next.accessVerified->validUntil = platform::SwiftDate{kPreparedAt + 20}; }, false},
    };
    for (const auto& testCase : cases) {
        // The fixture returns a temporary import, so its recovery part is copied out here and
        // owned by the loop before the import goes away.
        auto previous = *validRecoveryImport(testCase.mode).recovery430;
        testCase.before(previous);
        // The copy has to follow the before step. Taken earlier, a row such as "rebind
        // unconfirmed" would compare two unconfirmed records and no longer test the step back from
        // true to false.
        auto next = previous;
        testCase.change(next);
        EXPECT_EQ(app::validRecoveryTransition430(previous, next), testCase.valid) << testCase.name;
    }
}

// The retained host group may appear in a rewrite just once, together with the capture of the
// stopped source, and while the stored record is verified. The refused rows each break one of
// these conditions, or alter the group or the expected account.
TEST(RetainedHostGroupRule, AddsTheGroupOnceWithTheCaptureOfAVerifiedHandoff) {
    // Builds a handoff already in the verified stage, the stage in which a group may be added, so
    // a row that says nothing about the stage cannot fail because of it.
    const auto handoff = [] {
        auto record = *validRecoveryImport(Mode::accessHandoff).recovery430;
        record.stage = Stage::verified;
        return record;
    };
    const auto group = expectedAccount();
    struct Case {
        const char* name;
        // Gets both records, because some rows need the stored side to differ from the rewrite,
        // which a single change step could not express.
        std::function<void(ZudoRerazRecovery430& stored, ZudoRerazRecovery430& next)> setUp;
        bool holds;
    };
    const Case cases[] = {
        {"both absent", [](auto&, auto&) {}, true},
        {"added with the capture",
         [&](auto&, auto& next) {
             // The group and the capture flag arrive in the same rewrite, while the stored record
             // stays as the handoff built it. The next row leaves the flag out and is refused,
             // which shows that the group alone is not enough.
             next.retainedHostGroup = group;
             next.stoppedSourceCaptured = true;
         },
         true},
        {"added without the capture", [&](auto&, auto& next) { next.retainedHostGroup = group; }, false},
        {"added after an earlier capture",
         [&](auto& stored, auto& next) {
             // With the flag already true in the stored record, setting it in the rewrite is no
             // new capture, so the group comes too late.
             stored.stoppedSourceCaptured = true;
             next.retainedHostGroup = group;
             next.stoppedSourceCaptured = true;
         },
         false},
        {"added in another stage",
         [&](auto& stored, auto& next) {
             // Affects the stored record alone: the rewrite was copied before this step and is
             // still verified. The refusal therefore shows that the stored stage counts, not just
             // the stage being written.
             stored.stage = Stage::prepared;
             next.retainedHostGroup = group;
             next.stoppedSourceCaptured = true;
         },
         false},
        {"changed once stored",
         [&](auto& stored, auto& next) {
             // The rewrite carries a different group together with a fresh capture, so the row
             // shows that a capture does not excuse replacing a group that is already stored.
             stored.retainedHostGroup = group;
             next.retainedHostGroup = proposedAccount();
             next.stoppedSourceCaptured = true;
         },
         false},
        {"kept once stored",
         [&](auto& stored, auto& next) {
             // Neither side sets the capture flag here. An unchanged group passes without it,
             // because the capture is a condition for adding a group and not for keeping one.
             stored.retainedHostGroup = group;
             next.retainedHostGroup = group;
         },
         true},
        {"expected account changed", [](auto&, auto& next) { next.expected.plan = "team"; }, false},
    };
    for (const auto& testCase : cases) {
        auto stored = handoff();
        // The copy is taken before setUp, the reverse of the transition test above. What setUp
        // does to the stored record does not reach the rewrite, so a row that needs a value on
        // both sides has to set it twice.
        auto next = stored;
        testCase.setUp(stored, next);
        EXPECT_EQ(app::retainedHostGroupRuleHolds(stored, next), testCase.holds) << testCase.name;
    }
}

// Merges a revoked copy into a rewrite that knows less, and checks that the result loses nothing
// from either side and gains no duplicates.
TEST(RecordedRevocations, AreTakenOverOnceAndSurvive) {
    auto known = *validRecoveryImport(Mode::localOAuthOwnedRebind).recovery430;
    known.revokedBindings = {uuid(0xB1), uuid(0xB2)};
    known.removedBindings = {uuid(0xB2)};
    known.stage = Stage::revoked;
    known.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 3};
    auto next = *validRecoveryImport(Mode::localOAuthOwnedRebind).recovery430;
    // One binding, 0xB1, is on both lists and 0xA1 is on this one alone. The merge thus has to
    // keep an entry, recognise a shared one and add the missing 0xB2.
    next.revokedBindings = {uuid(0xA1), uuid(0xB1)};
    // A live stage on the rewrite makes the takeover visible: the merge has to replace verified
    // with the revoked stage of the known copy.
    next.stage = Stage::verified;

    app::takeOverRecordedRevocations(next, known);

    // Compared as sets, so the order in which the merge appends bindings is left open.
    EXPECT_EQ(std::set(next.revokedBindings.begin(), next.revokedBindings.end()),
              (std::set{uuid(0xA1), uuid(0xB1), uuid(0xB2)}));
    // The set comparison hides duplicates, so the length is checked as well: A1, B1, B1, B2 would
    // equal the same set but have four entries instead of three.
    EXPECT_EQ(next.revokedBindings.size(), 3u);
    EXPECT_EQ(next.removedBindings, std::vector{uuid(0xB2)});
    EXPECT_EQ(next.stage, Stage::revoked);
    EXPECT_EQ(next.localRefreshRevokedAt, known.localRefreshRevokedAt);
}

} // namespace
} // namespace tessory::testing

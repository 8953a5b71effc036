// Confirming at start the recoveries whose effect already reached the saved
// accounts: a commit needs the open commit, the byte-equal saved account and
// the mode's proof; anything unproven stays as it is; a foreign record stops
// the pass.

#include "AccountController/restore/RecoveryReconciliation.hpp"

#include "App/AccountController/restore/RestoreTestSupport.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;
using Phase = ZudoRerazPendingImport::Phase;
using app::OptionalAdmission;

// A fixed clock makes committedAt exact: the now hook returns this value and the test expects
// platform::swiftDate(kNow), not merely some recent time.
const platform::WallTime kNow = platform::WallTime(std::chrono::seconds(1'800'000'000));

// A recovery of `mode` whose commit was interrupted, still valid.
ZudoRerazPendingImport interrupted(Mode mode, Stage stage = Stage::commitUnknown) {
    auto record = validRecoveryImport(mode);
    auto& recovery = *record.recovery430;
    recovery.stage = stage;
    if (recovery.isRotation()) {
        // The times must run forward: prepared, then armed one second later, then answered one
        // second after that.
        recovery.dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
        recovery.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
        // The refresh cases turn on this flag: with it the refresh is committed, and with it reset
        // the record still validates but stays uncommitted.
        recovery.latestRefreshKnown = true;
        recovery.returnedFields = {"access_token", "refresh_token"};
    }
    // The proof is built from the recovery itself, so it comes after the stage and the rotation
    // fields are set.
    recovery.accessVerified = accessProof(recovery);
    return record;
}

// The other groups' checks: all pass unless a test says otherwise.
struct Hooks {
    app::ledger::TextMap references;
    bool admissionAvailable = true;
    storage::DesktopAccountUpdateSource admittedSource = updateSource();
    bool rebindSourceValid = true;
    bool queueConfirmed = true;
    bool ownedRefreshValid = true;
    std::vector<ZudoRerazPendingImport> persisted;

    app::RecoveryReconciliationHooks make() {
        app::RecoveryReconciliationHooks hooks;
        hooks.recoveryReferences = [this](const auto&, const auto&) { return references; };
        // A missing admission is reported by throwing. The pass has to take that as "not proven":
        // the committing test calls it without a catch, so an escaping exception would fail the
        // case.
        hooks.admission = [this] {
            if (!admissionAvailable) throw std::runtime_error("no admission");
            return app::ChatGPTAuthorizationUpdateAdmission{admittedSource, {}, std::nullopt};
        };
        hooks.validateRebindSource = [this](const auto&, const OptionalAdmission&) {
            if (!rebindSourceValid) throw std::runtime_error("stale source");
        };
        // The verdict comes back through the record's confirmed flag rather than a return value,
        // overwriting whatever the fixture had there. The expectation on readOnly holds the start
        // pass to looking at the queue without changing it.
        hooks.finishRebindQueue = [this](ZudoRerazPendingImport& record, const OptionalAdmission&, bool readOnly) {
            EXPECT_TRUE(readOnly);
            record.recovery430->queueRebind->confirmed = queueConfirmed;
        };
        // The expectations fix how the pass asks: revocation is tolerated here, the pointer may
        // not have been written, and a snapshot is given. Since this hook does not object to a
        // revoked operation, the refusal in the "owned refresh revoked" case has to come from the
        // pass itself.
        hooks.validateLocalOwnedRefresh = [this](const auto&, bool allowRevoked, bool pointerMayBeWritten,
                                                 const auto& snapshot) {
            EXPECT_TRUE(allowRevoked);
            EXPECT_FALSE(pointerMayBeWritten);
            EXPECT_TRUE(snapshot.has_value());
            if (!ownedRefreshValid) throw std::runtime_error("not owned");
        };
        // Stores a copy, so the test sees the record exactly as it was handed over for saving, and
        // the size of the list counts the writes.
        hooks.persistRecovery430 = [this](ZudoRerazPendingImport& record) { persisted.push_back(record); };
        hooks.now = [] { return kNow; };
        return hooks;
    }
};

// One row of the table. The record is a factory so that a row describes its fixture without
// sharing it; change then spoils one condition, and committed says whether exactly one write is
// expected.
struct Case {
    const char* name;
    std::function<ZudoRerazPendingImport()> record;
    std::function<void(Hooks&, std::vector<ZudoRerazAccount>&, std::set<platform::Uuid>&)> change;
    bool committed;
};

// A row that changes nothing starts with the proposed account saved, no revocation and passing
// hooks. The refused rows differ from that in one respect, so a wrong result points at the check
// that failed.
TEST(RecoveryReconciliationTests, OnlyRecoveriesProvenInTheSavedAccountsAreCommitted) {
    // Returns a factory that outlives this call, hence the captures by value. An empty change is
    // tested for first, because calling an empty std::function throws.
    const auto of = [](Mode mode, std::function<void(ZudoRerazPendingImport&)> change = {}) {
        return [mode, change] {
            auto record = interrupted(mode);
            if (change) change(record);
            return record;
        };
    };
    const auto same = [](Hooks&, auto&, auto&) {};
    // kOperation has to be the operation the fixtures carry: the cached import commits without
    // this entry and must not commit with it.
    const auto revoked = [](Hooks&, auto&, std::set<platform::Uuid>& ids) { ids.insert(kOperation); };
    // The seat stays the same and a single field differs, which shows that the whole account is
    // compared and not just its seat.
    const auto differingByte = [](Hooks&, std::vector<ZudoRerazAccount>& saved, auto&) { saved[0].plan = "pro"; };
    const auto noAdmission = [](Hooks& hooks, auto&, auto&) { hooks.admissionAvailable = false; };
    const auto referencesChanged = [](Hooks& hooks, auto&, auto&) { hooks.references = {{"X", "Y"}}; };

    const Case cases[] = {
        {"host update in commitUnknown", of(Mode::currentAccessUpdate), same, true},
        {"host update in commitIntent", of(Mode::hostSync, [](auto& r) { r.recovery430->stage = Stage::commitIntent; }),
         same, true},
        {"saved account differs in one byte", of(Mode::currentAccessUpdate), differingByte, false},
        {"no saved account of the seat", of(Mode::currentAccessUpdate),
         [](Hooks&, auto& saved, auto&) { saved.clear(); }, false},
        {"first account of the seat differs, a later one matches", of(Mode::accessHandoff),
         [](Hooks&, std::vector<ZudoRerazAccount>& saved, auto&) {
             // The altered copy goes in front, so the saved list is [altered, matching]. For this
             // mode the first account of the seat decides, and the match behind it does not count.
             auto first = saved[0];
             first.plan = "pro";
             saved.insert(saved.begin(), first);
         },
         false},
        {"cancelled", of(Mode::currentAccessUpdate, [](auto& r) { r.cancelled = true; }), same, false},
        {"pool removal requested", of(Mode::currentAccessUpdate, [](auto& r) { r.poolRemovalRequested = true; }), same,
         false},
        {"commit not open", of(Mode::currentAccessUpdate, [](auto& r) { r.recovery430->stage = Stage::verified; }),
         same, false},
        {"revoked in this process", of(Mode::receivedRecovery), revoked, false},
        {"references changed", of(Mode::currentAccessUpdate), referencesChanged, false},
        {"no desktop admission", of(Mode::currentAccessUpdate), noAdmission, false},
        {"another desktop source", of(Mode::currentAccessUpdate),
         [](Hooks& hooks, auto&, auto&) { hooks.admittedSource.rootInode = 1; }, false},
        {"targeted rebind under another desktop source", of(Mode::targetedOAuthRebind),
         [](Hooks& hooks, auto&, auto&) { hooks.admittedSource.rootInode = 1; }, false},
        {"refresh known latest", of(Mode::refresh), same, true},
        {"refresh not known latest", of(Mode::refresh, [](auto& r) { r.recovery430->latestRefreshKnown.reset(); }),
         same, false},
        {"cached import", of(Mode::cachedCLIImport), same, true},
        {"cached import revoked", of(Mode::cachedCLIImport), revoked, false},
        {"cached import with changed references", of(Mode::cachedCLIImport), referencesChanged, false},
        {"targeted rebind confirmed", of(Mode::targetedOAuthRebind), same, true},
        {"targeted rebind without admission", of(Mode::targetedOAuthRebind), noAdmission, false},
        {"local rebind confirmed", of(Mode::localOAuthRebind), same, true},
        {"local rebind needs no admission", of(Mode::localOAuthRebind), noAdmission, true},
        {"rebind with a stale source", of(Mode::localOAuthRebind),
         [](Hooks& hooks, auto&, auto&) { hooks.rebindSourceValid = false; }, false},
        {"rebind whose queue is not confirmed", of(Mode::localOAuthOwnedRebind),
         [](Hooks& hooks, auto&, auto&) { hooks.queueConfirmed = false; }, false},
        {"rebind found anywhere in the saved accounts", of(Mode::localOAuthRebind),
         [](Hooks&, std::vector<ZudoRerazAccount>& saved, auto&) {
             // The same [altered, matching] list as in the accessHandoff row, with the opposite
             // result: a local rebind may find its account at any position.
             auto first = saved[0];
             first.plan = "pro";
             saved.insert(saved.begin(), first);
         },
         true},
        {"owned refresh", of(Mode::localOwnedRefresh), same, true},
        {"owned refresh that does not validate", of(Mode::localOwnedRefresh),
         [](Hooks& hooks, auto&, auto&) { hooks.ownedRefreshValid = false; }, false},
        {"owned refresh revoked", of(Mode::localOwnedRefresh), revoked, false},
    };
    for (const auto& test : cases) {
        const auto record = test.record();
        // Guards the refused rows. A record that does not validate makes the pass throw, so a
        // broken fixture would say nothing about the condition under test.
        ASSERT_TRUE(record.recovery430->validates(record)) << test.name << ": the fixture must validate";
        Hooks hooks;
        std::vector<ZudoRerazAccount> saved{record.recovery430->proposed};
        std::set<platform::Uuid> revokedIDs;
        // Runs after the saved list is filled, since several changes read or copy saved[0].
        test.change(hooks, saved, revokedIDs);

        app::reconcileRecoveries({{record.id, record}}, revokedIDs, saved, {kOwner, kNamespace}, hooks.make());
        // An assertion rather than an expectation, because persisted[0] is read below. A count of
        // one also rules out a record being written twice.
        ASSERT_EQ(hooks.persisted.size(), test.committed ? 1u : 0u) << test.name;
        if (!test.committed) continue;
        const auto& written = hooks.persisted[0];
        // Phase and stage are separate fields, one on the record and one on its recovery, and both
        // must have moved on by the time of the write.
        EXPECT_EQ(written.phase, Phase::committed) << test.name;
        EXPECT_EQ(written.recovery430->stage, Stage::committed) << test.name;
        EXPECT_EQ(written.recovery430->committedAt, platform::swiftDate(kNow)) << test.name;
    }
}

TEST(RecoveryReconciliationTests, ARecordOfAnotherOwnerOrNamespaceStopsThePass) {
    // Each row gets one half of the ownership wrong and keeps the other right, so neither
    // comparison can stand in for the other.
    const std::pair<const char*, app::LedgerOwnership> cases[] = {
        {"another namespace", {kOwner, "second"}},
        {"another owner", {"tessory.mac", kNamespace}},
    };
    for (const auto& [name, ownership] : cases) {
        Hooks hooks;
        const auto record = interrupted(Mode::currentAccessUpdate);
        const auto error = errorOf<app::ZudoRerazError>([&] {
            // Apart from the ownership this is the input of the first row above, which is
            // committed. The foreign ownership alone must cause the error, and before anything is
            // persisted.
            app::reconcileRecoveries({{record.id, record}}, {}, {record.recovery430->proposed}, ownership,
                                     hooks.make());
        });
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->errorCase(), app::ZudoRerazError::Case::secureStorage) << name;
        EXPECT_TRUE(hooks.persisted.empty()) << name;
    }

    // A record that does not validate is refused even when the commit is not open.
    Hooks hooks;
    // The saved list is empty too, so nothing could have been committed here. The throw shows that
    // validation comes before the stage check that would otherwise leave the record alone.
    auto broken = validRecoveryImport(Mode::refresh);
    broken.recovery430->returnedFields = {"password"};
    EXPECT_THROW(app::reconcileRecoveries({{broken.id, broken}}, {}, {}, {kOwner, kNamespace}, hooks.make()),
                 app::ZudoRerazError);
}

} // namespace
} // namespace tessory::testing

// The controller's answers to the switcher during a current-access handoff:
// the protection record follows each checkpoint, a login reaches the host
// only for this operation while the controller stands still, the stopped
// source is captured once, and the read-back accepts only the active record.

#include "AccountController/switching/CurrentAccessHandoffRecorder.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

// The return type follows whatever errorCase() of E returns. Without an error of type E the result
// is nullopt, so comparing it with an expected case also fails when the operation went through.
template <class E, class Operation>
auto caseOf(Operation&& operation) -> std::optional<decltype(std::declval<const E&>().errorCase())> {
    const auto error = errorOf<E>(std::forward<Operation>(operation));
    if (!error) return std::nullopt;
    return error->errorCase();
}

using namespace std::chrono_literals;
using namespace ledger;
using CurrentAccessHandoffRecorderCheckpoint = storage::DesktopCurrentAccessCheckpoint;
using SnapshotStage = storage::DesktopCurrentAccessSnapshot::Stage;
using ZudoCase = app::ZudoRerazError::Case;

// The access proof, the record, the `now` service and the time given to preserve() are all derived
// from this value, so no outcome depends on the real clock.
const platform::WallTime kCurrentAccessHandoffRecorderNow = platform::WallTime(1'700'000'000s);

// Starts in a state that the checkpoint, the transfer and the capture all accept, so a refusal
// test changes one thing and knows the cause. It is separate from the gtest fixture so that one
// test can build several independent setups.
struct RecorderSetup {
    RecorderSetup() {
        source = savedAccount(2);
        // Set before the account is copied into `saved` and `context`. The capture refuses a saved
        // account that differs from the context's source, so a binding added later to one copy
        // would look like a change.
        source.queueBindingID = uuid(0x222);
        saved.accounts.emplace(source.seatID(), source);

        context.operationID = kOperation;
        context.target = expectedAccount();
        context.source = source;
        // Matches `saved.accountEpochs`, which has no entry for this seat at the start. A test
        // that stores 1 there makes the source count as moved.
        context.sourceEpoch = 0;
        context.admission = storage::DesktopCurrentAccessAdmission{};
        context.admission->descriptor = "host-descriptor";
        context.admission->grant = source.loginGrant();
        const app::ZudoRerazRecovery430::AccessProof access{kOperation,
                                                            "full",
                                                            "source",
                                                            platform::SwiftDate::fromSystemTime(kCurrentAccessHandoffRecorderNow),
                                                            platform::SwiftDate::fromSystemTime(kCurrentAccessHandoffRecorderNow + 120s),
                                                            platform::SwiftDate::fromSystemTime(kCurrentAccessHandoffRecorderNow + 3600s)};
        context.inputs = app::handoffInputs(access, *context.target, kCurrentAccessHandoffRecorderNow, false, kCurrentAccessHandoffRecorderNow, 0);

        auto record =
            app::accessHandoffRecord({kOperation, *context.target, kOwner, kNamespace, *context.admission, {}, kCurrentAccessHandoffRecorderNow});
        // The entry, the active ID and the loaded flag belong together. Checkpoints and captures
        // refuse when the entry is missing; transfers refuse when the ID is not active or the
        // imports are not loaded.
        ledgerFields.pendingImports.emplace(kOperation, record);
        ledgerFields.activeImportIDs.insert(kOperation);
        ledgerFields.pendingImportsLoaded = true;
        publication.enabled = true;
    }

    // Built anew for each call with lambdas that capture `this`, so the setup must stay in place
    // while a call runs. The services mostly record what they receive, which lets a test check
    // both what was done and what a refusal left undone.
    app::HandoffRecorderServices services() {
        return {
            .validateRecovery =
                [this](const auto&) {
                    ++validations;
                    // Null by default, so validation passes. The call is counted first and
                    // therefore shows in `validations` even when it throws.
                    if (validationError) std::rethrow_exception(validationError);
                },
            .validateAccessTime = [this](const auto&) { ++accessChecks; },
            .persistRecovery =
                [this](auto& record) {
                    // `persisted` keeps each stored version in order, while the ledger keeps only
                    // the latest. Writing it back to the ledger lets the next checkpoint build on
                    // it and lets recovery() see it.
                    persisted.push_back(record);
                    ledgerFields.pendingImports.insert_or_assign(record.id, record);
                },
            .revokeLocalOwnedFamilies =
                [this](const auto& accounts, const auto& grants) {
                    revokedAccounts = accounts;
                    revokedGrants = grants;
                },
            .restoreStoppedSourceAccount = [this](const auto& record) { restored.push_back(record); },
            .taskCancelled = [this] { return taskCancelled; },
            .now = [] { return kCurrentAccessHandoffRecorderNow; },
        };
    }
    app::HandoffRecorderScope scope() { return {publication, saved, ledgerFields, updateGate}; }

    void checkpoint(CurrentAccessHandoffRecorderCheckpoint point, const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot) {
        app::authorizeHandoffCheckpoint(services(), scope(), context, snapshot, point);
    }
    void transfer(const storage::DesktopHostTransferPurpose& purpose) {
        app::authorizeHandoffTransfer(services(), scope(), context, purpose, {source.loginGrant()});
    }
    void preserve(const std::optional<storage::DesktopLoginGrant>& grant) {
        app::preserveStoppedSource(services(), scope(), context, grant, kCurrentAccessHandoffRecorderNow - 60s);
    }
    // Agrees with the context in operation and descriptor, so a test spoils one field to get a
    // refusal. The digest of 64 characters is the value expected in the record after the `written`
    // checkpoint.
    storage::DesktopCurrentAccessSnapshot snapshot(SnapshotStage stage = SnapshotStage::launched) const {
        return {context.inputs->operation, stage, std::string(64, 'd'), context.admission->descriptor};
    }
    // Reads the ledger's entry, not `persisted`. The entry must exist, or at() throws, and must
    // have its recovery430 set. The reference points into the map, so a later persistRecovery
    // changes what it shows.
    const app::ZudoRerazRecovery430& recovery() const {
        return *ledgerFields.pendingImports.at(kOperation).recovery430;
    }

    app::ZudoRerazAccount source;
    app::CurrentAccessSwitch context;
    app::PublicationFields publication;
    app::SavedAccountFields saved;
    app::ImportLedgerFields ledgerFields;
    app::UpdateGateFields updateGate;
    std::exception_ptr validationError;
    bool taskCancelled = false;
    int validations = 0;
    int accessChecks = 0;
    std::vector<app::ZudoRerazPendingImport> persisted;
    std::vector<app::ZudoRerazPendingImport> restored;
    std::vector<app::ZudoRerazAccount> revokedAccounts;
    std::vector<storage::DesktopLoginGrant> revokedGrants;
};

class HandoffRecorder : public ::testing::Test, public RecorderSetup {};

TEST_F(HandoffRecorder, TheRecordFollowsTheCheckpointsAndIsStoredFromBeforeQuitOn) {
    checkpoint(CurrentAccessHandoffRecorderCheckpoint::checking, std::nullopt);
    // The first checkpoint runs both validations but stores nothing. The three that follow store
    // one version each, which gives the size of 3 below.
    EXPECT_TRUE(persisted.empty());
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(accessChecks, 1);

    checkpoint(CurrentAccessHandoffRecorderCheckpoint::beforeQuit, std::nullopt);
    checkpoint(CurrentAccessHandoffRecorderCheckpoint::written, snapshot(SnapshotStage::written));
    EXPECT_EQ(recovery().stage, app::ZudoRerazRecovery430::Stage::exported);
    EXPECT_EQ(recovery().hostTargetAuthDigest, std::string(64, 'd'));
    checkpoint(CurrentAccessHandoffRecorderCheckpoint::launched, snapshot());
    EXPECT_EQ(recovery().stage, app::ZudoRerazRecovery430::Stage::active);
    ASSERT_EQ(persisted.size(), 3u);
    // Asserted because the next line dereferences it. The context has to hold the very version
    // that was stored last, not an earlier one.
    ASSERT_TRUE(context.latestStored);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*context.latestStored, persisted.back()));
}

TEST_F(HandoffRecorder, ACheckpointRefusesWhenTheRecordOrTheHostMoved) {
    RecorderSetup gone;
    // With no pending entry there is no record to move forward, and the answer is `cancelled`, not
    // the `conflict` of the host mismatches below.
    gone.ledgerFields.pendingImports.clear();
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { gone.checkpoint(CurrentAccessHandoffRecorderCheckpoint::stopped, std::nullopt); }),
              ZudoCase::cancelled);

    const auto conflictOf = [](RecorderSetup& t, const std::optional<storage::DesktopCurrentAccessSnapshot>& given) {
        return caseOf<storage::DesktopSwitchError>([&] { t.checkpoint(CurrentAccessHandoffRecorderCheckpoint::written, given); });
    };
    RecorderSetup otherHost;
    // Here the record itself names another host. No snapshot is given, so the refusal must come
    // from comparing the record with the context alone.
    otherHost.ledgerFields.pendingImports.at(kOperation).recovery430->hostDescriptor = "another-host";
    EXPECT_EQ(conflictOf(otherHost, std::nullopt), storage::DesktopSwitchError::Case::conflict);

    RecorderSetup otherOperation;
    auto foreign = otherOperation.snapshot();
    // One differing field of the operation is enough to refuse, although stage, digest and
    // descriptor still fit.
    foreign.operation.targetBindingID = uuid(0x333);
    EXPECT_EQ(conflictOf(otherOperation, foreign), storage::DesktopSwitchError::Case::conflict);

    RecorderSetup otherDescriptor;
    auto moved = otherDescriptor.snapshot();
    moved.descriptor = "another-host";
    EXPECT_EQ(conflictOf(otherDescriptor, moved), storage::DesktopSwitchError::Case::conflict);
    // The refusal comes before anything is stored, so the ledger keeps the record it had.
    EXPECT_TRUE(otherDescriptor.persisted.empty());

    RecorderSetup invalid;
    // The validator's own error must come through unchanged: `unavailable` here, not turned into
    // `cancelled` or `conflict`.
    invalid.validationError = std::make_exception_ptr(app::ZudoRerazError(ZudoCase::unavailable));
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { invalid.checkpoint(CurrentAccessHandoffRecorderCheckpoint::stopped, std::nullopt); }),
              ZudoCase::unavailable);
}

TEST_F(HandoffRecorder, ALoginReachesTheHostOnlyForThisOperationWhileTheControllerStandsStill) {
    const auto purpose = storage::DesktopHostTransferPurpose::currentAccessHandoff(kOperation);
    transfer(purpose);
    ASSERT_EQ(revokedAccounts.size(), 1u);
    // The revoked account is the target's, while the grant is the source's login that transfer()
    // passed in. The assertion on the size above protects the index.
    EXPECT_EQ(revokedAccounts[0].seatID(), context.target->seatID());
    EXPECT_EQ(revokedGrants, std::vector<storage::DesktopLoginGrant>{source.loginGrant()});

    using Change = std::function<void(RecorderSetup&)>;
    // Each row breaks one condition of an otherwise accepted transfer. All of them must give the
    // same `cancelled`, and no family may be revoked before the check.
    const std::vector<std::pair<const char*, Change>> rows{
        {"disabled", [](auto& t) { t.publication.enabled = false; }},
        {"cancel requested", [](auto& t) { t.ledgerFields.importCancellationRequested = true; }},
        {"update installation", [](auto& t) { t.updateGate.updateInstallationLocked = true; }},
        {"operation no longer active", [](auto& t) { t.ledgerFields.activeImportIDs.clear(); }},
        {"imports not loaded", [](auto& t) { t.ledgerFields.pendingImportsLoaded = false; }},
    };
    for (const auto& [name, change] : rows) {
        // A new setup for each row, so that one change cannot cause the refusal of the next.
        RecorderSetup t;
        change(t);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.transfer(purpose); }), ZudoCase::cancelled) << name;
        EXPECT_TRUE(t.revokedAccounts.empty()) << name;
    }
    // The first purpose has the right kind but another operation, the second the right operation
    // but another kind. Both parts have to match.
    for (const auto& other : {storage::DesktopHostTransferPurpose::currentAccessHandoff(uuid(0x999)),
                              storage::DesktopHostTransferPurpose::heldSourceReplacement(kOperation),
                              storage::DesktopHostTransferPurpose::ordinaryRecovery("digest")}) {
        RecorderSetup t;
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.transfer(other); }), ZudoCase::cancelled);
    }
    RecorderSetup cancelled;
    // A cancelled task is reported as the platform's CancellationError, so callers can tell it
    // from the `cancelled` case of the app's own error.
    cancelled.taskCancelled = true;
    EXPECT_THROW(cancelled.transfer(purpose), platform::CancellationError);
}

TEST_F(HandoffRecorder, TheStoppedSourceIsCapturedOnceAndThenRestored) {
    preserve(source.loginGrant());
    const auto& captured = recovery();
    EXPECT_EQ(captured.stoppedSourceCaptured, true);
    // Both are dereferenced below. The group is the login taken from the host; the expected
    // account is set because that login still equals the source's.
    ASSERT_TRUE(captured.retainedHostGroup && captured.retainedHostExpected);
    EXPECT_EQ(captured.retainedHostGroup->seatID(), source.seatID());
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*captured.retainedHostExpected, source));
    ASSERT_EQ(restored.size(), 1u);
    // Restoring gets the same version that was stored last, so the capture is already in the
    // record handed to it.
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(restored[0], persisted.back()));

    // The arguments are the same as in the first call; what changed is the stored record, which
    // now carries the capture. A second capture must not replace the first or restore again.
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { preserve(source.loginGrant()); }), ZudoCase::cancelled);
    EXPECT_EQ(restored.size(), 1u);
}

TEST_F(HandoffRecorder, ALoginThatChangedDuringTheSwitchIsRetainedWithoutTheExpectedSource) {
    // This grant is not the one the source was saved with. The login is still kept, but without an
    // expected account, since the saved source no longer describes it.
    preserve(rotatedAccount(2).loginGrant());
    EXPECT_TRUE(recovery().retainedHostGroup);
    EXPECT_FALSE(recovery().retainedHostExpected);
}

TEST_F(HandoffRecorder, WithoutASourceOnlyTheCaptureIsMarked) {
    // Without a source a missing grant is accepted and the capture is still marked and restored.
    // With a source the same missing grant is refused, as the first row of the next test shows.
    context.source.reset();
    preserve(std::nullopt);
    EXPECT_EQ(recovery().stoppedSourceCaptured, true);
    EXPECT_FALSE(recovery().retainedHostGroup);
    EXPECT_EQ(restored.size(), 1u);
}

TEST_F(HandoffRecorder, ASourceThatMovedIsNotRetained) {
    using Change = std::function<void(RecorderSetup&)>;
    // The first row changes nothing in the setup: its fault is the missing grant, which the loop
    // picks by index 0. It has to stay first, or another row would run without a grant.
    const std::vector<std::pair<const char*, Change>> rows{
        {"no login given", [](auto&) {}},
        {"epoch moved", [](auto& t) { t.saved.accountEpochs[t.source.seatID()] = 1; }},
        {"account changed", [](auto& t) { t.saved.accounts.at(t.source.seatID()).plan = "pro"; }},
        {"account removed", [](auto& t) { t.saved.accounts.clear(); }},
        {"binding erased", [](auto& t) { t.ledgerFields.erasedBindingIDs.insert(*t.source.queueBindingID); }},
        {"no pending entry", [](auto& t) { t.ledgerFields.pendingImports.clear(); }},
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        RecorderSetup t;
        rows[index].second(t);
        const auto grant = index == 0 ? std::nullopt : std::optional(t.source.loginGrant());
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.preserve(grant); }), ZudoCase::cancelled) << rows[index].first;
        // Refused before storing and before restoring, so neither the ledger nor the saved account
        // is touched.
        EXPECT_TRUE(t.persisted.empty()) << rows[index].first;
        EXPECT_TRUE(t.restored.empty()) << rows[index].first;
    }
}

TEST_F(HandoffRecorder, TheReadBackAcceptsOnlyTheStoredActiveRecordOfThisHandoff) {
    // Brings the record to the active stage in one step from the starting state, without the
    // earlier checkpoints.
    checkpoint(CurrentAccessHandoffRecorderCheckpoint::launched, snapshot());
    const auto stored = persisted;
    EXPECT_NO_THROW(app::checkHandoffReadBack(stored, ledgerFields, context, snapshot()));

    const auto secureStorage = [&](const std::vector<app::ZudoRerazPendingImport>& records,
                                   const storage::DesktopCurrentAccessSnapshot& given) {
        return caseOf<app::ZudoRerazError>([&] { app::checkHandoffReadBack(records, ledgerFields, context, given); });
    };
    EXPECT_EQ(secureStorage({}, snapshot()), ZudoCase::secureStorage);
    auto changed = stored;
    // Differs from the ledger's record in a single field. The read-back compares the whole record,
    // not just its ID and stage.
    changed[0].recovery430->networkOutcome = "changed";
    EXPECT_EQ(secureStorage(changed, snapshot()), ZudoCase::secureStorage);
    auto foreign = snapshot();
    // The stored records are right in this case and the next; only the snapshot belongs to another
    // account or another host.
    foreign.operation.accountID = "another-account";
    EXPECT_EQ(secureStorage(stored, foreign), ZudoCase::secureStorage);
    auto otherHost = snapshot();
    otherHost.descriptor = "another-host";
    EXPECT_EQ(secureStorage(stored, otherHost), ZudoCase::secureStorage);

    RecorderSetup notActive;
    // Stops one step short: records, ledger and snapshot come from the same setup, but the
    // `launched` checkpoint that makes the record active has not run.
    notActive.checkpoint(CurrentAccessHandoffRecorderCheckpoint::beforeLaunch, std::nullopt);
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] {
                  app::checkHandoffReadBack(notActive.persisted, notActive.ledgerFields, notActive.context,
                                            notActive.snapshot());
              }),
              ZudoCase::secureStorage);
}

} // namespace
} // namespace tessory::testing

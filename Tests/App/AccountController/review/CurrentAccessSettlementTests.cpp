// The review's two hand-off settlements against a fake switcher: keeping
// the original login moves the review's checkpoint step by step and refuses
// while the review no longer holds or another record depends on the
// operation; acknowledging a launched hand-off happens only when the record,
// the journal and the saved account all agree.

#include "AccountController/review/CurrentAccessSettlement.hpp"

#include "App/AccountController/authorization/PlainAccountStore.hpp"
#include "App/AccountController/handoff/HandoffDesktopBridge.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tessory::testing {
namespace {

using namespace ledger;
using Checkpoint = app::UpdateAccountRecoveryCheckpoint;
using Code = storage::DesktopSwitchError::Case;
using AccessStage = storage::DesktopCurrentAccessSnapshot::Stage;

// ---- keeping the original login ----

struct RetentionSetup {
    RetentionSetup() {
        const auto account = expectedAccount();
        store.items.emplace(account.seatID(), account);
        snapshot = {{kOperation, kNewBinding, account.accountID, account.userID}, AccessStage::writing, "t", "d"};
        matching = firstGenerationImport(1);
        matching.id = kOperation;
        records = {matching, firstGenerationImport(2)};
    }

    app::CurrentAccessSettlementServices services() {
        return {
            .desktop = bridge,
            .store = store,
            .preferences = defaults,
            .updateNamespace = [] { return kNamespace; },
            .protectedPendingRecords = [this] { return records; },
            .protectLocalOwnedUnlink = [this](const platform::Uuid& id) { unlinkProtected.push_back(id); },
            .recordRefersToOperation =
                [this](const ZudoRerazPendingImport& record, const app::CurrentAccessSettlementScope&) {
                    return referring.contains(record.id);
                },
            .authorize =
                [this](app::CurrentAccessSettlementScope& scope, const auto&, const auto&, const auto&, bool) {
                    seen.emplace_back("authorize", scope.checkpoint);
                    scopes.push_back({scope.namespace_, scope.accountsDigest, scope.matching.has_value(),
                                      scope.protectedRecords.size()});
                    if (failAt == "authorize") throw storage::DesktopSwitchError(Code::conflict);
                },
            .finalizeReceipt =
                [this](app::CurrentAccessSettlementScope& scope) {
                    seen.emplace_back("finalize", scope.checkpoint);
                    if (failAt == "finalize") throw storage::DesktopSwitchError(Code::storage);
                },
            .verifyReceipt =
                [this](app::CurrentAccessSettlementScope& scope) {
                    seen.emplace_back("verify", scope.checkpoint);
                    if (failAt == "verify") throw storage::DesktopSwitchError(Code::conflict);
                },
            .stop = {},
        };
    }

    std::optional<Code> settle() {
        try {
            kept = app::settleWritingCurrentAccess(services(), gate, snapshot, checkpoint);
        } catch (const storage::DesktopSwitchError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    struct ScopeSeen {
        std::string namespace_;
        std::string accountsDigest;
        bool matching;
        std::size_t records;
    };

    HandoffDesktopBridge bridge;
    PlainAccountStore store;
    TemporaryDirectory folder;
    platform::UserDefaults defaults{folder.path(), "settlement"};
    app::GateFacts gate{.reviewingUpdateAccountRecovery = true};
    storage::DesktopCurrentAccessSnapshot snapshot;
    ZudoRerazPendingImport matching;
    std::vector<ZudoRerazPendingImport> records;
    std::set<platform::Uuid> referring;
    std::string failAt;
    Checkpoint checkpoint = Checkpoint::journal;
    std::vector<platform::Uuid> unlinkProtected;
    std::vector<std::pair<std::string, Checkpoint>> seen;
    std::vector<ScopeSeen> scopes;
    std::optional<storage::DesktopRetainedLogin> kept;
};

TEST(KeepingTheOriginalLogin, MovesTheCheckpointThroughEachCallback) {
    RetentionSetup t;
    ASSERT_EQ(t.settle(), std::nullopt);
    const std::vector<std::pair<std::string, Checkpoint>> expected{{"authorize", Checkpoint::receiptOwnership},
                                                                   {"finalize", Checkpoint::receiptCommit},
                                                                   {"verify", Checkpoint::receiptCommit}};
    EXPECT_EQ(t.seen, expected);
    EXPECT_EQ(t.unlinkProtected, std::vector<platform::Uuid>{kOperation});
    ASSERT_EQ(t.scopes.size(), 1u);
    EXPECT_EQ(t.scopes[0].namespace_, kNamespace);
    EXPECT_EQ(t.scopes[0].accountsDigest, app::seatSortedAccountsDigest({expectedAccount()}));
    EXPECT_TRUE(t.scopes[0].matching);
    EXPECT_EQ(t.scopes[0].records, 2u);
    EXPECT_EQ(t.bridge.log, std::vector<std::string>{"settleCurrentAccessKeepingOriginal"});
}

TEST(KeepingTheOriginalLogin, WithoutAMatchingRecordNothingIsProtectedOrTested) {
    RetentionSetup t;
    t.records = {firstGenerationImport(2)};
    t.referring = {firstGenerationImport(2).id};
    ASSERT_EQ(t.settle(), std::nullopt);
    EXPECT_TRUE(t.unlinkProtected.empty());
    EXPECT_FALSE(t.scopes.at(0).matching);
}

struct RetentionRefusal {
    const char* name;
    std::function<void(RetentionSetup&)> arrange;
    Code error;
    Checkpoint checkpoint;
    bool switcherAsked;
};

std::ostream& operator<<(std::ostream& stream, const RetentionRefusal& r) { return stream << r.name; }

class KeepingTheOriginalLoginRefusal : public ::testing::TestWithParam<RetentionRefusal> {};

TEST_P(KeepingTheOriginalLoginRefusal, StopsAtTheCheckpointOfItsStep) {
    RetentionSetup t;
    GetParam().arrange(t);
    EXPECT_EQ(t.settle(), GetParam().error);
    EXPECT_EQ(t.checkpoint, GetParam().checkpoint);
    EXPECT_EQ(!t.seen.empty() || t.bridge.exclusiveMutationChecks > 0, GetParam().switcherAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepingTheOriginalLoginRefusal,
    ::testing::Values(RetentionRefusal{"no review running",
                                       [](auto& t) { t.gate.reviewingUpdateAccountRecovery = false; }, Code::conflict,
                                       Checkpoint::protectedInventory, false},
                      RetentionRefusal{"the update lease held", [](auto& t) { t.gate.updateInstallationLocked = true; },
                                       Code::conflict, Checkpoint::protectedInventory, false},
                      RetentionRefusal{"a replacement operation stored",
                                       [](auto& t) {
                                           t.defaults.set("codexDesktopReplacementOperation",
                                                          platform::UserDefaultsValue::string("anything"));
                                       },
                                       Code::conflict, Checkpoint::protectedInventory, false},
                      RetentionRefusal{"another record still refers to the operation",
                                       [](auto& t) { t.referring = {firstGenerationImport(2).id}; }, Code::conflict,
                                       Checkpoint::protectedInventory, false},
                      RetentionRefusal{"another instance mutating the host",
                                       [](auto& t) { t.bridge.exclusiveMutationError = Code::busy; }, Code::busy,
                                       Checkpoint::originalEvidence, true},
                      RetentionRefusal{"an authorization refused", [](auto& t) { t.failAt = "authorize"; },
                                       Code::conflict, Checkpoint::receiptOwnership, true},
                      RetentionRefusal{"a receipt that cannot be removed", [](auto& t) { t.failAt = "finalize"; },
                                       Code::storage, Checkpoint::receiptCommit, true},
                      RetentionRefusal{"remaining records that changed", [](auto& t) { t.failAt = "verify"; },
                                       Code::conflict, Checkpoint::receiptCommit, true},
                      RetentionRefusal{"another program's login where the hand-off had none",
                                       [](auto& t) { t.bridge.settlementError = Code::foreignLoginWithoutOriginal; },
                                       Code::foreignLoginWithoutOriginal, Checkpoint::otherProgramLogin, true}));

TEST(KeepingTheOriginalLogin, AnswersWhichLoginTheSwitcherKept) {
    using Kept = storage::DesktopRetainedLogin;
    for (const auto kept : {Kept::original, Kept::otherProgram, Kept::none}) {
        RetentionSetup t;
        t.bridge.settlementKept = kept;
        ASSERT_EQ(t.settle(), std::nullopt);
        EXPECT_EQ(t.kept, kept);
    }
}

TEST(KeepingTheOriginalLogin, TheMatchingRecordItselfDoesNotBlock) {
    RetentionSetup t;
    t.referring = {kOperation};
    EXPECT_EQ(t.settle(), std::nullopt);
}

TEST(SeatSortedAccountsDigest, DoesNotDependOnTheStoreOrder) {
    auto first = expectedAccount();
    auto second = expectedAccount();
    second.userID = "user-other";
    EXPECT_EQ(app::seatSortedAccountsDigest({first, second}), app::seatSortedAccountsDigest({second, first}));
    // What stored inventories keep: the protected digest of the seat-ordered list.
    const bool firstSeatFirst = first.seatID() < second.seatID();
    EXPECT_EQ(app::seatSortedAccountsDigest({second, first}),
              app::ZudoRerazProtectedValue::digest(firstSeatFirst ? std::vector{first, second}
                                                                  : std::vector{second, first}));
    second.plan = "pro";
    EXPECT_NE(app::seatSortedAccountsDigest({first, second}), app::seatSortedAccountsDigest({second, first, first}));
}

// ---- acknowledging a launched hand-off ----

const std::string kTargetDigest(64, 'c');

struct AcknowledgementSetup {
    AcknowledgementSetup() {
        pending = validRecoveryImport(Mode::accessHandoff);
        auto& recovery = *pending.recovery430;
        recovery.hostDescriptor = "desktop-1";
        recovery.hostTargetAuthDigest = kTargetDigest;
        recovery.stage = Stage::active;
        recovery.accessVerified = accessProof(recovery);
        snapshot = {recovery.operation, AccessStage::launched, kTargetDigest, "desktop-1"};
        bridge.currentAccess = snapshot;
        store.items.emplace(recovery.proposed.seatID(), recovery.proposed);
        desktop.explicitDesktopRecoveryNeedsProof = true;
        state.desktopRecoveryAvailable = true;
    }

    bool acknowledge() {
        importStore.save(pending);
        const app::CurrentAccessAcknowledgementServices services{
            .desktop = bridge,
            .importStore = importStore,
            .store = store,
            .owner = kOwner,
            .namespace_ = kNamespace,
            .isCancelled = [this] { return cancelled; },
        };
        return app::settleCurrentAccessAcknowledgement(services, {ledgerFields, desktop, state});
    }

    bool acknowledged() const { return bridge.log == std::vector<std::string>{"acknowledgeCurrentAccess"}; }

    HandoffDesktopBridge bridge;
    app::ZudoRerazMemoryImportStore importStore;
    PlainAccountStore store;
    app::ImportLedgerFields ledgerFields;
    app::DesktopFields desktop;
    app::ZudoRerazSurfaceState state;
    ZudoRerazPendingImport pending;
    storage::DesktopCurrentAccessSnapshot snapshot;
    bool cancelled = false;
};

TEST(AcknowledgingALaunchedHandoff, AcknowledgesWhenEverythingAgrees) {
    AcknowledgementSetup t;
    ASSERT_TRUE(t.pending.recovery430->validates(t.pending));
    EXPECT_TRUE(t.acknowledge());
    EXPECT_TRUE(t.acknowledged());
    EXPECT_FALSE(t.desktop.explicitDesktopRecoveryNeedsProof);
    EXPECT_FALSE(t.state.desktopRecoveryAvailable);
}

TEST(AcknowledgingALaunchedHandoff, KeepsTheRecoveryToProveWhileTheSwitcherHoldsOne) {
    AcknowledgementSetup t;
    t.bridge.recovery = true;
    EXPECT_TRUE(t.acknowledge());
    EXPECT_TRUE(t.desktop.explicitDesktopRecoveryNeedsProof);
    EXPECT_TRUE(t.state.desktopRecoveryAvailable);
}

TEST(AcknowledgingALaunchedHandoff, AnswersFalseAndTouchesNothingWhenAnythingDisagrees) {
    const std::pair<const char*, std::function<void(AcknowledgementSetup&)>> cases[] = {
        {"the task cancelled", [](auto& t) { t.cancelled = true; }},
        {"no hand-off journal", [](auto& t) { t.bridge.currentAccess.reset(); }},
        {"a hand-off not launched", [](auto& t) { t.bridge.currentAccess->stage = AccessStage::launchUnknown; }},
        {"no pending import of the operation", [](auto& t) { t.pending.id = uuid(0x999); }},
        {"a record that does not validate", [](auto& t) { t.pending.version = 3; }},
        {"a record of another owner", [](auto& t) { t.pending.recovery430->owner = "someone-else"; }},
        {"a record of another namespace", [](auto& t) { t.pending.recovery430->namespace_ = "reconnect"; }},
        {"an erased import", [](auto& t) { t.ledgerFields.erasedImportIDs = {kOperation}; }},
        {"a revoked operation", [](auto& t) { t.ledgerFields.revoked430Operations = {kOperation}; }},
        {"a record only exported", [](auto& t) { t.pending.recovery430->stage = Stage::exported; }},
        {"a cancelled import", [](auto& t) { t.pending.cancelled = true; }},
        {"an import whose pool removal was requested", [](auto& t) { t.pending.poolRemovalRequested = true; }},
        {"a journal of another operation",
         [](auto& t) { t.bridge.currentAccess->operation.targetBindingID = kOldBinding; }},
        {"a journal of another host", [](auto& t) { t.bridge.currentAccess->descriptor = "desktop-2"; }},
        {"a journal of another target", [](auto& t) { t.bridge.currentAccess->targetDigest = std::string(64, 'e'); }},
        {"no saved account of the seat", [](auto& t) { t.store.items.clear(); }},
        {"a saved account that differs", [](auto& t) { t.store.items.begin()->second.plan = "pro"; }},
    };
    for (const auto& [name, arrange] : cases) {
        AcknowledgementSetup t;
        arrange(t);
        EXPECT_FALSE(t.acknowledge()) << name;
        EXPECT_FALSE(t.acknowledged()) << name;
        EXPECT_TRUE(t.desktop.explicitDesktopRecoveryNeedsProof) << name;
    }
}

TEST(AcknowledgingALaunchedHandoff, PassesASwitcherFailureOn) {
    AcknowledgementSetup t;
    t.bridge.exclusiveMutationError = Code::busy;
    EXPECT_THROW(t.acknowledge(), storage::DesktopSwitchError);
}

} // namespace
} // namespace tessory::testing

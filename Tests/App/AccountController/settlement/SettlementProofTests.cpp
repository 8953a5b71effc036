// The proofs an ordinary settlement runs at every checkpoint: the pool
// validation (the seat's account unchanged in memory and in the keychain, the
// preferences as expected, no deletion, a quiet controller) and the history
// gate over the durable import records.

#include "App/AccountController/settlement/SettlementTestSupport.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::settlement {
namespace {

using app::ZudoRerazPendingImport;
using Phase = ZudoRerazPendingImport::Phase;
using RecoveryMode = app::ZudoRerazRecovery430::Mode;
using RecoveryStage = app::ZudoRerazRecovery430::Stage;

// A world whose pending switch (seat, binding) was prepared for `outcome`.
struct PreparedSettlement {
    explicit PreparedSettlement(std::function<void(SettlementWorld&)> arrange = {}) {
        world.setPendingSwitch(binding(1));
        if (arrange) arrange(world);
        given.emplace(world.services());
        settlement.emplace(*given, world.fields());
        settlement->prepare(Outcome::completed, std::nullopt);
    }

    std::optional<Code> validate() {
        try {
            settlement->validatePool();
        } catch (const storage::DesktopSwitchError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    SettlementWorld world;
    std::optional<app::OrdinarySettlementServices> given;
    std::optional<app::OrdinarySettlement> settlement;
};

// ---- pool validation ----

TEST(SettlementPoolProof, HoldsForTheAccountTheSettlementCaptured) {
    PreparedSettlement p;
    EXPECT_EQ(p.validate(), std::nullopt);
    EXPECT_EQ(p.validate(), std::nullopt);
}

struct PoolChange {
    const char* name;
    std::function<void(SettlementWorld&)> before; // applied before the settlement is prepared
    std::function<void(SettlementWorld&)> after; // applied after it was prepared
};

std::ostream& operator<<(std::ostream& stream, const PoolChange& change) { return stream << change.name; }

class SettlementPoolProofRefusal : public ::testing::TestWithParam<PoolChange> {};

TEST_P(SettlementPoolProofRefusal, IsConflict) {
    PreparedSettlement p(GetParam().before);
    if (GetParam().after) GetParam().after(p.world);
    EXPECT_EQ(p.validate(), Code::conflict);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SettlementPoolProofRefusal,
    ::testing::Values(
        PoolChange{"epochMovedInMemory", {}, [](SettlementWorld& w) { ++w.saved.accountEpochs[w.seat]; }},
        PoolChange{"accountRefreshedInMemory",
                   {},
                   [](SettlementWorld& w) {
                       auto rotated = rotatedAccount(1);
                       rotated.queueBindingID = binding(1);
                       w.saved.accounts[w.seat] = rotated;
                   }},
        PoolChange{"accountChangedInKeychain",
                   {},
                   [](SettlementWorld& w) {
                       auto rotated = rotatedAccount(1);
                       rotated.queueBindingID = binding(1);
                       w.store.put(rotated);
                   }},
        PoolChange{"accountGoneFromKeychain", {}, [](SettlementWorld& w) { w.store.remove(w.seat); }},
        PoolChange{
            "deletionIntentStored", {}, [](SettlementWorld& w) { w.imports.beginDeletion(ledger::deletionIntent(1)); }},
        PoolChange{"deletionInProgress", {}, [](SettlementWorld& w) { w.ledger.deletionInProgress = true; }},
        PoolChange{
            "updateInstallationLocked", {}, [](SettlementWorld& w) { w.updateGate.updateInstallationLocked = true; }},
        PoolChange{"featureDisabled", {}, [](SettlementWorld& w) { w.publication.enabled = false; }},
        PoolChange{
            "pendingBindingErased", {}, [](SettlementWorld& w) { w.ledger.erasedBindingIDs.insert(binding(1)); }},
        PoolChange{"pendingSeatRewritten",
                   {},
                   [](SettlementWorld& w) { w.defaults().set(app::kPendingSeatKey, Value::string("other")); }},
        PoolChange{"retiringSeatsAppeared",
                   {},
                   [](SettlementWorld& w) { w.defaults().set(app::kRetiringSeatsKey, Value::stringArray({"other"})); }},
        PoolChange{"nonceRemoved",
                   {},
                   [](SettlementWorld& w) { w.defaults().removeObject(app::kOrdinaryFinalizationNonceKey); }},
        PoolChange{"verificationNeededWithoutPendingBinding",
                   [](SettlementWorld& w) {
                       w.defaults().removeObject(app::kPendingBindingKey);
                       w.saved.accounts[w.seat].requiresGrantVerification = true;
                       w.account.requiresGrantVerification = true;
                       w.store.put(w.account);
                   },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettlementPoolProof, ALeftoverPendingSeatAfterClearingIsConflict) {
    PreparedSettlement p;
    p.settlement->finalizePending();
    ASSERT_TRUE(p.settlement->context().pendingPreferencesCleared);
    EXPECT_EQ(p.validate(), std::nullopt);
    p.world.defaults().set(app::kPendingSeatKey, Value::string(p.world.seat));
    EXPECT_EQ(p.validate(), Code::conflict);
}

TEST(SettlementPoolProof, ACancelledTaskEndsWithTheCancellation) {
    PreparedSettlement p;
    p.world.cancelled = true;
    EXPECT_THROW(p.settlement->validatePool(), platform::CancellationError);
}

TEST(SettlementPoolProof, NoSeatNeedsNoAccount) {
    SettlementWorld w;
    w.saved.accounts.clear();
    const auto given = w.services();
    app::OrdinarySettlement settlement(given, w.fields());
    settlement.prepare(Outcome::restored, std::nullopt);
    EXPECT_TRUE(settlement.context().nothingToFinalize);
    EXPECT_NO_THROW(settlement.validatePool());
}

// ---- history gate ----

// A committed current-access update of this owner that the switcher may
// treat as finished, over the world's own account.
ZudoRerazPendingImport committedUpdate() {
    auto record = ledger::validRecoveryImport(RecoveryMode::currentAccessUpdate);
    auto& recovery = *record.recovery430;
    recovery.source->backupDigest = platform::sha256Hex(std::string_view("{}"));
    recovery.stage = RecoveryStage::committed;
    recovery.accessVerified = ledger::accessProof(recovery);
    recovery.committedAt = platform::SwiftDate{ledger::kPreparedAt + 20};
    record.phase = Phase::committed;
    record.received = recovery.proposed;
    return record;
}

struct HistoryWorld {
    explicit HistoryWorld(std::vector<ZudoRerazPendingImport> records,
                          std::function<void(SettlementWorld&)> arrange = {}) {
        world.setPendingSwitch(binding(1));
        world.records = records;
        for (const auto& record : records) world.ledger.pendingImports.emplace(record.id, record);
        if (arrange) arrange(world);
        given.emplace(world.services());
        settlement.emplace(*given, world.fields());
        settlement->prepare(Outcome::completed, std::nullopt);
    }

    SettlementWorld world;
    std::optional<app::OrdinarySettlementServices> given;
    std::optional<app::OrdinarySettlement> settlement;
};

TEST(SettlementHistoryGate, NoRecordsAllowCleanupWithoutReadingTheStores) {
    HistoryWorld h({});
    EXPECT_TRUE(h.settlement->allowsModernHistoryCleanup());
    EXPECT_EQ(h.world.faults->readCount(StoreKind::accounts), 0u);
    EXPECT_TRUE(h.settlement->context().noModernHistory);
    EXPECT_FALSE(h.settlement->context().inventory);
}

TEST(SettlementHistoryGate, ARecordAppearingAfterAnEmptyHistoryRefuses) {
    HistoryWorld h({});
    ASSERT_TRUE(h.settlement->allowsModernHistoryCleanup());
    h.world.records = {committedUpdate()};
    EXPECT_FALSE(h.settlement->allowsModernHistoryCleanup());
}

TEST(SettlementHistoryGate, FinishedHistoryPinsItsInventory) {
    const auto record = committedUpdate();
    ASSERT_TRUE(record.supportedVersion());
    HistoryWorld h({record});
    ASSERT_EQ(h.settlement->context().inertOperations,
              std::vector<storage::DesktopReplacementOperation>{record.recovery430->operation});
    ASSERT_TRUE(h.settlement->allowsModernHistoryCleanup());
    const auto& inventory = h.settlement->context().inventory;
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->namespace_, "primary");
    EXPECT_TRUE(inventory->namespaceWasAbsent);
    EXPECT_EQ(inventory->catalog, inventory->memory);
    EXPECT_EQ(inventory->epochs.at(h.world.seat), 3u);
    EXPECT_EQ(inventory->epochs.at(record.candidate.seatID()), 0u);
    EXPECT_TRUE(h.settlement->allowsModernHistoryCleanup());

    // An epoch of a listed seat moving between two checkpoints changes the fingerprint.
    h.world.saved.accountEpochs[record.candidate.seatID()] = 9;
    EXPECT_FALSE(h.settlement->allowsModernHistoryCleanup());
}

struct HistoryRefusal {
    const char* name;
    std::function<void(std::vector<ZudoRerazPendingImport>&)> records;
    std::function<void(SettlementWorld&)> arrange;
};

std::ostream& operator<<(std::ostream& stream, const HistoryRefusal& refusal) { return stream << refusal.name; }

class SettlementHistoryGateRefusal : public ::testing::TestWithParam<HistoryRefusal> {};

TEST_P(SettlementHistoryGateRefusal, RefusesCleanup) {
    std::vector<ZudoRerazPendingImport> records{committedUpdate()};
    if (GetParam().records) GetParam().records(records);
    HistoryWorld h(records, GetParam().arrange);
    EXPECT_FALSE(h.settlement->allowsModernHistoryCleanup());
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, SettlementHistoryGateRefusal,
    ::testing::Values(
        HistoryRefusal{"firstGenerationRecordReceived",
                       [](auto& records) {
                           auto old = ledger::firstGenerationImport(1);
                           old.phase = Phase::received;
                           old.received = old.candidate;
                           records.push_back(old);
                       },
                       {}},
        HistoryRefusal{"cancelledRecord", [](auto& records) { records[0].cancelled = true; }, {}},
        HistoryRefusal{"cancelledFirstGenerationRecord",
                       [](auto& records) {
                           auto old = ledger::firstGenerationImport(1);
                           old.cancelled = true;
                           records.push_back(old);
                       },
                       {}},
        HistoryRefusal{
            "erasedRecord", {}, [](SettlementWorld& w) { w.ledger.erasedImportIDs.insert(ledger::kOperation); }},
        HistoryRefusal{"namespaceIsANumber",
                       {},
                       [](SettlementWorld& w) { w.defaults().set(app::kReconnectNamespaceKey, Value::integer(4)); }},
        HistoryRefusal{"sourceJournalOfAnotherOwner",
                       [](auto& records) {
                           auto& source = *records[0].recovery430->source;
                           source.journalDigest = std::string(64, 'b');
                           source.journalOwner = "tessory.mac";
                           source.backupDigest = std::string(64, 'c');
                       },
                       {}},
        HistoryRefusal{
            "operationMissingFromInertOperations", {}, [](SettlementWorld& w) { w.ledger.pendingImports.clear(); }},
        HistoryRefusal{"keychainDiffersFromMemory",
                       {},
                       [](SettlementWorld& w) {
                           auto other = savedAccount(2);
                           w.store.put(other);
                       }},
        HistoryRefusal{
            "importInProgress", {}, [](SettlementWorld& w) { w.ledger.activeImportIDs.insert(binding(40)); }},
        HistoryRefusal{"importFormOpen", {}, [](SettlementWorld& w) { w.ledger.importFormPresented = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettlementHistoryGate, TwoStoredAccountsWithOneBindingRefuse) {
    HistoryWorld h({committedUpdate()}, [](SettlementWorld& w) {
        auto twin = savedAccount(2);
        twin.queueBindingID = binding(1);
        w.store.put(twin);
        w.saved.accounts.emplace(twin.seatID(), twin);
    });
    EXPECT_FALSE(h.settlement->allowsModernHistoryCleanup());
}

TEST(SettlementHistoryGate, InertOperationsAreTheFinishedOperationsInIdentifierOrder) {
    auto update = committedUpdate();
    update.id = ledger::uuid(0x900);
    update.recovery430->operation.id = update.id;
    auto handoff = ledger::validRecoveryImport(RecoveryMode::accessHandoff);
    handoff.id = ledger::uuid(0x100);
    handoff.recovery430->operation.id = handoff.id;
    handoff.recovery430->stage = RecoveryStage::verified;
    auto activeHandoff = handoff;
    activeHandoff.id = ledger::uuid(0x500);
    activeHandoff.recovery430->stage = RecoveryStage::active;
    auto olderFormat = committedUpdate();
    olderFormat.id = ledger::uuid(0x050);
    olderFormat.version = 3;
    const std::map<platform::Uuid, ZudoRerazPendingImport> records{
        {update.id, update}, {handoff.id, handoff}, {activeHandoff.id, activeHandoff}, {olderFormat.id, olderFormat}};
    EXPECT_EQ(app::inertRecoveryOperations(records),
              (std::vector<storage::DesktopReplacementOperation>{handoff.recovery430->operation,
                                                                 update.recovery430->operation}));
}

} // namespace
} // namespace tessory::testing::settlement

namespace tessory::testing::settlement {
namespace {

TEST(SettlementHistoryGate, APinnedInventoryMakesEveryStepProveItAgain) {
    const auto record = committedUpdate();
    SettlementWorld finished;
    finished.setPendingSwitch(binding(1));
    finished.records = {record};
    finished.ledger.pendingImports.emplace(record.id, record);
    ASSERT_EQ(finished.settle(Outcome::completed), std::nullopt);
    EXPECT_FALSE(finished.defaults().object(app::kPendingSeatKey));

    // The same settlement, with a listed seat's epoch moving after the
    // ownership commit: the clearing step refuses before it removes anything.
    SettlementWorld moved;
    moved.setPendingSwitch(binding(1));
    moved.records = {record};
    moved.ledger.pendingImports.emplace(record.id, record);
    moved.beforeFinalizePending = [&] { moved.saved.accountEpochs[record.candidate.seatID()] = 9; };
    EXPECT_EQ(moved.settle(Outcome::completed), Code::conflict);
    EXPECT_EQ(moved.defaults().string(app::kPendingSeatKey), moved.seat);
}

} // namespace
} // namespace tessory::testing::settlement

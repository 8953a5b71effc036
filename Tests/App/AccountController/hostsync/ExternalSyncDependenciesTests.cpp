// The chain of a saved account's own host and external syncs, and the
// qualification of an external sync against every durable record, the
// deletion intents and the account store.

#include "AccountController/hostsync/ExternalSyncDependencies.hpp"

#include "App/AccountController/hostsync/HostSyncTestSupport.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::hostsync {
namespace {

using ErrorCase = app::ZudoRerazError::Case;

// A plain import of another person's account.
ZudoRerazPendingImport unrelatedRecord(int number) {
    auto record = ledger::firstGenerationImport(number);
    record.id = ledger::uuid(0x1000 + number);
    record.candidate = savedAccount(3);
    return record;
}

struct HistoryIdentity {
    std::string owner = ledger::kOwner;
    std::string namespace_ = ledger::kNamespace;
    std::set<platform::Uuid> erased;
    std::set<platform::Uuid> revoked;

    app::ExternalHistoryIdentity identity() const {
        return {owner, namespace_, erased, revoked, [](const auto& record) { return dependencyDigest(record); }};
    }
};

TEST(ExternalHostHistory, RecordsOfTheChainAreValid) {
    const auto host = hostSync(0, 1);
    ASSERT_TRUE(host.supportedVersion());
    ASSERT_TRUE(externalSync(1, 2, 0x601, host).supportedVersion());
}

TEST(ExternalHostHistory, AHostSyncOfTheSavedAccountItselfIsHistory) {
    HistoryIdentity h;
    const auto host = hostSync(0, 1);
    EXPECT_TRUE(app::externalHostHistory(host, accountVersion(1), {host}, h.identity()));
    EXPECT_FALSE(app::externalHostHistory(host, accountVersion(2), {host}, h.identity()));
}

TEST(ExternalHostHistory, FollowsExternalSyncsThatReferenceTheirPredecessor) {
    HistoryIdentity h;
    const auto host = hostSync(0, 1);
    const auto first = externalSync(1, 2, 0x601, host);
    const auto second = externalSync(2, 3, 0x602, first);
    EXPECT_TRUE(app::externalHostHistory(host, accountVersion(3), {second, host, first}, h.identity()));

    // A record rewritten after it was referenced breaks the chain.
    auto rewritten = first;
    rewritten.recovery430->returnedFields = {"changed"};
    EXPECT_FALSE(app::externalHostHistory(host, accountVersion(3), {second, host, rewritten}, h.identity()));
}

TEST(ExternalHostHistory, RecordsThatReferenceEachOtherAreVisitedOnce) {
    HistoryIdentity h;
    const auto host = hostSync(0, 1);
    // A sync back to the start version references the host record: the walk
    // may push the host's successor again but ends.
    auto loop = externalSync(1, 1, 0x601, host);
    EXPECT_FALSE(app::externalHostHistory(host, accountVersion(9), {host, loop, loop}, h.identity()));
}

TEST(ExternalHostHistory, RefusesStartsThatAreNotOursOrNotFinished) {
    HistoryIdentity h;
    const auto target = accountVersion(1);
    struct Case {
        const char* name;
        std::function<void(ZudoRerazPendingImport&, HistoryIdentity&)> change;
    };
    const std::vector<Case> cases{
        {"cancelled", [](auto& r, auto&) { r.cancelled = true; }},
        {"erased", [](auto& r, auto& i) { i.erased.insert(r.id); }},
        {"revoked", [](auto& r, auto& i) { i.revoked.insert(r.id); }},
        {"anotherOwner", [](auto&, auto& i) { i.owner = "tessory.mac"; }},
        {"anotherNamespace", [](auto&, auto& i) { i.namespace_ = "other"; }},
        {"anotherBinding", [](auto& r, auto&) { r.recovery430->operation.targetBindingID = ledger::kOldBinding; }},
        {"noDescriptor", [](auto& r, auto&) { r.recovery430->hostDescriptor = std::nullopt; }},
        {"notCommitted", [](auto& r, auto&) { r.phase = Phase::verified; }},
        {"revokedBindings", [](auto& r, auto&) { r.recovery430->revokedBindings = {ledger::kOldBinding}; }},
        {"shortHandoffDigest",
         [](auto& r, auto&) {
             auto& recovery = *r.recovery430;
             recovery.mode = RecoveryMode::accessHandoff;
             recovery.stage = RecoveryStage::active;
             recovery.expected = recovery.proposed;
             recovery.stoppedSourceCaptured = true;
             recovery.hostTargetAuthDigest = std::string(63, 'a');
             r.phase = Phase::verified;
             r.freshIdentity = true;
         }},
    };
    for (const auto& c : cases) {
        auto record = hostSync(0, 1);
        HistoryIdentity identity;
        c.change(record, identity);
        EXPECT_FALSE(app::externalHostHistory(record, target, {record}, identity.identity())) << c.name;
    }
}

// ---- qualification ----

struct QualificationWorld {
    QualificationWorld() {
        current = accountVersion(1);
        proposed = accountVersion(2);
        accounts.emplace(current.seatID(), current);
        store.put(current);
        ledgerFields.pendingImportsLoaded = true;
    }

    std::optional<ErrorCase> qualify(const std::optional<platform::Uuid>& excluding = std::nullopt) {
        const app::ExternalSyncServices services{
            .desktop = bridge,
            .importStore = imports,
            .store = store,
            .owner = ledger::kOwner,
            .namespace_ = ledger::kNamespace,
            .protectedPendingRecords = [this] { return records; },
            .dependencyDigest = [](const auto& record) { return dependencyDigest(record); },
            .updateSettlementIsProven = [](const auto&) { return false; },
            .ownedAlias = [this](const auto& candidate, const auto&) { return aliases.contains(candidate.seatID()); },
            .hasActiveRetirementReference = [this](const auto&) { return retiring; },
            .committedCachedCLIHistory = [](const auto&, const auto&) { return false; },
        };
        try {
            app::qualifyExternalSyncDependencies(services, {accounts, ledgerFields}, current, proposed, excluding);
        } catch (const app::ZudoRerazError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    ZudoRerazAccount current;
    ZudoRerazAccount proposed;
    std::map<std::string, ZudoRerazAccount> accounts;
    FakeDesktopBridge bridge;
    FaultyImportStore imports;
    MemoryAccountStore store;
    app::ImportLedgerFields ledgerFields;
    std::vector<ZudoRerazPendingImport> records;
    std::set<std::string> aliases;
    bool retiring = false;
};

TEST(ExternalSyncQualification, AQuietAccountQualifies) {
    QualificationWorld w;
    w.records = {unrelatedRecord(1)};
    EXPECT_EQ(w.qualify(), std::nullopt);
}

TEST(ExternalSyncQualification, HistoryOfTheAccountsOwnSyncsQualifies) {
    QualificationWorld w;
    w.records = {hostSync(0, 1)};
    EXPECT_EQ(w.qualify(), std::nullopt);
}

TEST(ExternalSyncQualification, ExcludingItsOwnRecordIgnoresIt) {
    QualificationWorld w;
    auto unfinished = hostSync(0, 1);
    unfinished.phase = Phase::verified;
    w.records = {unfinished};
    EXPECT_EQ(w.qualify(), ErrorCase::desktopRefreshPending);
    EXPECT_EQ(w.qualify(unfinished.id), std::nullopt);
}

struct QualificationRefusal {
    const char* name;
    std::function<void(QualificationWorld&)> arrange;
    ErrorCase error;
};

std::ostream& operator<<(std::ostream& stream, const QualificationRefusal& refusal) { return stream << refusal.name; }

class ExternalSyncQualificationRefusal : public ::testing::TestWithParam<QualificationRefusal> {};

TEST_P(ExternalSyncQualificationRefusal, Throws) {
    QualificationWorld w;
    GetParam().arrange(w);
    EXPECT_EQ(w.qualify(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ExternalSyncQualificationRefusal,
    ::testing::Values(
        QualificationRefusal{"otherBinding", [](auto& w) { w.proposed.queueBindingID = ledger::kOldBinding; },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"otherVerificationFlag", [](auto& w) { w.proposed.requiresGrantVerification = false; },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"erasedBinding",
                             [](auto& w) { w.ledgerFields.erasedBindingIDs.insert(ledger::kNewBinding); },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"recordsNotLoaded", [](auto& w) { w.ledgerFields.pendingImportsLoaded = false; },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"switcherRecoveryPending", [](auto& w) { w.bridge.script.hasRecovery.returns(true); },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"activeRetirement", [](auto& w) { w.retiring = true; }, ErrorCase::desktopRefreshPending},
        QualificationRefusal{"deletionOfTheSeat",
                             [](auto& w) {
                                 auto intent = ledger::deletionIntent(1);
                                 intent.accountID = w.current.accountID;
                                 intent.userID = w.current.userID;
                                 w.imports.beginDeletion(intent);
                             },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"unfinishedRecordOfTheSeat",
                             [](auto& w) {
                                 auto record = ledger::firstGenerationImport(1);
                                 record.candidate = w.current;
                                 w.records = {record};
                             },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"recordOfAnAlias",
                             [](auto& w) {
                                 w.records = {unrelatedRecord(1)};
                                 w.aliases.insert(w.records[0].candidate.seatID());
                             },
                             ErrorCase::desktopRefreshPending},
        QualificationRefusal{"tooManyRecords",
                             [](auto& w) {
                                 for (int n = 0; n < 129; ++n) w.records.push_back(unrelatedRecord(n));
                             },
                             ErrorCase::secureStorage},
        QualificationRefusal{"storeDiffersFromMemory", [](auto& w) { w.store.put(accountVersion(5)); },
                             ErrorCase::secureStorage},
        QualificationRefusal{"anotherSavedAccountAliasesTheGrant",
                             [](auto& w) {
                                 const auto other = ledger::expectedAccount();
                                 auto renamed = other;
                                 renamed.accountID = "workspace-other";
                                 w.accounts.emplace(renamed.seatID(), renamed);
                                 w.store.put(renamed);
                                 w.aliases.insert(renamed.seatID());
                             },
                             ErrorCase::secureStorage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalSyncQualification, OneHundredTwentyEightRecordsAreExamined) {
    QualificationWorld w;
    for (int n = 0; n < 128; ++n) w.records.push_back(unrelatedRecord(n));
    EXPECT_EQ(w.qualify(), std::nullopt);
}

TEST(LaunchedHandoffRecord, FitsOnlyTheSnapshotsExactHandoff) {
    auto record = ledger::validRecoveryImport(RecoveryMode::accessHandoff);
    auto& recovery = *record.recovery430;
    recovery.stage = RecoveryStage::active;
    recovery.accessVerified = ledger::accessProof(recovery);
    recovery.hostDescriptor = kDescriptor;
    recovery.hostTargetAuthDigest = std::string(64, 'e');
    record.phase = Phase::verified;
    record.freshIdentity = true;
    const storage::DesktopCurrentAccessSnapshot snapshot{
        recovery.operation, storage::DesktopCurrentAccessSnapshot::Stage::launched, std::string(64, 'e'), kDescriptor};
    ASSERT_TRUE(recovery.validates(record));
    EXPECT_TRUE(app::launchedHandoffRecordFits(record, snapshot));
    auto other = snapshot;
    other.targetDigest = std::string(64, 'f');
    EXPECT_FALSE(app::launchedHandoffRecordFits(record, other));
    other = snapshot;
    other.operation.id = ledger::uuid(0x999);
    EXPECT_FALSE(app::launchedHandoffRecordFits(record, other));
    record.cancelled = true;
    EXPECT_FALSE(app::launchedHandoffRecordFits(record, snapshot));
}

} // namespace
} // namespace tessory::testing::hostsync

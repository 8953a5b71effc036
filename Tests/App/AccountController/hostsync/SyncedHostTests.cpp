// The synced-host acknowledgement (everything must agree, the proof must be
// valid now) and the leased refresh-token test.

#include "AccountController/hostsync/SyncedHost.hpp"

#include "App/AccountController/hostsync/HostSyncTestSupport.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tessory::testing::hostsync {
namespace {

using ErrorCase = app::ZudoRerazError::Case;
using namespace std::chrono_literals;

const platform::WallTime kSyncedHostNow{std::chrono::seconds(1'800'000'000)};

struct AcknowledgementWorld {
    AcknowledgementWorld() {
        record = hostSync(0, 1);
        account = accountVersion(1);
        accounts.emplace(account.seatID(), account);
        store.put(account);
        admission.source = ledger::updateSource();
        admission.descriptor = kDescriptor;
        snapshot = {record.recovery430->operation, storage::DesktopCurrentAccessSnapshot::Stage::launched,
                    std::string(64, 'e'), kDescriptor};
        durable = {record};
        bridge.script.currentAccessHandoffAdmission.calls([this](const std::string&) { return hostAdmission; });
        hostAdmission = admission;
        ledgerFields.pendingImports.emplace(record.id, record);
    }

    std::optional<ErrorCase> acknowledge() {
        const app::SyncedHostServices services{
            .desktop = bridge,
            .store = store,
            .owner = ledger::kOwner,
            .namespace_ = ledger::kNamespace,
            .protectedPendingRecords = [this] { return durable; },
            .now = [this] { return now; },
            .isCancelled = [] { return false; },
        };
        try {
            app::acknowledgeSyncedHost(services, {enabled, ledgerFields, accounts, state},
                                       {record, account, admission, snapshot, verifiedAt, validUntil});
        } catch (const app::ZudoRerazError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    ZudoRerazPendingImport record;
    ZudoRerazAccount account;
    std::map<std::string, ZudoRerazAccount> accounts;
    MemoryAccountStore store;
    FakeDesktopBridge bridge;
    storage::DesktopCurrentAccessAdmission admission;
    storage::DesktopCurrentAccessAdmission hostAdmission;
    storage::DesktopCurrentAccessSnapshot snapshot;
    std::vector<ZudoRerazPendingImport> durable;
    app::ImportLedgerFields ledgerFields;
    app::ZudoRerazSurfaceState state;
    bool enabled = true;
    platform::WallTime now = kSyncedHostNow;
    platform::WallTime verifiedAt = kSyncedHostNow - 10s;
    platform::WallTime validUntil = kSyncedHostNow + 110s;
};

TEST(SyncedHostAcknowledgement, AcknowledgesTheHandedLoginAndPublishesTheRecovery) {
    AcknowledgementWorld w;
    w.bridge.script.hasRecovery.returns(true);
    std::optional<storage::DesktopCurrentAccessAcknowledgement> seen;
    w.bridge.script.acknowledgeCurrentAccess.calls([&](const auto&, const auto& verification) { seen = verification; });
    ASSERT_EQ(w.acknowledge(), std::nullopt);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->grantDigest, w.account.loginGrant().replacementDigest());
    EXPECT_EQ(seen->operation, w.record.recovery430->operation);
    EXPECT_EQ(seen->descriptor, kDescriptor);
    EXPECT_EQ(seen->verifiedAt, w.verifiedAt);
    EXPECT_TRUE(w.state.desktopRecoveryAvailable);
}

TEST(SyncedHostAcknowledgement, TheProofIsValidFromItsStartUntilJustBeforeItsEnd) {
    AcknowledgementWorld starting;
    starting.verifiedAt = kSyncedHostNow;
    EXPECT_EQ(starting.acknowledge(), std::nullopt);
    AcknowledgementWorld ending;
    ending.validUntil = kSyncedHostNow;
    EXPECT_EQ(ending.acknowledge(), ErrorCase::cancelled);
}

TEST(SyncedHostAcknowledgement, ASnapshotOperationWithAnotherIdentifierStillFits) {
    AcknowledgementWorld w;
    w.snapshot.operation.id = ledger::uuid(0x777);
    EXPECT_EQ(w.acknowledge(), std::nullopt);
}

TEST(SyncedHostAcknowledgement, RefusesWheneverSomethingDisagrees) {
    struct Case {
        const char* name;
        std::function<void(AcknowledgementWorld&)> change;
    };
    const std::vector<Case> cases{
        {"disabled", [](auto& w) { w.enabled = false; }},
        {"importCancelling", [](auto& w) { w.ledgerFields.importCancellationRequested = true; }},
        {"erasedRecord", [](auto& w) { w.ledgerFields.erasedImportIDs.insert(w.record.id); }},
        {"durableRecordDiffers", [](auto& w) { w.durable[0].recovery430->returnedFields = {"x"}; }},
        {"durableRecordMissing", [](auto& w) { w.durable.clear(); }},
        {"hostAdmissionChanged", [](auto& w) { w.hostAdmission.descriptor = "other"; }},
        {"otherDescriptor", [](auto& w) { w.admission.descriptor = "other"; }},
        {"otherRoot", [](auto& w) { w.admission.source.rootInode = 1; }},
        {"otherBindingInSnapshot", [](auto& w) { w.snapshot.operation.targetBindingID = ledger::kOldBinding; }},
        {"accountNotTheProposedOne", [](auto& w) { w.account = accountVersion(0); }},
        {"accountChangedInMemory", [](auto& w) { w.accounts[w.account.seatID()].plan = "team"; }},
        {"accountChangedInStore", [](auto& w) { w.store.put(accountVersion(4)); }},
        {"proofNotYetValid", [](auto& w) { w.verifiedAt = kSyncedHostNow + 1s; }},
        {"unfinishedRecord", [](auto& w) { w.record.phase = Phase::verified; }},
    };
    for (const auto& c : cases) {
        AcknowledgementWorld w;
        c.change(w);
        EXPECT_EQ(w.acknowledge(), ErrorCase::cancelled) << c.name;
        EXPECT_FALSE(w.state.desktopRecoveryAvailable) << c.name;
    }
}

// ---- leased refresh tokens ----

TEST(LeasedRefreshToken, ComparesTheBytesOfEveryLeasedAccount) {
    auto record = ledger::firstGenerationImport(1);
    const std::map<platform::Uuid, ZudoRerazPendingImport> records{{record.id, record}};
    const auto never = [](const auto&) { return false; };
    EXPECT_TRUE(app::leasesRefreshToken(records, record.candidate.refreshToken, never));
    EXPECT_FALSE(app::leasesRefreshToken(records, record.candidate.refreshToken + " ", never));
    EXPECT_FALSE(app::leasesRefreshToken({}, record.candidate.refreshToken, never));
}

TEST(LeasedRefreshToken, AProvenSettledUpdateLeasesOnlyItsOldAccount) {
    auto record = ledger::firstGenerationImport(1);
    app::ZudoRerazAuthorizationUpdate update;
    update.old = accountVersion(1);
    update.next = accountVersion(2);
    record.authorizationUpdate = update;
    const std::map<platform::Uuid, ZudoRerazPendingImport> records{{record.id, record}};
    const auto proven = [](const auto&) { return true; };
    EXPECT_TRUE(app::leasesRefreshToken(records, accountVersion(1).refreshToken, proven));
    EXPECT_FALSE(app::leasesRefreshToken(records, accountVersion(2).refreshToken, proven));
}

} // namespace
} // namespace tessory::testing::hostsync

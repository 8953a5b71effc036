// Giving a saved account its queue binding: only while the controller is
// quiet and unchanged, with an identifier nobody knows, proved by reading the
// store back.

#include "AccountController/hostsync/OwnedRefreshBinding.hpp"

#include "App/AccountController/hostsync/HostSyncTestSupport.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::hostsync {
namespace {

using ErrorCase = app::ZudoRerazError::Case;

struct BindingWorld {
    BindingWorld() {
        account = savedAccount(1);
        account.queueBindingID = std::nullopt;
        saved.restored = true;
        saved.accounts.emplace(account.seatID(), account);
        publication.state.loaded = true;
        store.put(account);
    }

    app::OwnedRefreshBindingServices services() {
        return {
            .desktop = bridge,
            .store = store,
            .updateNamespace = [] { return std::string(ledger::kNamespace); },
            .protectedPendingRecords = [this] { return durable; },
            .primaryGroups = [](const auto& record) { return record.leasedGroups(); },
            .isDesktopDelegated = [this](const auto&) { return delegated; },
            .holdsImportSession = [](const auto&) { return false; },
            .hasActiveRetirementReference = [](const auto&) { return false; },
            .invalidateAccountCatalogReadiness = [this] { ++invalidations; },
            .memoryIsCurrent = [] { return true; },
            .subjectIsCurrent = [this] { return subjectCurrent; },
            .beginEffect = [this](const auto& effect) { pending.insert(effect); },
            .confirmEffect =
                [this](const auto& effect) {
                    if (pending.erase(effect)) confirmed = true;
                },
            .drawIdentifier = [this] { return drawn; },
        };
    }

    std::optional<ErrorCase> prepare(std::optional<app::ZudoRerazAccount>* result = nullptr) {
        try {
            auto bound = app::prepareOwnedRefreshBinding(
                services(), {publication, saved, ledgerFields, operations, desktop}, account);
            if (result) *result = bound;
        } catch (const app::ZudoRerazError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    app::ZudoRerazAccount account;
    FakeDesktopBridge bridge;
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    MemoryAccountStore store{faults};
    std::vector<app::ZudoRerazPendingImport> durable;
    app::PublicationFields publication;
    app::SavedAccountFields saved;
    app::ImportLedgerFields ledgerFields;
    app::OperationFields operations;
    app::DesktopFields desktop;
    bool delegated = false;
    bool subjectCurrent = true;
    int invalidations = 0;
    std::set<platform::Uuid> pending;
    bool confirmed = false;
    platform::Uuid drawn = ledger::uuid(0xabc);
};

TEST(OwnedRefreshBinding, SavesAFreshBindingAndProvesIt) {
    BindingWorld w;
    std::optional<app::ZudoRerazAccount> bound;
    ASSERT_EQ(w.prepare(&bound), std::nullopt);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->queueBindingID, w.drawn);
    const auto stored = w.store.contents().accounts;
    EXPECT_EQ(stored.at(w.account.seatID()).queueBindingID, w.drawn);
    EXPECT_EQ(w.saved.accounts.at(w.account.seatID()).queueBindingID, w.drawn);
    EXPECT_TRUE(w.confirmed);
    EXPECT_TRUE(w.pending.empty());
    EXPECT_EQ(w.invalidations, 0);
}

TEST(OwnedRefreshBinding, AnAccountWithABindingComesBackUnchangedEvenWhileAnImportRuns) {
    BindingWorld w;
    w.account.queueBindingID = ledger::uuid(0x55);
    w.ledgerFields.activeImportIDs.insert(ledger::uuid(0x56));
    std::optional<app::ZudoRerazAccount> bound;
    ASSERT_EQ(w.prepare(&bound), std::nullopt);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*bound, w.account));
    EXPECT_EQ(w.faults->readCount(), 0u);
}

TEST(OwnedRefreshBinding, RefusesBeforeTheSaveWithoutAnyEffect) {
    struct Case {
        const char* name;
        std::function<void(BindingWorld&)> change;
        ErrorCase error;
    };
    const std::vector<Case> cases{
        {"desktopOwnership", [](auto& w) { w.account.desktopOwnershipBindingID = ledger::uuid(0x57); },
         ErrorCase::cancelled},
        {"delegatedToTheDesktop", [](auto& w) { w.delegated = true; }, ErrorCase::cancelled},
        {"subjectNoLongerCurrent", [](auto& w) { w.subjectCurrent = false; }, ErrorCase::cancelled},
        {"importRunning", [](auto& w) { w.ledgerFields.activeImportIDs.insert(ledger::uuid(0x58)); },
         ErrorCase::cancelled},
        {"importCancelling", [](auto& w) { w.ledgerFields.importCancellationRequested = true; }, ErrorCase::cancelled},
        {"durableRecordsDiffer", [](auto& w) { w.durable = {ledger::firstGenerationImport(1)}; }, ErrorCase::cancelled},
        {"switcherRecoveryPending", [](auto& w) { w.bridge.script.hasRecovery.returns(true); }, ErrorCase::cancelled},
        {"storedCopyDiffers",
         [](auto& w) {
             auto changed = w.account;
             changed.plan = "team";
             w.store.put(changed);
         },
         ErrorCase::secureStorage},
        {"drawnIdentifierAlreadyErased", [](auto& w) { w.ledgerFields.erasedBindingIDs.insert(w.drawn); },
         ErrorCase::secureStorage},
        {"drawnIdentifierOnAnotherAccount",
         [](auto& w) {
             auto other = savedAccount(2);
             other.queueBindingID = w.drawn;
             w.store.put(other);
             w.saved.accounts.emplace(other.seatID(), other);
         },
         ErrorCase::secureStorage},
    };
    for (const auto& c : cases) {
        BindingWorld w;
        c.change(w);
        EXPECT_EQ(w.prepare(), c.error) << c.name;
        EXPECT_EQ(w.faults->writeCount(), 0u) << c.name;
        EXPECT_EQ(w.invalidations, 0) << c.name;
        EXPECT_FALSE(w.saved.accounts.at(w.account.seatID()).queueBindingID) << c.name;
    }
}

TEST(OwnedRefreshBinding, AFailedReadBackLeavesMemoryAndMarksTheCatalogueUnread) {
    BindingWorld w;
    // The first read is the preparation's; the second the save's own read-back.
    w.faults->failRead({StoreKind::accounts, 2});
    EXPECT_NE(w.prepare(), std::nullopt);
    EXPECT_EQ(w.invalidations, 1);
    EXPECT_FALSE(w.saved.accounts.at(w.account.seatID()).queueBindingID);
    EXPECT_EQ(w.pending.size(), 1u);
    EXPECT_FALSE(w.confirmed);
}

} // namespace
} // namespace tessory::testing::hostsync

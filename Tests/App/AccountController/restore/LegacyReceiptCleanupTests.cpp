// Legacy removal receipts at start: deleted only when nothing still names
// their removed binding or depends on them, queue members removed first, and
// a change during the guarded step refused.

#include "AccountController/restore/LegacyReceiptCleanup.hpp"

#include "App/AccountController/restore/RestoreTestSupport.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>

namespace tessory::testing {
namespace {

using namespace ledger;

const platform::Uuid kReceiptID = uuid(0xA01);

class MemoryQueueStorage final : public foundation::AccountQueueSettingsDataStorage {
public:
    std::optional<platform::Bytes> read() override {
        onRead();
        return stored;
    }
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override {
        if (stored != expecting)
            throw foundation::AccountQueueSettingsPersistenceError(
                foundation::AccountQueueSettingsPersistenceErrorCase::changedExternally);
        stored = data;
    }
    std::optional<platform::Bytes> stored;
    std::function<void()> onRead = [] {};
};

// The saved account now bound to kNewBinding, and the receipt of its removal
// from the queue under kOldBinding.
ZudoRerazAccount savedAccountLegacyReceiptCleanup() {
    auto account = expectedAccount();
    account.queueBindingID = kNewBinding;
    return account;
}

ZudoRerazPendingImport receipt() {
    ZudoRerazPendingImport record;
    record.version = 1;
    record.id = kReceiptID;
    record.candidate = expectedAccount();
    record.candidate.refreshToken = "rt_before_removal";
    record.phase = ZudoRerazPendingImport::Phase::committed;
    record.poolRemovalRequested = true;
    record.removedPoolBindingID = kOldBinding;
    return record;
}

struct Cleanup {
    TemporaryDirectory folder{"tessory-receipts"};
    std::shared_ptr<restore::MemoryAccountStore> store = std::make_shared<restore::MemoryAccountStore>();
    std::shared_ptr<restore::CountingImportStore> importStore = std::make_shared<restore::CountingImportStore>();
    std::shared_ptr<MemoryQueueStorage> queue = std::make_shared<MemoryQueueStorage>();
    std::shared_ptr<platform::UserDefaults> preferences =
        std::make_shared<platform::UserDefaults>(folder.path(), "receipts");
    app::ImportLedgerFields ledger;
    std::map<std::string, platform::Uuid> desktopBindingIDs;
    std::optional<app::CachedFailureRemoval> removal;
    bool taskRunning = false;
    bool hasRecovery = false;
    std::function<void()> duringGuard = [] {};
    std::optional<storage::DesktopSwitchError::Case> guardRefusal;
    std::vector<platform::Uuid> unlinkProtected;
    std::stop_token cancellation;

    Cleanup() {
        store->accounts = {savedAccountLegacyReceiptCleanup()};
        importStore->save(receipt());
        setQueue(queueOf(savedAccountLegacyReceiptCleanup(), kNewBinding));
        ledger.pendingImportsLoaded = true;
        ledger.pendingImports.emplace(kReceiptID, receipt());
    }

    void setQueue(const foundation::AccountQueueSettings& settings) {
        queue->stored = foundation::AccountQueueSettingsRepository::encode(settings);
    }

    void run() {
        app::LegacyReceiptEnvironment environment;
        environment.store = store;
        environment.importStore = importStore;
        environment.queueStorage = queue;
        environment.preferences = preferences;
        environment.ownership = {kOwner, kNamespace};
        environment.hasRecovery = [this] { return hasRecovery; };
        environment.ensureExclusiveHostMutation = [] {};
        // As the switcher's guard: it stops with the cancellation error at its
        // start and at each revalidation once the token it is given was
        // requested.
        environment.withNoOwnedAccountRecoveryArtifacts = [this](const std::string&, const std::string&,
                                                                 const auto& body, const std::stop_token& stop) {
            const auto revalidate = [&stop] {
                if (stop.stop_requested()) throw platform::CancellationError();
            };
            revalidate();
            if (guardRefusal) throw storage::DesktopSwitchError(*guardRefusal);
            duringGuard();
            body(revalidate);
            revalidate();
        };
        environment.hasUnresolvedRebind = [] { return false; };
        environment.isUnresolvedRebind = [](const auto&) { return false; };
        environment.protectLocalOwnedUnlink = [this](const platform::Uuid& id) { unlinkProtected.push_back(id); };
        environment.cancellation = cancellation;
        app::finishLegacyReceipts(environment, ledger, {desktopBindingIDs, removal, taskRunning});
    }

    bool receiptStored() {
        const auto records = importStore->memory.load();
        return std::any_of(records.begin(), records.end(), [](const auto& record) { return record.id == kReceiptID; });
    }
};

TEST(LegacyReceiptCleanupTests, AReceiptNothingNamesAnyMoreIsDeletedAndRemembered) {
    Cleanup cleanup;
    cleanup.run();
    EXPECT_FALSE(cleanup.receiptStored());
    EXPECT_FALSE(cleanup.ledger.pendingImports.contains(kReceiptID));
    EXPECT_TRUE(cleanup.ledger.erasedImportIDs.contains(kReceiptID));
    EXPECT_TRUE(cleanup.ledger.revoked430Operations.contains(kReceiptID));
    EXPECT_TRUE(cleanup.ledger.erasedBindingIDs.contains(kOldBinding));
    EXPECT_EQ(cleanup.unlinkProtected, std::vector<platform::Uuid>{kReceiptID});
}

TEST(LegacyReceiptCleanupTests, AnyRemainingUseOfTheReceiptKeepsIt) {
    struct Case {
        const char* name;
        std::function<void(Cleanup&)> arrange;
    };
    const Case cases[] = {
        {"the removed binding is still a saved account's",
         [](Cleanup& c) {
             auto account = savedAccountLegacyReceiptCleanup();
             account.queueBindingID = kOldBinding;
             c.store->accounts = {account};
         }},
        {"the account has no new binding yet",
         [](Cleanup& c) {
             auto account = savedAccountLegacyReceiptCleanup();
             account.queueBindingID.reset();
             c.store->accounts = {account};
         }},
        {"no saved account at all", [](Cleanup& c) { c.store->accounts.clear(); }},
        {"the desktop's pending binding",
         [](Cleanup& c) {
             c.preferences->set("codexDesktopPendingBindingID",
                                platform::UserDefaultsValue::string(kOldBinding.uuidString()));
         }},
        {"a desktop binding", [](Cleanup& c) { c.desktopBindingIDs.emplace("seat", kOldBinding); }},
        {"the pending replacement operation's target",
         [](Cleanup& c) {
             const auto text =
                 storage::DesktopReplacementOperation{uuid(0xB01), kOldBinding, "a", "u"}.encodeJson().dump();
             c.preferences->set("codexDesktopReplacementOperation",
                                platform::UserDefaultsValue::data(platform::Bytes(text.begin(), text.end())));
         }},
        {"a switcher recovery", [](Cleanup& c) { c.hasRecovery = true; }},
        {"a record correlating with it",
         [](Cleanup& c) {
             auto other = validRecoveryImport(Mode::refresh);
             other.correlationUpdateIDs = std::vector<platform::Uuid>{kReceiptID};
             c.importStore->save(other);
         }},
        {"its refresh token is the saved account's and unprotected",
         [](Cleanup& c) {
             auto record = receipt();
             record.phase = ZudoRerazPendingImport::Phase::received;
             record.candidate.refreshToken = savedAccountLegacyReceiptCleanup().refreshToken;
             c.importStore->save(record);
         }},
        {"queue members of the removed binding belong to another account",
         [](Cleanup& c) {
             auto other = savedAccountLegacyReceiptCleanup();
             other.userID = "user-other";
             c.setQueue(queueOf(other, kOldBinding));
         }},
        {"the guard finds a recovery artefact",
         [](Cleanup& c) { c.guardRefusal = storage::DesktopSwitchError::Case::conflict; }},
        {"an account task runs", [](Cleanup& c) { c.taskRunning = true; }},
        {"an import is held only in memory", [](Cleanup& c) { c.ledger.nondurableImports.insert(uuid(0xC01)); }},
        {"the ledger is not loaded", [](Cleanup& c) { c.ledger.pendingImportsLoaded = false; }},
    };
    for (const auto& test : cases) {
        Cleanup cleanup;
        test.arrange(cleanup);
        EXPECT_NO_THROW(cleanup.run()) << test.name;
        EXPECT_TRUE(cleanup.receiptStored()) << test.name;
        EXPECT_TRUE(cleanup.ledger.pendingImports.contains(kReceiptID)) << test.name;
        EXPECT_FALSE(cleanup.ledger.erasedImportIDs.contains(kReceiptID)) << test.name;
    }
}

TEST(LegacyReceiptCleanupTests, ASavedAccountThatVerifiesItsGrantNeedsNoOtherProtection) {
    Cleanup cleanup;
    auto account = savedAccountLegacyReceiptCleanup();
    account.requiresGrantVerification = true;
    cleanup.store->accounts = {account};
    auto record = receipt();
    record.phase = ZudoRerazPendingImport::Phase::received;
    record.candidate.refreshToken = account.refreshToken;
    cleanup.importStore->save(record);
    cleanup.run();
    EXPECT_FALSE(cleanup.receiptStored());
}

TEST(LegacyReceiptCleanupTests, QueueMembersOfTheRemovedBindingGoFirstAndTheReceiptOnTheNextPass) {
    Cleanup cleanup;
    auto settings = queueOf(savedAccountLegacyReceiptCleanup(), kOldBinding);
    cleanup.setQueue(settings);

    cleanup.run();
    EXPECT_TRUE(cleanup.receiptStored());
    const auto rewritten = foundation::AccountQueueSettingsRepository::decode(*cleanup.queue->stored);
    EXPECT_TRUE(rewritten.members.empty());
    EXPECT_TRUE(cleanup.unlinkProtected.empty());

    cleanup.run();
    EXPECT_FALSE(cleanup.receiptStored());
}

// The calling task stopped while the guarded step runs: the guard's
// revalidation before the queue is rewritten stops with the cancellation
// error, and neither the queue nor the receipt changes.
TEST(LegacyReceiptCleanupTests, ACallerStoppedInsideTheGuardStopsAtTheRevalidationWithTheCancellationError) {
    Cleanup cleanup;
    cleanup.setQueue(queueOf(savedAccountLegacyReceiptCleanup(), kOldBinding));
    const auto before = cleanup.queue->stored;
    std::stop_source task;
    cleanup.cancellation = task.get_token();
    bool guarded = false;
    cleanup.duringGuard = [&] { guarded = true; };
    // The step's own reads come after its first check of the token.
    cleanup.queue->onRead = [&] {
        if (guarded) task.request_stop();
    };

    EXPECT_THROW(cleanup.run(), platform::CancellationError);
    EXPECT_TRUE(guarded);
    EXPECT_EQ(cleanup.queue->stored, before);
    EXPECT_TRUE(cleanup.receiptStored());
    EXPECT_TRUE(cleanup.unlinkProtected.empty());
}

// A change met inside the guard: what only shows the state moved on ends the
// step without an effect and without an error (a later pass retries); what
// contradicts the tests just passed is refused. Either way nothing is deleted.
TEST(LegacyReceiptCleanupTests, AChangeWhileGuardedEndsQuietlyOrIsRefusedAndNothingIsDeleted) {
    struct Case {
        const char* name;
        std::function<void(Cleanup&)> change;
        bool refused;
    };
    const Case cases[] = {
        {"the preferences changed",
         [](Cleanup& c) {
             c.preferences->set("codexDisplaySeatID", platform::UserDefaultsValue::string("changed"));
         },
         false},
        {"the receipt moved on",
         [](Cleanup& c) {
             auto record = receipt();
             record.candidate.plan = "team";
             c.importStore->save(record);
         },
         false},
        {"the receipt went away", [](Cleanup& c) { c.importStore->remove(kReceiptID); }, false},
        {"the queue went away", [](Cleanup& c) { c.queue->stored.reset(); }, false},
        {"the queue's bytes changed",
         [](Cleanup& c) {
             auto other = savedAccountLegacyReceiptCleanup();
             other.userID = "user-other";
             c.setQueue(queueOf(other, kNewBinding));
         },
         true},
        {"a saved account changed",
         [](Cleanup& c) {
             auto account = savedAccountLegacyReceiptCleanup();
             account.plan = "team";
             c.store->accounts = {account};
         },
         true},
        {"another record appeared", [](Cleanup& c) { c.importStore->save(validRecoveryImport(Mode::refresh)); },
         true},
    };
    for (const auto& test : cases) {
        Cleanup cleanup;
        cleanup.duringGuard = [&] { test.change(cleanup); };
        const auto error = errorOf<app::ZudoRerazError>([&] { cleanup.run(); });
        if (test.refused) {
            ASSERT_TRUE(error) << test.name;
            EXPECT_EQ(error->errorCase(), app::ZudoRerazError::Case::secureStorage) << test.name;
        } else {
            EXPECT_FALSE(error) << test.name;
        }
        EXPECT_TRUE(cleanup.unlinkProtected.empty()) << test.name;
        EXPECT_FALSE(cleanup.ledger.erasedImportIDs.contains(kReceiptID)) << test.name;
        EXPECT_TRUE(cleanup.ledger.pendingImports.contains(kReceiptID)) << test.name;
    }
}

// A queue that was absent when the tests ran and appears inside the guard
// ends the step quietly as well.
TEST(LegacyReceiptCleanupTests, AQueueThatAppearsWhileGuardedEndsTheStepQuietly) {
    Cleanup cleanup;
    cleanup.queue->stored.reset();
    cleanup.duringGuard = [&] { cleanup.setQueue(queueOf(savedAccountLegacyReceiptCleanup(), kNewBinding)); };
    EXPECT_NO_THROW(cleanup.run());
    EXPECT_TRUE(cleanup.receiptStored());
    EXPECT_TRUE(cleanup.unlinkProtected.empty());
}

TEST(LegacyReceiptCleanupTests, DuplicateSeatsAreInconsistentStorage) {
    Cleanup cleanup;
    cleanup.store->accounts = {savedAccountLegacyReceiptCleanup(), savedAccountLegacyReceiptCleanup()};
    const auto error = errorOf<app::ZudoRerazError>([&] { cleanup.run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), app::ZudoRerazError::Case::secureStorage);
}

TEST(LegacyReceiptCleanupTests, ErasedRecordsNoLongerStoredLeaveMemoryUnlessBeingRemoved) {
    Cleanup cleanup;
    const auto gone = uuid(0xD01), removing = uuid(0xD02);
    for (const auto& id : {gone, removing}) {
        auto record = firstGenerationImport(1);
        record.id = id;
        cleanup.ledger.pendingImports.emplace(id, record);
        cleanup.ledger.erasedImportIDs.insert(id);
    }
    cleanup.removal = app::CachedFailureRemoval{};
    cleanup.removal->removed.id = removing;
    cleanup.run();
    EXPECT_FALSE(cleanup.ledger.pendingImports.contains(gone));
    EXPECT_TRUE(cleanup.ledger.pendingImports.contains(removing));
}

} // namespace
} // namespace tessory::testing

// The keychain and in-memory import ledgers: naming, limits, compare-and-delete,
// the inventory check and deletion intents.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stop_token>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazDeletionIntent;
using app::ZudoRerazImportStore;
using app::ZudoRerazMemoryImportStore;
using platform::KeychainMemoryBackend;
using platform::KeychainOperation;
using platform::KeychainStatus;

template <class Operation>
bool failsWithSecureStorage(Operation&& operation) {
    const auto error = errorOf<app::ZudoRerazError>(std::forward<Operation>(operation));
    return error && error->errorCase() == app::ZudoRerazErrorCase::secureStorage;
}

std::vector<std::string> idsOfZudoRerazImportStore(const std::vector<ZudoRerazPendingImport>& records) {
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record.id.uuidString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

class KeychainImportStore : public ::testing::Test {
protected:
    std::shared_ptr<KeychainMemoryBackend> keychain = std::make_shared<KeychainMemoryBackend>();
    ZudoRerazImportStore store{keychain};

    void putItem(const std::string& account, const std::string& data, const std::string& service = {}) {
        ASSERT_EQ(keychain->add({service.empty() ? store.service() : service, account,
                                 platform::KeychainSecretBytes(data), std::nullopt, std::nullopt}),
                  KeychainStatus::success);
    }
};

TEST_F(KeychainImportStore, NamesItsServicesAfterTheStableChannel) {
    EXPECT_EQ(store.service(), "tessory.mac.auth.stable.import.v1");
    EXPECT_EQ(store.deletionService(), "tessory.mac.auth.stable.import.v1.deletion");
    const ZudoRerazImportStore reconnect(keychain, uuid(0xabc));
    EXPECT_EQ(reconnect.service(), "tessory.mac.auth.stable.import.v1.reconnect.00000000-0000-4000-8000-000000000ABC");
}

TEST_F(KeychainImportStore, StartsEmptyAndKeepsWhatItSaves) {
    EXPECT_TRUE(store.load().empty());
    EXPECT_TRUE(store.deletionIntents().empty());

    auto record = validRecoveryImport(Mode::refresh);
    store.save(record);
    store.save(firstGenerationImport(1));
    record.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
    record.recovery430->stage = Stage::dispatchArmed;
    store.save(record);

    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 2u);
    const auto& stored = loaded.front().id == record.id ? loaded.front() : loaded.back();
    EXPECT_EQ(stored.canonicalBytes(), record.canonicalBytes());

    const auto item = keychain->copyMatching({store.service(), record.id.uuidString(), std::nullopt},
                                             platform::KeychainMatchLimit::one, true);
    ASSERT_EQ(item.status, KeychainStatus::success);
    EXPECT_EQ(item.items.front().accessibility, platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(item.items.front().data->view(), record.canonicalBytes());

    store.remove(record.id);
    store.remove(record.id);
    EXPECT_EQ(store.load().size(), 1u);
}

TEST_F(KeychainImportStore, ReconnectNamespacesNeverSeeEachOther) {
    ZudoRerazImportStore other(keychain, uuid(0xabc));
    store.save(firstGenerationImport(1));
    store.beginDeletion(deletionIntent(1));
    EXPECT_TRUE(other.load().empty());
    EXPECT_TRUE(other.deletionIntents().empty());
}

TEST_F(KeychainImportStore, RefusesUnsupportedRecordsAtSave) {
    auto record = firstGenerationImport(1);
    record.version = 5;
    EXPECT_TRUE(failsWithSecureStorage([&] { store.save(record); }));
    EXPECT_EQ(keychain->itemCount(), 0u);
}

TEST_F(KeychainImportStore, NeverStoresAMoreThanItCanList) {
    for (int i = 0; i < 128; ++i) store.save(firstGenerationImport(i));
    EXPECT_EQ(store.load().size(), 128u);
    EXPECT_TRUE(failsWithSecureStorage([&] { store.save(firstGenerationImport(128)); }));
    EXPECT_EQ(store.load().size(), 128u);
    auto replaced = firstGenerationImport(7);
    replaced.cancelled = true;
    store.save(replaced);
    EXPECT_EQ(store.load().size(), 128u);
}

TEST_F(KeychainImportStore, HoldsRecordsUpToThreeMebibytes) {
    auto record = firstGenerationImport(1);
    record.candidate.name = "";
    const auto base = record.canonicalBytes().size();
    record.candidate.name = std::string(ZudoRerazImportStore::kMaximumRecordBytes - base, 'n');
    ASSERT_EQ(record.canonicalBytes().size(), ZudoRerazImportStore::kMaximumRecordBytes);
    store.save(record);
    EXPECT_EQ(store.load().size(), 1u);

    auto larger = firstGenerationImport(2);
    larger.candidate.name = std::string(ZudoRerazImportStore::kMaximumRecordBytes - base + 1, 'n');
    EXPECT_TRUE(failsWithSecureStorage([&] { store.save(larger); }));
    EXPECT_EQ(store.load().size(), 1u);
}

TEST_F(KeychainImportStore, OneBrokenItemFailsTheWholeLoad) {
    struct Broken {
        const char* name;
        std::string account;
        std::string data;
    };
    const auto good = firstGenerationImport(1);
    auto unsupported = firstGenerationImport(2);
    unsupported.version = 9;
    const Broken cases[] = {
        {"account not a UUID", "record-1", good.canonicalBytes()},
        {"identifier differs from account", uuid(0x77).uuidString(), good.canonicalBytes()},
        {"not a record", uuid(0x77).uuidString(), "{}"},
        {"not JSON", uuid(0x77).uuidString(), "\xff"},
        {"unsupported version", unsupported.id.uuidString(), unsupported.canonicalBytes()},
    };
    for (const auto& broken : cases) {
        keychain = std::make_shared<KeychainMemoryBackend>();
        store = ZudoRerazImportStore(keychain);
        store.save(good);
        putItem(broken.account, broken.data);
        EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.load(); })) << broken.name;
    }
}

TEST_F(KeychainImportStore, RemovesAnUnsupportedRecordThatItCannotLoad) {
    auto unsupported = firstGenerationImport(2);
    unsupported.version = 9;
    putItem(unsupported.id.uuidString(), unsupported.canonicalBytes());
    EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.load(); }));
    store.remove(unsupported, [] {});
    EXPECT_TRUE(store.load().empty());
}

TEST_F(KeychainImportStore, CompareAndDeleteRemovesOnlyTheEqualRecord) {
    const auto record = firstGenerationImport(1);
    store.save(record);
    int validations = 0;
    auto differing = record;
    differing.candidate.refreshAt.secondsSinceReferenceDate += 1;
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(differing, [&] { ++validations; }); }));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(firstGenerationImport(2), [&] { ++validations; }); }));
    EXPECT_EQ(validations, 0);

    struct Refusal : std::exception {};
    EXPECT_THROW(store.remove(record, [] { throw Refusal(); }), Refusal);
    EXPECT_EQ(store.load().size(), 1u);

    store.remove(record, [&] { ++validations; });
    EXPECT_EQ(validations, 1);
    EXPECT_TRUE(store.load().empty());
}

TEST_F(KeychainImportStore, ACancelledRemovalRemovesNothing) {
    const auto record = firstGenerationImport(1);
    store.save(record);
    std::stop_source cancelledBefore;
    cancelledBefore.request_stop();
    EXPECT_THROW(store.remove(
                     record, [] {}, cancelledBefore.get_token()),
                 platform::CancellationError);

    std::stop_source cancelledDuring;
    EXPECT_THROW(store.remove(
                     record, [&] { cancelledDuring.request_stop(); }, cancelledDuring.get_token()),
                 platform::CancellationError);
    std::stop_source inventoryCancelled;
    EXPECT_THROW(store.remove(
                     record, {record}, [&] { inventoryCancelled.request_stop(); }, inventoryCancelled.get_token()),
                 platform::CancellationError);
    EXPECT_EQ(store.load().size(), 1u);
}

TEST_F(KeychainImportStore, InventoryRemovalNeedsExactlyTheExpectedLedger) {
    const auto first = firstGenerationImport(1);
    const auto second = firstGenerationImport(2);
    store.save(first);
    store.save(second);
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(first, {first}, [] {}); }));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(first, {first, second, firstGenerationImport(3)}, [] {}); }));

    store.beginDeletion(deletionIntent(1));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(first, {second, first}, [] {}); }));
    store.finishDeletion(deletionIntent(1).id);

    store.remove(first, {second, first}, [] {});
    EXPECT_EQ(idsOfZudoRerazImportStore(store.load()), idsOfZudoRerazImportStore({second}));
}

// Stored bytes a reader's expected record may meet: its own canonical bytes,
// other bytes of the same record, and bytes that differ only where a quick
// look would not (the last character of a token, one flag).
struct StoredForm {
    const char* name;
    std::function<std::string(const ZudoRerazPendingImport&)> bytes;
    bool asExpected;
    bool equal;
};

std::string withTree(const ZudoRerazPendingImport& record, const std::function<void(nlohmann::json&)>& change,
                     int indent = -1) {
    auto tree = record.toJson();
    change(tree);
    return tree.dump(indent);
}

std::vector<StoredForm> storedForms() {
    return {
        {"its own canonical bytes", [](const auto& record) { return record.canonicalBytes(); }, true, true},
        {"white space between the members",
         [](const auto& record) {
             return withTree(
                 record, [](auto&) {}, 2);
         },
         false, true},
        {"a member the record does not know",
         [](const auto& record) { return withTree(record, [](auto& tree) { tree["zzNote"] = "kept out"; }); }, false,
         true},
        {"the last character of a token",
         [](const auto& record) {
             auto changed = record;
             changed.candidate.idToken.back() = changed.candidate.idToken.back() == 'x' ? 'y' : 'x';
             return changed.canonicalBytes();
         },
         false, false},
        {"one flag",
         [](const auto& record) {
             auto changed = record;
             changed.cancelled = !changed.cancelled;
             return changed.canonicalBytes();
         },
         false, false},
    };
}

TEST_F(KeychainImportStore, ReadsAgainstExpectedRecordsWhatLoadReads) {
    const ZudoRerazPendingImport records[] = {firstGenerationImport(1), validRecoveryImport(Mode::cachedCLIImport)};
    for (const auto& record : records) {
        for (const auto& form : storedForms()) {
            keychain = std::make_shared<KeychainMemoryBackend>();
            store = ZudoRerazImportStore(keychain);
            putItem(record.id.uuidString(), form.bytes(record));
            store.save(firstGenerationImport(2));
            const std::vector expectedList{record, firstGenerationImport(2)};
            const app::ZudoRerazExpectedRecords expected(expectedList);

            // A changed record may no longer be supported: both reads refuse it then.
            if (failsWithSecureStorage([&] { (void)store.load(); })) {
                EXPECT_FALSE(form.equal) << form.name;
                EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.loadExpecting(expected); })) << form.name;
                continue;
            }
            const auto loaded = store.load();
            const auto read = store.loadExpecting(expected);
            ASSERT_EQ(read.size(), loaded.size()) << form.name;
            for (const auto& stored : read) {
                const auto twin = std::find_if(loaded.begin(), loaded.end(),
                                               [&](const auto& other) { return other.id == stored.record().id; });
                ASSERT_NE(twin, loaded.end()) << form.name;
                EXPECT_EQ(stored.record().canonicalBytes(), twin->canonicalBytes()) << form.name;
                if (stored.record().id == record.id) {
                    EXPECT_EQ(stored.asExpected(), form.asExpected) << form.name;
                    EXPECT_EQ(stored.record().canonicalBytes() == record.canonicalBytes(), form.equal) << form.name;
                }
            }
        }
    }
}

TEST_F(KeychainImportStore, ReadingAgainstExpectedRecordsKeepsTheLoadsRefusals) {
    auto unsupported = firstGenerationImport(2);
    unsupported.version = 9;
    putItem(unsupported.id.uuidString(), unsupported.canonicalBytes());
    const std::vector expectedList{unsupported};
    EXPECT_TRUE(
        failsWithSecureStorage([&] { (void)store.loadExpecting(app::ZudoRerazExpectedRecords(expectedList)); }));

    // A record stored under another record's identifier is no expected record.
    keychain = std::make_shared<KeychainMemoryBackend>();
    store = ZudoRerazImportStore(keychain);
    const auto record = firstGenerationImport(1);
    putItem(uuid(0x77).uuidString(), record.canonicalBytes());
    auto renamed = record;
    renamed.id = uuid(0x77);
    const std::vector both{record, renamed};
    EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.loadExpecting(app::ZudoRerazExpectedRecords(both)); }));
}

TEST_F(KeychainImportStore, InventoryRemovalComparesEveryByteOfEveryRecord) {
    const auto first = firstGenerationImport(1);
    const auto second = validRecoveryImport(Mode::cachedCLIImport);
    for (const auto& form : storedForms()) {
        keychain = std::make_shared<KeychainMemoryBackend>();
        store = ZudoRerazImportStore(keychain);
        store.save(first);
        putItem(second.id.uuidString(), form.bytes(second));
        int validations = 0;
        const auto removal = [&] { store.remove(first, {second, first}, [&] { ++validations; }); };
        if (form.equal) {
            removal();
            EXPECT_EQ(idsOfZudoRerazImportStore(store.load()), idsOfZudoRerazImportStore({second})) << form.name;
        } else {
            EXPECT_TRUE(failsWithSecureStorage(removal)) << form.name;
            // Nothing removed (a changed record may no longer load).
            EXPECT_EQ(keychain->itemCount(), 2u) << form.name;
        }
        EXPECT_EQ(validations, form.equal ? 1 : 0) << form.name;
    }

    // The removed record itself is compared the same way.
    for (const auto& form : storedForms()) {
        keychain = std::make_shared<KeychainMemoryBackend>();
        store = ZudoRerazImportStore(keychain);
        putItem(second.id.uuidString(), form.bytes(second));
        const auto removal = [&] { store.remove(second, [] {}); };
        if (form.equal) {
            removal();
            EXPECT_TRUE(store.load().empty()) << form.name;
        } else {
            EXPECT_TRUE(failsWithSecureStorage(removal)) << form.name;
        }
    }

    // An expected list that names one record twice is never the ledger.
    keychain = std::make_shared<KeychainMemoryBackend>();
    store = ZudoRerazImportStore(keychain);
    store.save(first);
    store.save(second);
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(first, {first, first}, [] {}); }));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(first, {first, second, second}, [] {}); }));
    EXPECT_EQ(store.load().size(), 2u);
}

TEST_F(KeychainImportStore, DeletionIntentsAreNeverReplaced) {
    const auto intent = deletionIntent(1);
    store.beginDeletion(intent);
    auto changed = intent;
    changed.owner = "tessory.mac";
    EXPECT_TRUE(failsWithSecureStorage([&] { store.beginDeletion(changed); }));
    ASSERT_EQ(store.deletionIntents().size(), 1u);
    EXPECT_EQ(store.deletionIntents().front(), intent);
    store.finishDeletion(intent.id);
    store.finishDeletion(intent.id);
    store.beginDeletion(changed);
    EXPECT_EQ(store.deletionIntents().front(), changed);
}

TEST_F(KeychainImportStore, RefusesIntentsItCouldNotListAgain) {
    auto invalid = deletionIntent(1);
    for (int i = 0; i < 513; ++i) invalid.bindingIDs.push_back(uuid(0x4000 + i));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.beginDeletion(invalid); }));

    auto oversized = deletionIntent(2);
    oversized.owner = std::string(ZudoRerazImportStore::kMaximumIntentBytes, 'o');
    ASSERT_TRUE(oversized.valid());
    EXPECT_TRUE(failsWithSecureStorage([&] { store.beginDeletion(oversized); }));

    for (int i = 0; i < 128; ++i) store.beginDeletion(deletionIntent(0x100 + i));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.beginDeletion(deletionIntent(0x300)); }));
    EXPECT_EQ(store.deletionIntents().size(), 128u);
}

TEST_F(KeychainImportStore, ListingRefusesABrokenIntent) {
    auto invalid = deletionIntent(1);
    invalid.version = 2;
    putItem(invalid.id.uuidString(), invalid.canonicalBytes(), store.deletionService());
    EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.deletionIntents(); }));
}

TEST_F(KeychainImportStore, WorksWithUserInteractionOffAndRestoresIt) {
    keychain->setLocked(true);
    EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.load(); }));
    keychain->setLocked(false);
    EXPECT_EQ(keychain->userInteractionAllowed().value(), true);

    keychain->failOperation(KeychainOperation::readInteraction, KeychainStatus::notAvailable);
    EXPECT_TRUE(failsWithSecureStorage([&] { store.save(firstGenerationImport(1)); }));
    EXPECT_EQ(keychain->callCount(KeychainOperation::add), 0u);
    keychain->failOperation(KeychainOperation::readInteraction, std::nullopt);

    keychain->failOperation(KeychainOperation::copyMatching, KeychainStatus::ioFailure);
    EXPECT_TRUE(failsWithSecureStorage([&] { (void)store.load(); }));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(firstGenerationImport(1), [] {}); }));
    keychain->failOperation(KeychainOperation::copyMatching, std::nullopt);

    keychain->failOperation(KeychainOperation::deleteMatching, KeychainStatus::ioFailure);
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(uuid(1)); }));
}

TEST(MemoryImportStore, ComparesAgainAfterValidation) {
    ZudoRerazMemoryImportStore store;
    const auto record = firstGenerationImport(1);
    store.save(record);
    auto changed = record;
    changed.cancelled = true;
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(record, [&] { store.save(changed); }); }));
    EXPECT_EQ(store.load().front().canonicalBytes(), changed.canonicalBytes());

    EXPECT_TRUE(failsWithSecureStorage(
        [&] { store.remove(changed, {changed}, [&] { store.save(firstGenerationImport(2)); }); }));
    EXPECT_EQ(store.load().size(), 2u);
}

TEST(MemoryImportStore, ReadsAgainstExpectedRecordsThroughItsLoad) {
    ZudoRerazMemoryImportStore store;
    const auto record = firstGenerationImport(1);
    store.save(record);
    const std::vector expectedList{record};
    const auto read = app::loadExpecting(store, app::ZudoRerazExpectedRecords(expectedList));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read.front().asExpected());
    EXPECT_EQ(read.front().record().canonicalBytes(), record.canonicalBytes());
}

TEST(MemoryImportStore, AppliesNoLimitsButRequiresValidIntents) {
    ZudoRerazMemoryImportStore store;
    for (int i = 0; i < 129; ++i) store.save(firstGenerationImport(i));
    auto unsupported = firstGenerationImport(200);
    unsupported.version = 9;
    store.save(unsupported);
    EXPECT_EQ(store.load().size(), 130u);

    store.beginDeletion(deletionIntent(1));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.beginDeletion(deletionIntent(1)); }));
    auto invalid = deletionIntent(2);
    invalid.namespace_.clear();
    EXPECT_TRUE(failsWithSecureStorage([&] { store.beginDeletion(invalid); }));
    EXPECT_TRUE(failsWithSecureStorage([&] { store.remove(unsupported, store.load(), [] {}); }));
    store.finishDeletion(deletionIntent(1).id);
    store.remove(unsupported, store.load(), [] {});
    EXPECT_EQ(store.load().size(), 129u);
}

} // namespace
} // namespace tessory::testing::ledger

// The keychain ledger under concurrent removers (threads of one process and two
// processes over the owner-only file keychain) and after a process killed in
// the middle of a deletion that spans several records.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazImportStore;

std::vector<std::string> idsOfZudoRerazImportStoreRace(const std::vector<ZudoRerazPendingImport>& records) {
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record.id.uuidString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool removes(ZudoRerazImportStore& store, const ZudoRerazPendingImport& record,
             const std::vector<ZudoRerazPendingImport>& inventory) {
    try {
        store.remove(record, inventory, [] {});
        return true;
    } catch (const app::ZudoRerazError& error) {
        if (error.errorCase() != app::ZudoRerazErrorCase::secureStorage) throw;
        return false;
    }
}

TEST(ImportStoreRace, TwoThreadsRemovingOneRecordExactlyOneWins) {
    TemporaryDirectory folder;
    ZudoRerazImportStore store(std::make_shared<platform::KeychainFileBackend>(folder / "keychain"));
    const std::vector<ZudoRerazPendingImport> inventory{firstGenerationImport(1), firstGenerationImport(2)};
    for (const auto& record : inventory) store.save(record);

    std::atomic<int> ready{0};
    std::atomic<int> wins{0};
    auto remover = [&] {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        if (removes(store, inventory[0], inventory)) ++wins;
    };
    std::thread first(remover);
    std::thread second(remover);
    first.join();
    second.join();

    EXPECT_EQ(wins.load(), 1);
    // The loser's inventory no longer matched; nothing else was touched.
    EXPECT_EQ(idsOfZudoRerazImportStoreRace(store.load()), idsOfZudoRerazImportStoreRace({inventory[1]}));
    store.remove(inventory[1], {inventory[1]}, [] {});
    EXPECT_TRUE(store.load().empty());
}

TEST(ImportStoreRace, TwoProcessesRemovingOneRecordExactlyOneWins) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    TemporaryDirectory folder;
    const auto keychainFolder = folder / "keychain";
    const std::vector<ZudoRerazPendingImport> inventory{firstGenerationImport(1), firstGenerationImport(2)};
    {
        ZudoRerazImportStore store(std::make_shared<platform::KeychainFileBackend>(keychainFolder));
        for (const auto& record : inventory) store.save(record);
    }

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (auto& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            if (::read(start[0], &go, 1) != 1) ::_exit(3);
            try {
                ZudoRerazImportStore store(std::make_shared<platform::KeychainFileBackend>(keychainFolder));
                // Each process removes with the simple compare-and-delete, so both
                // can pass the compare; only one delete can find the item.
                store.remove(inventory[0], [] {});
                ::_exit(0);
            } catch (const app::ZudoRerazError&) {
                ::_exit(1);
            } catch (...) {
                ::_exit(2);
            }
        }
    }
    ::close(start[0]);
    const char go[2] = {'g', 'g'};
    ASSERT_EQ(::write(start[1], go, 2), 2);
    ::close(start[1]);

    int successes = 0, refusals = 0;
    for (const auto child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 0) ++successes;
        if (WEXITSTATUS(status) == 1) ++refusals;
    }
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(refusals, 1);

    ZudoRerazImportStore store(std::make_shared<platform::KeychainFileBackend>(keychainFolder));
    const auto remaining = store.load();
    EXPECT_EQ(idsOfZudoRerazImportStoreRace(remaining), idsOfZudoRerazImportStoreRace({inventory[1]}));
    // No orphan: the inventory check accepts exactly what is left.
    store.remove(inventory[1], remaining, [] {});
    EXPECT_TRUE(store.load().empty());
}

// A deletion of two records under one intent, killed at every write.
TEST(ImportStoreCrash, AKilledDeletionLeavesALedgerThatListsAndFinishes) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    TemporaryDirectory folder;
    const auto keychainFolder = folder / "keychain";
    const auto first = firstGenerationImport(1);
    const auto second = firstGenerationImport(2);
    const auto kept = firstGenerationImport(3);
    auto intent = deletionIntent(1);
    intent.recordIDs = {first.id, second.id};
    auto openStore = [&] {
        return ZudoRerazImportStore(std::make_shared<platform::KeychainFileBackend>(keychainFolder));
    };

    CrashSweep sweep;
    sweep.prepare = [&] {
        std::filesystem::remove_all(keychainFolder);
        auto store = openStore();
        for (const auto& record : {first, second, kept}) store.save(record);
    };
    sweep.scenario = [&] {
        auto store = openStore();
        store.beginDeletion(intent);
        store.remove(first.id);
        store.remove(second.id);
        store.finishDeletion(intent.id);
    };
    sweep.verify = [&](const CrashOutcome& outcome) {
        SCOPED_TRACE(outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal));
        auto store = openStore();
        std::vector<ZudoRerazPendingImport> records;
        std::vector<app::ZudoRerazDeletionIntent> intents;
        ASSERT_NO_THROW(records = store.load());
        ASSERT_NO_THROW(intents = store.deletionIntents());
        const auto ids = idsOfZudoRerazImportStoreRace(records);
        EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), kept.id.uuidString()));
        if (intents.empty()) {
            // Either nothing had begun, or everything the intent named is gone.
            const bool untouched = ids == idsOfZudoRerazImportStoreRace({first, second, kept});
            EXPECT_TRUE(untouched || ids == idsOfZudoRerazImportStoreRace({kept}));
        } else {
            ASSERT_EQ(intents.size(), 1u);
            EXPECT_EQ(intents.front(), intent);
            // While the intent stands no inventory removal may run.
            EXPECT_THROW(store.remove(kept, records, [] {}), app::ZudoRerazError);
            // Recovery finishes the deletion from the intent.
            for (const auto& id : intents.front().recordIDs) store.remove(id);
            store.finishDeletion(intents.front().id);
            EXPECT_EQ(idsOfZudoRerazImportStoreRace(store.load()), idsOfZudoRerazImportStoreRace({kept}));
        }
    };
    EXPECT_GT(crashAtEveryFaultPoint(sweep), 4u);
}

} // namespace
} // namespace tessory::testing::ledger

// Threads sharing one store and one coordinator: operations run one at a time,
// so concurrent saves against the same expected revision produce exactly one
// winner, and loads always see a whole revision.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Four threads try to save revisions 2 to 11 of one record, each thread in order, and count wins,
// conflicts and loads that gave no record. They share the store, the coordinator, one writer
// authorization and the atomic counters. Revision 1 must be saved before they start, and the
// totals are read only after every thread has joined.
TEST(LocalFilePersistenceStoreConcurrencyTests, OneWinnerPerRevision) {
    TemporaryDirectory directory;
    const DomainID<StorageRootReferenceDomain> root("root");
    LocalFilePersistenceStore store(directory.path(), root);
    FileLockStoreCoordinator coordinator(directory.path(), root);
    const auto writer = acquireWriter(coordinator, root, millis(0), 300s);
    store.save(makeEnvelope("note-1", 1), std::nullopt);

    constexpr int kThreads = 4;
    constexpr std::uint64_t kRounds = 10;
    std::atomic<int> wins{0};
    std::atomic<int> conflicts{0};
    std::atomic<int> tornReads{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            // No thread retries. Whether its try at a revision won or conflicted, that revision is
            // in the file by then, so the next try expects one that exists. The first thread there
            // wins and the other three conflict: 10 wins and 30 conflicts in all.
            for (std::uint64_t revision = 2; revision <= kRounds + 1; ++revision) {
                try {
                    store.saveAuthorized(
                        makeEnvelope("note-1", revision, {"t" + std::to_string(thread), 1, std::nullopt}), revision - 1,
                        writer.authorization, coordinator, millis(1));
                    ++wins;
                } catch (const DurableStoreError& error) {
                    // Another store error counts as neither, so the sum checked below would fall
                    // short of 40.
                    if (error.errorCase() == DurableStoreError::Case::revisionConflict) ++conflicts;
                }
                const auto outcome = store.load<NotePayload>(DomainID<RecordDomain>("note-1"));
                if (outcome.loaded() == nullptr) ++tornReads;
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(wins.load(), static_cast<int>(kRounds)) << "exactly one save per revision";
    EXPECT_EQ(wins.load() + conflicts.load(), kThreads * static_cast<int>(kRounds));
    EXPECT_EQ(tornReads.load(), 0);
    EXPECT_EQ(store.load<NotePayload>(DomainID<RecordDomain>("note-1")).loaded()->revision(), kRounds + 1);
}

} // namespace
} // namespace tessory::foundation

// Crashes in the middle of clipboard history writes: the process dies at each
// step of an append, a delete, a clear and a creation, or at an arbitrary
// moment of a stream of appends, and the database reopens with a recorded
// total that equals the sum of its items.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryTestSupport.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using tessory::testing::CrashOutcome;
using tessory::testing::CrashSweep;
using testing::ClipboardFixture;
using testing::yes;

// Interrupts clipboard history writes and then checks that the reopened database agrees with its
// own rows. Three tests pass a prepare, a scenario and a verify step to crashAtEveryFaultPoint,
// while the last one forks its own child and kills it with SIGKILL. The steps share only the
// fixture's folder on disk: each opens its own store, so verify sees what reached the files, not
// what an earlier store held in memory. seed has to run before any open(false), and
// reopenAndReadAll is the common check wherever rows may have survived.
std::chrono::system_clock::time_point at(std::int64_t milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

// Reopens the database after a crash; a full read checks the total.
std::vector<foundation::ClipboardHistoryItem> reopenAndReadAll(ClipboardFixture& fixture) {
    auto store = fixture.makeStore();
    store->open(false, yes, yes);
    auto items = store->allItems(yes, yes);
    std::int64_t sum = 0;
    // size() counts bytes, the unit of usedBytes: "seed 0" and "seed 1" give 12, and a surviving
    // "appended" makes it 20.
    for (const auto& item : items) sum += static_cast<std::int64_t>(item.text.size());
    EXPECT_EQ(store->usedBytes(yes, yes), sum);
    EXPECT_EQ(store->itemCount(yes), static_cast<std::int64_t>(items.size()));
    return items;
}

// Starts every run from the same rows, whatever the previous crash left. The times rise with the
// index, so the last seed is the newest, and the store is gone before the scenario opens its own.
// A count of 0 leaves an empty database that open(false) can still find.
void seed(ClipboardFixture& fixture, int count) {
    std::filesystem::remove_all(fixture.folder);
    auto store = fixture.openNew();
    for (int index = 0; index < count; ++index) store->append("seed " + std::to_string(index), at(index), yes, yes);
}

TEST(ClipboardHistoryCrash, AnAppendKilledAtAnyStepLeavesAConsistentTotal) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ClipboardFixture fixture;
    const std::size_t points = tessory::testing::crashAtEveryFaultPoint(CrashSweep{
        .prepare = [&] { seed(fixture, 2); },
        .scenario =
            [&] {
                auto store = fixture.makeStore();
                store->open(false, yes, yes);
                store->append("appended", at(100), yes, yes);
            },
        .verify =
            [&](const CrashOutcome& outcome) {
                SCOPED_TRACE(outcome.crashPoint);
                const auto items = reopenAndReadAll(fixture);
                // Two rows mean the append was lost, three that it was committed; both are valid
                // as long as the totals agree.
                EXPECT_TRUE(items.size() == 2 || items.size() == 3) << items.size();
            },
        .options = {},
    });
    // Without a lower bound, a sweep that reached no crash point would pass without having tested
    // anything.
    EXPECT_GE(points, 2u);
}

TEST(ClipboardHistoryCrash, DeleteAndClearKilledAtAnyStepLeaveAConsistentTotal) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ClipboardFixture fixture;
    tessory::testing::crashAtEveryFaultPoint(CrashSweep{
        .prepare = [&] { seed(fixture, 3); },
        .scenario =
            [&] {
                auto store = fixture.makeStore();
                store->open(false, yes, yes);
                // No seed is a favourite, so the front item is the newest, "seed 2".
                const auto newest = store->allItems(yes, yes).front();
                store->deleteItem(newest.id, yes, yes);
                store->clear(yes, yes);
            },
        .verify =
            [&](const CrashOutcome& outcome) {
                SCOPED_TRACE(outcome.crashPoint);
                const auto items = reopenAndReadAll(fixture);
                // Three rows before the delete, two after it, none after the clear. A single row
                // would mean a clear that was only partly applied.
                EXPECT_TRUE(items.empty() || items.size() == 2 || items.size() == 3) << items.size();
            },
        .options = {},
    });
}

TEST(ClipboardHistoryCrash, ACreationKilledAtAnyStepCanBeOpenedOrCreatedAgain) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ClipboardFixture fixture;
    tessory::testing::crashAtEveryFaultPoint(CrashSweep{
        .prepare = [&] { std::filesystem::remove_all(fixture.folder); },
        .scenario = [&] { fixture.makeStore()->open(true, yes, yes); },
        .verify =
            [&](const CrashOutcome& outcome) {
                SCOPED_TRACE(outcome.crashPoint);
                auto store = fixture.makeStore();
                // Passes true because the kill may have come before a database existed; the same
                // call must also accept one that is already there.
                store->open(true, yes, yes);
                EXPECT_EQ(store->usedBytes(yes, yes), 0);
                EXPECT_TRUE(store->allItems(yes, yes).empty());
            },
        .options = {},
    });
}

// A child appends without end and reports each append; the parent kills it
// at once after a number of reports, so the kill lands anywhere in the next
// append, SQLite's own commit steps included.
TEST(ClipboardHistoryCrash, AppendsKilledByASignalAtArbitraryMomentsLeaveAConsistentTotal) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ClipboardFixture fixture;
    seed(fixture, 0);
    std::size_t expectedAtLeast = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            // Nothing may be thrown out of this block, or the child would go on running the
            // parent's tests. _exit also skips the exit handlers inherited through the fork.
            try {
                auto store = fixture.makeStore();
                store->open(false, yes, yes);
                for (int index = 0;; ++index) {
                    store->append("round " + std::to_string(round) + " item " + std::to_string(index), at(index), yes,
                                  yes);
                    const char done = 1;
                    // The byte is sent only after append has returned, so each byte the parent
                    // reads vouches for one finished append.
                    if (::write(channel[1], &done, 1) != 1) ::_exit(3);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(channel[1]);
        // Gives 1, 2, 3, 1, 2, 3 reports over the six rounds.
        const int reports = 1 + round % 3;
        for (int received = 0; received < reports; ++received) {
            char done = 0;
            // Blocks until the next report. The parent has closed its own write end, so a child
            // that died early gives 0 here instead of a wait without end.
            ASSERT_EQ(::read(channel[0], &done, 1), 1);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(channel[0]);
        // An exit with code 2 or 3 is a failed append or report, not the kill this test is about.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";

        expectedAtLeast += static_cast<std::size_t>(reports);
        const auto items = reopenAndReadAll(fixture);
        // There may be more rows than reports, since the child can finish further appends before
        // the signal lands.
        EXPECT_GE(items.size(), expectedAtLeast);
        // The rows really found become the next floor: if one report left 2 rows, a following
        // round with 2 reports must leave at least 4.
        expectedAtLeast = items.size();
    }
}

} // namespace
} // namespace tessory::storage

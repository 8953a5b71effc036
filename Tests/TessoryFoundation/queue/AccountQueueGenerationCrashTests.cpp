// Interrupted commits, erasures and recoveries: at every fault point reached
// (each file step of the store and of the platform helpers below it), the
// operation is stopped by an injected failure in this process, and by killing
// a child process there. The next operation must find the old or the new
// generation, whole, with any published redo log carried to its end, and the
// store must keep working. Two writers racing on the same expected bytes, in
// two processes or two threads, never both win.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <atomic>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace queue_generation;
using tessory::testing::CrashMode;
using tessory::testing::CrashOutcome;
using tessory::testing::CrashPoint;
using tessory::testing::CrashSweep;
using tessory::testing::FailAtFaultPoint;
using tessory::testing::FaultPointRecorder;

// One kind of interrupted operation: how to lay out the store before it, the
// operation itself, and what the next operations must find afterwards.
struct Interruption {
    std::int64_t maximumGenerations;
    std::function<void(const std::filesystem::path&)> prepare;
    std::function<void(const std::filesystem::path&)> operation;
    std::function<void(const std::filesystem::path&)> verify;
};

class AccountQueueGenerationCrashTests : public ::testing::Test {
protected:
    // The crashes here are a killed process or an injected failure, never a
    // power loss: the kernel keeps all that was written, so memory will do.
    TemporaryDirectory temporary{"queue-crash", tessory::testing::Backing::memoryForKilledProcesses};
    std::filesystem::path folder = temporary / "queue";

    void fresh() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Every fault point once as an injected failure in this process.
    void failAtEveryPoint(const Interruption& interruption) {
        fresh();
        interruption.prepare(folder);
        FaultPointRecorder recorder;
        {
            platform::ScopedFaultHandler scope(recorder);
            interruption.operation(folder);
        }
        const auto points = recorder.points();
        ASSERT_FALSE(points.empty());
        for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
            SCOPED_TRACE("failure at fault point " + std::to_string(ordinal) + " \"" + points[ordinal - 1] + "\"");
            fresh();
            interruption.prepare(folder);
            FailAtFaultPoint failure(CrashPoint::at(ordinal));
            {
                platform::ScopedFaultHandler scope(failure);
                try {
                    interruption.operation(folder);
                } catch (const platform::InjectedFault&) {}
            }
            EXPECT_TRUE(failure.fired());
            interruption.verify(folder);
        }
    }

    // Every fault point once as a killed child process.
    void killAtEveryPoint(const Interruption& interruption) {
        CrashSweep sweep;
        sweep.prepare = [&] {
            fresh();
            interruption.prepare(folder);
        };
        sweep.scenario = [&] { interruption.operation(folder); };
        sweep.verify = [&](const CrashOutcome&) { interruption.verify(folder); };
        EXPECT_GT(tessory::testing::crashAtEveryFaultPoint(sweep), 5u);
    }
};

// ---- what each interrupted operation must leave ----

// A store of generations 1 ... count (generation i holds accounts 1 ... i).
std::vector<platform::Bytes> chainOf(int count) {
    std::vector<platform::Bytes> chain;
    std::vector<int> accounts;
    for (int index = 1; index <= count; ++index) {
        accounts.push_back(index);
        chain.push_back(settingsBytes(accounts));
    }
    return chain;
}

void commitAll(const std::filesystem::path& folder, std::int64_t maximum, const std::vector<platform::Bytes>& chain,
               bool segmented) {
    Store store(folder, maximum);
    std::optional<platform::Bytes> expected;
    for (const auto& bytes : chain) {
        if (segmented) {
            store.commitAndRead(bytes, expected);
        } else {
            store.commit(bytes, expected);
        }
        expected = bytes;
    }
}

bool hasLayout(const std::filesystem::path& folder) {
    const auto names = listing(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.starts_with("segments-v2-"); });
}

// The store reads as `before` or `after`, and takes further commits and an erasure.
void expectOldOrNewAndWorking(const std::filesystem::path& folder, std::int64_t maximum, const platform::Bytes& before,
                              const platform::Bytes& after, bool segmentedWriter) {
    Store store(folder, maximum);
    const auto current = store.read();
    ASSERT_TRUE(current);
    EXPECT_TRUE(*current == before || *current == after);
    const auto next = settingsBytes({41, 42});
    if (segmentedWriter || hasLayout(folder)) {
        EXPECT_EQ(store.commitAndRead(next, current), next);
    } else {
        store.commit(next, current);
    }
    EXPECT_EQ(store.read(), next);
    store.eraseAccount(accountID(41), next);
    EXPECT_EQ(listing(folder).size(), 1u);
    const auto erased = decoded(*store.read());
    ASSERT_EQ(erased.members.size(), 1u);
    EXPECT_EQ(erased.members[0].accountID, accountID(42));
}

// Fixed for the whole test process (and the children it forks), so that
// prepare, operation and checks agree on the exact bytes.
const std::vector<platform::Bytes>& flatChain() {
    static const auto chain = chainOf(2);
    return chain;
}
const platform::Bytes& flatBefore() { return flatChain().back(); }
const platform::Bytes& flatAfter() {
    static const auto bytes = settingsBytes({7, 8});
    return bytes;
}

Interruption flatCommit() {
    return {8, [](const std::filesystem::path& folder) { commitAll(folder, 8, flatChain(), false); },
            [](const std::filesystem::path& folder) { Store(folder, 8).commit(flatAfter(), flatBefore()); },
            [](const std::filesystem::path& folder) {
                expectOldOrNewAndWorking(folder, 8, flatBefore(), flatAfter(), false);
            }};
}

// The store folder is full: the commit makes the layout, its first segment and the document.
Interruption segmentedCommit() {
    return {2, [](const std::filesystem::path& folder) { commitAll(folder, 2, flatChain(), true); },
            [](const std::filesystem::path& folder) { Store(folder, 2).commitAndRead(flatAfter(), flatBefore()); },
            [](const std::filesystem::path& folder) {
                expectOldOrNewAndWorking(folder, 2, flatBefore(), flatAfter(), true);
            }};
}

const std::vector<platform::Bytes>& erasureChain() {
    static const auto chain = chainOf(4);
    return chain;
}
const platform::Bytes& erasureBefore() { return erasureChain().back(); }

// An erasure either did not happen or is complete once the store is read.
void expectErasedOrUntouched(const std::filesystem::path& folder) {
    Store store(folder, 1);
    const auto current = store.read();
    ASSERT_TRUE(current);
    const auto names = listing(folder);
    EXPECT_FALSE(std::binary_search(names.begin(), names.end(), std::string(".queue-compaction.json")));
    if (*current != erasureBefore()) {
        EXPECT_EQ(names.size(), 1u);
        const auto settings = decoded(*current);
        ASSERT_EQ(settings.members.size(), 3u);
        EXPECT_EQ(settings.members[0].accountID, accountID(2));
    }
    // Whatever was left, the erasure can be run (again) and the store grows after it.
    store.eraseAccount(accountID(1), current);
    EXPECT_EQ(listing(folder).size(), 1u);
    const auto erased = store.read();
    const auto next = settingsBytes({9});
    EXPECT_EQ(store.commitAndRead(next, erased), next);
}

Interruption segmentedErasure() {
    return {1, [](const std::filesystem::path& folder) { commitAll(folder, 1, erasureChain(), true); },
            [](const std::filesystem::path& folder) { Store(folder, 1).eraseAccount(accountID(1), erasureBefore()); },
            expectErasedOrUntouched};
}

// A published redo log whose recovery is interrupted: every later read finishes it.
Interruption recovery() {
    return {8,
            [](const std::filesystem::path& folder) {
                commitAll(folder, 8, erasureChain(), false);
                Store store(folder, 8, [](const CompactionPoint& point) {
                    if (point == CompactionPoint::at(PointCase::markerPublished)) throw Stopped();
                });
                EXPECT_THROW(store.eraseAccount(accountID(1), erasureBefore()), Stopped);
            },
            [](const std::filesystem::path& folder) { (void)Store(folder, 8).read(); },
            [](const std::filesystem::path& folder) {
                Store store(folder, 8);
                const auto current = store.read();
                ASSERT_TRUE(current);
                EXPECT_EQ(listing(folder).size(), 1u);
                const auto settings = decoded(*current);
                ASSERT_EQ(settings.members.size(), 3u);
                EXPECT_EQ(settings.members[0].accountID, accountID(2));
                const auto next = settingsBytes({5});
                store.commit(next, current);
                EXPECT_EQ(store.read(), next);
            }};
}

TEST_F(AccountQueueGenerationCrashTests, FlatCommitFailingAtEveryPoint) { failAtEveryPoint(flatCommit()); }
TEST_F(AccountQueueGenerationCrashTests, SegmentedCommitFailingAtEveryPoint) { failAtEveryPoint(segmentedCommit()); }
TEST_F(AccountQueueGenerationCrashTests, ErasureFailingAtEveryPoint) { failAtEveryPoint(segmentedErasure()); }
TEST_F(AccountQueueGenerationCrashTests, RecoveryFailingAtEveryPoint) { failAtEveryPoint(recovery()); }

TEST_F(AccountQueueGenerationCrashTests, FlatCommitKilledAtEveryPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    killAtEveryPoint(flatCommit());
}
TEST_F(AccountQueueGenerationCrashTests, SegmentedCommitKilledAtEveryPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    killAtEveryPoint(segmentedCommit());
}
TEST_F(AccountQueueGenerationCrashTests, ErasureKilledAtEveryPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    killAtEveryPoint(segmentedErasure());
}
TEST_F(AccountQueueGenerationCrashTests, RecoveryKilledAtEveryPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    killAtEveryPoint(recovery());
}

// ---- two writers on the same expected bytes ----

TEST_F(AccountQueueGenerationCrashTests, OfTwoProcessesRacingOnTheSameBytesOneWins) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    constexpr int kRounds = 12;
    Store store(folder, 4);
    std::optional<platform::Bytes> base;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const platform::Bytes candidates[2] = {settingsBytes({round, 100}), settingsBytes({round, 200})};
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t children[2];
        for (int writer = 0; writer < 2; ++writer) {
            children[writer] = ::fork();
            ASSERT_GE(children[writer], 0);
            if (children[writer] == 0) {
                ::close(gate[1]);
                char go = 0;
                (void)!::read(gate[0], &go, 1);
                int code = 2;
                try {
                    Store(folder, 4).commitAndRead(candidates[writer], base);
                    code = 0;
                } catch (const AccountQueueSettingsPersistenceError& error) {
                    code = error.errorCase() == PersistenceCase::changedExternally ? 1 : 2;
                } catch (...) {}
                ::_exit(code);
            }
        }
        ::close(gate[0]);
        (void)!::write(gate[1], "gg", 2);
        ::close(gate[1]);
        int winners = 0;
        int winner = -1;
        for (int writer = 0; writer < 2; ++writer) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[writer], &status, 0), children[writer]);
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            EXPECT_TRUE(code == 0 || code == 1) << "writer " << writer << " ended with " << code;
            if (code == 0) {
                ++winners;
                winner = writer;
            }
        }
        ASSERT_EQ(winners, 1);
        EXPECT_EQ(store.read(), candidates[winner]);
        base = candidates[winner];
    }
}

TEST_F(AccountQueueGenerationCrashTests, OfTwoThreadsRacingOnTheSameBytesOneWins) {
    constexpr int kRounds = 40;
    Store shared(folder, 4);
    std::optional<platform::Bytes> base;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const platform::Bytes candidates[2] = {settingsBytes({round, 100}), settingsBytes({round, 200})};
        std::atomic<int> ready{0};
        std::atomic<int> wins{0};
        std::atomic<int> unexpected{0};
        // Even rounds share one store object, odd rounds use one each.
        Store own[2] = {Store(folder, 4), Store(folder, 4)};
        const auto race = [&](int writer) {
            Store& store = round % 2 == 0 ? shared : own[writer];
            ready.fetch_add(1);
            while (ready.load() < 2) {}
            try {
                store.commitAndRead(candidates[writer], base);
                wins.fetch_add(1);
            } catch (const AccountQueueSettingsPersistenceError& error) {
                if (error.errorCase() != PersistenceCase::changedExternally) unexpected.fetch_add(1);
            } catch (...) {
                unexpected.fetch_add(1);
            }
        };
        std::thread first(race, 0);
        std::thread second(race, 1);
        first.join();
        second.join();
        EXPECT_EQ(unexpected.load(), 0);
        ASSERT_EQ(wins.load(), 1);
        base = shared.read();
        ASSERT_TRUE(base);
        EXPECT_TRUE(*base == candidates[0] || *base == candidates[1]);
    }
}

} // namespace
} // namespace tessory::foundation

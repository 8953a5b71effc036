// The scan's threads: every index of a batch is done once, by the caller or a
// worker, and no job runs once its batch has returned, also when a worker
// joins late or sits a batch out. A search's batch waits for no worker still
// computing: the caller computes that index again and publishes it first.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace tessory::storage {
namespace {

TEST(ClipboardHistoryScanWorkersTests, EachIndexOnceAndNoJobAfterItsBatch) {
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(extra);
        ClipboardHistoryScanWorkers workers(extra);
        EXPECT_EQ(workers.workerCount(), extra + 1);
        std::atomic<int> current{-1};
        std::atomic<int> stale{0};
        // Batches from empty and tiny (the caller alone takes them) to many
        // chunks, run back to back so a worker still waking from one meets
        // the next.
        for (int batch = 0; batch < 600; ++batch) {
            const std::size_t count = static_cast<std::size_t>(batch % 7 == 0 ? 0 : batch % 50 * 3 + 1);
            auto done = std::make_unique<std::vector<std::atomic<int>>>(count);
            current = batch;
            std::vector<std::atomic<int>>& counts = *done;
            workers.run(count, [&counts, &current, &stale, batch, extra](std::size_t index, std::size_t worker) {
                if (current.load() != batch || worker > extra) {
                    ++stale;
                    return;
                }
                ++counts[index];
            });
            current = -1;
            for (std::size_t index = 0; index < count; ++index) ASSERT_EQ(counts[index].load(), 1) << batch << " " << index;
        }
        EXPECT_EQ(stale.load(), 0) << "a job ran outside its batch";
    }
}

// A worker that keeps the caller waiting (taken off its processor, here held
// on its index past the long wait) has the next batches run on the caller
// alone; the workers are tried again after them.
TEST(ClipboardHistoryScanWorkersTests, AWorkerThatKeptTheCallerWaitingSitsOutTheNextBatches) {
    ClipboardHistoryScanWorkers workers(1);
    std::atomic<bool> joined{false};
    workers.run(64, [&](std::size_t, std::size_t worker) {
        if (worker == 0) {
            // The caller takes its indices only once the worker holds one.
            while (!joined.load()) {
            }
            return;
        }
        if (joined.exchange(true)) return;
        // Held far past the long wait, so a caller taken off its processor
        // meanwhile (a busy machine) still finds it holding the index.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    std::atomic<int> byWorkers{0};
    for (int batch = 0; batch < 32; ++batch) {
        std::atomic<int> done{0};
        workers.run(256, [&](std::size_t, std::size_t worker) {
            ++done;
            if (worker != 0) ++byWorkers;
        });
        ASSERT_EQ(done.load(), 256);
    }
    EXPECT_EQ(byWorkers.load(), 0) << "the batches after a long wait run on the caller alone";
}

// A worker held on its index (as a busy processor holds it) does not hold the
// search: the call returns with every index published once, by the caller,
// and the worker's late result is dropped.
TEST(ClipboardHistoryScanWorkersTests, ASearchBatchWaitsForNoWorkerStillComputing) {
    struct HeldJob final : ClipboardHistoryScanWorkers::SharedJob {
        std::atomic<bool> workerIn{false};
        std::atomic<bool> released{false};
        std::vector<std::atomic<int>> published = std::vector<std::atomic<int>>(4);
        std::atomic<int> publishedByWorker{0};
        void compute(std::size_t, std::size_t worker) override {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            if (worker != 0) {
                workerIn = true;
                while (!released.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                return;
            }
            // The caller goes on only once the worker holds an index.
            while (!workerIn.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        void publish(std::size_t index, std::size_t worker) override {
            ++published[index];
            if (worker != 0) ++publishedByWorker;
        }
    };
    ClipboardHistoryScanWorkers workers(1);
    auto job = std::make_shared<HeldJob>();
    workers.runWithoutWaiting(job->published.size(), job);
    ASSERT_TRUE(job->workerIn.load()) << "the worker joined the batch";
    EXPECT_FALSE(job->released.load());
    for (std::size_t index = 0; index < job->published.size(); ++index) EXPECT_EQ(job->published[index].load(), 1) << index;
    EXPECT_EQ(job->publishedByWorker.load(), 0) << "the held index was published by the caller";
    job->released = true;
    workers.settle();
    for (std::size_t index = 0; index < job->published.size(); ++index) EXPECT_EQ(job->published[index].load(), 1) << index;
    EXPECT_EQ(job->publishedByWorker.load(), 0) << "the worker's late result was dropped";
    // The next batch runs as ever.
    auto next = std::make_shared<HeldJob>();
    next->released = true;
    next->workerIn = true;
    workers.runWithoutWaiting(next->published.size(), next);
    for (std::size_t index = 0; index < next->published.size(); ++index) EXPECT_EQ(next->published[index].load(), 1) << index;
}

// A search whose caller was kept off its processor (here asleep in its own
// index, as a busy machine would hold it) has the next searches scanned on
// the caller alone: no worker is woken to take its processor again.
TEST(ClipboardHistoryScanWorkersTests, ACallerKeptOffItsProcessorScansTheNextSearchesAlone) {
    struct CountedJob final : ClipboardHistoryScanWorkers::SharedJob {
        bool sleepy = false;
        // The caller sleeps in the first index it takes, whichever that is:
        // a worker woken at once may take index 0 before the caller does.
        std::atomic<bool> slept{false};
        std::atomic<int> byWorkers{0};
        std::vector<std::atomic<int>> published = std::vector<std::atomic<int>>(64);
        void compute(std::size_t index, std::size_t worker) override {
            if (worker != 0) ++byWorkers;
            if (sleepy && worker == 0 && !slept.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Long enough per index that a woken worker finds some left.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        void publish(std::size_t index, std::size_t) override { ++published[index]; }
    };
    ClipboardHistoryScanWorkers workers(1);
    auto first = std::make_shared<CountedJob>();
    first->sleepy = true;
    workers.runWithoutWaiting(first->published.size(), first);
    workers.settle();
    for (int search = 0; search < 32; ++search) {
        auto job = std::make_shared<CountedJob>();
        workers.runWithoutWaiting(job->published.size(), job);
        workers.settle();
        for (std::size_t index = 0; index < job->published.size(); ++index) ASSERT_EQ(job->published[index].load(), 1);
        ASSERT_EQ(job->byWorkers.load(), 0) << "search " << search << " woke a worker";
    }
}

} // namespace
} // namespace tessory::storage

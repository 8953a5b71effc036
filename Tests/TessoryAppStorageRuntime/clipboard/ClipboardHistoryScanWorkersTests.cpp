// The scan's threads: every index of a batch is done once, by the caller or a
// worker, and no job runs once its batch has returned, also when a worker
// joins late or sits a batch out.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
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
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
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

} // namespace
} // namespace tessory::storage

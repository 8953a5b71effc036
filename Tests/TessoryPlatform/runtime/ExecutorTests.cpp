/*
 * Exercises the places where jobs run: a main executor and a worker pool, each in a manual and a
 * threaded form. The manual ones run jobs on the test's own thread when asked, so exact counts and
 * orders can be checked. The threaded ones are observed through promises and condition variables,
 * with 30 s limits so that a lost job fails the test instead of hanging it.
 */
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/MainExecutorThread.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

TEST(ManualExecutorTests, RunsJobsInPostingOrderAndOnlyWhenAsked) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        // Posted while runAll is working, so it stays queued after that call and is left for
        // runOne below.
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(executor.pendingCount(), 2u);

    EXPECT_EQ(executor.runAll(), 2u) << "runAll runs what was queued at the call";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(executor.isEmpty());

    EXPECT_TRUE(executor.runOne());
    EXPECT_FALSE(executor.runOne());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(executor.isCurrentThread());
}

TEST(ManualExecutorTests, RunUntilIdleRunsWhatJobsPostAndStopsAJobThatNeverEnds) {
    ManualExecutor executor;
    int runs = 0;
    std::function<void()> chain = [&] {
        // The tenth run posts nothing, which ends the chain after exactly 10 jobs.
        if (++runs < 10) executor.post([&] { chain(); });
    };
    executor.post([&] { chain(); });
    EXPECT_EQ(executor.runUntilIdle(), 10u);

    std::function<void()> forever = [&] { executor.post([&] { forever(); }); };
    executor.post([&] { forever(); });
    // The argument caps the number of jobs run, so an endless chain ends in an exception instead
    // of a hang.
    EXPECT_THROW(executor.runUntilIdle(100), std::runtime_error);
}

TEST(ManualExecutorTests, PostsFromOtherThreadsKeepEachThreadsOrderAndWakeAWaiter) {
    ManualExecutor executor;
    // Needs no lock: the other threads post the jobs, but the jobs that write here run on the test
    // thread, after the joins.
    std::vector<std::pair<int, int>> seen;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            EXPECT_FALSE(executor.isCurrentThread());
            for (int index = 0; index < 100; ++index)
                executor.post([&, thread, index] { seen.emplace_back(thread, index); });
        });
    }
    EXPECT_TRUE(executor.waitForJob());
    for (auto& thread : threads) thread.join();
    executor.runUntilIdle();
    ASSERT_EQ(seen.size(), 400u);
    // Holds the next index expected from each thread. Threads may interleave freely, but each
    // one's own indices must come out as 0, 1, 2 and so on.
    std::vector<int> next(4, 0);
    for (const auto& [thread, index] : seen) EXPECT_EQ(index, next[static_cast<std::size_t>(thread)]++);
}

TEST(ManualExecutorTests, JobsLeftAtDestructionAreDestroyedUnrun) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> captured = token;
    bool ran = false;
    {
        ManualExecutor executor;
        // The closure becomes the sole owner of the token, so the weak pointer expires exactly
        // when the job itself is destroyed.
        executor.post([&ran, token = std::move(token)] { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(captured.expired());
}

TEST(ThreadMainExecutorTests, RunsJobsInOrderOnItsOwnThread) {
    // The promise and the vector are declared outside the block so that they outlive the executor
    // whose jobs use them.
    std::promise<std::vector<int>> done;
    std::vector<int> order;
    {
        ThreadMainExecutor executor;
        EXPECT_FALSE(executor.isCurrentThread());
        for (int index = 0; index < 100; ++index) {
            executor.post([&, index] {
                // A job on the wrong thread adds an extra entry, which breaks the size check of
                // 100 below.
                if (!executor.isCurrentThread()) order.push_back(-1);
                order.push_back(index);
                if (index == 99) done.set_value(order);
            });
        }
        auto result = done.get_future();
        ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
        const auto seen = result.get();
        ASSERT_EQ(seen.size(), 100u);
        for (int index = 0; index < 100; ++index) EXPECT_EQ(seen[static_cast<std::size_t>(index)], index);
    }
}

TEST(ThreadWorkerPoolTests, RunsEveryJobOnItsOwnThreads) {
    ThreadWorkerPool pool(3);
    EXPECT_EQ(pool.threadCount(), 3u);
    std::mutex mutex;
    std::condition_variable allDone;
    std::set<std::thread::id> threadsUsed;
    int finished = 0;
    for (int index = 0; index < 200; ++index) {
        pool.post([&] {
            std::lock_guard lock(mutex);
            threadsUsed.insert(std::this_thread::get_id());
            if (++finished == 200) allDone.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    // The predicate is checked under the lock before waiting, so a notification sent before this
    // point is not missed.
    ASSERT_TRUE(allDone.wait_for(lock, 30s, [&] { return finished == 200; }));
    EXPECT_EQ(threadsUsed.count(std::this_thread::get_id()), 0u);
    // An upper bound, because one quick thread may take the jobs of another; how many threads get
    // work is up to the system.
    EXPECT_LE(threadsUsed.size(), 3u);
    EXPECT_THROW(ThreadWorkerPool(0), std::invalid_argument);
}

TEST(ManualWorkerPoolTests, RunsJobsOnlyWhenAskedAndDropsTheRestAtDestruction) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> captured = token;
    std::vector<int> order;
    {
        ManualWorkerPool pool;
        pool.post([&] {
            order.push_back(1);
            pool.post([&] { order.push_back(2); });
        });
        EXPECT_EQ(pool.pendingCount(), 1u);
        // Unlike the manual executor's runAll, this one also runs the job posted by the first job,
        // hence 2.
        EXPECT_EQ(pool.runAll(), 2u);
        pool.post([token = std::move(token)] {});
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(captured.expired());
}

} // namespace
} // namespace tessory::platform

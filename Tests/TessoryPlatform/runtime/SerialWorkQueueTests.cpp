// Serial work queues: order, delays, no overlap, and destruction from one of
// the queue's own jobs.

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

// The numbers give the expected order of running, except that 4 and 5 run before 2 and 3, whose
// delays hold them back.
TEST(ManualSerialWorkQueue, RunsDueJobsInOrderOfTheirDueTimes) {
    ManualClock clock;
    ManualSerialWorkQueue queue(clock);
    std::vector<int> ran;
    queue.asyncAfter(500ms, [&] { ran.push_back(3); });
    queue.async([&] { ran.push_back(1); });
    queue.asyncAfter(100ms, [&] { ran.push_back(2); });
    queue.async([&] {
        ran.push_back(4);
        queue.async([&] { ran.push_back(5); }); // submitted by a job: runs in the same pass
    });
    // Jobs 1, 4 and 5 are due at time zero. The delayed ones stay queued, as idle here means
    // nothing is due, not that the queue is empty.
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 4, 5}));
    clock.advance(100ms);
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    // Brings the clock to 500 ms in total, when the first job submitted becomes due last.
    clock.advance(400ms);
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 4, 5, 2, 3}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualSerialWorkQueue, KnowsWhenItIsRunningAJob) {
    ManualClock clock;
    ManualSerialWorkQueue queue(clock);
    bool inside = false;
    // Asked from inside the job; the same question outside it, before the run, must give false.
    queue.async([&] { inside = queue.isCurrent(); });
    EXPECT_FALSE(queue.isCurrent());
    queue.runUntilIdle();
    EXPECT_TRUE(inside);
}

TEST(ThreadSerialWorkQueue, RunsJobsOneAtATimeInSubmissionOrder) {
    ThreadSerialWorkQueue queue("test-queue");
    std::mutex mutex;
    std::vector<int> ran;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::promise<void> done;
    for (int index = 0; index < 100; ++index) {
        queue.async([&, index] {
            // fetch_add returns the earlier count, so anything but 0 means that another job is
            // still between this line and the fetch_sub.
            if (running.fetch_add(1) != 0) overlapped = true;
            {
                std::lock_guard lock(mutex);
                ran.push_back(index);
            }
            running.fetch_sub(1);
            // Waiting for the last job is enough, because a serial queue has finished the others
            // by then.
            if (index == 99) done.set_value();
        });
    }
    done.get_future().wait();
    EXPECT_FALSE(overlapped);
    std::lock_guard lock(mutex);
    ASSERT_EQ(ran.size(), 100u);
    for (int index = 0; index < 100; ++index) EXPECT_EQ(ran[static_cast<std::size_t>(index)], index);
}

TEST(ThreadSerialWorkQueue, ADelayedJobWaitsAtLeastItsDelay) {
    ThreadSerialWorkQueue queue("test-delay");
    std::promise<std::chrono::steady_clock::time_point> ran;
    // Read before the job is submitted, so the measured span covers the whole delay. There is no
    // upper limit, as a busy machine may run the job late.
    const auto submitted = std::chrono::steady_clock::now();
    queue.asyncAfter(20ms, [&ran] { ran.set_value(std::chrono::steady_clock::now()); });
    EXPECT_GE(ran.get_future().get() - submitted, 20ms);
}

TEST(ThreadSerialWorkQueue, MayBeDestroyedFromItsOwnJob) {
    auto queue = std::make_shared<ThreadSerialWorkQueue>("test-self");
    std::promise<bool> inside;
    auto future = inside.get_future();
    // Taken before the move below, which leaves the shared pointer empty.
    auto* raw = queue.get();
    raw->async([owned = std::move(queue), &inside]() mutable {
        const bool current = owned->isCurrent();
        // The queue's destructor runs here, on the queue's own thread, and so cannot wait for the
        // current job to end. The closure must stay alive as well, since the next line still uses
        // its captures.
        owned.reset(); // the last reference: the queue ends after this job
        inside.set_value(current);
    });
    EXPECT_TRUE(future.get());
}

TEST(ThreadSerialWorkQueue, DestroysPendingJobsUnrun) {
    std::atomic<bool> ran{false};
    {
        ThreadSerialWorkQueue queue("test-pending");
        // The hour's delay keeps the job pending when the queue is destroyed; the destructor must
        // neither run it nor wait for it.
        queue.asyncAfter(std::chrono::hours(1), [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tessory::platform

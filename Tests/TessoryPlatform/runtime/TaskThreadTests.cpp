// The runtime on real threads: a thread-backed main executor, worker pool and
// scheduler. These tests wait on events, never on time, and are meant for TSan.

#include "TessoryPlatform/runtime/MainExecutorThread.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

// What the tasks report when they end; the test thread waits for all of them.
class Reports {
public:
    void add(std::string report) {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }
    // Returns a copy of all reports so far, which may be more than count. The 60s limit only keeps
    // a lost report from hanging the run: on timeout the check fails and whatever has arrived is
    // returned.
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, 60s, [&] { return reports_.size() >= count; }));
        return reports_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> reports_;
};

// Member order matters: the scheduler is built on the executor and the runtime on all three.
// Destruction runs in reverse, so the executor goes last.
struct ThreadRuntime {
    ThreadMainExecutor executor;
    ThreadScheduler scheduler{executor};
    ThreadWorkerPool workers{4};
    TaskRuntime runtime{executor, scheduler, workers};
};

// The string lives in the awaiting task's frame. The worker appends to it only while that task is
// suspended, so the two threads take turns without a lock.
Task<int> addOnWorker(const MainExecutor* main, int value, std::string* problems) {
    const int result = co_await onWorker([main, value, problems] {
        if (main->isCurrentThread()) problems->append("worker ran on main;");
        return value + 1;
    });
    if (!main->isCurrentThread()) problems->append("resumed off main after work;");
    co_return result;
}

// Each round crosses to a worker, a yield and a timer, and the thread is checked after each
// return. Five rounds that add one must give 5.
Task<> busyTask(const MainExecutor* main, int index, Reports* reports) {
    std::string problems;
    int value = 0;
    for (int round = 0; round < 5; ++round) {
        value = co_await addOnWorker(main, value, &problems);
        co_await yieldToMain();
        if (!main->isCurrentThread()) problems += "resumed off main after yield;";
        // A zero sleep still goes through sleepFor; rounds 0, 2 and 4 use the uptime clock, rounds
        // 1 and 3 the continuous one.
        co_await sleepFor(0s, round % 2 == 0 ? MonotonicClock::uptime : MonotonicClock::continuous);
        if (!main->isCurrentThread()) problems += "resumed off main after sleep;";
    }
    reports->add(problems.empty() && value == 5 ? "ok" : std::to_string(index) + ": " + problems);
}

TEST(TaskThreadTests, TaskCodeRunsOnlyOnTheMainThreadWhateverThreadsTheWorkUses) {
    ThreadRuntime rt;
    Reports reports;
    constexpr int taskCount = 40;
    for (int index = 0; index < taskCount; ++index) {
        spawnDetached(rt.runtime, busyTask(&rt.executor, index, &reports));
    }
    const auto seen = reports.waitFor(taskCount);
    EXPECT_EQ(seen, std::vector<std::string>(taskCount, "ok"));
}

// Reports one of two endings, so a test can tell a timer wake-up from a cancelled sleep.
Task<> sleepOrReportCancellation(std::chrono::nanoseconds duration, Reports* reports) {
    try {
        co_await sleepFor(duration);
        reports->add("slept");
    } catch (const CancellationError&) {
        reports->add("cancelled");
    }
}

TEST(TaskThreadTests, CancelFromAnotherThreadEndsALongSleepPromptly) {
    ThreadRuntime rt;
    Reports reports;
    std::vector<DetachedTask> handles;
    for (int index = 0; index < 10; ++index) {
        handles.push_back(spawnDetached(rt.runtime, sleepOrReportCancellation(std::chrono::hours(24), &reports)));
    }
    // Nothing waits for the sleeps to begin, so a cancel may land before its task has started.
    // "cancelled" is expected either way.
    std::thread canceller([&] {
        for (const auto& handle : handles) handle.cancel();
    });
    canceller.join();
    EXPECT_EQ(reports.waitFor(10), std::vector<std::string>(10, "cancelled"));
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0u);
}

TEST(TaskThreadTests, ACancelRacingTheTimerResumesTheTaskExactlyOnce) {
    ThreadRuntime rt;
    Reports reports;
    constexpr int taskCount = 200;
    std::vector<DetachedTask> handles;
    // With a zero duration the timer is due at once and competes with the cancelling thread. Both
    // endings are valid, so only the number of reports is checked, not their text.
    for (int index = 0; index < taskCount; ++index) {
        handles.push_back(spawnDetached(rt.runtime, sleepOrReportCancellation(0s, &reports)));
    }
    std::thread canceller([&] {
        for (const auto& handle : handles) handle.cancel();
    });
    canceller.join();
    const auto seen = reports.waitFor(taskCount);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(taskCount)) << "no task reports twice";
    // Every handle reaches its end; isFinished is read from this thread.
    for (const auto& handle : handles) {
        while (!handle.isFinished()) std::this_thread::yield();
    }
}

// The job may or may not see the stop request, so -1 and 1 both count as delivered. If
// cancellation made the await throw instead, no report would be added and the waiting test would
// fail.
Task<> workAndReport(Reports* reports) {
    const int value = co_await onWorker([](std::stop_token stop) { return stop.stop_requested() ? -1 : 1; });
    reports->add(value == -1 || value == 1 ? "ok" : "bad");
}

TEST(TaskThreadTests, ACancelRacingAWorkerStillDeliversItsResult) {
    ThreadRuntime rt;
    Reports reports;
    constexpr int taskCount = 100;
    std::vector<DetachedTask> handles;
    for (int index = 0; index < taskCount; ++index)
        handles.push_back(spawnDetached(rt.runtime, workAndReport(&reports)));
    std::thread canceller([&] {
        for (const auto& handle : handles) handle.cancel();
    });
    // The thread reads handles by reference, so it is joined before the test goes on.
    canceller.join();
    EXPECT_EQ(reports.waitFor(taskCount), std::vector<std::string>(taskCount, "ok"));
}

} // namespace
} // namespace tessory::platform

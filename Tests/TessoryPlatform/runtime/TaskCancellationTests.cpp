/*
 * Cancels tasks at chosen moments and checks, through a log, what each one sees. One table-driven
 * test steps a manual runtime in a fixed order (start, workers, results, time) and puts the cancel
 * between two of those steps. Further tests cover a stop that precedes the spawn, repeated sleeps
 * after a stop, and sleeps on either clock across a system sleep. The log and the runtime belong
 * to the test, and tasks reach the log through a pointer.
 */
#include "TessoryPlatform/runtime/TaskTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;
using testing::Log;

enum class SuspensionPoint { check, sleep, yield, worker, workerWithToken, childSleep };
// Names the gap in the stepping order of the table test at which the cancel is made.
enum class StopRequested { never, beforeStart, whileSuspended, afterWorkFinished };

const char* name(SuspensionPoint point) {
    switch (point) {
    case SuspensionPoint::check: return "check";
    case SuspensionPoint::sleep: return "sleep";
    case SuspensionPoint::yield: return "yield";
    case SuspensionPoint::worker: return "worker";
    case SuspensionPoint::workerWithToken: return "workerWithToken";
    case SuspensionPoint::childSleep: return "childSleep";
    }
    // Reached just for a value outside the enumerators. With no default case in the switch, a
    // compiler can warn when a new enumerator is left out.
    return "?";
}

const char* name(StopRequested when) {
    switch (when) {
    case StopRequested::never: return "never";
    case StopRequested::beforeStart: return "beforeStart";
    case StopRequested::whileSuspended: return "whileSuspended";
    case StopRequested::afterWorkFinished: return "afterWorkFinished";
    }
    return "?";
}

// Does not catch anything, so a cancelled sleep leaves the child as a CancellationError and is
// logged by the parent.
Task<> childThatSleeps(Log* log) {
    co_await sleepFor(10s);
    log->push_back("child woke");
}

// Suspends once at the given point, then logs how it came back. A normal return adds "resumed", a
// cancelled one "CancellationError", and both go on to report the task's own cancellation state.
Task<> suspendAt(SuspensionPoint point, Log* log) {
    try {
        switch (point) {
        case SuspensionPoint::check: co_await checkCancellation(); break;
        case SuspensionPoint::sleep: co_await sleepFor(10s); break;
        case SuspensionPoint::yield: co_await yieldToMain(); break;
        case SuspensionPoint::worker: {
            const int value = co_await onWorker([] { return 1; });
            log->push_back("value " + std::to_string(value));
            break;
        }
        case SuspensionPoint::workerWithToken: {
            // The token is read when the work runs, so a stop made after that shows in the task's
            // state but not in this value.
            const bool sawStop = co_await onWorker([](std::stop_token token) { return token.stop_requested(); });
            log->push_back(sawStop ? "worker saw stop" : "worker saw no stop");
            break;
        }
        case SuspensionPoint::childSleep: co_await childThatSleeps(log); break;
        }
        log->push_back("resumed");
    } catch (const CancellationError&) {
        log->push_back("CancellationError");
    }
    // Asking does not throw, even in a cancelled task, so this entry is logged on both paths.
    log->push_back(co_await isCancelled() ? "isCancelled" : "not cancelled");
}

// Where a stop request lands, at every suspension point: sleeps end early with
// CancellationError; a yield and worker results are delivered and the check is
// the caller's; a worker that takes the token sees the request.
TEST(TaskCancellationTests, StopRequestsAtEverySuspensionPoint) {
    using enum SuspensionPoint;
    using enum StopRequested;
    const struct {
        SuspensionPoint point;
        StopRequested when;
        Log expected;
        // False just for the rows whose 10 s sleep runs its full length; in the others the task
        // must end before the clock moves.
        bool finishesWithoutTimePassing;
    } cases[] = {
        {check, never, {"resumed", "not cancelled"}, true},
        {check, beforeStart, {"CancellationError", "isCancelled"}, true},

        {sleep, never, {"resumed", "not cancelled"}, false},
        {sleep, beforeStart, {"CancellationError", "isCancelled"}, true},
        {sleep, whileSuspended, {"CancellationError", "isCancelled"}, true},

        {yield, never, {"resumed", "not cancelled"}, true},
        {yield, beforeStart, {"resumed", "isCancelled"}, true},
        {yield, whileSuspended, {"resumed", "isCancelled"}, true},

        {worker, never, {"value 1", "resumed", "not cancelled"}, true},
        {worker, beforeStart, {"value 1", "resumed", "isCancelled"}, true},
        {worker, whileSuspended, {"value 1", "resumed", "isCancelled"}, true},
        {worker, afterWorkFinished, {"value 1", "resumed", "isCancelled"}, true},

        {workerWithToken, never, {"worker saw no stop", "resumed", "not cancelled"}, true},
        {workerWithToken, whileSuspended, {"worker saw stop", "resumed", "isCancelled"}, true},
        {workerWithToken, afterWorkFinished, {"worker saw no stop", "resumed", "isCancelled"}, true},

        {childSleep, never, {"child woke", "resumed", "not cancelled"}, false},
        {childSleep, whileSuspended, {"CancellationError", "isCancelled"}, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(name(testCase.point)) + " / " + name(testCase.when));
        ManualTaskRuntime rt;
        Log log;
        const auto handle = spawnDetached(rt.runtime, suspendAt(testCase.point, &log));

        // The task still starts after this: its body runs and logs, and the stop shows at the
        // first point that looks for it.
        if (testCase.when == beforeStart) handle.cancel();
        rt.executor.runOne(); // the start: the task runs to its suspension point
        if (testCase.when == whileSuspended) handle.cancel();
        // Runs the work without delivering its result, which needs the executor. A cancel before
        // this line is seen by the work's token; one after it comes too late for the work but
        // ahead of the task's resumption.
        rt.workers.runAll();
        if (testCase.when == afterWorkFinished) handle.cancel();
        rt.executor.runUntilIdle();

        EXPECT_EQ(handle.isFinished(), testCase.finishesWithoutTimePassing);
        // Applied to every row, so that a timer left behind by a cancelled sleep would have its
        // chance to add to the log.
        rt.scheduler.advance(10s);
        EXPECT_TRUE(handle.isFinished());
        EXPECT_EQ(log, testCase.expected);
        EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0u);
    }
}

TEST(TaskCancellationTests, ASleepCancelledBeforeItStartsSetsNoTimer) {
    ManualTaskRuntime rt;
    Log log;
    std::stop_source stop;
    // Requested before the task exists, and the source is then handed to it, so the task is
    // cancelled from its first step.
    stop.request_stop();
    spawnDetached(rt.runtime, suspendAt(SuspensionPoint::sleep, &log), stop);
    // One job is enough for the whole log: a sleep that finds the stop already made throws without
    // suspending.
    rt.executor.runOne();
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0u);
    EXPECT_EQ(log, (Log{"CancellationError", "isCancelled"}));
}

Task<> sleepTwiceCatchingCancellation(Log* log) {
    for (int round = 0; round < 2; ++round) {
        try {
            co_await sleepFor(10s);
            log->push_back("slept");
        } catch (const CancellationError&) {
            log->push_back("cancelled");
        }
    }
}

TEST(TaskCancellationTests, EverySleepAfterAStopRequestThrowsAtOnce) {
    ManualTaskRuntime rt;
    Log log;
    const auto handle = spawnDetached(rt.runtime, sleepTwiceCatchingCancellation(&log));
    rt.executor.runUntilIdle();
    handle.cancel();
    rt.executor.runUntilIdle();
    // The clock was not advanced, so both sleeps ended through the one cancel: the first while
    // waiting, the second on starting.
    EXPECT_EQ(log, (Log{"cancelled", "cancelled"}));
    EXPECT_TRUE(handle.isFinished());
}

// The label is taken by value and so lives in the coroutine, which goes on after the caller's
// argument is gone.
Task<> sleepOnClock(MonotonicClock clock, Log* log, std::string label) {
    co_await sleepFor(10s, clock);
    log->push_back(std::move(label));
}

TEST(TaskCancellationTests, ASleepFollowsItsClockAcrossASystemSleep) {
    ManualTaskRuntime rt;
    Log log;
    spawnDetached(rt.runtime, sleepOnClock(MonotonicClock::continuous, &log, "continuous"));
    spawnDetached(rt.runtime, sleepOnClock(MonotonicClock::uptime, &log, "uptime"));
    rt.executor.runUntilIdle();
    rt.scheduler.advance(4s);
    // Continuous time goes from 4 s to 3604 s, past the 10 s date, while uptime stays at 4 s.
    rt.scheduler.sleep(1h);
    EXPECT_EQ(log, (Log{"continuous"})) << "continuous time counts the system sleep";
    // Uptime needs 6 s more to reach 10 s; stopping 1 ns short shows that the hour asleep did not
    // count toward it.
    rt.scheduler.advance(6s - 1ns);
    EXPECT_EQ(log, (Log{"continuous"}));
    rt.scheduler.advance(1ns);
    EXPECT_EQ(log, (Log{"continuous", "uptime"}));
}

} // namespace
} // namespace tessory::platform

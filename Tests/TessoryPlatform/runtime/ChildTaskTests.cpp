// A child task awaited by another: its value or error reaches the waiter,
// cancelling the child or the waiter ends the child, and the waiter resumes
// only once the child has finished.

#include "TessoryPlatform/runtime/ChildTask.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

// The trace is passed by pointer and written after the creating call has returned, so the caller's
// string must outlive the coroutine.
Task<int> sleepThen(int value, std::string* trace) {
    try {
        co_await sleepFor(10s);
    } catch (const CancellationError&) {
        *trace += "child-cancelled ";
        // Rethrowing keeps cancellation as the child's outcome. Without it the code below would
        // run on and, for 7, hand the waiter a value as if nothing had been cancelled.
        throw;
    }
    if (value < 0) throw std::runtime_error("negative");
    co_return value;
}

Task<> await(ChildTask<int> child, std::string* trace) {
    try {
        const int value = co_await child.value();
        *trace += "value:" + std::to_string(value) + " ";
    } catch (const CancellationError&) {
        *trace += "waiter-saw-cancel ";
    } catch (const std::runtime_error&) {
        *trace += "error ";
    }
}

TEST(ChildTaskTests, TheWaiterGetsTheOutcomeAndCancellationFromEitherSideEndsTheChild) {
    struct Case {
        const char* name;
        int value;
        bool cancelChild;
        bool cancelWaiter;
        const char* expected;
    };
    // Both cancel rows expect the same trace, child first: whichever side is cancelled, the waiter
    // resumes after the child has unwound.
    const Case cases[] = {
        {"value", 7, false, false, "value:7 "},
        {"error", -1, false, false, "error "},
        {"child cancelled", 7, true, false, "child-cancelled waiter-saw-cancel "},
        {"waiter cancelled", 7, false, true, "child-cancelled waiter-saw-cancel "},
    };
    for (const auto& testCase : cases) {
        ManualTaskRuntime runtime;
        std::string trace;
        auto child = spawnChild(runtime.runtime, sleepThen(testCase.value, &trace));
        auto waiter = spawnDetached(runtime.runtime, await(child, &trace));
        // Brings the child to its sleep and the waiter to its await. Manual time has not moved, so
        // a cancel below meets both tasks suspended.
        runtime.runUntilIdle();
        EXPECT_FALSE(child.isFinished()) << testCase.name;
        if (testCase.cancelChild) child.cancel();
        if (testCase.cancelWaiter) waiter.cancel();
        runtime.runUntilIdle();
        // Ends the sleep in the two rows without a cancel; in the others the run above has already
        // unwound it.
        runtime.scheduler.advance(10s);
        runtime.runUntilIdle();
        EXPECT_TRUE(child.isFinished()) << testCase.name;
        EXPECT_TRUE(waiter.isFinished()) << testCase.name;
        EXPECT_EQ(trace, testCase.expected) << testCase.name;
    }
}

TEST(ChildTaskTests, AFinishedChildAnswersAtOnceAndAWaiterLeftWithoutAChildIsDestroyed) {
    std::string trace;
    {
        ManualTaskRuntime runtime;
        auto child = spawnChild(runtime.runtime, sleepThen(3, &trace));
        runtime.runUntilIdle();
        runtime.scheduler.advance(10s);
        runtime.runUntilIdle();
        ASSERT_TRUE(child.isFinished());
        (void)spawnDetached(runtime.runtime, await(child, &trace));
        (void)spawnDetached(runtime.runtime, await(child, &trace));
        runtime.runUntilIdle();
        // Both waiters get 3, so reading the value does not use it up.
        EXPECT_EQ(trace, "value:3 value:3 ");
    }
    trace.clear();
    // Declared outside the block so the handle can still be asked about its task once the runtime
    // is gone.
    DetachedTask waiter;
    {
        ManualTaskRuntime runtime;
        auto child = spawnChild(runtime.runtime, sleepThen(3, &trace));
        waiter = spawnDetached(runtime.runtime, await(child, &trace));
        runtime.runUntilIdle();
    }
    EXPECT_TRUE(waiter.isFinished());
    // An empty trace shows that the suspended coroutines were destroyed, not resumed with a
    // cancellation, which would have added entries from the catch blocks.
    EXPECT_EQ(trace, "");
}

} // namespace
} // namespace tessory::platform

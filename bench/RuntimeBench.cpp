// The cost of the coroutine runtime's steps: awaiting a task that finishes at
// once, a round trip through the main executor, setting and cancelling a
// timer, and a worker round trip on real threads.

#include "TessoryPlatform/runtime/MainExecutorThread.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <benchmark/benchmark.h>

#include <future>

namespace {

using namespace tessory::platform;

// It awaits nothing, so its body runs straight to co_return; awaiting it measures the cost of a
// task and not of any work.
Task<int> immediate(int value) { co_return value + 1; }

// Each result is the next argument, so the awaits form a chain that can't be reordered: from 0, a
// count of 1000 writes 1000 to the sink. The sink is borrowed and must outlive the task.
Task<> awaitImmediately(std::int64_t count, int* sink) {
    int value = 0;
    for (std::int64_t index = 0; index < count; ++index) value = co_await immediate(value);
    *sink = value;
}

void BM_AwaitTaskThatFinishesAtOnce(benchmark::State& state) {
    ManualTaskRuntime rt;
    int sink = 0;
    for (auto _ : state) {
        spawnDetached(rt.runtime, awaitImmediately(state.range(0), &sink));
        // The task is detached, so draining the executor on this thread is what brings it to its
        // end before the sink is read.
        rt.executor.runUntilIdle();
        benchmark::DoNotOptimize(sink);
    }
    // Counts awaits instead of iterations: 10 iterations at a range of 1000 are 10,000 items, with
    // each spawn spread over its 1000 awaits.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

Task<> yieldRepeatedly(std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index) co_await yieldToMain();
}

void BM_YieldToMainRoundTrip(benchmark::State& state) {
    ManualTaskRuntime rt;
    for (auto _ : state) {
        spawnDetached(rt.runtime, yieldRepeatedly(state.range(0)));
        rt.executor.runUntilIdle();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_TimerScheduleAndCancel(benchmark::State& state) {
    ManualTaskRuntime rt;
    for (auto _ : state) {
        // The timer is cancelled in the same iteration and the loop never advances the manual
        // scheduler, so the five seconds are not waited for.
        auto timer = rt.scheduler.scheduleAfter(MonotonicClock::continuous, std::chrono::seconds(5), [] {});
        timer.cancel();
    }
}

// One job at a time: the next is sent only once the last result is back, so this measures latency
// and not the pool's throughput. The index is captured by value.
Task<> workerRoundTrips(std::int64_t count, std::promise<void>* done) {
    for (std::int64_t index = 0; index < count; ++index) {
        benchmark::DoNotOptimize(co_await onWorker([index] { return index; }));
    }
    done->set_value();
}

void BM_OnWorkerRoundTripOnThreads(benchmark::State& state) {
    ThreadMainExecutor executor;
    ThreadScheduler scheduler(executor);
    ThreadWorkerPool workers(2);
    const TaskRuntime runtime{executor, scheduler, workers};
    for (auto _ : state) {
        // A promise can be set only once, so each iteration needs its own.
        std::promise<void> done;
        spawnDetached(runtime, workerRoundTrips(state.range(0), &done));
        // Blocks the benchmark's thread until the coroutine has finished its round trips; the
        // promise it points to has to live until then.
        done.get_future().wait();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_AwaitTaskThatFinishesAtOnce)->Arg(1000);
BENCHMARK(BM_YieldToMainRoundTrip)->Arg(1000);
BENCHMARK(BM_TimerScheduleAndCancel);
BENCHMARK(BM_OnWorkerRoundTripOnThreads)->Arg(100);

} // namespace

BENCHMARK_MAIN();

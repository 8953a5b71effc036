#pragma once
// Everything a coroutine test drives by hand, wired together: a manual clock,
// main executor, scheduler and worker pool, and the TaskRuntime over them.
//
//     ManualTaskRuntime rt;
//     auto handle = spawnDetached(rt.runtime, controller.refresh());
//     rt.runUntilIdle();              // start, worker jobs and resumptions
//     rt.scheduler.advance(30s);      // timers and sleeps that come due
//
// Main thread only (the thread that constructs it). Members are destroyed
// workers first, then scheduler, executor and clock; tasks still suspended
// then are destroyed with them.

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include <cstddef>

namespace tessory::platform {

struct ManualTaskRuntime {
    ManualClock clock;
    ManualExecutor executor;
    ManualScheduler scheduler{clock, executor};
    ManualWorkerPool workers;
    TaskRuntime runtime{executor, scheduler, workers};

    // Runs main-executor jobs and worker jobs, in turns, until neither has any
    // left. Time does not move. Returns how many jobs ran.
    std::size_t runUntilIdle() {
        std::size_t count = 0;
        for (;;) {
            const std::size_t ran = executor.runUntilIdle() + workers.runAll();
            if (ran == 0) return count;
            count += ran;
        }
    }
};

} // namespace tessory::platform

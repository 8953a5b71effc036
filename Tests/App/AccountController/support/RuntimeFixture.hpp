#pragma once
// Everything the controller's tasks run on, driven by the test: a manual
// clock, main executor and scheduler, a stepped worker pool (each job on a
// thread of its own, so a job can wait in the scripted transport), the
// TaskRuntime over them, and the clock callbacks the controller is given.
//
//     RuntimeFixture rt;
//     auto task = spawnDetached(rt.runtime, controller.refresh());
//     rt.drain();                       // main jobs and worker jobs until quiet
//     rt.advance(std::chrono::seconds(60));   // the read timer fires
//
// drain(): runs the main executor until idle, starts the queued worker jobs
// and waits until each one finished or parked in a scripted call, and again,
// until there is nothing left to run. Time does not move. Bounded: a job that
// neither finishes nor parks fails the test. advance() and sleep() drain
// before and after moving time; while the scheduler fires the timers of one
// step, only main jobs run (worker jobs wait for the drain after the step),
// so a test that needs workers between two fire dates advances in two steps.
// Main thread only (the thread that constructs it). Destroyed workers first
// (parked calls end, threads joined), then scheduler, executor and clock.

#include "App/AccountController/support/SteppedWorkerPool.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessory::testing {

class RuntimeFixture {
public:
    // 2023-11-14T22:13:20Z; the saved-account fixtures' tokens expire 30 days later.
    static constexpr std::chrono::milliseconds kStart{1'700'000'000'000};

    RuntimeFixture();
    RuntimeFixture(const RuntimeFixture&) = delete;
    RuntimeFixture& operator=(const RuntimeFixture&) = delete;

    // Runs main and worker jobs until quiet. Returns how many main jobs and
    // worker starts there were.
    std::size_t drain();
    // Awake time passes (timers fire on the way), then drain().
    void advance(std::chrono::nanoseconds duration);
    // The machine sleeps (uptime stands still), then drain().
    void sleep(std::chrono::nanoseconds duration);
    // The user sets the calendar clock; only wall time moves.
    void setWall(platform::WallTime wall) { clock.setWall(wall); }

    // The controller's clocks: the wall clock, the same as a Foundation date,
    // and seconds of uptime.
    std::function<platform::WallTime()> wallNow() const;
    std::function<platform::SwiftDate()> dateNow() const;
    std::function<double()> monotonicNow() const;

    // From a worker job: runs job on the main thread and waits for it, parked,
    // so the test's drain goes on meanwhile. Rethrows what the job threw.
    void runOnMainWhileParked(const std::function<void()>& job);

    std::shared_ptr<WorkerParking> parking = std::make_shared<WorkerParking>();
    platform::ManualClock clock{platform::WallTime(kStart)};
    platform::ManualExecutor executor;
    platform::ManualScheduler scheduler{clock, executor};
    SteppedWorkerPool workers{parking};
    platform::TaskRuntime runtime{executor, scheduler, workers};
};

} // namespace tessory::testing

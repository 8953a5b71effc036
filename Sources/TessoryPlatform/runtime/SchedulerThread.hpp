#pragma once
// The real scheduler: a timer thread that queues due firings on the main executor.
//
// Deadlines are readings of the system clocks (SystemClock: CLOCK_MONOTONIC for
// uptime, CLOCK_BOOTTIME for continuous time), and the thread waits on timerfds
// of the same clocks, so a continuous timer whose date passed during a system
// sleep fires right after wake while an uptime timer keeps its remaining time.
// The destructor stops the thread and cancels every timer.
// Requires: the executor outlives the scheduler.

#include "TessoryPlatform/runtime/Scheduler.hpp"

namespace tessory::platform {

class ThreadScheduler final : public Scheduler {
public:
    explicit ThreadScheduler(MainExecutor& executor);
    ~ThreadScheduler() override;

private:
    struct Thread;
    ThreadScheduler(MainExecutor& executor, std::unique_ptr<Thread> thread);
    std::unique_ptr<Thread> thread_;
};

} // namespace tessory::platform

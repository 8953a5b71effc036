#pragma once
// The first-in, first-out queue of jobs behind the executors and worker pools.
//
// Any thread may push; the threads that run jobs take them oldest first, either
// one at a time (runOne) or as they come (runUntilStopped). Thread-safe.

#include "TessoryPlatform/runtime/Executor.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tessory::platform {

class JobQueue {
public:
    using Job = Executor::Job;

    JobQueue() = default;
    // Destroys the jobs still queued, without running them.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues `job` last and wakes the threads waiting in runUntilStopped() or
    // waitUntilQueued(). Never runs nor destroys the job. Jobs pushed after
    // stop() stay queued until dropAll().
    void push(Job job);

    // Runs the oldest job on the calling thread, outside the lock. False when
    // none was queued.
    bool runOne();

    // Runs the jobs on the calling thread as they come, each outside the lock,
    // until stop(). Several threads may run it at once.
    void runUntilStopped();

    // Makes every runUntilStopped() return once the job it is running ends;
    // queued jobs stay queued.
    void stop();

    // Destroys the queued jobs without running them, outside the lock:
    // destroying one may release work that pushes more, which goes too.
    void dropAll();

    std::size_t size() const;

    // Blocks until a job is queued or the timeout passes; true when one is queued.
    bool waitUntilQueued(std::chrono::nanoseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
};

} // namespace tessory::platform

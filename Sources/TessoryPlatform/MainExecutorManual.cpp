/*
 * Queues posted jobs and runs them only when a caller asks, on that caller's thread and in posting
 * order. Posting, counting and waiting share one mutex, which is released before a job runs, so a
 * job may post more work or call back into the executor.
 */
#include "TessoryPlatform/MainExecutorManual.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tessory::platform {

struct ManualExecutor::State {
    mutable std::mutex mutex;
    mutable std::condition_variable posted;
    std::deque<Job> jobs;
    // The thread that constructs the executor counts as the main one.
    std::thread::id mainThread = std::this_thread::get_id();
};

ManualExecutor::ManualExecutor() : state_(std::make_unique<State>()) {}

ManualExecutor::~ManualExecutor() {
    // Destroying a dropped job may release other dropped work; keep going until
    // nothing is left, outside the lock.
    for (;;) {
        // Declared outside the locked block, so the jobs die after the mutex is released; a job's
        // destructor that posts would otherwise deadlock.
        std::deque<Job> dropped;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->jobs.empty()) break;
            dropped.swap(state_->jobs);
        }
    }
}

void ManualExecutor::post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->posted.notify_all();
}

bool ManualExecutor::isCurrentThread() const { return std::this_thread::get_id() == state_->mainThread; }

bool ManualExecutor::runOne() {
    Job job;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->jobs.empty()) return false;
        job = std::move(state_->jobs.front());
        state_->jobs.pop_front();
    }
    // The job has already left the queue, so if it throws, the exception reaches the caller and
    // later jobs stay queued.
    job();
    return true;
}

std::size_t ManualExecutor::runAll() {
    // The count is fixed up front. With three jobs queued, the first of which posts another, this
    // runs three and leaves one.
    std::size_t count = pendingCount();
    for (std::size_t index = 0; index < count; ++index) {
        if (!runOne()) return index;
    }
    return count;
}

std::size_t ManualExecutor::runUntilIdle(std::size_t limit) {
    std::size_t count = 0;
    while (runOne()) {
        // The check follows the run: with a limit of 2, a third job still runs before the throw.
        if (++count > limit) throw std::runtime_error("the main executor did not become idle");
    }
    return count;
}

bool ManualExecutor::isEmpty() const { return pendingCount() == 0; }

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs.size();
}

bool ManualExecutor::waitForJob(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Returns at once if a job is already queued, and false on timeout. It runs nothing.
    return state_->posted.wait_for(lock, timeout, [&] { return !state_->jobs.empty(); });
}

} // namespace tessory::platform

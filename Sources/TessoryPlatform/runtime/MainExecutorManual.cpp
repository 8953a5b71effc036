/*
 * Adapts a JobQueue to the main-executor interface without a thread of its own: post() only
 * queues, and jobs run inside the caller's runOne(), runAll() or runUntilIdle().
 */
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"

#include "TessoryPlatform/runtime/JobQueue.hpp"

#include <stdexcept>
#include <thread>
#include <utility>

namespace tessory::platform {

struct ManualExecutor::State {
    JobQueue jobs;
    std::thread::id mainThread = std::this_thread::get_id();
};

ManualExecutor::ManualExecutor() : state_(std::make_unique<State>()) {}

ManualExecutor::~ManualExecutor() {
    // Destroying a dropped job may release other dropped work; the queue keeps
    // going until nothing is left, outside its lock.
    state_->jobs.dropAll();
}

void ManualExecutor::post(Job job) { state_->jobs.push(std::move(job)); }

bool ManualExecutor::isCurrentThread() const { return std::this_thread::get_id() == state_->mainThread; }

bool ManualExecutor::runOne() { return state_->jobs.runOne(); }

std::size_t ManualExecutor::runAll() {
    // Fixed before the loop: if two queued jobs each post another, two run and two stay.
    std::size_t count = pendingCount();
    for (std::size_t index = 0; index < count; ++index) {
        // A job may itself run queued jobs, leaving fewer than were counted.
        if (!runOne()) return index;
    }
    return count;
}

std::size_t ManualExecutor::runUntilIdle(std::size_t limit) {
    std::size_t count = 0;
    while (runOne()) {
        // Tested after the run: with a limit of 3, a fourth job still runs before the throw.
        if (++count > limit) throw std::runtime_error("the main executor did not become idle");
    }
    return count;
}

bool ManualExecutor::isEmpty() const { return pendingCount() == 0; }

std::size_t ManualExecutor::pendingCount() const { return state_->jobs.size(); }

bool ManualExecutor::waitForJob(std::chrono::nanoseconds timeout) const {
    return state_->jobs.waitUntilQueued(timeout);
}

} // namespace tessory::platform

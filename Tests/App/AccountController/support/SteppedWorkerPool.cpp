/*
 * Holds posted jobs in a queue until startQueued() gives each its own thread, and counts a job as
 * running from then until its thread has destroyed it. The queue and the counts sit under the one
 * mutex of the WorkerParking, which each thread keeps alive through its own shared_ptr. settle()
 * waits on the shared condition until running equals parked, so a test posts, starts, settles and
 * then looks at the results.
 */
#include "App/AccountController/support/SteppedWorkerPool.hpp"

#include "App/AccountController/support/HarnessWaits.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {

namespace {
// Set by the thread's own body in startQueued() and not cleared, since a pool thread runs one job
// and ends.
thread_local bool onSteppedPoolThread = false;
}

bool WorkerParking::onPoolThread() noexcept { return onSteppedPoolThread; }

// The failure is recorded before the throw, so the test still fails if a caller catches the
// exception.
void failHarnessWait(const std::string& what) {
    ADD_FAILURE() << "harness wait exceeded " << kHarnessWaitBound.count() << " s: " << what;
    throw HarnessWaitExceeded(what);
}

SteppedWorkerPool::SteppedWorkerPool(std::shared_ptr<WorkerParking> parking) : parking_(std::move(parking)) {}

SteppedWorkerPool::~SteppedWorkerPool() {
    std::deque<Job> unstarted;
    {
        std::lock_guard lock(parking_->mutex);
        parking_->shutDown = true;
        unstarted.swap(queued_);
        parking_->changed.notify_all();
    }
    // Joined without the mutex, because each thread locks it once more to lower `running`.
    for (auto& thread : threads_) thread.join();
    // `unstarted` goes here, on the test's thread: their tasks end without running.
}

void SteppedWorkerPool::post(Job job) {
    std::lock_guard lock(parking_->mutex);
    queued_.push_back(std::move(job));
    parking_->changed.notify_all();
}

std::size_t SteppedWorkerPool::startQueued() {
    std::deque<Job> starting;
    {
        std::lock_guard lock(parking_->mutex);
        starting.swap(queued_);
        // Counted before a thread exists: after starting 3 jobs, settle() sees 3 running and 0
        // parked and waits, where a count raised by the threads could still read 0 and 0.
        parking_->running += starting.size();
    }
    for (auto& job : starting) {
        threads_.emplace_back([parking = parking_, job = std::move(job)]() mutable {
            onSteppedPoolThread = true;
            {
                // The job goes on this thread, before it counts as finished.
                // (Not `job = nullptr`: libstdc++ 12's move_only_function then
                // destroys its target a second time with itself.)
                Job running = std::move(job);
                running();
            }
            std::lock_guard lock(parking->mutex);
            --parking->running;
            parking->changed.notify_all();
        });
    }
    return starting.size();
}

void SteppedWorkerPool::settle() {
    std::unique_lock lock(parking_->mutex);
    if (!parking_->changed.wait_for(lock, kHarnessWaitBound, [&] { return parking_->running == parking_->parked; })) {
        const auto running = parking_->running;
        const auto parked = parking_->parked;
        lock.unlock();
        failHarnessWait("worker jobs neither finished nor parked (" + std::to_string(running) + " running, " +
                        std::to_string(parked) + " parked)");
    }
}

std::size_t SteppedWorkerPool::queuedCount() const {
    std::lock_guard lock(parking_->mutex);
    return queued_.size();
}

std::size_t SteppedWorkerPool::runningCount() const {
    std::lock_guard lock(parking_->mutex);
    return parking_->running;
}

std::size_t SteppedWorkerPool::parkedCount() const {
    std::lock_guard lock(parking_->mutex);
    return parking_->parked;
}

} // namespace tessory::testing

/*
 * Keeps a mutex-guarded queue whose jobs run oldest first, and only on the thread that calls
 * runOne() or runAll(). A job is taken out under the lock but run and destroyed after it is
 * released, so a job may itself call post() without deadlock.
 */
#include "TessoryPlatform/WorkerPoolManual.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace tessory::platform {

struct ManualWorkerPool::State {
    mutable std::mutex mutex;
    std::deque<Job> jobs;
};

ManualWorkerPool::ManualWorkerPool() : state_(std::make_unique<State>()) {}

ManualWorkerPool::~ManualWorkerPool() {
    for (;;) {
        // Declared outside the locked block so the jobs are destroyed unlocked: a captured
        // object's destructor may post again, and the loop then takes another round.
        std::deque<Job> dropped;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->jobs.empty()) break;
            dropped.swap(state_->jobs);
        }
    }
}

void ManualWorkerPool::post(Job job) {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
}

bool ManualWorkerPool::runOne() {
    Job job;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->jobs.empty()) return false;
        job = std::move(state_->jobs.front());
        state_->jobs.pop_front();
    }
    job();
    return true;
}

// Also runs and counts jobs posted by the jobs it runs, so it returns only once the queue is found
// empty.
std::size_t ManualWorkerPool::runAll() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t ManualWorkerPool::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs.size();
}

} // namespace tessory::platform

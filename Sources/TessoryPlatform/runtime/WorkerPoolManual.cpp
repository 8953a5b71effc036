/*
 * Queues posted jobs and runs them on whichever thread calls runOne or runAll; nothing here starts
 * a thread.
 */
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include "TessoryPlatform/runtime/JobQueue.hpp"

#include <utility>

namespace tessory::platform {

struct ManualWorkerPool::State {
    JobQueue jobs;
};

ManualWorkerPool::ManualWorkerPool() : state_(std::make_unique<State>()) {}

ManualWorkerPool::~ManualWorkerPool() { state_->jobs.dropAll(); }

void ManualWorkerPool::post(Job job) { state_->jobs.push(std::move(job)); }

bool ManualWorkerPool::runOne() { return state_->jobs.runOne(); }

std::size_t ManualWorkerPool::runAll() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t ManualWorkerPool::pendingCount() const { return state_->jobs.size(); }

} // namespace tessory::platform

/*
 * Runs posted jobs on a fixed set of threads, each looping over the one JobQueue in State until
 * the destructor stops it.
 */
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include "TessoryPlatform/runtime/JobQueue.hpp"

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tessory::platform {

struct ThreadWorkerPool::State {
    JobQueue jobs;
    std::vector<std::thread> threads;
};

ThreadWorkerPool::ThreadWorkerPool(std::size_t threadCount) : state_(std::make_unique<State>()) {
    if (threadCount == 0) throw std::invalid_argument("a worker pool needs at least one thread");
    state_->threads.reserve(threadCount);
    for (std::size_t index = 0; index < threadCount; ++index) {
        // The raw pointer stays valid because State lives on the heap and the destructor joins the
        // threads before state_ is released.
        state_->threads.emplace_back([state = state_.get()] { state->jobs.runUntilStopped(); });
    }
}

ThreadWorkerPool::~ThreadWorkerPool() {
    // Stopping comes before joining, since a worker returns only once runUntilStopped does.
    state_->jobs.stop();
    for (auto& thread : state_->threads) thread.join();
    state_->jobs.dropAll();
}

void ThreadWorkerPool::post(Job job) { state_->jobs.push(std::move(job)); }

std::size_t ThreadWorkerPool::threadCount() const { return state_->threads.size(); }

} // namespace tessory::platform

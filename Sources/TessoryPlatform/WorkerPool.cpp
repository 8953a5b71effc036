/*
 * Shares one job queue among a fixed number of threads. Jobs are taken in posting order, but with
 * several threads they can overlap and finish in a different order. Destruction waits for running
 * jobs and discards those not yet started.
 */
#include "TessoryPlatform/WorkerPool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tessory::platform {

struct ThreadWorkerPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Stopping wins over queued work, so each thread leaves after its current job.
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

ThreadWorkerPool::ThreadWorkerPool(std::size_t threadCount) : state_(std::make_unique<State>()) {
    if (threadCount == 0) throw std::invalid_argument("a worker pool needs at least one thread");
    state_->threads.reserve(threadCount);
    for (std::size_t index = 0; index < threadCount; ++index) {
        state_->threads.emplace_back([state = state_.get()] { state->run(); });
    }
}

ThreadWorkerPool::~ThreadWorkerPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    // Every thread has ended before the leftover jobs are destroyed, so that happens on the
    // destroying thread alone.
    for (auto& thread : state_->threads) thread.join();
    for (;;) {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->jobs.empty()) break;
            dropped.swap(state_->jobs);
        }
    }
}

void ThreadWorkerPool::post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    // One job needs one thread. If all are busy, the next to finish sees the job in its wait
    // condition without a notification.
    state_->wake.notify_one();
}

// Needs no lock, since the vector is not changed between construction and destruction.
std::size_t ThreadWorkerPool::threadCount() const { return state_->threads.size(); }

} // namespace tessory::platform

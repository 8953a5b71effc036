/*
 * Runs posted jobs one at a time, in order, on a thread it owns. Destruction lets the current job
 * finish, joins the thread and then discards what is still queued.
 */
#include "TessoryPlatform/MainExecutorThread.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tessory::platform {

namespace {
// The executor whose thread this is; set by that thread itself, so reading it
// never races with the construction of the std::thread object.
thread_local const void* currentExecutorState = nullptr;
} // namespace

struct ThreadMainExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;

    void run() {
        currentExecutorState = this;
        for (;;) {
            // Scoped to one pass, so a finished job is destroyed before the next wait and without
            // the lock.
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Tested before the queue is read, so jobs still waiting at shutdown are not run.
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // An exception that escapes a job leaves the thread function and ends the process.
            job();
        }
    }
};

ThreadMainExecutor::ThreadMainExecutor() : state_(std::make_unique<State>()) {
    // The raw pointer stays valid because the destructor joins before state_ is released.
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

ThreadMainExecutor::~ThreadMainExecutor() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the mutex, so the thread cannot miss it between testing the condition and
        // going to sleep.
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->thread.join();
    // Repeats because destroying a job may post another.
    for (;;) {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->jobs.empty()) break;
            dropped.swap(state_->jobs);
        }
    }
}

void ThreadMainExecutor::post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

bool ThreadMainExecutor::isCurrentThread() const { return currentExecutorState == state_.get(); }

} // namespace tessory::platform

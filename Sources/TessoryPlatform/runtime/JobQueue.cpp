#include "TessoryPlatform/runtime/JobQueue.hpp"

#include <utility>

namespace tessory::platform {

JobQueue::~JobQueue() { dropAll(); }

void JobQueue::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // All, not one: a waitUntilQueued() caller must not take the wake-up a
    // runner needs (or the other way round). Runners that find the queue
    // empty again simply wait on.
    wake_.notify_all();
}

bool JobQueue::runOne() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

void JobQueue::runUntilStopped() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void JobQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void JobQueue::dropAll() {
    for (;;) {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) break;
            dropped.swap(jobs_);
        }
    }
}

std::size_t JobQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool JobQueue::waitUntilQueued(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [&] { return !jobs_.empty(); });
}

} // namespace tessory::platform

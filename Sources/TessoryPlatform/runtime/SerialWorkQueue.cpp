/*
 * Keeps jobs in a map ordered by due time and submission, and runs them from the front. The
 * threaded queue starts its thread with the first job and shares its state with it, so a job may
 * destroy the queue it runs on; the manual queue runs jobs on the caller's thread, by the clock it
 * was given. Both take a job out of the map and run it unlocked, so that it can submit more.
 */
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace tessory::platform {

namespace {

// Due time first, then submission order.
using JobKey = std::pair<std::int64_t, std::uint64_t>;
using JobMap = std::map<JobKey, SerialWorkQueue::Job>;

constexpr std::int64_t kLongestWait = 3'600'000'000'000; // one hour

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Saturates instead of overflowing, and treats a negative delay as zero. With now 100 and a delay
// of INT64_MAX, the test is 100 > 0 and the result is INT64_MAX.
std::int64_t dueAfter(std::int64_t now, std::chrono::nanoseconds delay) {
    const std::int64_t step = delay.count() < 0 ? 0 : delay.count();
    return now > INT64_MAX - step ? INT64_MAX : now + step;
}

} // namespace

struct ThreadSerialWorkQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    JobMap jobs;
    std::uint64_t nextSequence = 0;
    bool stopping = false;
    bool started = false;
    std::thread thread;
    std::thread::id threadId;

    // The thread holds its own reference, so the state outlives a queue destroyed by one of its
    // jobs.
    static void run(std::shared_ptr<State> state) {
        ::pthread_setname_np(::pthread_self(), state->label.substr(0, 15).c_str());
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            if (state->jobs.empty()) {
                state->wake.wait(lock);
                continue;
            }
            // Looked up again after each wait, since a job due earlier may have been added or the
            // wait may have ended early.
            const auto first = state->jobs.begin();
            const std::int64_t now = steadyNanoseconds();
            if (first->first.first > now) {
                // Bounded, so a far-away due time cannot overflow the clock arithmetic.
                const std::int64_t wait = std::min<std::int64_t>(first->first.first - now, kLongestWait);
                state->wake.wait_for(lock, std::chrono::nanoseconds(wait));
                continue;
            }
            Job job = std::move(first->second);
            state->jobs.erase(first);
            lock.unlock();
            job();
            // The job may hold the last reference to the queue's owner; it is
            // destroyed here, outside the lock, and may stop this queue.
            job = nullptr;
            lock.lock();
        }
        // Jobs left at the stop are destroyed without running, after unlocking, because what they
        // captured may run code of its own when released.
        JobMap abandoned = std::move(state->jobs);
        state->jobs.clear();
        lock.unlock();
        abandoned.clear();
    }
};

ThreadSerialWorkQueue::ThreadSerialWorkQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
}

// Jobs that have not started are dropped. A running one is waited for, unless it is the job
// destroying the queue, where a join would wait for itself.
ThreadSerialWorkQueue::~ThreadSerialWorkQueue() {
    std::thread thread;
    JobMap abandoned;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        thread = std::move(state_->thread);
        // A started thread empties the map itself when its loop ends.
        if (!state_->started) abandoned = std::move(state_->jobs);
    }
    state_->wake.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach(); // the loop ends after the job that is destroying us
        } else {
            thread.join();
        }
    }
}

void ThreadSerialWorkQueue::async(Job job) { asyncAfter(std::chrono::nanoseconds(0), std::move(job)); }

void ThreadSerialWorkQueue::asyncAfter(std::chrono::nanoseconds delay, Job job) {
    // Once the job is queued it may run, and may destroy this queue, before
    // this call returns: from then on only the shared state is touched.
    const std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopping) return; // destroyed unrun, outside the lock
        state->jobs.emplace(JobKey{dueAfter(steadyNanoseconds(), delay), state->nextSequence++}, std::move(job));
        if (!state->started) {
            state->started = true;
            state->thread = std::thread(&State::run, state);
            // Kept apart from `thread`, which the destructor moves away. The new thread must take
            // the mutex before its first job, so isCurrent is already right in that job.
            state->threadId = state->thread.get_id();
        }
    }
    state->wake.notify_one();
}

bool ThreadSerialWorkQueue::isCurrent() const {
    std::lock_guard lock(state_->mutex);
    return state_->started && state_->threadId == std::this_thread::get_id();
}

struct ManualSerialWorkQueue::State {
    explicit State(const Clock& clock) : clock(clock) {}

    const Clock& clock;
    mutable std::mutex mutex;
    JobMap jobs;
    std::uint64_t nextSequence = 0;
    std::thread::id runningOn;
};

ManualSerialWorkQueue::ManualSerialWorkQueue(const Clock& clock) : state_(std::make_unique<State>(clock)) {}

ManualSerialWorkQueue::~ManualSerialWorkQueue() {
    // Declared outside the locked block, so the jobs are destroyed after the mutex is released.
    JobMap abandoned;
    {
        std::lock_guard lock(state_->mutex);
        abandoned = std::move(state_->jobs);
    }
}

void ManualSerialWorkQueue::async(Job job) { asyncAfter(std::chrono::nanoseconds(0), std::move(job)); }

void ManualSerialWorkQueue::asyncAfter(std::chrono::nanoseconds delay, Job job) {
    const std::int64_t now = state_->clock.uptime().count();
    std::lock_guard lock(state_->mutex);
    state_->jobs.emplace(JobKey{dueAfter(now, delay), state_->nextSequence++}, std::move(job));
}

bool ManualSerialWorkQueue::isCurrent() const {
    std::lock_guard lock(state_->mutex);
    // Between jobs runningOn is the default id, which matches no running thread, so the answer is
    // false.
    return state_->runningOn == std::this_thread::get_id();
}

bool ManualSerialWorkQueue::runOne() {
    const std::int64_t now = state_->clock.uptime().count();
    Job job;
    {
        std::lock_guard lock(state_->mutex);
        const auto first = state_->jobs.begin();
        if (first == state_->jobs.end() || first->first.first > now) return false;
        job = std::move(first->second);
        state_->jobs.erase(first);
        state_->runningOn = std::this_thread::get_id();
    }
    job();
    // Released while runningOn is still set, so isCurrent also holds in the destructors of what
    // the job captured.
    job = nullptr;
    std::lock_guard lock(state_->mutex);
    state_->runningOn = {};
    return true;
}

// Also runs jobs submitted by earlier ones if they are due. With delays of 0 and 50 and a clock
// that stands still, the first runs, the second stays and the count is 1.
std::size_t ManualSerialWorkQueue::runUntilIdle() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

// Includes jobs that are not yet due; a running one has already left the map.
std::size_t ManualSerialWorkQueue::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs.size();
}

} // namespace tessory::platform

#pragma once
// A serial queue of jobs, run one at a time in submission order, with delayed
// submission: the stand-in for a Dispatch serial queue and its asyncAfter.
//
// Guarantees every implementation gives:
// - jobs never overlap; jobs submitted with async() run in submission order;
// - a delayed job runs no earlier than its delay after submission, and among
//   jobs that are due, in the order of their due times (ties: submission order);
// - async()/asyncAfter() are thread-safe and never run the job inline;
// - jobs that never run (the queue is destroyed first) are destroyed unrun.
// Jobs must not throw.
//
// ThreadSerialWorkQueue runs jobs on a thread of its own, started at the first
// submission; delays follow the steady clock. ManualSerialWorkQueue runs jobs
// only when a test asks, with delays measured on an injected Clock's uptime, so
// tests never sleep.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tessory::platform {

class SerialWorkQueue {
public:
    using Job = std::move_only_function<void()>;

    virtual ~SerialWorkQueue() = default;

    virtual void async(Job job) = 0;
    virtual void asyncAfter(std::chrono::nanoseconds delay, Job job) = 0;
    // True on the thread that is running one of this queue's jobs.
    virtual bool isCurrent() const = 0;
};

class ThreadSerialWorkQueue final : public SerialWorkQueue {
public:
    // The label names the thread (shortened to the system's 15 characters).
    explicit ThreadSerialWorkQueue(std::string label);
    // Lets a running job finish, then stops the thread; pending jobs are
    // destroyed unrun. Destroying the queue from one of its own jobs is
    // allowed: the thread then ends after that job instead of being joined.
    ~ThreadSerialWorkQueue() override;
    ThreadSerialWorkQueue(const ThreadSerialWorkQueue&) = delete;
    ThreadSerialWorkQueue& operator=(const ThreadSerialWorkQueue&) = delete;

    void async(Job job) override;
    void asyncAfter(std::chrono::nanoseconds delay, Job job) override;
    bool isCurrent() const override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class ManualSerialWorkQueue final : public SerialWorkQueue {
public:
    explicit ManualSerialWorkQueue(const Clock& clock);
    ~ManualSerialWorkQueue() override;
    ManualSerialWorkQueue(const ManualSerialWorkQueue&) = delete;
    ManualSerialWorkQueue& operator=(const ManualSerialWorkQueue&) = delete;

    void async(Job job) override;
    void asyncAfter(std::chrono::nanoseconds delay, Job job) override;
    bool isCurrent() const override;

    // Runs every job that is due now (delayed ones whose time has come on the
    // clock's uptime), including jobs those jobs submit, until none is due.
    // Returns how many ran. Requires: not called from one of its own jobs.
    std::size_t runUntilIdle();
    // Runs the next due job, if any.
    bool runOne();
    // Jobs submitted and not yet run, due or not.
    std::size_t pendingCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessory::platform

#pragma once
// Timers: one-shot, repeating, and with a fire date that can be moved.
//
// Every timer follows one monotonic clock (Clock.hpp): `uptime` deadlines are
// pushed back by a system sleep, `continuous` ones are not. Deadlines are
// readings of that clock, in nanoseconds.
//
// Callbacks run on the scheduler's main executor, one at a time, never inline
// in the call that scheduled, moved or cancelled a timer. From the main
// thread's point of view a timer has not fired until its callback starts: a
// timer cancelled or moved after its firing was queued but before the callback
// ran does not run that callback. A repeating timer whose callbacks fall
// behind does not pile them up: one firing is queued at most, and the next fire
// date is the first one after now on the interval's grid (missed firings are
// skipped, as a run-loop timer does).
//
// Implementations: ThreadScheduler (a timer thread, SchedulerThread.hpp) and
// ManualScheduler (moved by tests with a ManualClock, SchedulerManual.hpp).
// Thread-safe: timers may be scheduled, moved and cancelled from any thread.
// Requires: the executor and the clock outlive the scheduler. Handles may
// outlive it; their timers are then inactive.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tessory::platform {

class MainExecutor;

namespace detail {
class SchedulerCore;
struct TimerState;
} // namespace detail

// The owner's hold on one timer. Destroying or reassigning the handle cancels
// the timer (use release() for a timer that should outlive its handle).
class TimerHandle {
public:
    TimerHandle() noexcept;
    ~TimerHandle();
    TimerHandle(TimerHandle&& other) noexcept;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;

    // Stops the timer; its callback does not start afterwards. Idempotent; a
    // callback that is already running finishes. The callback (and what it
    // captured) is released at once unless it is running.
    void cancel() noexcept;

    // True until a one-shot timer's callback starts, or until a timer is cancelled.
    bool isActive() const;

    // Moves the next fire date (a repeating timer keeps its interval from
    // there). False, and nothing changes, when the timer is no longer active.
    bool rescheduleAfter(std::chrono::nanoseconds delay);
    bool rescheduleAt(std::chrono::nanoseconds deadline);

    // The next fire date on the timer's clock, while the timer is active.
    std::optional<std::chrono::nanoseconds> fireDate() const;

    // Lets the timer run on without a handle: it can no longer be cancelled.
    void release() noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(state_); }

private:
    friend class Scheduler;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) noexcept;
    std::shared_ptr<detail::TimerState> state_;
};

class Scheduler {
public:
    using Callback = std::move_only_function<void()>;

    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    const Clock& clock() const noexcept { return *clock_; }
    MainExecutor& executor() const noexcept { return *executor_; }

    // One-shot timers. A delay of zero or less fires as soon as possible.
    [[nodiscard]] TimerHandle scheduleAfter(MonotonicClock clock, std::chrono::nanoseconds delay, Callback callback);
    [[nodiscard]] TimerHandle scheduleAt(MonotonicClock clock, std::chrono::nanoseconds deadline, Callback callback);

    // A timer that fires every `interval`, the first time one interval from now.
    // Requires: interval > 0 (std::invalid_argument otherwise).
    [[nodiscard]] TimerHandle scheduleRepeating(MonotonicClock clock, std::chrono::nanoseconds interval,
                                                Callback callback);

    // Timers waiting for their fire date.
    std::size_t scheduledTimerCount() const;

protected:
    // `wake` is called (under the scheduler's lock, so it must be quick and
    // must not call back) whenever the set of fire dates changed.
    Scheduler(MainExecutor& executor, const Clock& clock, std::function<void()> wake);

    // Derived destructors call this first: every timer is cancelled and its
    // callback released, and queued firings will not run their callbacks.
    void shutdown() noexcept;

    detail::SchedulerCore& core() const noexcept { return *core_; }

private:
    MainExecutor* executor_;
    const Clock* clock_;
    std::shared_ptr<detail::SchedulerCore> core_;
};

} // namespace tessory::platform

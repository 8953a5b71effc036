#pragma once
// The timer table shared by the scheduler implementations. Internal to the
// platform layer: include Scheduler.hpp instead.
//
// One mutex guards the table and every timer's fields. Callbacks are taken out
// of their timer while they run, so the lock is never held across a callback.

#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace tessory::platform::detail {

struct TimerState : std::enable_shared_from_this<TimerState> {
    TimerState(std::shared_ptr<SchedulerCore> owner, MonotonicClock followedClock,
               std::optional<std::chrono::nanoseconds> repeatInterval, Scheduler::Callback action)
        : core(std::move(owner)), clock(followedClock), interval(repeatInterval), callback(std::move(action)) {}

    const std::shared_ptr<SchedulerCore> core;
    const MonotonicClock clock;
    const std::optional<std::chrono::nanoseconds> interval;

    // Guarded by the core's mutex.
    Scheduler::Callback callback;
    std::chrono::nanoseconds deadline{0};
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0; // bumped by every move and by cancellation
    std::uint64_t postedGeneration = 0; // generation of the last queued firing
    bool queued = false; // waiting in the table
    bool pending = false; // a firing of postedGeneration is queued on the executor
    bool invoking = false; // the callback is running (taken out of `callback`)
    bool cancelled = false;
    bool done = false; // a one-shot timer whose callback started (or can no longer run)
};

class SchedulerCore {
public:
    SchedulerCore(MainExecutor& executor, const Clock& clock, std::function<void()> wake);

    std::shared_ptr<TimerState> add(const std::shared_ptr<SchedulerCore>& self, MonotonicClock clock,
                                    std::chrono::nanoseconds deadline, std::optional<std::chrono::nanoseconds> interval,
                                    Scheduler::Callback callback);
    void cancel(TimerState& timer) noexcept;
    bool isActive(const TimerState& timer) const;
    bool reschedule(TimerState& timer, std::chrono::nanoseconds deadline);
    std::optional<std::chrono::nanoseconds> fireDate(const TimerState& timer) const;
    std::size_t scheduledCount() const;
    void shutdown() noexcept;

    const Clock& clock() const noexcept { return clock_; }

    // The earliest fire date among the timers that follow `clock`.
    std::optional<std::chrono::nanoseconds> earliestDeadline(MonotonicClock clock) const;
    // Time from the given readings to the next fire date of any timer (zero or
    // less when one is due).
    std::optional<std::chrono::nanoseconds> timeUntilNext(std::chrono::nanoseconds uptimeNow,
                                                          std::chrono::nanoseconds continuousNow) const;
    // Fires the most overdue timer that is due at the given readings (ties in
    // scheduling order): queues its firing on the executor and, for a repeating
    // timer, moves it to its next fire date. False when no timer is due.
    bool fireNextDue(std::chrono::nanoseconds uptimeNow, std::chrono::nanoseconds continuousNow);

    // The queued firing ran / was dropped unrun by its executor.
    void runFiring(TimerState& timer, std::uint64_t generation);
    void dropFiring(TimerState& timer, std::uint64_t generation) noexcept;

private:
    using Key = std::pair<std::chrono::nanoseconds, std::uint64_t>;
    using Queue = std::map<Key, std::shared_ptr<TimerState>>;

    Queue& queueFor(MonotonicClock clock) { return queues_[clock == MonotonicClock::uptime ? 0 : 1]; }
    const Queue& queueFor(MonotonicClock clock) const { return queues_[clock == MonotonicClock::uptime ? 0 : 1]; }
    void insertLocked(const std::shared_ptr<TimerState>& timer, std::chrono::nanoseconds deadline);
    void removeLocked(TimerState& timer);
    bool isActiveLocked(const TimerState& timer) const;
    void wakeLocked() const;

    mutable std::mutex mutex_;
    MainExecutor& executor_;
    const Clock& clock_;
    std::function<void()> wake_;
    bool shutDown_ = false;
    std::uint64_t nextSequence_ = 0;
    Queue queues_[2];
};

} // namespace tessory::platform::detail

/*
 * Keeps timers in two tables ordered by deadline, one per clock, and turns a due timer into a job
 * on the main executor. A driver calls fireNextDue, which takes out the most overdue timer and
 * posts a FiringJob; the executor later runs that job, and runFiring decides under the lock
 * whether the callback may still start. Moves and cancellations raise a timer's generation, so a
 * job posted earlier carries an old number and does nothing. One mutex guards this state, and
 * callbacks run and are released with it unlocked.
 */
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/SchedulerCore.hpp"

#include <stdexcept>
#include <vector>

namespace tessory::platform {

namespace detail {

namespace {

// The firing of one timer, queued on the main executor. A firing the executor
// drops without running ends a one-shot timer, so its callback (and whatever
// waits on it) is released instead of being kept for ever.
class FiringJob {
public:
    FiringJob(std::shared_ptr<TimerState> timer, std::uint64_t generation)
        : timer_(std::move(timer)), generation_(generation) {}
    // Moving empties timer_ in the source, so only the last holder of the firing reports a drop
    // when it is destroyed.
    FiringJob(FiringJob&& other) noexcept
        : timer_(std::move(other.timer_)), generation_(other.generation_), ran_(other.ran_) {}
    FiringJob& operator=(FiringJob&&) = delete;
    ~FiringJob() {
        if (timer_ && !ran_) timer_->core->dropFiring(*timer_, generation_);
    }

    void operator()() {
        // Set before the callback starts, so a callback that throws still counts as run and the
        // destructor reports no drop.
        ran_ = true;
        timer_->core->runFiring(*timer_, generation_);
    }

private:
    std::shared_ptr<TimerState> timer_;
    std::uint64_t generation_;
    bool ran_ = false;
};

// The next date on a repeating timer's grid strictly after `now`.
std::chrono::nanoseconds nextOnGrid(std::chrono::nanoseconds deadline, std::chrono::nanoseconds interval,
                                    std::chrono::nanoseconds now) {
    if (now < deadline) return deadline + interval;
    // The division rounds down, and the added one makes the result later than now even when now
    // lies on the grid: deadline 100, interval 30 and now 160 give 60 / 30 + 1 = 3 steps, so 190.
    return deadline + interval * ((now - deadline) / interval + 1);
}

} // namespace

SchedulerCore::SchedulerCore(MainExecutor& executor, const Clock& clock, std::function<void()> wake)
    : executor_(executor), clock_(clock), wake_(std::move(wake)) {}

// After shutdown the caller still gets a timer, but one already cancelled. The timer stores
// `self`, so a handle that outlives the scheduler still reaches a live core.
std::shared_ptr<TimerState> SchedulerCore::add(const std::shared_ptr<SchedulerCore>& self, MonotonicClock clock,
                                               std::chrono::nanoseconds deadline,
                                               std::optional<std::chrono::nanoseconds> interval,
                                               Scheduler::Callback callback) {
    auto timer = std::make_shared<TimerState>(self, clock, interval, std::move(callback));
    // Declared before the lock, so a rejected callback is destroyed after the mutex is unlocked.
    Scheduler::Callback dropped;
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        timer->cancelled = true;
        dropped = std::exchange(timer->callback, nullptr);
        return timer;
    }
    insertLocked(timer, deadline);
    wakeLocked();
    return timer;
}

void SchedulerCore::cancel(TimerState& timer) noexcept {
    Scheduler::Callback dropped;
    std::lock_guard lock(mutex_);
    if (timer.cancelled) return;
    timer.cancelled = true;
    ++timer.generation;
    if (!timer.invoking) dropped = std::exchange(timer.callback, nullptr);
    // A timer that already fired left the table: its cancellation (a sleep
    // ending cancels its own timer) changes no fire date, and waking the timer
    // thread for it was one wake-up of every one-second step.
    if (timer.queued) {
        removeLocked(timer);
        wakeLocked();
    }
    // `dropped` is destroyed after the lock is released (declared before it).
}

bool SchedulerCore::isActive(const TimerState& timer) const {
    std::lock_guard lock(mutex_);
    return isActiveLocked(timer);
}

// A one-shot timer that was posted but has not started has left the table, yet it is still active
// and can be moved: it goes back in, and the waiting job becomes stale. Its new sequence number
// places it behind timers with the same deadline.
bool SchedulerCore::reschedule(TimerState& timer, std::chrono::nanoseconds deadline) {
    std::lock_guard lock(mutex_);
    if (!isActiveLocked(timer)) return false;
    if (timer.queued) removeLocked(timer);
    ++timer.generation;
    insertLocked(timer.shared_from_this(), deadline);
    wakeLocked();
    return true;
}

std::optional<std::chrono::nanoseconds> SchedulerCore::fireDate(const TimerState& timer) const {
    std::lock_guard lock(mutex_);
    if (!isActiveLocked(timer)) return std::nullopt;
    return timer.deadline;
}

std::size_t SchedulerCore::scheduledCount() const {
    std::lock_guard lock(mutex_);
    return queues_[0].size() + queues_[1].size();
}

void SchedulerCore::shutdown() noexcept {
    std::vector<Scheduler::Callback> dropped;
    Queue uptimeTimers;
    Queue continuousTimers;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        shutDown_ = true;
        // The hook is called only under this lock, so once shutdown returns it is not called again
        // and its target may be destroyed.
        wake_ = nullptr;
        // The tables own their timers and each timer owns the core; emptying the tables breaks
        // that cycle, which would otherwise keep both alive.
        uptimeTimers.swap(queues_[0]);
        continuousTimers.swap(queues_[1]);
        for (Queue* queue : {&uptimeTimers, &continuousTimers}) {
            for (auto& [key, timer] : *queue) {
                timer->queued = false;
                if (!timer->invoking) dropped.push_back(std::exchange(timer->callback, nullptr));
            }
        }
    }
    // Released outside the lock: a released callback may end a suspended task,
    // whose teardown cancels timers of its own.
    dropped.clear();
}

std::optional<std::chrono::nanoseconds> SchedulerCore::earliestDeadline(MonotonicClock clock) const {
    std::lock_guard lock(mutex_);
    const Queue& queue = queueFor(clock);
    if (queue.empty()) return std::nullopt;
    return queue.begin()->first.first;
}

// Each distance is taken on the timer's own clock, because readings of the two clocks cannot be
// compared. Uptime deadline 500 at 450 is 50 away, continuous deadline 900 at 870 is 30 away, so
// the result is 30.
std::optional<std::chrono::nanoseconds> SchedulerCore::timeUntilNext(std::chrono::nanoseconds uptimeNow,
                                                                     std::chrono::nanoseconds continuousNow) const {
    std::lock_guard lock(mutex_);
    std::optional<std::chrono::nanoseconds> best;
    if (!queues_[0].empty()) best = queues_[0].begin()->first.first - uptimeNow;
    if (!queues_[1].empty()) {
        const auto candidate = queues_[1].begin()->first.first - continuousNow;
        if (!best || candidate < *best) best = candidate;
    }
    return best;
}

bool SchedulerCore::fireNextDue(std::chrono::nanoseconds uptimeNow, std::chrono::nanoseconds continuousNow) {
    std::shared_ptr<TimerState> timer;
    std::uint64_t generation = 0;
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return false;
        // Pick the timer that became due first; ties go to the one scheduled first.
        const auto lateness = [&](const Queue& queue, std::chrono::nanoseconds now) {
            return std::make_pair(now - queue.begin()->first.first, queue.begin()->first.second);
        };
        Queue* chosen = nullptr;
        std::pair<std::chrono::nanoseconds, std::uint64_t> chosenLateness{};
        if (!queues_[0].empty()) {
            chosen = &queues_[0];
            chosenLateness = lateness(queues_[0], uptimeNow);
        }
        // A timer due at uptime 980 when uptime is 1000 is 20 late; one due at continuous 4950
        // when that clock reads 5000 is 50 late, so the continuous one goes first.
        if (!queues_[1].empty()) {
            const auto candidate = lateness(queues_[1], continuousNow);
            if (chosen == nullptr || candidate.first > chosenLateness.first ||
                (candidate.first == chosenLateness.first && candidate.second < chosenLateness.second)) {
                chosen = &queues_[1];
                chosenLateness = candidate;
            }
        }
        if (chosen == nullptr || chosenLateness.first.count() < 0) return false;

        // Taken before the removal, because after release() the table can hold the only reference
        // to the timer.
        timer = chosen->begin()->second;
        removeLocked(*timer);
        if (timer->interval) {
            const auto now = timer->clock == MonotonicClock::uptime ? uptimeNow : continuousNow;
            // Counting from the old deadline, not from now, keeps a late firing from shifting the
            // grid.
            insertLocked(timer, nextOnGrid(timer->deadline, *timer->interval, now));
        }
        generation = timer->generation;
        // A repeating timer whose previous firing still waits on the executor
        // gets no second one: callbacks that fall behind do not pile up.
        if (!(timer->pending && timer->postedGeneration == generation)) {
            timer->pending = true;
            timer->postedGeneration = generation;
            post = true;
        }
    }
    // Posted after unlocking: an executor that destroys the job at once would come back through
    // dropFiring, which locks the same mutex.
    if (post) executor_.post(FiringJob(std::move(timer), generation));
    return true;
}

void SchedulerCore::runFiring(TimerState& timer, std::uint64_t generation) {
    Scheduler::Callback callback;
    {
        std::lock_guard lock(mutex_);
        // A job overtaken by a move must not clear the flag of the newer one: with generation 3
        // posted, a job of generation 2 leaves pending set.
        if (generation == timer.postedGeneration) timer.pending = false;
        // A repeating timer can fire again while its callback runs, if the callback itself runs
        // the executor; that firing is skipped.
        if (timer.invoking) return;
        if (shutDown_) {
            callback = std::exchange(timer.callback, nullptr); // released after the lock
            return;
        }
        if (timer.cancelled || generation != timer.generation) return;
        // From here on the timer is inactive, so a one-shot callback cannot reschedule its own
        // timer.
        if (!timer.interval) timer.done = true;
        callback = std::exchange(timer.callback, nullptr);
        timer.invoking = true;
    }
    // Doing this in a destructor covers a callback that throws. A repeating timer gets its
    // callback back; if it was cancelled or the core shut down meanwhile, the callback is released
    // here, after unlocking.
    struct PutBack {
        SchedulerCore& core;
        TimerState& timer;
        Scheduler::Callback& callback;
        ~PutBack() {
            Scheduler::Callback finished;
            std::lock_guard lock(core.mutex_);
            timer.invoking = false;
            if (!timer.done && !timer.cancelled && !core.shutDown_) {
                timer.callback = std::move(callback);
            } else {
                finished = std::move(callback);
            }
        }
    } putBack{*this, timer, callback};
    if (callback) callback();
}

// Before shutdown, only the current firing of a one-shot timer ends it: a dropped stale job leaves
// a moved timer waiting for its new date, and a repeating timer goes on to its next one.
void SchedulerCore::dropFiring(TimerState& timer, std::uint64_t generation) noexcept {
    Scheduler::Callback dropped;
    std::lock_guard lock(mutex_);
    if (generation == timer.postedGeneration) timer.pending = false;
    if (timer.invoking) return;
    if (shutDown_ || (!timer.interval && generation == timer.generation && !timer.cancelled)) {
        timer.done = true;
        dropped = std::exchange(timer.callback, nullptr);
    }
}

void SchedulerCore::insertLocked(const std::shared_ptr<TimerState>& timer, std::chrono::nanoseconds deadline) {
    timer->deadline = deadline;
    timer->sequence = nextSequence_++;
    // removeLocked rebuilds this key from the deadline and sequence fields, so neither may change
    // while the timer is in the table. The sequence keeps keys unique when deadlines are equal.
    queueFor(timer->clock).emplace(Key{deadline, timer->sequence}, timer);
    timer->queued = true;
}

void SchedulerCore::removeLocked(TimerState& timer) {
    queueFor(timer.clock).erase(Key{timer.deadline, timer.sequence});
    timer.queued = false;
}

bool SchedulerCore::isActiveLocked(const TimerState& timer) const {
    return !shutDown_ && !timer.cancelled && !timer.done;
}

void SchedulerCore::wakeLocked() const {
    if (wake_) wake_();
}

} // namespace detail

TimerHandle::TimerHandle() noexcept = default;

TimerHandle::TimerHandle(std::shared_ptr<detail::TimerState> state) noexcept : state_(std::move(state)) {}

TimerHandle::~TimerHandle() { cancel(); }

TimerHandle::TimerHandle(TimerHandle&& other) noexcept : state_(std::move(other.state_)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    // Without this test a self-move would cancel the handle's own timer.
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerHandle::cancel() noexcept {
    if (state_) state_->core->cancel(*state_);
}

bool TimerHandle::isActive() const { return state_ && state_->core->isActive(*state_); }

bool TimerHandle::rescheduleAfter(std::chrono::nanoseconds delay) {
    if (!state_) return false;
    return state_->core->reschedule(*state_, state_->core->clock().monotonic(state_->clock) + delay);
}

bool TimerHandle::rescheduleAt(std::chrono::nanoseconds deadline) {
    return state_ && state_->core->reschedule(*state_, deadline);
}

std::optional<std::chrono::nanoseconds> TimerHandle::fireDate() const {
    if (!state_) return std::nullopt;
    return state_->core->fireDate(*state_);
}

// Dropping the reference without cancelling leaves the table, or the queued job, as the timer's
// owner.
void TimerHandle::release() noexcept { state_.reset(); }

Scheduler::Scheduler(MainExecutor& executor, const Clock& clock, std::function<void()> wake)
    : executor_(&executor), clock_(&clock),
      core_(std::make_shared<detail::SchedulerCore>(executor, clock, std::move(wake))) {}

Scheduler::~Scheduler() { core_->shutdown(); }

void Scheduler::shutdown() noexcept { core_->shutdown(); }

TimerHandle Scheduler::scheduleAfter(MonotonicClock clock, std::chrono::nanoseconds delay, Callback callback) {
    return scheduleAt(clock, clock_->monotonic(clock) + delay, std::move(callback));
}

TimerHandle Scheduler::scheduleAt(MonotonicClock clock, std::chrono::nanoseconds deadline, Callback callback) {
    return TimerHandle(core_->add(core_, clock, deadline, std::nullopt, std::move(callback)));
}

TimerHandle Scheduler::scheduleRepeating(MonotonicClock clock, std::chrono::nanoseconds interval, Callback callback) {
    // nextOnGrid divides by the interval, so zero must not reach it.
    if (interval.count() <= 0) throw std::invalid_argument("a repeating timer needs a positive interval");
    return TimerHandle(core_->add(core_, clock, clock_->monotonic(clock) + interval, interval, std::move(callback)));
}

std::size_t Scheduler::scheduledTimerCount() const { return core_->scheduledCount(); }

} // namespace tessory::platform

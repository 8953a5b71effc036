/*
 * Drives the shared timer table from the calling thread: the clock is stepped to a deadline, one
 * timer fires, and the executor runs until idle before the next step, so timers set by a callback
 * are seen by the following turn of the loop.
 */
#include "TessoryPlatform/runtime/SchedulerManual.hpp"

#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerCore.hpp"

#include <algorithm>
#include <stdexcept>

namespace tessory::platform {

// No wake hook is needed, as the loops below look at the table again on each turn.
ManualScheduler::ManualScheduler(ManualClock& clock, ManualExecutor& executor)
    : Scheduler(executor, clock, nullptr), manualClock_(clock), manualExecutor_(executor) {}

ManualScheduler::~ManualScheduler() { shutdown(); }

namespace {
class RunGuard {
public:
    explicit RunGuard(bool& running) : running_(running) {
        // Throws before the flag is set. No destructor runs for a guard whose constructor threw,
        // so a nested call leaves the outer run's flag alone.
        if (running_) throw std::logic_error("the manual scheduler is already moving time");
        running_ = true;
    }
    ~RunGuard() { running_ = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    bool& running_;
};
} // namespace

void ManualScheduler::advance(std::chrono::nanoseconds duration) {
    if (duration.count() < 0) throw std::invalid_argument("time does not run backwards");
    const RunGuard guard(running_);
    manualExecutor_.runUntilIdle();
    auto remaining = duration;
    for (;;) {
        const auto next = timeUntilNextTimer();
        // With timers 10 and 25 away, advance(30) steps 10, then 15, and the last 5 pass after the
        // loop. A timer exactly at the end still fires.
        if (!next || *next > remaining) break;
        // An overdue timer gives a negative distance; it fires without moving the clock.
        const auto step = std::max(*next, std::chrono::nanoseconds(0));
        manualClock_.advance(step);
        remaining -= step;
        fireNextDue();
        manualExecutor_.runUntilIdle();
    }
    manualClock_.advance(remaining);
}

void ManualScheduler::sleep(std::chrono::nanoseconds duration) {
    if (duration.count() < 0) throw std::invalid_argument("time does not run backwards");
    const RunGuard guard(running_);
    manualExecutor_.runUntilIdle();
    manualClock_.sleep(duration);
    while (fireNextDue()) manualExecutor_.runUntilIdle();
}

void ManualScheduler::runDue() { advance(std::chrono::nanoseconds(0)); }

std::optional<std::chrono::nanoseconds> ManualScheduler::timeUntilNextTimer() const {
    return core().timeUntilNext(manualClock_.uptime(), manualClock_.continuous());
}

bool ManualScheduler::fireNextDue() { return core().fireNextDue(manualClock_.uptime(), manualClock_.continuous()); }

} // namespace tessory::platform

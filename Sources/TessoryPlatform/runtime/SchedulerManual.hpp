#pragma once
// A scheduler that tests move together with a ManualClock and a ManualExecutor.
//
// Time moves only in advance() and sleep(). Both first run the executor until
// it is idle (so work already queued can set its timers), then fire the due
// timers one at a time in fire-date order, running the executor until idle
// after each firing: a callback, or a task resumed by it, sees the clock at
// its own fire date and can set further timers that fall inside the same
// step. Repeating timers move to their next fire date as they fire.
// Call from the executor's main thread only, and not from a callback or task
// (std::logic_error: the run is not re-entrant).

#include "TessoryPlatform/runtime/Scheduler.hpp"

namespace tessory::platform {

class ManualClock;
class ManualExecutor;

class ManualScheduler final : public Scheduler {
public:
    ManualScheduler(ManualClock& clock, ManualExecutor& executor);
    ~ManualScheduler() override;

    // Awake time passes: uptime and continuous time move together by `duration`,
    // stopping at every fire date on the way.
    void advance(std::chrono::nanoseconds duration);
    // The machine sleeps for `duration`: continuous and wall time move, uptime
    // does not. At wake the continuous timers whose dates passed fire, each once,
    // most overdue first; a repeating one skips the firings it missed.
    void sleep(std::chrono::nanoseconds duration);
    // Fires the timers due now (a delay of zero), as advance(0).
    void runDue();

    // Time until the next fire date of any timer, measured on its own clock.
    std::optional<std::chrono::nanoseconds> timeUntilNextTimer() const;

private:
    bool fireNextDue();

    ManualClock& manualClock_;
    ManualExecutor& manualExecutor_;
    bool running_ = false;
};

} // namespace tessory::platform

#pragma once
// The repeating read timer of the account feature and the two steps it
// drives: a tick, which admits a pool read once the deadline is reached, and
// the re-aiming of the next fire date whenever the deadline may have moved.
//
// The timer fires every 60 s on the continuous clock, so a date that passed
// while the computer slept fires right after the wake, as a dated timer does.
// It fires on the main executor whatever the user is doing with the panel:
// there is no event-tracking mode that could hold it back. Its dates are wall
// dates to the controller; they are translated to the timer's clock against
// the controller's own `now` at each call.
//
// Main thread only. The references of PoolReadHooks must outlive the call.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"

#include <functional>

namespace tessory::platform {
class Clock;
class Scheduler;
} // namespace tessory::platform

namespace tessory::app {

struct PoolReadHooks {
    // The controller's wall clock.
    std::function<platform::WallTime()> now;
    // When the timer should fire next, for the regular date `periodic` at `now`.
    std::function<platform::WallTime(platform::WallTime periodic, platform::WallTime now)> deadline;
    // Starts a general refresh (it passes its own guards).
    std::function<void()> refresh;
};

// Starts the timer unless one exists: the next regular read is one interval
// from `now`, and `onTick` runs on the main executor at each firing. True when
// it started one.
bool startPoolReadTimer(ScheduledReadFields& fields, platform::Scheduler& scheduler, platform::WallTime now,
                        std::function<void()> onTick);

// Cancels the timer and drops its handle; the next start makes a new one.
void stopPoolReadTimer(ScheduledReadFields& fields);

// The timer's next fire date as a wall date against `now`; none without a running timer.
std::optional<platform::WallTime> poolReadTimerFireDate(const ScheduledReadFields& fields, const platform::Clock& clock,
                                                        platform::WallTime now);

// One tick: without a regular date, only re-aims; at or past the deadline,
// moves the regular read one interval ahead, holds grid reads back for 15 s,
// refreshes and re-aims; before it, only re-aims.
void runScheduledPoolRead(ScheduledReadFields& fields, const platform::Clock& clock, const PoolReadHooks& hooks);

// Moves the timer's fire date to the deadline when they differ; nothing
// without a timer or a regular date. The timer repeats from the new date.
void scheduleVisibleWorkspaceRead(ScheduledReadFields& fields, const platform::Clock& clock,
                                  const PoolReadHooks& hooks);

} // namespace tessory::app

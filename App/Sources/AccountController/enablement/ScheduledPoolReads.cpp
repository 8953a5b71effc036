#include "AccountController/enablement/ScheduledPoolReads.hpp"

#include "AccountController/enablement/EnablementDecisions.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

namespace tessory::app {

namespace {

constexpr auto kTimerClock = platform::MonotonicClock::continuous;

} // namespace

bool startPoolReadTimer(ScheduledReadFields& fields, platform::Scheduler& scheduler, platform::WallTime now,
                        std::function<void()> onTick) {
    if (fields.refreshTimer) return false;
    fields.refreshTimer =
        scheduler.scheduleRepeating(kTimerClock, kPoolReadInterval, [onTick = std::move(onTick)] { onTick(); });
    fields.nextPeriodicPoolRead = now + kPoolReadInterval;
    return true;
}

void stopPoolReadTimer(ScheduledReadFields& fields) {
    fields.refreshTimer.cancel();
    fields.refreshTimer = platform::TimerHandle();
}

std::optional<platform::WallTime> poolReadTimerFireDate(const ScheduledReadFields& fields, const platform::Clock& clock,
                                                        platform::WallTime now) {
    if (!fields.refreshTimer) return std::nullopt;
    const auto fireDate = fields.refreshTimer.fireDate();
    if (!fireDate) return std::nullopt;
    return now + (*fireDate - clock.monotonic(kTimerClock));
}

void runScheduledPoolRead(ScheduledReadFields& fields, const platform::Clock& clock, const PoolReadHooks& hooks) {
    const platform::WallTime now = hooks.now();
    if (!fields.nextPeriodicPoolRead) {
        scheduleVisibleWorkspaceRead(fields, clock, hooks);
        return;
    }
    const auto admission = admitScheduledPoolRead(hooks.deadline(*fields.nextPeriodicPoolRead, now), now);
    if (admission) {
        fields.nextPeriodicPoolRead = admission->nextPeriodicPoolRead;
        fields.nextWorkspaceReadAttempt = admission->nextWorkspaceReadAttempt;
        hooks.refresh();
    }
    scheduleVisibleWorkspaceRead(fields, clock, hooks);
}

void scheduleVisibleWorkspaceRead(ScheduledReadFields& fields, const platform::Clock& clock,
                                  const PoolReadHooks& hooks) {
    if (!fields.refreshTimer || !fields.nextPeriodicPoolRead) return;
    const platform::WallTime now = hooks.now();
    const platform::WallTime deadline = hooks.deadline(*fields.nextPeriodicPoolRead, now);
    const auto target = clock.monotonic(kTimerClock) + (deadline - now);
    if (fields.refreshTimer.fireDate() != target) fields.refreshTimer.rescheduleAt(target);
}

} // namespace tessory::app

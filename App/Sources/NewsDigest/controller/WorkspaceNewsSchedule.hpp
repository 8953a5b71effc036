#pragma once
// The decisions of the daily schedule and the throttle, as pure functions of
// their inputs, and the calendar they read the local day and hour from.
//
// The throttle: a summarising request at most once an hour, judged on the
// persisted attempt time, so it holds across restarts; an attempt dated after
// now (the clock was set back) throttles until an hour after that date.
// The automatic refresh: at most one a calendar day, from the chosen hour on,
// and none on a day that already has an edition or an attempt.

#include "NewsDigest/model/WorkspaceNewsPreferences.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <optional>

namespace tessory::app {

struct WorkspaceNewsLocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0; // 1 to 31
    int hour = 0; // 0 to 23

    bool sameDay(const WorkspaceNewsLocalTime& other) const noexcept {
        return year == other.year && month == other.month && day == other.day;
    }
};

// The user's calendar: the local day and hour of a moment.
class WorkspaceNewsCalendar {
public:
    virtual ~WorkspaceNewsCalendar() = default;
    virtual WorkspaceNewsLocalTime localTime(platform::WallTime moment) const = 0;
};

// The process's time zone as the system sets it (TZ and /etc/localtime),
// read again on every call so that a change of zone is followed.
class WorkspaceNewsSystemCalendar final : public WorkspaceNewsCalendar {
public:
    WorkspaceNewsLocalTime localTime(platform::WallTime moment) const override;
};

// A zone at a fixed offset from UTC, without daylight saving.
class WorkspaceNewsFixedOffsetCalendar final : public WorkspaceNewsCalendar {
public:
    explicit WorkspaceNewsFixedOffsetCalendar(std::chrono::seconds offset) : offset_(offset) {}
    WorkspaceNewsLocalTime localTime(platform::WallTime moment) const override;

private:
    std::chrono::seconds offset_;
};

inline constexpr auto kWorkspaceNewsThrottle = std::chrono::seconds(3'600);

// True while less than an hour has passed since the recorded attempt.
bool workspaceNewsThrottled(std::optional<platform::SwiftDate> lastAttempt, platform::WallTime now) noexcept;

struct WorkspaceNewsDueInputs {
    WorkspaceNewsPreferences preferences;
    bool busy = false;
    bool checkingConnection = false;
    platform::WallTime now;
    std::optional<platform::SwiftDate> lastAttempt;
    std::optional<platform::SwiftDate> editionGeneratedAt;
    std::optional<platform::WallTime> lastAutomaticCheck;
};

// Whether the schedule starts a refresh now.
bool workspaceNewsRefreshDue(const WorkspaceNewsDueInputs& inputs, const WorkspaceNewsCalendar& calendar);

// A stored date as a wall-clock moment; nothing for one the clock cannot hold.
std::optional<platform::WallTime> workspaceNewsMoment(platform::SwiftDate date) noexcept;

} // namespace tessory::app

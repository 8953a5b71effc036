/*
 * Answers, from the moment and stored dates it is given, whether a news request is throttled and
 * whether the daily refresh is due. The due check compares local days: it turns the current moment
 * into calendar parts, then does the same for each earlier event. Stored dates pass through
 * workspaceNewsMoment first, which filters out values the clock type cannot hold. No results are
 * kept between calls.
 */
#include "NewsDigest/controller/WorkspaceNewsSchedule.hpp"

#include "TessoryPlatform/runtime/WallDate.hpp"

#include <cmath>
#include <ctime>

namespace tessory::app {

namespace {

WorkspaceNewsLocalTime fromTm(const std::tm& parts) noexcept {
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour};
}

std::time_t secondsOf(platform::WallTime moment) noexcept {
    // Floor rounds towards the past, so half a second before 1970 gives -1 and not 0.
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count());
}

} // namespace

WorkspaceNewsLocalTime WorkspaceNewsSystemCalendar::localTime(platform::WallTime moment) const {
    // localtime_r is not required to reread the zone settings itself, so a zone change could go
    // unnoticed without this call.
    tzset();
    const auto seconds = secondsOf(moment);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return fromTm(parts);
}

WorkspaceNewsLocalTime WorkspaceNewsFixedOffsetCalendar::localTime(platform::WallTime moment) const {
    // The offset is added first and the sum read as UTC: 23:30 UTC at +3600 seconds gives hour 0
    // of the next day.
    const auto seconds = secondsOf(moment + offset_);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return fromTm(parts);
}

bool workspaceNewsThrottled(std::optional<platform::SwiftDate> lastAttempt, platform::WallTime now) noexcept {
    if (!lastAttempt) return false;
    const double elapsed = platform::swiftDate(now).secondsSinceReferenceDate - lastAttempt->secondsSinceReferenceDate;
    // An attempt 3,599 seconds old still throttles; at exactly 3,600 it no longer does.
    return elapsed < static_cast<double>(kWorkspaceNewsThrottle.count());
}

std::optional<platform::WallTime> workspaceNewsMoment(platform::SwiftDate date) noexcept {
    // The limit of 9.0e9 seconds is 9.0e18 nanoseconds, below the signed 64-bit maximum of about
    // 9.22e18. The test must precede the conversion.
    const double unix = date.unixSeconds();
    // Well inside what 64-bit nanoseconds hold.
    if (!std::isfinite(unix) || std::fabs(unix) > 9.0e9) return std::nullopt;
    return platform::wallTime(date);
}

bool workspaceNewsRefreshDue(const WorkspaceNewsDueInputs& inputs, const WorkspaceNewsCalendar& calendar) {
    const auto today = calendar.localTime(inputs.now);
    if (!inputs.preferences.showsNews || !inputs.preferences.automaticallyRefreshes) return false;
    if (today.hour < inputs.preferences.hour) return false;
    if (inputs.busy || inputs.checkingConnection) return false;
    const auto onToday = [&](std::optional<platform::SwiftDate> date) {
        if (!date) return false;
        const auto moment = workspaceNewsMoment(*date);
        // A date without a usable moment counts as not today, so it does not hold back the
        // refresh.
        return moment && calendar.localTime(*moment).sameDay(today);
    };
    if (onToday(inputs.lastAttempt)) return false;
    if (onToday(inputs.editionGeneratedAt)) return false;
    if (inputs.lastAutomaticCheck && calendar.localTime(*inputs.lastAutomaticCheck).sameDay(today)) return false;
    return true;
}

} // namespace tessory::app

/*
 * Converts dates to whole milliseconds so the consistency check can use exact integer equality;
 * the clock shift works on raw seconds and checks nothing.
 */
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::useraccounts {

std::optional<std::int64_t> SessionActivity::milliseconds(platform::SwiftDate date) noexcept {
    constexpr double kYear10000UnixSeconds = 253'402'300'800.0;
    const double seconds = date.unixSeconds();
    if (!std::isfinite(seconds) || seconds <= 0 || seconds >= kYear10000UnixSeconds) return std::nullopt;
    const double rounded = std::round(seconds * 1000.0); // halves away from zero
    // Rounding can still leave the range: 0.0004 s becomes 0, and 253402300799.9996 s becomes
    // 253402300800000, one past the limit.
    if (rounded < 1 || rounded > static_cast<double>(kLatestMilliseconds)) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

bool SessionActivity::isConsistent(platform::SwiftDate absoluteExpiry) const noexcept {
    const auto absolute = milliseconds(absoluteExpiresAt);
    const auto held = milliseconds(absoluteExpiry);
    const auto idle = milliseconds(idleExpiresAt);
    const auto lastSeen = milliseconds(lastSeenAt);
    if (!absolute || !held || !idle || !lastSeen) return false;
    if (*held != *absolute) return false;
    if (*lastSeen >= *absolute || *lastSeen >= *idle) return false;
    // Last seen at 1000000 ms needs an idle expiry of exactly 605800000 ms, or the held absolute
    // expiry if that comes sooner.
    return *idle == std::min(*lastSeen + kIdleMilliseconds, *held);
}

SessionActivity SessionActivity::onOurClock(std::int64_t serviceAheadMilliseconds) const noexcept {
    const double seconds = static_cast<double>(serviceAheadMilliseconds) / 1000.0;
    const auto moved = [&](platform::SwiftDate date) {
        // With the service 5000 ms ahead, each date moves 5 s earlier; a negative lead moves it
        // later.
        return platform::SwiftDate{date.secondsSinceReferenceDate - seconds};
    };
    return {moved(absoluteExpiresAt), moved(idleExpiresAt), moved(lastSeenAt)};
}

} // namespace tessory::useraccounts

#pragma once
// The session timing the service reports with authenticated answers, and the
// rules the client and the vault judge it by. Times are compared in whole
// milliseconds since 1970, halves rounded away from zero.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <cstdint>
#include <optional>

namespace tessory::useraccounts {

struct SessionActivity {
    // Seven days: the idle expiry of a session just used.
    static constexpr std::int64_t kIdleMilliseconds = 604'800'000;
    // 9999-12-31T23:59:59.999Z, the last millisecond accepted.
    static constexpr std::int64_t kLatestMilliseconds = 253'402'300'799'999;

    platform::SwiftDate absoluteExpiresAt;
    platform::SwiftDate idleExpiresAt;
    platform::SwiftDate lastSeenAt;

    // Whole milliseconds since 1970 of a finite date after 1970 and before the
    // year 10000 (1 ... 253402300799999); nothing otherwise.
    static std::optional<std::int64_t> milliseconds(platform::SwiftDate date) noexcept;

    // True when every date converts, the absolute expiry is `absoluteExpiresAt`
    // (as the caller holds it), the last sighting comes strictly before both
    // expiries, and the idle expiry is the earlier of the last sighting plus
    // seven days and the absolute expiry.
    bool isConsistent(platform::SwiftDate absoluteExpiry) const noexcept;

    // The same activity with every date moved from the service's clock to
    // ours, given how far the service's clock stands ahead.
    SessionActivity onOurClock(std::int64_t serviceAheadMilliseconds) const noexcept;

    friend bool operator==(const SessionActivity&, const SessionActivity&) = default;
};

} // namespace tessory::useraccounts

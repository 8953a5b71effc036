#pragma once
// A wall-clock reading in the stored date form, and back. The stored form keeps
// seconds in a double, so a round trip may move a date by a fraction of a
// microsecond; callers that compare against "now" allow for that themselves.

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::platform {

inline SwiftDate swiftDate(WallTime time) noexcept {
    return SwiftDate::fromSystemTime(std::chrono::time_point_cast<SystemTime::duration>(time));
}

inline WallTime wallTime(const SwiftDate& date) noexcept {
    return std::chrono::time_point_cast<WallTime::duration>(date.systemTime());
}

} // namespace tessory::platform

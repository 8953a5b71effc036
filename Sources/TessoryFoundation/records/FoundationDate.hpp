#pragma once
// A point in time as the record kernel keeps it: milliseconds since
// 1970-01-01 00:00:00 UTC as a double. Records write exactly this number, so a
// time read from a file encodes back to the same bytes, and fractions of a
// millisecond survive. A NaN time compares unordered with every other time.
//
// Converts implicitly from the platform's WallTime (integer nanoseconds).

#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>

namespace tessory::foundation {

using FoundationMilliseconds = std::chrono::duration<double, std::milli>;
using FoundationDate = std::chrono::time_point<std::chrono::system_clock, FoundationMilliseconds>;

inline FoundationDate dateFromMillisecondsSince1970(double milliseconds) {
    return FoundationDate(FoundationMilliseconds(milliseconds));
}

inline double millisecondsSince1970(FoundationDate date) { return date.time_since_epoch().count(); }

inline FoundationDate dateFromWallTime(platform::WallTime wall) {
    return std::chrono::time_point_cast<FoundationMilliseconds>(wall);
}

// A span of seconds as callers give lease and permit durations.
using FoundationSeconds = std::chrono::duration<double>;

} // namespace tessory::foundation

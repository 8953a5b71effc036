#pragma once
// Whether cached card facts are plausible enough to be written to the display
// cache or shown from it. Facts come back from the user defaults, which any
// process of the user can change, so every member is checked before a card
// shows it:
// - at least one observation time; each present one finite, after
//   1970-01-01 and no more than 5 s after now;
// - a present name survives the transport's profile-name cleaning;
// - a present plan, trimmed, is 1 to 128 characters without control
//   characters;
// - a present refresh count is not negative; a present quota window is
//   "primary" or "secondary";
// - a present reset time is finite, after 1970-01-01 and not after
//   9999-12-31 23:59:59 UTC;
// - a present remaining quota is a number from 0 to 100 followed by "%", and
//   its observation time is present.
//
// Pure; any thread.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

namespace tessory::app {

inline constexpr double kCachedFactsClockSkewSeconds = 5;
inline constexpr double kLatestCachedResetUnixSeconds = 253'402'300'799;

bool validCachedFacts(const boundary::CodexAccountFacts& facts, platform::SwiftDate now);

} // namespace tessory::app

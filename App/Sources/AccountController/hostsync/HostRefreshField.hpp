#pragma once
// The decisions of recovering a saved account's missing refresh time from the
// login the desktop application holds: whether the host's login is the very
// same login and its time usable, whether the user's click is still fresh,
// and the durable host-sync record written before anything is committed.
//
// Pure functions of their arguments; any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/HostSyncRecords.hpp"

#include <map>
#include <optional>
#include <string>

namespace tessory::app {

// How long a click authorises work, and how far wall clock and uptime may
// disagree about it.
inline constexpr double kClickWindowSeconds = 60;

// The saved account with the host's refresh time, or absent when the field is
// not missing, the host holds no login or another login (any of the seven
// grant fields differs), or its refresh time is missing or more than 60 s
// ahead of `now`.
std::optional<ZudoRerazAccount> exactHostRefreshUpdate(const ZudoRerazAccount& account,
                                                       const storage::DesktopCurrentAccessAdmission& admission,
                                                       platform::WallTime now);

// Both ages of the click lie in 0 to 60 s and differ by at most 60 s.
bool clickIsFresh(platform::WallTime now, platform::WallTime clickStartedAt, UptimeSeconds uptimeNow,
                  UptimeSeconds clickStartedUptime);

// Whether the recovery may be prepared: fewer than 128 pending imports, both
// accounts bound, and the same seat.
bool hostSyncPreparationAllowed(std::size_t pendingImports, const ZudoRerazAccount& saved,
                                const ZudoRerazAccount& updated);

} // namespace tessory::app

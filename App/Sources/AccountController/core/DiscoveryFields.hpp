#pragma once
// A field group of the account controller: the offer of a desktop login discovered beside the saved accounts.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ControllerTask.hpp"

#include <optional>

namespace tessory::app {

struct DiscoveryFields {
    platform::Uuid discoveryAttempt = platform::Uuid::random();
    std::optional<storage::DesktopLoginCandidate> discoveryCandidate;
    std::optional<SharedDesktopDiscovery> sharedDesktopDiscovery;
    std::optional<SharedDesktopDiscovery::Identity> handledSharedDesktopDiscovery;
    platform::WallTime nextDiscoveryAttempt = kDistantPast;
};

} // namespace tessory::app

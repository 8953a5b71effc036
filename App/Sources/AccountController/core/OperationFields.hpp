#pragma once
// A field group of the account controller: the running account tasks and the generations that tell their results apart.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ControllerTask.hpp"

#include <memory>
#include <optional>

namespace tessory::app {

class ZudoRerazLoopback;

struct OperationFields {
    platform::Uuid attempt = platform::Uuid::random();
    platform::Uuid authGeneration = platform::Uuid::random();
    platform::Uuid refreshGeneration = platform::Uuid::random();
    std::optional<SeatID> refreshActiveSeatID;
    ControllerTask authTask;
    ControllerTask refreshTask;
    ControllerTask desktopTask;
    ControllerTask discoveryTask;
    std::shared_ptr<ZudoRerazLoopback> loopback;
    std::optional<SeatID> rebindSeatID;
    bool preparingRefresh = false;
    // The last periodic refresh found no saved account and was recorded so.
    bool emptyAutomaticRefreshRecorded = false;
};

} // namespace tessory::app

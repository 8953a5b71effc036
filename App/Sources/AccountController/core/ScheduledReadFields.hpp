#pragma once
// A field group of the account controller: the read timer, the workspace reads and the queued card refreshes.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ControllerTask.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct ScheduledReadFields {
    platform::TimerHandle refreshTimer;
    std::optional<UptimeSeconds> lastPoolRefreshAdmission;
    bool workspaceAccountGridVisible = false;
    bool workspaceWakeReadPending = false;
    std::map<SeatID, platform::WallTime> workspaceReadRetryDeadlines;
    std::optional<platform::WallTime> nextPeriodicPoolRead;
    platform::WallTime nextWorkspaceReadAttempt = kDistantPast;
    std::optional<SeatID> requestedRefreshSeatID;
    std::vector<CardRefreshIntent> pendingCardRefreshes;
    bool cardRefreshDrainScheduled = false;
    platform::WallTime nextStorageAttempt = kDistantPast;
    std::string storageWaitingNotice = "暂时无法读取已保存账号，恢复访问后将自动载入。";
};

} // namespace tessory::app

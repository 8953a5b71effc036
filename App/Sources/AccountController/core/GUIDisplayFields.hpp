#pragma once
// A field group of the account controller: what the desktop application's window showed, and its polls.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ControllerTask.hpp"

#include <map>
#include <vector>

namespace tessory::app {

struct GUIDisplayFields {
    ControllerTask guiDisplayTask;
    ControllerTask guiDisplayExpiryTask;
    platform::Uuid guiDisplayGeneration = platform::Uuid::random();
    platform::Uuid guiDisplayFreshness = platform::Uuid::random();
    platform::Uuid guiDisplayRevision = platform::Uuid::random();
    std::vector<ChatGPTDisplaySubject> guiDisplaySubjects;
    std::map<SeatID, ChatGPTDisplayProfile> guiDisplayProfiles;
    std::map<SeatID, platform::WallTime> nextDisplayEmailRead;
    std::map<SeatID, DisplayProfileReadFailure> displayProfileFailures;
    std::map<SeatID, ZudoRerazAccount> displayProfileFailureAccounts;
};

} // namespace tessory::app

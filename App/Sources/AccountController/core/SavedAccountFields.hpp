#pragma once
// A field group of the account controller: the saved accounts, their card facts and what is pending for each seat.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DisplayCacheRecords.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tessory::app {

struct SavedAccountFields {
    std::map<SeatID, ZudoRerazAccount> accounts;
    std::map<SeatID, boundary::CodexAccountFacts> facts;
    bool restored = false;
    std::set<SeatID> needsReauthorization;
    std::set<SeatID> pendingSaves;
    // Binding epoch of each seat; stale results carry an older one.
    std::map<SeatID, std::uint64_t> accountEpochs;
    std::map<SeatID, DisplaySnapshot> displaySnapshots;
    std::string displayCacheKey = "codexAccountDisplayCacheV1";
    std::map<SeatID, MembershipObservation> membershipObservations;
    std::map<SeatID, WithheldQuotaBinding> withheldQuotaBindings;
    std::map<SeatID, platform::WallTime> nextProfileRefresh;
    std::set<SeatID> pendingProfileSaves;
    std::map<SeatID, ZudoRerazAccount> pendingProfileExpected;
    std::string profileSaveFailure = "用户名已更新，本机保存暂时失败。";
};

} // namespace tessory::app

#pragma once
// A field group of the account controller: the desktop application's delegated seats, the switch click and the hand-off in progress.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/state/ZudoRerazDesktopConfirmation.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <map>
#include <optional>
#include <set>

namespace tessory::app {

struct DesktopFields {
    std::set<SeatID> desktopDelegatedSeats;
    std::map<SeatID, platform::Uuid> desktopBindingIDs;
    std::optional<platform::Uuid> ownedPreparationImportID;
    std::optional<storage::DesktopReplacementOperation> ownedReplacementOperation;
    std::optional<ZudoRerazDesktopConfirmation> desktopConfirmation;
    std::optional<PendingSwitchClick> pendingSwitchClick;
    std::optional<DesktopClick> queuedDesktopClick;
    std::optional<SeatID> activeSwitchSeatID;
    bool manualSwitchCanCancel = false;
    std::optional<storage::DesktopCurrentAccessSnapshot> originalRetentionAttempt;
    bool explicitDesktopRecoveryNeedsProof = false;
};

} // namespace tessory::app

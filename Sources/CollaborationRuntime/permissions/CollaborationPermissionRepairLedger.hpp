#pragma once
// The one receipt of a worker's permission repair, and the ledger that is
// the only way its state changes: it computes the repair actions, records
// what was applied to the thread and what the user granted, and prepares the
// retry of the same task on the same worker. A repair never writes global
// configuration and never replaces the worker: the receipt's two flags for
// that start false, no operation sets them, and two checks refuse a receipt
// in which either is true.
//
// Every check runs before any field changes: a thrown operation leaves the
// receipt as it was. The thread is checked before the state, so a wrong
// thread is wrongWorker in every state. `repairAttempt` counts the recorded
// changes; a change that would take it past the largest integer is refused
// as invalidTransition. Identifiers and profiles are held in NFC.
//
// JSON of a receipt: the field names as keys, all required but
// "actualPermissionProfile" (written only when present); values are taken as
// stored, nothing rebuilt or cross-checked. An action is an object with
// exactly one key naming its case. A value; its one owner serialises calls.

#include "CollaborationRuntime/permissions/CollaborationWorkerPermissionRouter.hpp"

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

enum class CollaborationPermissionRepairState {
    repairRequested,
    needsUserApproval,
    repairApplied,
    // Final: the profile must change and the thread's settings cannot be.
    repairBlocked,
    // Final.
    retryPrepared,
};

enum class CollaborationPermissionRepairErrorCase {
    invalidTransition,
    wrongWorker,
    globalConfigurationForbidden,
    replacementWorkerForbidden,
};

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationPermissionRepairState> {
    using State = collaboration::CollaborationPermissionRepairState;
    static constexpr std::array<std::pair<State, std::string_view>, 5> entries{{
        {State::repairRequested, "repair_requested"},
        {State::needsUserApproval, "needs_user_approval"},
        {State::repairApplied, "repair_applied"},
        {State::repairBlocked, "repair_blocked"},
        {State::retryPrepared, "retry_prepared"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationPermissionRepairErrorCase> {
    using Case = collaboration::CollaborationPermissionRepairErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 4> entries{{
        {Case::invalidTransition, "invalidTransition"},
        {Case::wrongWorker, "wrongWorker"},
        {Case::globalConfigurationForbidden, "globalConfigurationForbidden"},
        {Case::replacementWorkerForbidden, "replacementWorkerForbidden"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class CollaborationPermissionRepairError
    : public platform::CaseError<CollaborationPermissionRepairErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

struct CollaborationPermissionRepairAction {
    enum class Kind { updateExistingThreadSettings, openMacOSScreenRecordingSettings };

    Kind kind = Kind::updateExistingThreadSettings;
    std::string threadID;
    // Only for updateExistingThreadSettings.
    std::string permissionProfile;

    static CollaborationPermissionRepairAction updateExistingThreadSettings(std::string threadID,
                                                                            std::string permissionProfile) {
        return {Kind::updateExistingThreadSettings, std::move(threadID), std::move(permissionProfile)};
    }
    static CollaborationPermissionRepairAction openMacOSScreenRecordingSettings(std::string threadID) {
        return {Kind::openMacOSScreenRecordingSettings, std::move(threadID), {}};
    }

    friend bool operator==(const CollaborationPermissionRepairAction&,
                           const CollaborationPermissionRepairAction&) = default;
};

struct CollaborationPermissionRepairReceipt {
    // "permission-repair:" + threadID + ":" + taskID, nothing escaped.
    std::string repairID;
    std::string taskID;
    std::string dispatchBatchID;
    std::string threadID;
    std::string retryOfTaskID;
    std::string requiredPermissionProfile;
    CollaborationWorkerCapabilities requiredCapabilities;
    std::optional<std::string> actualPermissionProfile;
    // Only ever added to.
    CollaborationWorkerCapabilities availableCapabilities;
    CollaborationPermissionRepairState state = CollaborationPermissionRepairState::repairRequested;
    std::int64_t repairAttempt = 0;
    // Those of the last repair request, in order.
    std::vector<CollaborationPermissionRepairAction> actions;
    bool globalConfigurationWriteAllowed = false;
    bool replacementWorkerAllowed = false;

    CollaborationPermissionRepairReceipt() = default;
    // A new receipt: repairRequested, attempt 0, no actions, both flags false.
    CollaborationPermissionRepairReceipt(std::string_view taskID, std::string_view dispatchBatchID,
                                         std::string_view threadID,
                                         const CollaborationWorkerPermissionRequirement& requirement,
                                         const CollaborationWorkerPermissionActual& actual);

    CollaborationWorkerPermissionMismatch permissionMismatch() const;
    // retryPrepared, for the task the receipt repairs.
    bool sameWorkerRetry() const;

    friend bool operator==(const CollaborationPermissionRepairReceipt&,
                           const CollaborationPermissionRepairReceipt&) = default;
};

class CollaborationPermissionRepairLedger {
public:
    // Takes any receipt, untested.
    explicit CollaborationPermissionRepairLedger(CollaborationPermissionRepairReceipt receipt)
        : receipt_(std::move(receipt)) {}

    const CollaborationPermissionRepairReceipt& receipt() const noexcept { return receipt_; }

    // A no-op outside repairRequested. Blocked when the profile must change
    // and the thread's settings cannot be updated; otherwise the update (when
    // the profile differs) and the screen-recording request (when required
    // and not granted) replace the actions.
    CollaborationPermissionRepairReceipt requestRepair(bool threadSettingsUpdateAvailable, bool screenRecordingGranted);
    // Throw CollaborationPermissionRepairError.
    CollaborationPermissionRepairReceipt recordThreadPermissionApplied(std::string_view threadID,
                                                                       std::string_view permissionProfile,
                                                                       const CollaborationWorkerCapabilities& capabilities);
    CollaborationPermissionRepairReceipt recordManualCapabilityGranted(std::string_view threadID,
                                                                       CollaborationWorkerCapability capability);
    CollaborationPermissionRepairReceipt prepareSameWorkerRetry(std::string_view threadID);
    // Change nothing; look at their flag only.
    void validateNoGlobalWrite() const;
    void validateNoReplacementWorker() const;

private:
    bool profileMatches() const;
    bool repairComplete() const;
    void requireThread(std::string_view threadID) const;
    void requireAnotherAttempt() const;

    CollaborationPermissionRepairReceipt receipt_;
};

nlohmann::json toJson(const CollaborationPermissionRepairAction& action);
nlohmann::json toJson(const CollaborationPermissionRepairReceipt& receipt);
// Throw CollaborationRecordError, as a whole; an action object with other
// than one case key says "Invalid number of keys found, expected one." and
// the object's path.
CollaborationPermissionRepairAction decodePermissionRepairAction(std::string_view json);
CollaborationPermissionRepairReceipt decodePermissionRepairReceipt(std::string_view json);

} // namespace tessory::collaboration

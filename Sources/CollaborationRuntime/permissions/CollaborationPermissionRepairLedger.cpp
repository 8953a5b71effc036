/*
 * Carries one receipt through a worker's permission repair and moves it to and from JSON. A
 * request turns the gap between required and actual permissions into actions; a later report that
 * brings something new widens the receipt, counts an attempt and recomputes the state; once the
 * gap is closed, the retry can be prepared. These operations work on the same receipt_ and return
 * it by value, so a copy kept from an earlier call goes stale at the next change. The gap is
 * measured with samePermissionProfile and missingCapabilities, as it is for routing.
 */
#include "CollaborationRuntime/permissions/CollaborationPermissionRepairLedger.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <limits>

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

using RepairState = CollaborationPermissionRepairState;
using RepairErrorCase = CollaborationPermissionRepairErrorCase;
using RepairAction = CollaborationPermissionRepairAction;

constexpr std::string_view kUpdateCase = "updateExistingThreadSettings";
constexpr std::string_view kScreenRecordingCase = "openMacOSScreenRecordingSettings";

[[noreturn]] void refuse(RepairErrorCase errorCase) { throw CollaborationPermissionRepairError(errorCase); }

// The key carries the case, so having both keys or neither makes the two flags equal and is
// refused. Used for a single action document and for the elements of a receipt's action list.
RepairAction decodeRepairAction(JsonValueReader value) {
    auto object = value.object();
    const bool update = object.contains(kUpdateCase);
    const bool screenRecording = object.contains(kScreenRecordingCase);
    if (update == screenRecording) {
        // The root value has an empty path; the message then ends in "(at the top level)".
        const auto path = value.path().empty() ? std::string("the top level") : value.path();
        throw CollaborationRecordError("permission repair action: Invalid number of keys found, expected one. (at " +
                                       path + ")");
    }
    auto payload = object.required(update ? kUpdateCase : kScreenRecordingCase).object();
    if (update) {
        // Read in a statement of its own because C++ does not fix the order in which arguments are
        // evaluated; this way the thread is read before the profile.
        auto threadID = entryField(payload, "threadID");
        return RepairAction::updateExistingThreadSettings(std::move(threadID), entryField(payload, "permissionProfile"));
    }
    return RepairAction::openMacOSScreenRecordingSettings(entryField(payload, "threadID"));
}

} // namespace

// The parameters end in Text so that taskID in the initialiser list means the member. Members are
// initialised in declaration order, so retryOfTaskID copies a taskID that is already built;
// declaring it ahead of taskID would read an unbuilt string.
CollaborationPermissionRepairReceipt::CollaborationPermissionRepairReceipt(
    std::string_view taskIDText, std::string_view dispatchBatchIDText, std::string_view threadIDText,
    const CollaborationWorkerPermissionRequirement& requirement, const CollaborationWorkerPermissionActual& actual)
    : taskID(entryText(taskIDText)), dispatchBatchID(entryText(dispatchBatchIDText)), threadID(entryText(threadIDText)),
      retryOfTaskID(taskID), requiredPermissionProfile(entryText(requirement.requiredPermissionProfile)),
      requiredCapabilities(requirement.requiredCapabilities),
      actualPermissionProfile(optionalEntryText(actual.actualPermissionProfile)),
      availableCapabilities(actual.availableCapabilities) {
    // Set in the body because repairID is declared first, before the members it is joined from.
    // Thread "t1" and task "k7" give "permission-repair:t1:k7".
    repairID = "permission-repair:" + threadID + ":" + taskID;
}

// Computed from the current fields at each call, so the result shrinks as grants are recorded.
CollaborationWorkerPermissionMismatch CollaborationPermissionRepairReceipt::permissionMismatch() const {
    return {.requiredPermissionProfile = requiredPermissionProfile,
            .actualPermissionProfile = actualPermissionProfile,
            .missingCapabilities = missingCapabilities(requiredCapabilities, availableCapabilities)};
}

// A receipt built for a task starts with both IDs equal; the comparison matters for a decoded one,
// whose retryOfTaskID may name another task.
bool CollaborationPermissionRepairReceipt::sameWorkerRetry() const {
    return state == RepairState::retryPrepared && sameEntryText(retryOfTaskID, taskID);
}

// An absent actual profile does not match, since the required one is a plain string and so counts
// as present.
bool CollaborationPermissionRepairLedger::profileMatches() const {
    return samePermissionProfile(receipt_.actualPermissionProfile, receipt_.requiredPermissionProfile);
}

// Needed besides the state, because requestRepair can reach repairApplied while required
// capabilities are still missing from the record.
bool CollaborationPermissionRepairLedger::repairComplete() const {
    return profileMatches() && missingCapabilities(receipt_.requiredCapabilities, receipt_.availableCapabilities).empty();
}

void CollaborationPermissionRepairLedger::requireThread(std::string_view threadID) const {
    if (!sameEntryText(threadID, receipt_.threadID)) refuse(RepairErrorCase::wrongWorker);
}

// Must run before the first field is written: both callers go on to increment the count, and
// signed overflow is undefined. Reports with nothing new return earlier, so they are still
// accepted at the largest count.
void CollaborationPermissionRepairLedger::requireAnotherAttempt() const {
    // A stored receipt may carry any count; one past the largest has no value.
    if (receipt_.repairAttempt == std::numeric_limits<std::int64_t>::max()) refuse(RepairErrorCase::invalidTransition);
}

// Only the profile and screen recording lead to actions; other missing capabilities add none. When
// the settings update is the sole action the state stays repairRequested, so a second call works
// the list out again.
CollaborationPermissionRepairReceipt CollaborationPermissionRepairLedger::requestRepair(
    bool threadSettingsUpdateAvailable, bool screenRecordingGranted) {
    if (receipt_.state != RepairState::repairRequested) return receipt_;
    const bool profileMatch = profileMatches();
    // Tested before any action is built, so a receipt that also lacks screen recording is blocked
    // without asking the user for it.
    if (!profileMatch && !threadSettingsUpdateAvailable) {
        receipt_.state = RepairState::repairBlocked;
        receipt_.actions.clear();
        return receipt_;
    }
    // Built aside and moved in below, so a repeated request replaces the list instead of adding a
    // second update.
    std::vector<RepairAction> actions;
    if (!profileMatch) {
        actions.push_back(RepairAction::updateExistingThreadSettings(receipt_.threadID, receipt_.requiredPermissionProfile));
    }
    // The caller's flag decides here, not availableCapabilities, which this operation neither
    // consults nor changes.
    if (receipt_.requiredCapabilities.contains(CollaborationWorkerCapability::macOSScreenRecording) &&
        !screenRecordingGranted) {
        actions.push_back(RepairAction::openMacOSScreenRecordingSettings(receipt_.threadID));
        // Set even when the list also holds the settings update. Both recording operations accept
        // this state, so the two results can be reported in either order.
        receipt_.state = RepairState::needsUserApproval;
    }
    receipt_.actions = std::move(actions);
    // An empty list means the profile matches and no screen recording request is due. If a
    // required capability is still unrecorded, prepareSameWorkerRetry refuses until it has been
    // reported.
    if (receipt_.actions.empty()) receipt_.state = RepairState::repairApplied;
    return receipt_;
}

// Replaces the profile but only adds capabilities. With "full" required, "read" actual and one
// capability missing, a report of "full" and no capabilities gives attempt 1 and
// needsUserApproval; granting that capability gives attempt 2 and repairApplied.
CollaborationPermissionRepairReceipt CollaborationPermissionRepairLedger::recordThreadPermissionApplied(
    std::string_view threadID, std::string_view permissionProfileText,
    const CollaborationWorkerCapabilities& capabilities) {
    requireThread(threadID);
    if (receipt_.state != RepairState::repairRequested && receipt_.state != RepairState::needsUserApproval &&
        receipt_.state != RepairState::repairApplied) {
        refuse(RepairErrorCase::invalidTransition);
    }
    auto permissionProfile = entryText(permissionProfileText);
    const bool knownProfile = samePermissionProfile(receipt_.actualPermissionProfile, permissionProfile);
    // The reported set takes the place of the required one, so an empty result means the report
    // names nothing new.
    const bool knownCapabilities = missingCapabilities(capabilities, receipt_.availableCapabilities).empty();
    // A repeated report is not counted and does not recompute the state, so it can be delivered
    // twice without effect.
    if (knownProfile && knownCapabilities) return receipt_;
    requireAnotherAttempt();
    receipt_.actualPermissionProfile = std::move(permissionProfile);
    receipt_.availableCapabilities.insert(capabilities.begin(), capabilities.end());
    ++receipt_.repairAttempt;
    // Judged on the whole receipt, so the state can also go back: a wrong profile reported in
    // repairApplied returns it to needsUserApproval.
    receipt_.state = repairComplete() ? RepairState::repairApplied : RepairState::needsUserApproval;
    return receipt_;
}

CollaborationPermissionRepairReceipt CollaborationPermissionRepairLedger::recordManualCapabilityGranted(
    std::string_view threadID, CollaborationWorkerCapability capability) {
    requireThread(threadID);
    // Unlike a thread report, a grant is refused in repairRequested; requestRepair or a thread
    // report has to move the state on first.
    if (receipt_.state != RepairState::needsUserApproval && receipt_.state != RepairState::repairApplied) {
        refuse(RepairErrorCase::invalidTransition);
    }
    if (receipt_.availableCapabilities.contains(capability)) return receipt_;
    requireAnotherAttempt();
    receipt_.availableCapabilities.insert(capability);
    ++receipt_.repairAttempt;
    receipt_.state = repairComplete() ? RepairState::repairApplied : RepairState::needsUserApproval;
    return receipt_;
}

CollaborationPermissionRepairReceipt CollaborationPermissionRepairLedger::prepareSameWorkerRetry(
    std::string_view threadID) {
    requireThread(threadID);
    // Neither test implies the other. Success leaves repairApplied, so a second call is refused.
    if (receipt_.state != RepairState::repairApplied || !repairComplete()) refuse(RepairErrorCase::invalidTransition);
    receipt_.state = RepairState::retryPrepared;
    return receipt_;
}

// No ledger operation calls this check or the next one; a caller that takes in a decoded receipt
// has to run them itself.
void CollaborationPermissionRepairLedger::validateNoGlobalWrite() const {
    if (receipt_.globalConfigurationWriteAllowed) refuse(RepairErrorCase::globalConfigurationForbidden);
}

void CollaborationPermissionRepairLedger::validateNoReplacementWorker() const {
    if (receipt_.replacementWorkerAllowed) refuse(RepairErrorCase::replacementWorkerForbidden);
}

// Each inner brace pair starts with a string, which makes nlohmann build objects rather than
// arrays. The outer object gets the one key that decodeRepairAction looks for.
nlohmann::json toJson(const CollaborationPermissionRepairAction& action) {
    if (action.kind == RepairAction::Kind::updateExistingThreadSettings) {
        return {{kUpdateCase, {{"threadID", action.threadID}, {"permissionProfile", action.permissionProfile}}}};
    }
    return {{kScreenRecordingCase, {{"threadID", action.threadID}}}};
}

nlohmann::json toJson(const CollaborationPermissionRepairReceipt& receipt) {
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& action : receipt.actions) actions.push_back(toJson(action));
    nlohmann::json object{{"repairID", receipt.repairID},
                          {"taskID", receipt.taskID},
                          {"dispatchBatchID", receipt.dispatchBatchID},
                          {"threadID", receipt.threadID},
                          {"retryOfTaskID", receipt.retryOfTaskID},
                          {"requiredPermissionProfile", receipt.requiredPermissionProfile},
                          {"requiredCapabilities", toJson(receipt.requiredCapabilities)},
                          {"availableCapabilities", toJson(receipt.availableCapabilities)},
                          {"state", raw(receipt.state)},
                          {"repairAttempt", receipt.repairAttempt},
                          {"actions", std::move(actions)},
                          {"globalConfigurationWriteAllowed", receipt.globalConfigurationWriteAllowed},
                          {"replacementWorkerAllowed", receipt.replacementWorkerAllowed}};
    // Added afterwards so that an absent profile leaves out the key instead of writing null.
    if (receipt.actualPermissionProfile) object["actualPermissionProfile"] = *receipt.actualPermissionProfile;
    return object;
}

CollaborationPermissionRepairAction decodePermissionRepairAction(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "permission repair action", decodeRepairAction);
}

CollaborationPermissionRepairReceipt decodePermissionRepairReceipt(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "permission repair receipt", [](JsonValueReader value) {
        auto object = value.object();
        // Starts from the default constructor, not the one that derives fields, so repairID and
        // retryOfTaskID come from the document even where they disagree with the other IDs.
        CollaborationPermissionRepairReceipt receipt;
        receipt.repairID = entryField(object, "repairID");
        receipt.taskID = entryField(object, "taskID");
        receipt.dispatchBatchID = entryField(object, "dispatchBatchID");
        receipt.threadID = entryField(object, "threadID");
        receipt.retryOfTaskID = entryField(object, "retryOfTaskID");
        receipt.requiredPermissionProfile = entryField(object, "requiredPermissionProfile");
        receipt.requiredCapabilities = capabilitySet(object, "requiredCapabilities");
        receipt.actualPermissionProfile = optionalEntryField(object, "actualPermissionProfile");
        receipt.availableCapabilities = capabilitySet(object, "availableCapabilities");
        receipt.state = enumeration<CollaborationPermissionRepairState>(object, "state");
        receipt.repairAttempt = integer(object, "repairAttempt");
        receipt.actions = list<RepairAction>(object, "actions", decodeRepairAction);
        receipt.globalConfigurationWriteAllowed = boolean(object, "globalConfigurationWriteAllowed");
        receipt.replacementWorkerAllowed = boolean(object, "replacementWorkerAllowed");
        return receipt;
    });
}

} // namespace tessory::collaboration

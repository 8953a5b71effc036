/*
 * Turns loose task, capability, seat and completion values into the foundation's validated types.
 * Both requirement functions reach ExecutionRequirement::make through capabilitiesNamed, one from
 * an enumeration and the other from free text that is first held against the accepted names.
 * Completion compares the event with what the caller expects before it builds the descriptor it
 * hands on. Apart from a constant list there is no state, and the order of the steps decides which
 * error a caller sees.
 */
#include "CollaborationRuntime/placement/FoundationCollaborationRuntimeBridge.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

using BridgeErrorCase = FoundationCollaborationRuntimeBridgeErrorCase;

// The positions matter: executionCapabilityName returns entries 0 and 1 by index, so new names
// belong at the end. The third has no worker capability and is reached only through
// executionRequirement.
constexpr std::array<std::string_view, 3> kAcceptedCapabilities{"filesystem-full", "screen-recording", "read-health"};

// Accepts a range of string views or of strings, hence the explicit conversion. The result follows
// the range's order, and the first name that fails validation ends the whole conversion.
std::vector<foundation::ExecutionCapability> capabilitiesNamed(const auto& names) {
    std::vector<foundation::ExecutionCapability> capabilities;
    for (const auto& name : names) capabilities.push_back(foundation::ExecutionCapability::validating(std::string(name)));
    return capabilities;
}

} // namespace

// Everything except fullFileSystemAccess maps to the second name, so a new enumerator needs a
// branch of its own here. The returned view points at a literal and never dangles.
std::string_view FoundationCollaborationRuntimeBridge::executionCapabilityName(
    CollaborationWorkerCapability capability) noexcept {
    return capability == CollaborationWorkerCapability::fullFileSystemAccess ? kAcceptedCapabilities[0]
                                                                              : kAcceptedCapabilities[1];
}

foundation::ExecutionRequirement FoundationCollaborationRuntimeBridge::permissionRequirement(
    const FoundationCollaborationTaskIdentity& identity, const CollaborationWorkerPermissionRequirement& requirement,
    const foundation::ProjectContextScopes& scopes) {
    std::vector<std::string_view> names;
    // The set iterates in enumerator order, so with both capabilities required "filesystem-full"
    // comes before "screen-recording", however the set was filled.
    for (const auto capability : requirement.requiredCapabilities) names.push_back(executionCapabilityName(capability));
    return foundation::ExecutionRequirement::make(identity.taskID, identity.workerID, capabilitiesNamed(names), scopes);
}

foundation::ExecutionRequirement FoundationCollaborationRuntimeBridge::executionRequirement(
    const CVTExecutionRequirement& requirement, std::string_view projectID, const foundation::ProjectContextScopes& scopes) {
    // The result has no place for either flag, so going on would silently drop a condition the
    // task depends on.
    if (requirement.requiresNetwork || requirement.highRiskAccountAction) {
        throw FoundationCollaborationRuntimeBridgeError(BridgeErrorCase::deferredRiskCapability);
    }
    // The match is exact, including case: "Filesystem-Full" is refused. An empty set passes and
    // yields an empty capability list.
    for (const auto& name : requirement.requiredCapabilities) {
        if (std::ranges::find(kAcceptedCapabilities, name) == kAcceptedCapabilities.end()) {
            throw FoundationCollaborationRuntimeBridgeError(BridgeErrorCase::unsupportedCapability);
        }
    }
    // Separate statements fix the order of the checks; written as arguments of one call, their
    // evaluation order would be unspecified. With both a bad task and a bad project, the task's
    // error is the one thrown.
    auto taskID = foundation::DomainID<foundation::TaskDomain>::validating(requirement.taskID);
    (void)foundation::DomainID<foundation::ProjectDomain>::validating(projectID);
    auto workerID = foundation::DomainID<foundation::ConversationWorkerDomain>::validating(requirement.conversationWorkerID);
    return foundation::ExecutionRequirement::make(std::move(taskID), std::move(workerID),
                                      capabilitiesNamed(requirement.requiredCapabilities), scopes);
}

// The capabilities arrive already typed and are not compared with the accepted names here.
foundation::ExecutionSeat FoundationCollaborationRuntimeBridge::seat(std::string_view seatID, std::string_view integrationID,
                                                         std::vector<foundation::ExecutionCapability> capabilities,
                                                         foundation::ExecutionSeatAvailability availability) {
    auto seat = foundation::DomainID<foundation::ExecutionSeatDomain>::validating(seatID);
    auto integration = foundation::DomainID<foundation::IntegrationDomain>::validating(integrationID);
    return foundation::ExecutionSeat::make(std::move(seat), std::move(integration), std::nullopt, std::move(capabilities),
                               availability);
}

FoundationCollaborationCompletion FoundationCollaborationRuntimeBridge::completion(
    const FoundationCollaborationTaskIdentity& identity, const SubagentCompletionEvent& event,
    std::string_view expectedParentTaskID, std::string_view expectedChildName, std::string_view runID,
    std::string_view attemptID, std::string_view leaseID, foundation::FoundationDate observedAt) {
    // One error covers all three comparisons, so the caller learns that the event does not belong
    // but not which name differed.
    if (!sameEntryText(event.parentTaskID, expectedParentTaskID) ||
        !sameEntryText(event.childTaskID, identity.taskID.rawValue()) ||
        !sameEntryText(event.childName, expectedChildName)) {
        throw FoundationCollaborationRuntimeBridgeError(BridgeErrorCase::identityMismatch);
    }
    auto parent = foundation::DomainID<foundation::TaskDomain>::validating(expectedParentTaskID);
    auto run = foundation::DomainID<foundation::RunDomain>::validating(runID);
    auto attempt = foundation::DomainID<foundation::AttemptDomain>::validating(attemptID);
    auto lease = foundation::DomainID<foundation::LeaseDomain>::validating(leaseID);
    foundation::IntegrityMetadata digest(foundation::IntegrityMetadata::Algorithm::sha256, subagentCompletionDigest(event.completionPayload));
    // Identity and names come from the caller's side; the event supplies only the payload digest
    // and, below, the completion time. The project is taken from the identity without being
    // compared with the event.
    const CanonicalCompletionDescriptor descriptor(identity.projectID, std::move(parent), identity.taskID,
                                                   std::string(expectedChildName), identity.workerID, std::move(run),
                                                   std::move(attempt), std::move(lease), std::move(digest), 1);
    return FoundationCollaborationBridge::completion(
        descriptor, foundation::dateFromMillisecondsSince1970(event.completedAt.millisecondsSince1970()), observedAt);
}

} // namespace tessory::collaboration

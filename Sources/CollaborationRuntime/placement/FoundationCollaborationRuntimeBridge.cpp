#include "CollaborationRuntime/placement/FoundationCollaborationRuntimeBridge.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

using ErrorCase = FoundationCollaborationRuntimeBridgeErrorCase;
using namespace foundation;

constexpr std::array<std::string_view, 3> kAcceptedCapabilities{"filesystem-full", "screen-recording", "read-health"};

std::vector<ExecutionCapability> capabilitiesNamed(const auto& names) {
    std::vector<ExecutionCapability> capabilities;
    for (const auto& name : names) capabilities.push_back(ExecutionCapability::validating(std::string(name)));
    return capabilities;
}

} // namespace

std::string_view FoundationCollaborationRuntimeBridge::executionCapabilityName(
    CollaborationWorkerCapability capability) noexcept {
    return capability == CollaborationWorkerCapability::fullFileSystemAccess ? kAcceptedCapabilities[0]
                                                                              : kAcceptedCapabilities[1];
}

ExecutionRequirement FoundationCollaborationRuntimeBridge::permissionRequirement(
    const FoundationCollaborationTaskIdentity& identity, const CollaborationWorkerPermissionRequirement& requirement,
    const ProjectContextScopes& scopes) {
    std::vector<std::string_view> names;
    for (const auto capability : requirement.requiredCapabilities) names.push_back(executionCapabilityName(capability));
    return ExecutionRequirement::make(identity.taskID, identity.workerID, capabilitiesNamed(names), scopes);
}

ExecutionRequirement FoundationCollaborationRuntimeBridge::executionRequirement(
    const CVTExecutionRequirement& requirement, std::string_view projectID, const ProjectContextScopes& scopes) {
    if (requirement.requiresNetwork || requirement.highRiskAccountAction) {
        throw FoundationCollaborationRuntimeBridgeError(ErrorCase::deferredRiskCapability);
    }
    for (const auto& name : requirement.requiredCapabilities) {
        if (std::ranges::find(kAcceptedCapabilities, name) == kAcceptedCapabilities.end()) {
            throw FoundationCollaborationRuntimeBridgeError(ErrorCase::unsupportedCapability);
        }
    }
    auto taskID = DomainID<TaskDomain>::validating(requirement.taskID);
    (void)DomainID<ProjectDomain>::validating(projectID);
    auto workerID = DomainID<ConversationWorkerDomain>::validating(requirement.conversationWorkerID);
    return ExecutionRequirement::make(std::move(taskID), std::move(workerID),
                                      capabilitiesNamed(requirement.requiredCapabilities), scopes);
}

ExecutionSeat FoundationCollaborationRuntimeBridge::seat(std::string_view seatID, std::string_view integrationID,
                                                         std::vector<ExecutionCapability> capabilities,
                                                         ExecutionSeatAvailability availability) {
    auto seat = DomainID<ExecutionSeatDomain>::validating(seatID);
    auto integration = DomainID<IntegrationDomain>::validating(integrationID);
    return ExecutionSeat::make(std::move(seat), std::move(integration), std::nullopt, std::move(capabilities),
                               availability);
}

FoundationCollaborationCompletion FoundationCollaborationRuntimeBridge::completion(
    const FoundationCollaborationTaskIdentity& identity, const SubagentCompletionEvent& event,
    std::string_view expectedParentTaskID, std::string_view expectedChildName, std::string_view runID,
    std::string_view attemptID, std::string_view leaseID, FoundationDate observedAt) {
    if (!sameEntryText(event.parentTaskID, expectedParentTaskID) ||
        !sameEntryText(event.childTaskID, identity.taskID.rawValue()) ||
        !sameEntryText(event.childName, expectedChildName)) {
        throw FoundationCollaborationRuntimeBridgeError(ErrorCase::identityMismatch);
    }
    auto parent = DomainID<TaskDomain>::validating(expectedParentTaskID);
    auto run = DomainID<RunDomain>::validating(runID);
    auto attempt = DomainID<AttemptDomain>::validating(attemptID);
    auto lease = DomainID<LeaseDomain>::validating(leaseID);
    IntegrityMetadata digest(IntegrityMetadata::Algorithm::sha256, subagentCompletionDigest(event.completionPayload));
    const CanonicalCompletionDescriptor descriptor(identity.projectID, std::move(parent), identity.taskID,
                                                   std::string(expectedChildName), identity.workerID, std::move(run),
                                                   std::move(attempt), std::move(lease), std::move(digest), 1);
    return FoundationCollaborationBridge::completion(
        descriptor, dateFromMillisecondsSince1970(event.completedAt.millisecondsSince1970()), observedAt);
}

} // namespace tessory::collaboration

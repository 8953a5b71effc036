#pragma once
// Maps the runtime's loose values onto the foundation's typed ones: a worker
// permission requirement or an execution requirement to an ExecutionRequirement,
// a seat to an ExecutionSeat, and a subagent completion event to a completion's
// ledger event and receipt. It refuses what those types cannot express
// (network use, high-risk account actions, capability names outside
// "filesystem-full", "screen-recording" and "read-health") and a completion
// that does not belong to the expected parent, child task and child name.
//
// Each operation fails with the first failure it meets, in the order its
// steps are listed, and has no effect: the foundation's validation errors
// (FoundationValidationError), its completion errors
// (FoundationCollaborationBridgeError) and this bridge's own pass through
// unchanged. Pure functions; any thread.

#include "CollaborationRuntime/completion/SubagentCompletionRecords.hpp"
#include "CollaborationRuntime/permissions/CollaborationWorkerPermissionRouter.hpp"
#include "CollaborationRuntime/placement/CVTExecutionPlacement.hpp"

#include "CollaborationCore/completion/FoundationCollaborationBridge.hpp"

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/ProjectScope.hpp"
#include "TessoryFoundation/seats/ExecutionPlacement.hpp"

#include "TessoryPlatform/base/CaseError.hpp"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::collaboration {

enum class FoundationCollaborationRuntimeBridgeErrorCase { unsupportedCapability, deferredRiskCapability, identityMismatch };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::FoundationCollaborationRuntimeBridgeErrorCase> {
    using Case = collaboration::FoundationCollaborationRuntimeBridgeErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 3> entries{{
        {Case::unsupportedCapability, "unsupportedCapability"},
        {Case::deferredRiskCapability, "deferredRiskCapability"},
        {Case::identityMismatch, "identityMismatch"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class FoundationCollaborationRuntimeBridgeError
    : public platform::CaseError<FoundationCollaborationRuntimeBridgeErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

namespace FoundationCollaborationRuntimeBridge {

// The foundation's name for a worker capability: "filesystem-full" or "screen-recording".
std::string_view executionCapabilityName(CollaborationWorkerCapability capability) noexcept;

// The identity's task and worker with the requirement's capabilities; the
// profile and the project take no part. Never fails.
foundation::ExecutionRequirement permissionRequirement(const FoundationCollaborationTaskIdentity& identity,
                                                       const CollaborationWorkerPermissionRequirement& requirement,
                                                       const foundation::ProjectContextScopes& scopes);

// Risk first (deferredRiskCapability), then the names (unsupportedCapability),
// then the task, project and worker identifiers. The project only has to be
// valid; cwd and budget class are not carried over.
foundation::ExecutionRequirement executionRequirement(const CVTExecutionRequirement& requirement,
                                                      std::string_view projectID,
                                                      const foundation::ProjectContextScopes& scopes);

foundation::ExecutionSeat seat(std::string_view seatID, std::string_view integrationID,
                               std::vector<foundation::ExecutionCapability> capabilities,
                               foundation::ExecutionSeatAvailability availability);

// The event must name the expected parent, the identity's task as child and
// the expected child name, exactly (identityMismatch, before any identifier
// is checked); the parent, run, attempt and lease identifiers are then made
// in that order, and the payload's SHA-256 goes into a version-1 descriptor.
FoundationCollaborationCompletion completion(const FoundationCollaborationTaskIdentity& identity,
                                             const SubagentCompletionEvent& event,
                                             std::string_view expectedParentTaskID,
                                             std::string_view expectedChildName, std::string_view runID,
                                             std::string_view attemptID, std::string_view leaseID,
                                             foundation::FoundationDate observedAt);

} // namespace FoundationCollaborationRuntimeBridge

} // namespace tessory::collaboration

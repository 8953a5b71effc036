/*
 * Checks the bridge that turns collaboration values into their foundation counterparts: permission
 * and execution requirements, seats and completions. Two kinds of failure are kept apart, the
 * bridge's own refusals and the validation errors of the foundation identifiers. The tests depend
 * on the order of checks, since an input with several faults must report the first one. A shared
 * identity ties a completion to the expected child task.
 */
#include "CollaborationRuntime/placement/FoundationCollaborationRuntimeBridge.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::foundationCollaborationRuntimeBridgeTests {
namespace {

namespace f = foundation;
namespace Bridge = FoundationCollaborationRuntimeBridge;
using BridgeCase = FoundationCollaborationRuntimeBridgeErrorCase;
using ValidationCase = f::FoundationValidationErrorCase;
using tessory::testing::errorOf;

// Builds the same valid identity on each call, so a test can compare a mapped value with a fresh
// copy. Its task is the child, not the parent.
FoundationCollaborationTaskIdentity identity() {
    return {f::DomainID<f::TaskDomain>::validating("child-task"), f::DomainID<f::ProjectDomain>::validating("project"),
            f::DomainID<f::ConversationWorkerDomain>::validating("worker")};
}

// Keeps the order of the input, so the tests that use it check the sequence of the capabilities as
// well as their names.
std::vector<std::string> namesOf(const std::vector<f::ExecutionCapability>& capabilities) {
    std::vector<std::string> names;
    for (const auto& capability : capabilities) names.push_back(capability.rawValue());
    return names;
}

// Returns nullopt when no bridge error was raised, so an expected case fails the comparison and is
// not read from an empty result.
template <class Operation>
std::optional<BridgeCase> bridgeRefusal(Operation operation) {
    const auto error = errorOf<FoundationCollaborationRuntimeBridgeError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

template <class Operation>
std::optional<ValidationCase> validationRefusal(Operation operation) {
    const auto error = errorOf<f::FoundationValidationError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(FoundationCollaborationRuntimeBridgeTest, APermissionRequirementCarriesTheWorkerCapabilitiesInNameOrder) {
    // The capabilities are listed with the screen first, but the mapped list runs by foundation
    // name: filesystem-full comes before screen-recording. The profile has no part in the result
    // checked here.
    const CollaborationWorkerPermissionRequirement requirement{
        {CollaborationWorkerCapability::macOSScreenRecording, CollaborationWorkerCapability::fullFileSystemAccess},
        "any-profile"};
    const f::ProjectContextScopes scopes({f::ProjectScope(f::ProjectScopeKind::read, "src")});
    const auto mapped = Bridge::permissionRequirement(identity(), requirement, scopes);
    EXPECT_EQ(mapped.taskID, identity().taskID);
    EXPECT_EQ(mapped.conversationWorkerID, identity().workerID);
    EXPECT_EQ(namesOf(mapped.capabilities), (std::vector<std::string>{"filesystem-full", "screen-recording"}));
    EXPECT_EQ(mapped.scopes, scopes);
}

TEST(FoundationCollaborationRuntimeBridgeTest, AnExecutionRequirementIsRefusedAtItsFirstFault) {
    const auto requirement = [](std::set<std::string> capabilities) {
        return CVTExecutionRequirement("task", "worker", "/src", std::move(capabilities), false, "small", false);
    };
    // This requirement has two faults, network use and an unknown capability. The answer
    // deferredRiskCapability shows that risk is checked before the names.
    auto networked = requirement({"no-such"});
    networked.requiresNetwork = true;
    // With no capabilities at all, the high-risk flag is enough for a refusal by itself.
    auto risky = requirement({});
    risky.highRiskAccountAction = true;
    EXPECT_EQ(bridgeRefusal([&] { Bridge::executionRequirement(networked, "project", {}); }),
              BridgeCase::deferredRiskCapability);
    EXPECT_EQ(bridgeRefusal([&] { Bridge::executionRequirement(risky, "project", {}); }),
              BridgeCase::deferredRiskCapability);
    // An unsupported name refuses the whole requirement; it is not dropped to let the rest
    // through.
    EXPECT_EQ(bridgeRefusal([&] { Bridge::executionRequirement(requirement({"screen-recording", "gpu"}), "p", {}); }),
              BridgeCase::unsupportedCapability);
    // Names are matched by exact letter case: read-health is accepted further down, while this
    // spelling is not.
    EXPECT_EQ(bridgeRefusal([&] { Bridge::executionRequirement(requirement({"Read-Health"}), "p", {}); }),
              BridgeCase::unsupportedCapability);

    // The bridge's own checks find nothing wrong here, so the failure comes from making the task
    // identifier and has the foundation error type.
    auto unnamed = requirement({});
    unnamed.taskID = "";
    EXPECT_EQ(validationRefusal([&] { Bridge::executionRequirement(unnamed, "project", {}); }),
              ValidationCase::emptyIdentifier);
    // The spaces make this project name invalid, which is a different case from an empty one.
    EXPECT_EQ(validationRefusal([&] { Bridge::executionRequirement(requirement({}), "not a project", {}); }),
              ValidationCase::invalidIdentifier);

    const auto mapped = Bridge::executionRequirement(requirement({"read-health", "filesystem-full"}), "project", {});
    EXPECT_EQ(mapped.taskID.rawValue(), "task");
    EXPECT_EQ(namesOf(mapped.capabilities), (std::vector<std::string>{"filesystem-full", "read-health"}));
}

TEST(FoundationCollaborationRuntimeBridgeTest, ASeatHoldsEachCapabilityOnce) {
    const auto name = f::ExecutionCapability::validating("filesystem-full");
    // The same capability is given twice and the seat keeps one. No identity is passed in, so
    // identityID stays unset.
    const auto seat = Bridge::seat("seat-1", "codex", {name, name}, f::ExecutionSeatAvailability::busy);
    EXPECT_EQ(seat.capabilities.size(), 1u);
    EXPECT_FALSE(seat.identityID);
    EXPECT_EQ(seat.availability, f::ExecutionSeatAvailability::busy);
    // A name of blanks alone counts as empty and not as an invalid identifier.
    EXPECT_EQ(validationRefusal([&] { Bridge::seat("seat-1", " ", {}, f::ExecutionSeatAvailability::available); }),
              ValidationCase::emptyIdentifier);
}

TEST(FoundationCollaborationRuntimeBridgeTest, ACompletionMustBelongToTheExpectedParentAndChild) {
    const SubagentCompletionEvent event{"parent-task", "child-task", "reviewer", "the result",
                                        platform::SwiftDate{800'000'000}};
    // The observation date is 100 above the event's own date, so the two times cannot be confused.
    // It goes through milliseconds since 1970 because the foundation date is built from that unit.
    const auto observedAt = f::dateFromMillisecondsSince1970(platform::SwiftDate{800'000'100}.millisecondsSince1970());
    // Leaves the event, parent, name and lease open and fixes the rest, so each refusal below
    // comes from the one argument that was changed.
    const auto completion = [&](const SubagentCompletionEvent& given, std::string_view parent, std::string_view name,
                                std::string_view lease) {
        return Bridge::completion(identity(), given, parent, name, "run-1", "attempt-1", lease, observedAt);
    };

    const auto made = completion(event, "parent-task", "reviewer", "lease-1");
    EXPECT_EQ(made.descriptor().parentTaskID().rawValue(), "parent-task");
    EXPECT_EQ(made.descriptor().childTaskID(), identity().taskID);
    EXPECT_EQ(made.descriptor().childName(), "reviewer");
    // The descriptor holds a digest of the result text. Comparing it with the digest function
    // shows that both sides hash the same text in the same way.
    EXPECT_EQ(made.descriptor().payloadDigest().digest(), subagentCompletionDigest("the result"));
    EXPECT_EQ(made.identity(), identity());

    // The child's name must match the event exactly; a capital letter is enough to make it another
    // child.
    EXPECT_EQ(bridgeRefusal([&] { completion(event, "parent-task", "Reviewer", "lease-1"); }), BridgeCase::identityMismatch);
    // The identity is checked before any identifier, an invalid one included.
    EXPECT_EQ(bridgeRefusal([&] { completion(event, "other parent", "reviewer", "lease-1"); }),
              BridgeCase::identityMismatch);
    // The expected child comes from the identity, not from an argument, so an event for another
    // task is refused even though parent and name agree.
    auto otherChild = event;
    otherChild.childTaskID = "someone-else";
    EXPECT_EQ(bridgeRefusal([&] { completion(otherChild, "parent-task", "reviewer", "lease-1"); }),
              BridgeCase::identityMismatch);
    // Parent, child and name all match here, so the checks reach the lease, whose space makes it
    // an invalid identifier.
    EXPECT_EQ(validationRefusal([&] { completion(event, "parent-task", "reviewer", "lease 1"); }),
              ValidationCase::invalidIdentifier);
}

} // namespace
} // namespace tessory::collaboration::foundationCollaborationRuntimeBridgeTests

#include "TessoryAppStorageRuntime/seats/ChatGPTFutureTaskSeatAdmissionService.hpp"

#include "TessoryAppStorageRuntime/seats/SeatServiceSteps.hpp"

namespace tessory::storage {

namespace {

using ChatGPTFutureTaskSeatAdmissionServiceError = ChatGPTFutureTaskSeatAdmissionError;
using Projection = ChatGPTFutureTaskSeatAdmissionProjection;
using foundation::AccountSeatRegistry;
using foundation::FoundationDate;

const char* const kConsentPrefix = "task-seat";
const char* const kLeaseOwner = "tessory-task-seat-admission";

Projection projection(const char* state) { return Projection{state}; }

// The successor differs from the current registry by exactly the task's new
// binding to the preferred seat.
bool isExpectedSuccessor(const AccountSeatRegistry& current, const AccountSeatRegistry& successor,
                         const foundation::DomainID<foundation::TaskDomain>& taskID,
                         const foundation::DomainID<foundation::ProjectDomain>& projectID) {
    const auto& before = current.snapshot();
    const auto& after = successor.snapshot();
    if (after.seats() != before.seats() || !after.preferredSeatID() ||
        after.preferredSeatID() != before.preferredSeatID() ||
        after.taskBindings().size() != before.taskBindings().size() + 1) {
        return false;
    }
    for (const auto& binding : before.taskBindings()) {
        if (std::find(after.taskBindings().begin(), after.taskBindings().end(), binding) ==
            after.taskBindings().end()) {
            return false;
        }
    }
    const auto added = successor.binding(taskID);
    return added && added->projectID == projectID && added->seatID == *before.preferredSeatID();
}

} // namespace

nlohmann::json ChatGPTFutureTaskSeatAdmissionProjection::toJson() const {
    return nlohmann::json{{"state", state},
                          {"consumesPreferredSeatAtAdmission", consumesPreferredSeatAtAdmission},
                          {"durableBinding", durableBinding},
                          {"immutableForTaskLifetime", immutableForTaskLifetime},
                          {"futureTaskOnly", futureTaskOnly},
                          {"existingTaskBindingsPreserved", existingTaskBindingsPreserved},
                          {"changesCurrentChatGPTLogin", changesCurrentChatGPTLogin},
                          {"automaticFallbackEnabled", automaticFallbackEnabled},
                          {"hostInvocationEnabled", hostInvocationEnabled},
                          {"explicitConfirmationRequired", explicitConfirmationRequired},
                          {"willExecute", willExecute}};
}

ChatGPTFutureTaskSeatAdmissionService::ChatGPTFutureTaskSeatAdmissionService(
    boundary::TessoryIdentityChannel channel, ApplicationSupportContainerResolver resolveApplicationSupportContainer,
    SeatServiceClock now)
    : channel_(channel), resolveContainer_(std::move(resolveApplicationSupportContainer)), clock_(std::move(now)) {}

ChatGPTFutureTaskSeatAdmissionService
ChatGPTFutureTaskSeatAdmissionService::system(boundary::TessoryIdentityChannel channel, SeatServiceClock now) {
    return ChatGPTFutureTaskSeatAdmissionService(
        channel, systemApplicationSupportContainerResolver(ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::unavailable)),
        seatservice::wallClockUnlessGiven(std::move(now)));
}

ChatGPTFutureTaskSeatAdmissionPreparation
ChatGPTFutureTaskSeatAdmissionService::prepare(const ChatGPTFutureTaskSeatAdmissionInput& input) const {
    const auto now = clock_();
    const auto context = seatservice::loadRegistry<ChatGPTFutureTaskSeatAdmissionServiceError>(channel_, resolveContainer_, kConsentPrefix, now);
    const auto& registry = context.registry;
    if (const auto existing = registry.binding(input.taskID)) {
        const auto* seat = registry.seat(existing->seatID);
        if (existing->projectID == input.projectID && seat &&
            seat->integrationID == seatservice::chatGPTIntegrationID()) {
            return {ChatGPTFutureTaskSeatAdmissionPreparation::AlreadyBound{*existing, projection("already_bound")}};
        }
        throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::taskBindingConflict);
    }
    const auto& preferred = registry.snapshot().preferredSeatID();
    if (!preferred) throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::noPreferredSeat);
    const auto& seat = seatservice::requireRegisteredChatGPTSeat<ChatGPTFutureTaskSeatAdmissionServiceError>(*preferred, registry);
    const auto status =
        seatservice::loadVerifiedStatus<ChatGPTFutureTaskSeatAdmissionServiceError>(channel_, resolveContainer_, kConsentPrefix, seat, registry, now);
    auto successor = registry;
    (void)successor.bindTask(input.taskID, input.projectID, seat.seatID, now);
    if (!isExpectedSuccessor(registry, successor, input.taskID, input.projectID)) throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::conflict);
    return {ChatGPTFutureTaskSeatAdmissionCandidate{
        projection("prepared"), input.taskID, input.projectID, seat.seatID, now, now + seatservice::kCandidateWindow,
        context.revision, foundation::FoundationIntegrity::payloadDigest(registry.snapshot()),
        foundation::FoundationIntegrity::payloadDigest(successor.snapshot()), status.revision, status.snapshot}};
}

ChatGPTFutureTaskSeatAdmissionResult
ChatGPTFutureTaskSeatAdmissionService::commit(const ChatGPTFutureTaskSeatAdmissionCandidate& candidate) const {
    using Result = ChatGPTFutureTaskSeatAdmissionResult;
    const auto now = clock_();
    if (!(candidate.preparedAt <= now && now <= candidate.validUntil)) throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::stale);
    const auto context = seatservice::loadRegistry<ChatGPTFutureTaskSeatAdmissionServiceError>(channel_, resolveContainer_, kConsentPrefix, now);
    const auto& registry = context.registry;
    if (const auto existing = registry.binding(candidate.taskID)) {
        if (existing->projectID == candidate.projectID && existing->seatID == candidate.seatID) {
            return Result{Result::Kind::duplicate, *existing, context.revision, projection("duplicate")};
        }
        throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::taskBindingConflict);
    }
    const auto digest = foundation::FoundationIntegrity::payloadDigest(registry.snapshot());
    if (context.revision != candidate.registryRevision || digest != candidate.registryBinding ||
        registry.snapshot().preferredSeatID() != candidate.seatID) {
        throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::conflict);
    }
    seatservice::requirePinnedStatus<ChatGPTFutureTaskSeatAdmissionServiceError>(channel_, resolveContainer_, kConsentPrefix, candidate, registry, now);
    auto successor = registry;
    (void)successor.bindTask(candidate.taskID, candidate.projectID, candidate.seatID, candidate.preparedAt);
    if (!isExpectedSuccessor(registry, successor, candidate.taskID, candidate.projectID) ||
        foundation::FoundationIntegrity::payloadDigest(successor.snapshot()) != candidate.expectedSuccessorBinding) {
        throw ChatGPTFutureTaskSeatAdmissionServiceError(ChatGPTFutureTaskSeatAdmissionServiceError::Case::conflict);
    }
    const auto saved =
        seatservice::saveUnderWriterLease<ChatGPTFutureTaskSeatAdmissionServiceError>(context, successor, "task-seat-admission-lease-", kLeaseOwner, now);
    const auto binding = *successor.binding(candidate.taskID);
    if (saved.kind == foundation::AccountSeatRegistryStoreSaveResult::Kind::applied) {
        return Result{Result::Kind::applied, binding, saved.revision, projection("bound")};
    }
    return Result{Result::Kind::duplicate, binding, saved.revision, projection("duplicate")};
}

} // namespace tessory::storage

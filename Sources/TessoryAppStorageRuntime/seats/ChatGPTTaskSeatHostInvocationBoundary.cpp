#include "TessoryAppStorageRuntime/seats/ChatGPTTaskSeatHostInvocationBoundary.hpp"

#include "TessoryAppStorageRuntime/seats/SeatServiceSteps.hpp"

namespace tessory::storage {

namespace {

using Error = ChatGPTTaskSeatHostInvocationError;
using Projection = ChatGPTTaskSeatHostInvocationProjection;
using foundation::FoundationDate;

const char* const kConsentPrefix = "task-host";

const foundation::AccountSeatRecord&
requireHostSeat(const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                const foundation::AccountSeatRegistry& registry) {
    const auto* seat = registry.seat(seatID);
    if (!seat) throw Error(Error::Case::unknownSeat);
    if (seat->registrationState == foundation::AccountSeatRegistrationState::retired)
        throw Error(Error::Case::retiredSeat);
    if (seat->integrationID != seatservice::chatGPTIntegrationID()) throw Error(Error::Case::wrongIntegration);
    return *seat;
}

Error translated(const AccountSeatStorageRuntimeError& error) {
    using Seat = AccountSeatStorageRuntimeError::Case;
    switch (error.errorCase()) {
    case Seat::unknownSeat: return Error(Error::Case::unknownSeat);
    case Seat::retiredSeat: return Error(Error::Case::retiredSeat);
    case Seat::taskBindingMismatch: return Error(Error::Case::taskBindingMismatch);
    case Seat::rootBindingMismatch:
    case Seat::invalidContainer:
    case Seat::pathEscapesContainer:
    case Seat::symbolicLinkRejected: return Error(Error::Case::rootBindingMismatch);
    case Seat::containerUnavailable:
    case Seat::ioFailure: break;
    }
    return Error(Error::Case::unavailable);
}

Error translated(const ChatGPTAccountSeatHostAdmissionError& error) {
    using Host = ChatGPTAccountSeatHostAdmissionError::Case;
    switch (error.errorCase()) {
    case Host::unknownSeat: return Error(Error::Case::unknownSeat);
    case Host::retiredSeat: return Error(Error::Case::retiredSeat);
    case Host::seatBindingMismatch: return Error(Error::Case::taskBindingMismatch);
    case Host::rootBindingMismatch:
    case Host::invalidDirectory:
    case Host::symbolicLinkRejected: return Error(Error::Case::rootBindingMismatch);
    case Host::ioFailure: break;
    }
    return Error(Error::Case::unavailable);
}

} // namespace

nlohmann::json ChatGPTTaskSeatHostInvocationProjection::toJson() const {
    return nlohmann::json{{"state", state},
                          {"usesDurableTaskBinding", usesDurableTaskBinding},
                          {"immutableForTaskLifetime", immutableForTaskLifetime},
                          {"readsPreferredSeatAtExecution", readsPreferredSeatAtExecution},
                          {"automaticFallbackEnabled", automaticFallbackEnabled},
                          {"automaticQuotaRotationEnabled", automaticQuotaRotationEnabled},
                          {"hostStarted", hostStarted},
                          {"willExecute", willExecute},
                          {"liveAdapterDeferred", liveAdapterDeferred}};
}

ChatGPTTaskSeatHostInvocationBoundary::ChatGPTTaskSeatHostInvocationBoundary(
    boundary::TessoryIdentityChannel channel, ApplicationSupportContainerResolver resolveApplicationSupportContainer,
    SeatServiceClock now, std::shared_ptr<ChatGPTTaskSeatHostInvocationClient> hostClient)
    : channel_(channel), resolveContainer_(std::move(resolveApplicationSupportContainer)), clock_(std::move(now)),
      hostClient_(std::move(hostClient)) {}

ChatGPTTaskSeatHostInvocationBoundary
ChatGPTTaskSeatHostInvocationBoundary::system(boundary::TessoryIdentityChannel channel, SeatServiceClock now) {
    return ChatGPTTaskSeatHostInvocationBoundary(
        channel, systemApplicationSupportContainerResolver(Error(Error::Case::unavailable)),
        seatservice::wallClockUnlessGiven(std::move(now)),
        std::make_shared<UnavailableChatGPTTaskSeatHostInvocationClient>());
}

ChatGPTTaskSeatHostInvocationBoundary::RegistryContext
ChatGPTTaskSeatHostInvocationBoundary::loadRegistry(FoundationDate at) const {
    if (!isFiniteDate(at)) throw Error(Error::Case::stale);
    try {
        auto context = seatservice::loadRegistry<Error>(channel_, resolveContainer_, kConsentPrefix, at);
        return RegistryContext{std::move(context.registry), context.revision};
    } catch (const Error&) {
        throw;
    } catch (...) {
        throw Error(Error::Case::unavailable);
    }
}

ChatGPTTaskSeatHostInvocationCandidate
ChatGPTTaskSeatHostInvocationBoundary::prepare(const ChatGPTTaskSeatHostInvocationInput& input) const {
    const auto now = clock_();
    const auto context = loadRegistry(now);
    const auto binding = context.registry.binding(input.taskID);
    if (!binding) throw Error(Error::Case::missingTaskBinding);
    if (binding->projectID != input.projectID) throw Error(Error::Case::taskBindingMismatch);
    const auto& seat = requireHostSeat(binding->seatID, context.registry);
    const auto bindingDigest = foundation::FoundationIntegrity::payloadDigest(*binding);
    const auto seatDigest = foundation::FoundationIntegrity::payloadDigest(seat);
    const auto registryDigest = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    return ChatGPTTaskSeatHostInvocationCandidate{Projection{"prepared"},
                                                  input.taskID,
                                                  input.projectID,
                                                  *binding,
                                                  bindingDigest,
                                                  seat,
                                                  seatDigest,
                                                  accountSeatRootReference(seat),
                                                  context.revision,
                                                  registryDigest,
                                                  now,
                                                  now + seatservice::kCandidateWindow};
}

AccountSeatStorageSession
ChatGPTTaskSeatHostInvocationBoundary::openSeatStorage(const foundation::AccountSeatRegistry& registry,
                                                       const ChatGPTTaskSeatHostInvocationCandidate& candidate,
                                                       FoundationDate at) const {
    try {
        const AccountSeatStorageRuntime runtime(registry, candidate.binding.seatID, channel_, resolveContainer_);
        if (runtime.expectedRootReference() != candidate.rootReference) throw Error(Error::Case::rootBindingMismatch);
        return runtime.activate(registry,
                                selfIssuedOperationAuthorization(kConsentPrefix, candidate.rootReference,
                                                                 foundation::StorageConsentPurpose::configureRoot, at),
                                at);
    } catch (const Error&) {
        throw;
    } catch (const AccountSeatStorageRuntimeError& error) {
        throw translated(error);
    } catch (...) {
        throw Error(Error::Case::unavailable);
    }
}

ChatGPTTaskSeatHostInvocationResult
ChatGPTTaskSeatHostInvocationBoundary::prepareHost(const ChatGPTTaskSeatHostInvocationCandidate& candidate) const {
    const auto now = clock_();
    if (!(candidate.preparedAt <= now && now <= candidate.validUntil)) throw Error(Error::Case::stale);
    const auto context = loadRegistry(now);
    const auto digest = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    if (context.revision != candidate.registryRevision || digest != candidate.registryDigest) {
        throw Error(Error::Case::registryConflict);
    }
    const auto binding = context.registry.binding(candidate.taskID);
    if (!binding) throw Error(Error::Case::missingTaskBinding);
    if (binding->projectID != candidate.projectID || *binding != candidate.binding ||
        foundation::FoundationIntegrity::payloadDigest(*binding) != candidate.bindingDigest) {
        throw Error(Error::Case::taskBindingMismatch);
    }
    const auto& seat = requireHostSeat(binding->seatID, context.registry);
    if (seat != candidate.seat || foundation::FoundationIntegrity::payloadDigest(seat) != candidate.seatDigest ||
        seat.stateRootReferenceID != candidate.rootReference.id()) {
        throw Error(Error::Case::rootBindingMismatch);
    }
    auto session = openSeatStorage(context.registry, candidate, now);
    if (session.seatID() != binding->seatID || session.rootReference() != candidate.rootReference) {
        throw Error(Error::Case::rootBindingMismatch);
    }
    std::optional<ChatGPTAccountSeatHostAdmission> admission;
    try {
        admission.emplace(context.registry, session);
    } catch (const ChatGPTAccountSeatHostAdmissionError& error) {
        throw translated(error);
    }
    const ChatGPTTaskSeatHostInvocationAcceptance acceptance{
        candidate.taskID, candidate.projectID,   binding->seatID,   candidate.rootReference, context.revision,
        digest,           std::move(*admission), std::move(session)};
    const auto answer = hostClient_->prepareHost(acceptance);
    return ChatGPTTaskSeatHostInvocationResult{Projection{answer == ChatGPTTaskSeatHostInvocationClientResult::prepared
                                                              ? "host_preflight_prepared"
                                                              : "host_unavailable"}};
}

} // namespace tessory::storage

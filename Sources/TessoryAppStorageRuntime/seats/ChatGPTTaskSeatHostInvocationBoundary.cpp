/*
 * Works out in two steps which host a task may use, with the candidate as the sole link between
 * them. The first step copies the task's binding, seat and registry digests into that candidate
 * and keeps nothing open or locked. The second therefore loads the registry afresh and compares it
 * with the candidate before it opens the seat's storage and asks the host client. Failures while
 * loading the registry or opening storage are folded into this service's own error cases; what the
 * clock, the digests or the client throw passes through as it is.
 */
#include "TessoryAppStorageRuntime/seats/ChatGPTTaskSeatHostInvocationBoundary.hpp"

#include "TessoryAppStorageRuntime/seats/SeatServiceSteps.hpp"

namespace tessory::storage {

namespace {

using ChatGPTTaskSeatHostInvocationBoundaryError = ChatGPTTaskSeatHostInvocationError;
using ChatGPTTaskSeatHostInvocationBoundaryProjection = ChatGPTTaskSeatHostInvocationProjection;
using foundation::FoundationDate;

// Starts the identifiers of the consents issued here, both for reading the registry and for
// opening the seat's storage, for example "task-host-request-" followed by a token.
const char* const kChatGPTTaskSeatHostInvocationBoundaryConsentPrefix = "task-host";

// The order of the checks decides which error is reported: a retired seat of another integration
// fails as retiredSeat, not wrongIntegration. The result is a reference obtained from the
// registry, so callers keep that registry alive while they use the seat.
const foundation::AccountSeatRecord&
requireHostSeat(const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                const foundation::AccountSeatRegistry& registry) {
    const auto* seat = registry.seat(seatID);
    if (!seat) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unknownSeat);
    if (seat->registrationState == foundation::AccountSeatRegistrationState::retired)
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::retiredSeat);
    if (seat->integrationID != seatservice::chatGPTIntegrationID()) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::wrongIntegration);
    return *seat;
}

// Four different root problems become one rootBindingMismatch. An unavailable container and an I/O
// failure leave the switch and end as unavailable, without the original error's details.
ChatGPTTaskSeatHostInvocationBoundaryError translated(const AccountSeatStorageRuntimeError& error) {
    using Seat = AccountSeatStorageRuntimeError::Case;
    switch (error.errorCase()) {
    case Seat::unknownSeat: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unknownSeat);
    case Seat::retiredSeat: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::retiredSeat);
    case Seat::taskBindingMismatch: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::taskBindingMismatch);
    case Seat::rootBindingMismatch:
    case Seat::invalidContainer:
    case Seat::pathEscapesContainer:
    case Seat::symbolicLinkRejected: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::rootBindingMismatch);
    case Seat::containerUnavailable:
    case Seat::ioFailure: break;
    }
    return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unavailable);
}

// The counterpart for admission failures, used by prepareHost alone. A seat that does not match
// its session is reported as taskBindingMismatch, the case that also covers a changed binding.
ChatGPTTaskSeatHostInvocationBoundaryError translated(const ChatGPTAccountSeatHostAdmissionError& error) {
    using Host = ChatGPTAccountSeatHostAdmissionError::Case;
    switch (error.errorCase()) {
    case Host::unknownSeat: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unknownSeat);
    case Host::retiredSeat: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::retiredSeat);
    case Host::seatBindingMismatch: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::taskBindingMismatch);
    case Host::rootBindingMismatch:
    case Host::invalidDirectory:
    case Host::symbolicLinkRejected: return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::rootBindingMismatch);
    case Host::ioFailure: break;
    }
    return ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unavailable);
}

} // namespace

// Both places that build a projection set the state alone, so the flags written here are the
// defaults of the struct, also after a prepared answer.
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
    // With the unavailable client, prepareHost still runs all its checks and opens the seat's
    // storage, and then ends in "host_unavailable".
    return ChatGPTTaskSeatHostInvocationBoundary(
        channel, systemApplicationSupportContainerResolver(ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unavailable)),
        seatservice::wallClockUnlessGiven(std::move(now)),
        std::make_shared<UnavailableChatGPTTaskSeatHostInvocationClient>());
}

ChatGPTTaskSeatHostInvocationBoundary::RegistryContext
ChatGPTTaskSeatHostInvocationBoundary::loadRegistry(FoundationDate at) const {
    // Rejected before any storage is touched: an infinite or NaN time could give neither a usable
    // consent expiry nor a usable candidate window.
    if (!isFiniteDate(at)) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::stale);
    try {
        auto context = seatservice::loadRegistry<ChatGPTTaskSeatHostInvocationBoundaryError>(channel_, resolveContainer_, kChatGPTTaskSeatHostInvocationBoundaryConsentPrefix, at);
        // The storage session that served the read stays behind in the local context and is
        // destroyed on return; the callers need just the registry and its revision.
        return RegistryContext{std::move(context.registry), context.revision};
    } catch (const ChatGPTTaskSeatHostInvocationBoundaryError&) {
        // Keeps the specific cases, such as recoveryRequired, from being flattened to unavailable
        // by the handler below.
        throw;
    } catch (...) {
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unavailable);
    }
}

ChatGPTTaskSeatHostInvocationCandidate
ChatGPTTaskSeatHostInvocationBoundary::prepare(const ChatGPTTaskSeatHostInvocationInput& input) const {
    // One reading serves as the consent time, the start of the window and the base of its end, so
    // these cannot drift apart.
    const auto now = clock_();
    const auto context = loadRegistry(now);
    const auto binding = context.registry.binding(input.taskID);
    if (!binding) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::missingTaskBinding);
    // The lookup goes by task alone, so the project the caller named has to be compared
    // separately.
    if (binding->projectID != input.projectID) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::taskBindingMismatch);
    const auto& seat = requireHostSeat(binding->seatID, context.registry);
    const auto bindingDigest = foundation::FoundationIntegrity::payloadDigest(*binding);
    const auto seatDigest = foundation::FoundationIntegrity::payloadDigest(seat);
    // Taken over the whole snapshot, so a change in it that has nothing to do with this task also
    // makes the candidate unusable later.
    const auto registryDigest = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    // Everything is copied, so the candidate stays valid as a value once the loaded registry is
    // gone. Prepared at second 1000, it carries validUntil 1300.
    return ChatGPTTaskSeatHostInvocationCandidate{ChatGPTTaskSeatHostInvocationBoundaryProjection{"prepared"},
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
        // Compared before activation, so that no session is opened on a root other than the pinned
        // one. It also means that the authorization below, issued for the candidate's root, names
        // the root this runtime expects.
        if (runtime.expectedRootReference() != candidate.rootReference) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::rootBindingMismatch);
        return runtime.activate(registry,
                                selfIssuedOperationAuthorization(kChatGPTTaskSeatHostInvocationBoundaryConsentPrefix, candidate.rootReference,
                                                                 foundation::StorageConsentPurpose::configureRoot, at),
                                at);
    } catch (const ChatGPTTaskSeatHostInvocationBoundaryError&) {
        throw;
    } catch (const AccountSeatStorageRuntimeError& error) {
        // The storage error has to be caught ahead of the catch-all, which would otherwise turn a
        // retired seat or a rejected link into unavailable.
        throw translated(error);
    } catch (...) {
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::unavailable);
    }
}

ChatGPTTaskSeatHostInvocationResult
ChatGPTTaskSeatHostInvocationBoundary::prepareHost(const ChatGPTTaskSeatHostInvocationCandidate& candidate) const {
    const auto now = clock_();
    // Both ends count as valid: a candidate prepared at second 1000 passes at 1000 and at 1300,
    // but is stale at 1301, and also at 999 if the clock was set back. A NaN time fails the
    // comparison too.
    if (!(candidate.preparedAt <= now && now <= candidate.validUntil)) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::stale);
    const auto context = loadRegistry(now);
    const auto digest = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    // The revision alone would miss different content under the same number, so the digest must
    // agree as well.
    if (context.revision != candidate.registryRevision || digest != candidate.registryDigest) {
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::registryConflict);
    }
    const auto binding = context.registry.binding(candidate.taskID);
    if (!binding) throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::missingTaskBinding);
    // A matching registry says nothing about the candidate's own copies, which are public fields
    // of a plain struct. They are therefore compared by value, and the digest is computed again
    // from the stored binding.
    if (binding->projectID != candidate.projectID || *binding != candidate.binding ||
        foundation::FoundationIntegrity::payloadDigest(*binding) != candidate.bindingDigest) {
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::taskBindingMismatch);
    }
    const auto& seat = requireHostSeat(binding->seatID, context.registry);
    // The candidate holds the root separately from the seat, so its identifier is tied back to the
    // seat record here. A change in any part of the seat is reported as rootBindingMismatch.
    if (seat != candidate.seat || foundation::FoundationIntegrity::payloadDigest(seat) != candidate.seatDigest ||
        seat.stateRootReferenceID != candidate.rootReference.id()) {
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::rootBindingMismatch);
    }
    auto session = openSeatStorage(context.registry, candidate, now);
    // The earlier checks concern what was expected; this one confirms that the session really
    // opened belongs to the same seat and root.
    if (session.seatID() != binding->seatID || session.rootReference() != candidate.rootReference) {
        throw ChatGPTTaskSeatHostInvocationBoundaryError(ChatGPTTaskSeatHostInvocationBoundaryError::Case::rootBindingMismatch);
    }
    // Optional so that the admission can be constructed inside the try block and still be used
    // after it.
    std::optional<ChatGPTAccountSeatHostAdmission> admission;
    try {
        admission.emplace(context.registry, session);
    } catch (const ChatGPTAccountSeatHostAdmissionError& error) {
        // Errors of any other type raised by the admission are not caught here and reach the
        // caller unchanged.
        throw translated(error);
    }
    // Takes ownership of the admission and the session, so both live through the client call and
    // end with this method. The session is moved after the admission has been built from it and
    // must not be used afterwards.
    const ChatGPTTaskSeatHostInvocationAcceptance acceptance{
        candidate.taskID, candidate.projectID,   binding->seatID,   candidate.rootReference, context.revision,
        digest,           std::move(*admission), std::move(session)};
    const auto answer = hostClient_->prepareHost(acceptance);
    // Only the answer prepared yields "host_preflight_prepared"; whatever else the client returns
    // counts as unavailable.
    return ChatGPTTaskSeatHostInvocationResult{ChatGPTTaskSeatHostInvocationBoundaryProjection{answer == ChatGPTTaskSeatHostInvocationClientResult::prepared
                                                              ? "host_preflight_prepared"
                                                              : "host_unavailable"}};
}

} // namespace tessory::storage

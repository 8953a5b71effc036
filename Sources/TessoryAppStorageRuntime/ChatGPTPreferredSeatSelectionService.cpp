/*
 * Changes the preferred seat in two steps, so that a confirmation applies to exactly the state it
 * was given for. `prepare` loads the registry, checks the seat and its status, and returns a
 * candidate holding the revisions and digests it saw; it saves no registry. `apply` loads
 * everything again, compares it with the candidate, rebuilds the same successor and saves it under
 * a writer lease. Both steps share the loading and checking helpers, and no registry is kept in
 * the service between calls.
 */
#include "TessoryAppStorageRuntime/ChatGPTPreferredSeatSelectionService.hpp"

#include "TessoryAppStorageRuntime/SeatServiceConsent.hpp"

#include "TessoryPlatform/Clock.hpp"

#include <algorithm>

namespace tessory::storage {

namespace {

using Error = ChatGPTPreferredSeatSelectionError;
using foundation::FoundationDate;

constexpr auto kCandidateWindow = std::chrono::seconds(300);
constexpr auto kLeaseDuration = std::chrono::seconds(60);
const char* const kConsentPrefix = "preferred-seat";
const char* const kLeaseOwner = "tessory-preferred-seat-selection";

} // namespace

const char* ChatGPTPreferredSeatSelectionError::what() const noexcept {
    switch (case_) {
    case Case::unavailable: return "unavailable";
    case Case::recoveryRequired: return "recoveryRequired";
    case Case::unknownSeat: return "unknownSeat";
    case Case::wrongIntegration: return "wrongIntegration";
    case Case::statusNotVerified: return "statusNotVerified";
    case Case::stale: return "stale";
    case Case::confirmationRequired: return "confirmationRequired";
    case Case::conflict: return "conflict";
    }
    // Reached only if `case_` holds a value that is none of the enumerators above.
    return "ChatGPTPreferredSeatSelectionError";
}

// The flag is computed from the member `state`, not from the moved-from parameter. Members
// initialise in declaration order, so `state` has to stay declared before
// `explicitConfirmationRequired`.
ChatGPTPreferredSeatSelectionProjection::ChatGPTPreferredSeatSelectionProjection(std::string stateText)
    : state(std::move(stateText)), explicitConfirmationRequired(state == "confirmation_required") {}

nlohmann::json ChatGPTPreferredSeatSelectionProjection::toJson() const {
    return nlohmann::json{{"state", state},
                          {"futureTasksOnly", futureTasksOnly},
                          {"existingTaskBindingsPreserved", existingTaskBindingsPreserved},
                          {"changesCurrentChatGPTLogin", changesCurrentChatGPTLogin},
                          {"automaticQuotaRotationEnabled", automaticQuotaRotationEnabled},
                          {"explicitConfirmationRequired", explicitConfirmationRequired},
                          {"maximumConfirmationAgeSeconds", maximumConfirmationAgeSeconds},
                          {"willExecute", willExecute}};
}

// The function-local static is built once, on first use and thread-safely, so the returned
// reference stays valid for later callers.
const foundation::DomainID<foundation::RecordDomain>& ChatGPTPreferredSeatSelectionService::registryRecordID() {
    static const foundation::DomainID<foundation::RecordDomain> identifier("account-seat-registry");
    return identifier;
}

const foundation::DomainID<foundation::IntegrationDomain>& ChatGPTPreferredSeatSelectionService::chatGPTIntegrationID() {
    static const foundation::DomainID<foundation::IntegrationDomain> identifier("chatgpt");
    return identifier;
}

ChatGPTPreferredSeatSelectionService::ChatGPTPreferredSeatSelectionService(
    boundary::TessoryIdentityChannel channel, ApplicationSupportContainerResolver resolveApplicationSupportContainer,
    SeatServiceClock now)
    : channel_(channel), resolveContainer_(std::move(resolveApplicationSupportContainer)), clock_(std::move(now)) {}

ChatGPTPreferredSeatSelectionService ChatGPTPreferredSeatSelectionService::system(boundary::TessoryIdentityChannel channel,
                                                                                 SeatServiceClock now) {
    // An empty clock is replaced here because `prepare` and `apply` call `clock_` without testing
    // it.
    if (!now) now = [] { return foundation::dateFromWallTime(platform::SystemClock().wallNow()); };
    return ChatGPTPreferredSeatSelectionService(
        channel,
        [] {
            // Runs when the resolver is called, not when the service is built, so a missing
            // container surfaces as `unavailable` from the operation that needed it.
            auto container = systemApplicationSupportContainer();
            if (!container) throw Error(Error::Case::unavailable);
            return *container;
        },
        std::move(now));
}

// Opens a new session on each call and returns it together with the registry, binding and revision
// read through it, so that `apply` can save through the same session it loaded from.
SeatRegistryContext ChatGPTPreferredSeatSelectionService::loadRegistry(FoundationDate at) const {
    if (!isFiniteDate(at)) throw Error(Error::Case::stale);
    const AppManagedStorageRuntime runtime(channel_, std::nullopt, resolveContainer_);
    auto session = runtime.activate(selfIssuedOperationAuthorization(kConsentPrefix, runtime.expectedRootReference(),
                                                                     foundation::StorageConsentPurpose::configureRoot, at),
                                    at);
    foundation::AccountSeatRegistryStoreBinding binding{session.rootReference().id(), registryRecordID()};
    auto outcome = session.store().loadAccountSeatRegistry(binding);
    const auto* loaded = outcome.loaded();
    if (!loaded) {
        // Without a loaded registry the outcome must carry a diagnostic, which is dereferenced
        // here. Only `unavailable` keeps its meaning; every other code becomes `recoveryRequired`.
        if (outcome.diagnostic()->code == foundation::AccountSeatRegistryStoreDiagnosticCode::unavailable) {
            throw Error(Error::Case::unavailable);
        }
        throw Error(Error::Case::recoveryRequired);
    }
    // The revision beside the registry and the one inside its snapshot must agree, since `apply`
    // later compares and saves against this single number.
    if (loaded->revision != loaded->registry.snapshot().revision()) throw Error(Error::Case::recoveryRequired);
    return SeatRegistryContext{std::move(session), std::move(binding), loaded->registry, loaded->revision};
}

// The result refers into `registry`, which must outlive it. A seat that is present but not
// registered is skipped and ends as `unknownSeat`, just like an absent ID; `wrongIntegration` is
// reported only for a registered seat.
const foundation::AccountSeatRecord& ChatGPTPreferredSeatSelectionService::requireSelectableSeat(
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
    const foundation::AccountSeatRegistry& registry) const {
    for (const auto& seat : registry.snapshot().seats()) {
        if (seat.seatID != seatID || seat.registrationState != foundation::AccountSeatRegistrationState::registered) {
            continue;
        }
        if (seat.integrationID != chatGPTIntegrationID()) throw Error(Error::Case::wrongIntegration);
        return seat;
    }
    throw Error(Error::Case::unknownSeat);
}

ChatGPTPreferredSeatSelectionService::VerifiedStatus ChatGPTPreferredSeatSelectionService::loadVerifiedStatus(
    const foundation::AccountSeatRecord& seat, const foundation::AccountSeatRegistry& registry, FoundationDate at) const {
    const AccountSeatStorageRuntime runtime(registry, seat.seatID, channel_, resolveContainer_);
    auto session = runtime.activate(registry,
                                    selfIssuedOperationAuthorization(kConsentPrefix, runtime.expectedRootReference(),
                                                                     foundation::StorageConsentPurpose::configureRoot, at),
                                    at);
    const auto outcome = ChatGPTAccountSeatStatusStore(std::move(session)).load();
    const auto* loaded = outcome.loaded();
    if (!loaded) {
        // An unavailable status means that this seat is unverified, not that the service is
        // unavailable; other load failures ask for recovery.
        if (outcome.notLoaded() == ChatGPTAccountSeatStatusLoadOutcome::NotLoaded::unavailable) {
            throw Error(Error::Case::statusNotVerified);
        }
        throw Error(Error::Case::recoveryRequired);
    }
    const auto& snapshot = loaded->snapshot;
    // The status has to belong to this seat and to its state root, and be both verified and still
    // fresh at `at`. Failing any one of these gives the same error.
    if (snapshot.seatID() != seat.seatID || snapshot.rootReferenceID() != seat.stateRootReferenceID ||
        !snapshot.verified() || !snapshot.isFresh(at)) {
        throw Error(Error::Case::statusNotVerified);
    }
    return VerifiedStatus{snapshot, loaded->revision};
}

ChatGPTPreferredSeatSelectionPreparation ChatGPTPreferredSeatSelectionService::prepare(
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID) const {
    const auto now = clock_();
    const auto context = loadRegistry(now);
    const auto& seat = requireSelectableSeat(seatID, context.registry);
    // Returned before the status is loaded, so a seat that is already preferred needs no verified
    // status.
    if (context.registry.snapshot().preferredSeatID() == seat.seatID) {
        return {ChatGPTPreferredSeatSelectionPreparation::AlreadyPreferred{
            ChatGPTPreferredSeatSelectionProjection("already_preferred")}};
    }
    const auto status = loadVerifiedStatus(seat, context.registry, now);
    // The selection is tried on a copy. `seat` refers into the untouched `context.registry`, so
    // changing the successor cannot invalidate it.
    auto successor = context.registry;
    (void)successor.selectPreferredSeat(seat.seatID, now);
    // Selecting a preferred seat must leave existing task bindings as they were; a successor that
    // alters them is refused.
    if (successor.snapshot().taskBindings() != context.registry.snapshot().taskBindings()) {
        throw Error(Error::Case::conflict);
    }
    // The two digests pin the registry before and after the change. `apply` uses the first to
    // detect a change in between and the second to recognise the finished result.
    const auto registryBinding = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    const auto successorBinding = foundation::FoundationIntegrity::payloadDigest(successor.snapshot());
    return {ChatGPTPreferredSeatSelectionCandidate{ChatGPTPreferredSeatSelectionProjection("confirmation_required"),
                                                   seat.seatID, now, now + kCandidateWindow, context.revision,
                                                   registryBinding, successorBinding, status.revision, status.snapshot}};
}

ChatGPTPreferredSeatSelectionResult ChatGPTPreferredSeatSelectionService::apply(
    const ChatGPTPreferredSeatSelectionCandidate& candidate, bool explicitlyConfirmed) const {
    using Result = ChatGPTPreferredSeatSelectionResult;
    if (!explicitlyConfirmed) throw Error(Error::Case::confirmationRequired);
    const auto now = clock_();
    // Both ends are inclusive: a candidate proposed at second 1000 is valid until 1300, so 1000
    // and 1300 pass while 999 and 1301 are stale. A clock set back before the proposal is
    // therefore refused too.
    if (!(candidate.proposedAt <= now && now <= candidate.validUntil)) throw Error(Error::Case::stale);

    const auto context = loadRegistry(now);
    const auto digest = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    // Has to precede the revision check. If the candidate was prepared at revision 7 and the store
    // now holds its successor at revision 8, the check below would report a conflict; here the
    // repeated call returns `duplicate` with revision 8.
    if (digest == candidate.expectedSuccessorBinding &&
        context.registry.snapshot().preferredSeatID() == candidate.seatID) {
        return Result{Result::Kind::duplicate, context.revision};
    }
    if (context.revision != candidate.registryRevision || digest != candidate.registryBinding) {
        throw Error(Error::Case::conflict);
    }
    const auto& seat = requireSelectableSeat(candidate.seatID, context.registry);
    const auto status = loadVerifiedStatus(seat, context.registry, now);
    // A status can be fresh and verified and still not be the one the candidate was prepared with,
    // so both revision and content must match.
    if (status.revision != candidate.statusRevision || !(status.snapshot == candidate.status)) {
        throw Error(Error::Case::conflict);
    }
    // Replays the selection with `proposedAt` rather than `now`, giving it the same input as in
    // `prepare`; the digest comparison below relies on that.
    auto successor = context.registry;
    (void)successor.selectPreferredSeat(candidate.seatID, candidate.proposedAt);
    if (successor.snapshot().taskBindings() != context.registry.snapshot().taskBindings() ||
        foundation::FoundationIntegrity::payloadDigest(successor.snapshot()) != candidate.expectedSuccessorBinding) {
        throw Error(Error::Case::conflict);
    }

    // The writer lease is requested only after every check has passed, so a refused candidate
    // never takes it. The save below also receives `context.revision`, the revision those checks
    // were made against.
    auto& coordinator = context.session.coordinator();
    const auto [lease, authorization] = acquireStoreWriter(
        coordinator, context.session.rootReference().id(),
        foundation::DomainID<foundation::StoreLeaseDomain>("preferred-seat-lease-" + seatServiceToken()),
        foundation::DomainID<foundation::StoreOwnerDomain>(kLeaseOwner), now, kLeaseDuration);
    (void)lease;
    const auto& snapshot = context.registry.snapshot();
    // The record's creation time: its first seat's registration.
    FoundationDate createdAt = snapshot.updatedAt();
    // `min_element` returns the end iterator for an empty list, which must not be dereferenced;
    // `updatedAt` stands in then. Seats created at 30, 10 and 20 give 10.
    if (!snapshot.seats().empty()) {
        createdAt = std::min_element(snapshot.seats().begin(), snapshot.seats().end(), [](const auto& left, const auto& right) {
                        return left.createdAt < right.createdAt;
                    })->createdAt;
    }
    try {
        const auto saved = context.session.store().saveAccountSeatRegistry(successor, context.binding, context.revision,
                                                                           createdAt, authorization, coordinator, now);
        coordinator.release(authorization.leaseID(), authorization.ownerID(), authorization.rootReferenceID());
        // Any kind other than `applied` is reported as `duplicate`, with the revision the store
        // returned.
        return Result{saved.kind == foundation::AccountSeatRegistryStoreSaveResult::Kind::applied ? Result::Kind::applied
                                                                                                 : Result::Kind::duplicate,
                      saved.revision};
    } catch (...) {
        // Captured before the second release, whose own exception would otherwise be the current
        // one.
        const auto failure = std::current_exception();
        try {
            coordinator.release(authorization.leaseID(), authorization.ownerID(), authorization.rootReferenceID());
        } catch (...) {
            // Already released, or never to be: the failure that matters is the first.
        }
        try {
            // Registry and store errors become `conflict`; any other exception leaves `apply` with
            // its original type.
            std::rethrow_exception(failure);
        } catch (const foundation::AccountSeatRegistryError&) {
            throw Error(Error::Case::conflict);
        } catch (const foundation::DurableStoreError&) {
            throw Error(Error::Case::conflict);
        }
    }
}

} // namespace tessory::storage

#pragma once
// The steps the two-step seat services share: reading the registry of the
// app-managed root, requiring a registered ChatGPT seat, reading its verified
// status, and saving a successor registry under the root's writer lease.
// Templates over the service's error type, whose Case names unavailable,
// recoveryRequired, stale, unknownSeat, wrongIntegration, statusNotVerified
// and conflict. Internal to the storage runtime.

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTPreferredSeatSelectionService.hpp"
#include "TessoryAppStorageRuntime/seats/SeatServiceConsent.hpp"

#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::storage {

// The registry of the app-managed root as one seat service operation reads it.
struct SeatRegistryContext {
    AppManagedStorageSession session;
    foundation::AccountSeatRegistryStoreBinding binding;
    foundation::AccountSeatRegistry registry;
    std::uint64_t revision;
};

struct VerifiedSeatStatus {
    ChatGPTAccountSeatStatusSnapshot snapshot;
    std::uint64_t revision;
};

namespace seatservice {

inline const foundation::DomainID<foundation::RecordDomain>& registryRecordID() {
    static const foundation::DomainID<foundation::RecordDomain> identifier("account-seat-registry");
    return identifier;
}

inline const foundation::DomainID<foundation::IntegrationDomain>& chatGPTIntegrationID() {
    static const foundation::DomainID<foundation::IntegrationDomain> identifier("chatgpt");
    return identifier;
}

// How long a prepared candidate may be committed.
inline constexpr auto kCandidateWindow = std::chrono::seconds(300);

// The given clock, or the system's wall clock when none is given.
inline SeatServiceClock wallClockUnlessGiven(SeatServiceClock now) {
    if (!now) now = [] { return foundation::dateFromWallTime(platform::SystemClock().wallNow()); };
    return now;
}

template <class Error>
SeatRegistryContext loadRegistry(boundary::TessoryIdentityChannel channel,
                                 const ApplicationSupportContainerResolver& resolver, const std::string& consentPrefix,
                                 foundation::FoundationDate at) {
    if (!isFiniteDate(at)) throw Error(Error::Case::stale);
    const AppManagedStorageRuntime runtime(channel, std::nullopt, resolver);
    auto session =
        runtime.activate(selfIssuedOperationAuthorization(consentPrefix, runtime.expectedRootReference(),
                                                          foundation::StorageConsentPurpose::configureRoot, at),
                         at);
    foundation::AccountSeatRegistryStoreBinding binding{session.rootReference().id(), registryRecordID()};
    auto outcome = session.store().loadAccountSeatRegistry(binding);
    const auto* loaded = outcome.loaded();
    if (!loaded) {
        if (outcome.diagnostic()->code == foundation::AccountSeatRegistryStoreDiagnosticCode::unavailable) {
            throw Error(Error::Case::unavailable);
        }
        throw Error(Error::Case::recoveryRequired);
    }
    if (loaded->revision != loaded->registry.snapshot().revision()) throw Error(Error::Case::recoveryRequired);
    return SeatRegistryContext{std::move(session), std::move(binding), loaded->registry, loaded->revision};
}

// The first registered seat of this identifier (retired ones count as absent),
// which must belong to the ChatGPT integration.
template <class Error>
const foundation::AccountSeatRecord&
requireRegisteredChatGPTSeat(const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                             const foundation::AccountSeatRegistry& registry) {
    for (const auto& seat : registry.snapshot().seats()) {
        if (seat.seatID != seatID || seat.registrationState != foundation::AccountSeatRegistrationState::registered) {
            continue;
        }
        if (seat.integrationID != chatGPTIntegrationID()) throw Error(Error::Case::wrongIntegration);
        return seat;
    }
    throw Error(Error::Case::unknownSeat);
}

// The seat's status, verified, bound to the seat and its root, and observed
// 0 to 300 seconds before `at`.
template <class Error>
VerifiedSeatStatus loadVerifiedStatus(boundary::TessoryIdentityChannel channel,
                                      const ApplicationSupportContainerResolver& resolver,
                                      const std::string& consentPrefix, const foundation::AccountSeatRecord& seat,
                                      const foundation::AccountSeatRegistry& registry, foundation::FoundationDate at) {
    const AccountSeatStorageRuntime runtime(registry, seat.seatID, channel, resolver);
    auto session =
        runtime.activate(registry,
                         selfIssuedOperationAuthorization(consentPrefix, runtime.expectedRootReference(),
                                                          foundation::StorageConsentPurpose::configureRoot, at),
                         at);
    const auto outcome = ChatGPTAccountSeatStatusStore(std::move(session)).load();
    const auto* loaded = outcome.loaded();
    if (!loaded) {
        if (outcome.notLoaded() == ChatGPTAccountSeatStatusLoadOutcome::NotLoaded::unavailable) {
            throw Error(Error::Case::statusNotVerified);
        }
        throw Error(Error::Case::recoveryRequired);
    }
    const auto& snapshot = loaded->snapshot;
    if (snapshot.seatID() != seat.seatID || snapshot.rootReferenceID() != seat.stateRootReferenceID ||
        !snapshot.verified() || !snapshot.isFresh(at)) {
        throw Error(Error::Case::statusNotVerified);
    }
    return VerifiedSeatStatus{snapshot, loaded->revision};
}

// At commit: the candidate's seat, still registered for ChatGPT, with the very
// status revision and snapshot the candidate pinned; otherwise conflict (or
// the error of the seat or status step).
template <class Error, class Candidate>
void requirePinnedStatus(boundary::TessoryIdentityChannel channel, const ApplicationSupportContainerResolver& resolver,
                         const std::string& consentPrefix, const Candidate& candidate,
                         const foundation::AccountSeatRegistry& registry, foundation::FoundationDate at) {
    const auto& seat = requireRegisteredChatGPTSeat<Error>(candidate.seatID, registry);
    const auto status = loadVerifiedStatus<Error>(channel, resolver, consentPrefix, seat, registry, at);
    if (status.revision != candidate.statusRevision || !(status.snapshot == candidate.status)) {
        throw Error(Error::Case::conflict);
    }
}

// Saves the successor against the revision read, holding the root's writer
// lease (60 seconds) only around the save. A registry or store failure of the
// save or of the first release becomes conflict after one more release
// attempt; other failures pass unchanged.
template <class Error>
foundation::AccountSeatRegistryStoreSaveResult
saveUnderWriterLease(const SeatRegistryContext& context, const foundation::AccountSeatRegistry& successor,
                     const std::string& leasePrefix, const std::string& owner, foundation::FoundationDate at) {
    auto& coordinator = context.session.coordinator();
    const auto writer =
        acquireStoreWriter(coordinator, context.session.rootReference().id(),
                           foundation::DomainID<foundation::StoreLeaseDomain>(leasePrefix + seatServiceToken()),
                           foundation::DomainID<foundation::StoreOwnerDomain>(owner), at, std::chrono::seconds(60));
    const auto& authorization = writer.second;
    // The record's creation time: its first seat's registration.
    const auto& snapshot = context.registry.snapshot();
    foundation::FoundationDate createdAt = snapshot.updatedAt();
    if (!snapshot.seats().empty()) {
        createdAt =
            std::min_element(snapshot.seats().begin(), snapshot.seats().end(), [](const auto& left, const auto& right) {
                return left.createdAt < right.createdAt;
            })->createdAt;
    }
    try {
        const auto saved = context.session.store().saveAccountSeatRegistry(successor, context.binding, context.revision,
                                                                           createdAt, authorization, coordinator, at);
        coordinator.release(authorization.leaseID(), authorization.ownerID(), authorization.rootReferenceID());
        return saved;
    } catch (...) {
        const auto failure = std::current_exception();
        try {
            coordinator.release(authorization.leaseID(), authorization.ownerID(), authorization.rootReferenceID());
        } catch (...) {
            // Already released, or never to be: the failure that matters is the first.
        }
        try {
            std::rethrow_exception(failure);
        } catch (const foundation::AccountSeatRegistryError&) {
            throw Error(Error::Case::conflict);
        } catch (const foundation::DurableStoreError&) {
            throw Error(Error::Case::conflict);
        }
    }
}

} // namespace seatservice
} // namespace tessory::storage

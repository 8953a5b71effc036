#include "Surface/projections/AccountSeatPoolSurfaceAdapter.hpp"

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"
#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <chrono>
#include <map>

namespace tessory::app {

namespace {

using boundary::TessoryIdentityChannel;

foundation::FoundationDate systemNow() {
    return std::chrono::time_point_cast<foundation::FoundationMilliseconds>(std::chrono::system_clock::now());
}

// The user's Application Support container; unavailable when it cannot be resolved.
storage::ApplicationSupportContainerResolver userContainer() {
    return storage::systemApplicationSupportContainerResolver(
        storage::AppManagedStorageRuntimeError(storage::AppManagedStorageRuntimeError::Case::containerUnavailable));
}

AccountSeatStatusReading readSeatStatus(const foundation::AccountSeatRegistry& registry,
                                        const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                                        const storage::ApplicationSupportContainerResolver& resolveContainer,
                                        foundation::FoundationDate observedAt) {
    using Outcome = AccountSeatStatusReading::Outcome;
    std::optional<storage::AccountSeatStorageSession> session;
    try {
        const storage::AccountSeatStorageRuntime runtime(registry, seatID, TessoryIdentityChannel::final,
                                                         resolveContainer);
        session.emplace(runtime.activate(
            registry, AccountSeatPoolSurfaceAdapter::authorization(runtime.expectedRootReference(), observedAt),
            observedAt));
    } catch (const std::exception&) {
        return {Outcome::storageUnavailable};
    }
    const auto outcome = storage::ChatGPTAccountSeatStatusStore(*session).load();
    if (const auto* loaded = outcome.loaded()) {
        const double age = (foundation::millisecondsSince1970(observedAt) -
                            foundation::millisecondsSince1970(loaded->snapshot.observedAt())) /
            1000.0;
        return {Outcome::loaded, loaded->snapshot.verified(), age, loaded->snapshot.plan()};
    }
    switch (*outcome.notLoaded()) {
    case storage::ChatGPTAccountSeatStatusLoadOutcome::NotLoaded::unavailable: return {Outcome::unavailable};
    case storage::ChatGPTAccountSeatStatusLoadOutcome::NotLoaded::recoveryRequired: return {Outcome::recoveryRequired};
    case storage::ChatGPTAccountSeatStatusLoadOutcome::NotLoaded::futureUnsupported:
        return {Outcome::futureUnsupported};
    }
    return {Outcome::storageUnavailable};
}

} // namespace

AccountSeatPoolSurfaceAdapter::AccountSeatPoolSurfaceAdapter()
    : AccountSeatPoolSurfaceAdapter(systemNow, userContainer()) {}

AccountSeatPoolSurfaceAdapter::AccountSeatPoolSurfaceAdapter(
    Now now, storage::ApplicationSupportContainerResolver resolveContainer)
    : now_(std::move(now)), resolveContainer_(std::move(resolveContainer)) {}

const foundation::DomainID<foundation::RecordDomain>& AccountSeatPoolSurfaceAdapter::registryRecordID() {
    static const foundation::DomainID<foundation::RecordDomain> id("account-seat-registry");
    return id;
}

storage::AppManagedStorageOperationAuthorization
AccountSeatPoolSurfaceAdapter::authorization(const foundation::StorageRootReference& root,
                                             foundation::FoundationDate at) {
    const auto token = platform::Uuid::random().lowercaseString();
    const auto purpose = foundation::StorageConsentPurpose::configureRoot;
    const foundation::StorageConsentRequest request(
        foundation::DomainID<foundation::ConsentRequestDomain>("account-seat-surface-" + token), root, purpose,
        foundation::StorageConsentPolicy::minimumScopes(purpose), foundation::FoundationComponent::surfaceProjection,
        at, at + std::chrono::seconds(60), foundation::FoundationVersions::schema);
    const foundation::StorageConsentReceipt receipt(
        foundation::DomainID<foundation::ReceiptDomain>("account-seat-surface-receipt-" + token), request,
        foundation::StorageConsentState::granted, at);
    return storage::AppManagedStorageOperationAuthorization(request, receipt, at);
}

AccountSeatPoolSurfaceProjection AccountSeatPoolSurfaceAdapter::read() const {
    const auto observedAt = now_();
    std::optional<foundation::AccountSeatRegistry> registry;
    try {
        const storage::AppManagedStorageRuntime runtime(TessoryIdentityChannel::final, std::nullopt, resolveContainer_);
        const auto session = runtime.activate(authorization(runtime.expectedRootReference(), observedAt), observedAt);
        const auto outcome = session.store().loadAccountSeatRegistry(
            foundation::AccountSeatRegistryStoreBinding{session.rootReference().id(), registryRecordID()});
        if (const auto* loaded = outcome.loaded()) registry.emplace(loaded->registry);
    } catch (const std::exception&) {
        registry.reset();
    }
    if (!registry) return AccountSeatPoolSurfaceProjection::productionUnavailable();

    AccountSeatRegistryFacts facts;
    std::map<std::string, foundation::DomainID<foundation::ExecutionSeatDomain>> seatIDs;
    const auto& snapshot = registry->snapshot();
    for (const auto& seat : snapshot.seats()) {
        facts.seats.push_back({seat.seatID.rawValue(), seat.label.rawValue(), seat.integrationID.rawValue(),
                               seat.registrationState == foundation::AccountSeatRegistrationState::registered});
        seatIDs.emplace(seat.seatID.rawValue(), seat.seatID);
    }
    for (const auto& binding : snapshot.taskBindings()) facts.taskBindingSeatIDs.push_back(binding.seatID.rawValue());
    if (snapshot.preferredSeatID()) facts.preferredSeatID = snapshot.preferredSeatID()->rawValue();

    return AccountSeatPool::project(facts, [&](const AccountSeatRegistryFacts::Seat& seat) {
        return readSeatStatus(*registry, seatIDs.at(seat.seatID), resolveContainer_, observedAt);
    });
}

// The production service of a channel: the user's container and the given clock.
constexpr auto systemSelectionService = &storage::ChatGPTPreferredSeatSelectionService::system;

AccountSeatPreferenceSelectionAdapter::AccountSeatPreferenceSelectionAdapter()
    : service_(systemSelectionService(TessoryIdentityChannel::final, systemNow)) {}

AccountSeatPreferenceSelectionAdapter::AccountSeatPreferenceSelectionAdapter(
    storage::ChatGPTPreferredSeatSelectionService service)
    : service_(std::move(service)) {}

AccountSeatPreferencePreparation AccountSeatPreferenceSelectionAdapter::prepare(const std::string& seatID) const {
    const auto preparation = service_.prepare(foundation::DomainID<foundation::ExecutionSeatDomain>(seatID));
    return preparation.alreadyPreferred() ? AccountSeatPreferencePreparation::alreadyPreferred
                                          : AccountSeatPreferencePreparation::confirmationRequired;
}

} // namespace tessory::app

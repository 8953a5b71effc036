#pragma once
// Fixtures of the storage-root and seat tests: consents, authorizations and
// registries with seats.

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace tessory::storage::seattesting {

// The names every seat test uses, brought in by `using namespace seattesting`.
using boundary::TessoryIdentityChannel;
using foundation::DomainID;
using foundation::FoundationDate;
using foundation::StorageConsentPurpose;
using tessory::testing::errorOf;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

inline FoundationDate millis(double value) { return foundation::dateFromMillisecondsSince1970(value); }
inline FoundationDate seconds(double value) { return millis(value * 1000); }

inline DomainID<foundation::ExecutionSeatDomain> seatID(const std::string& text) {
    return DomainID<foundation::ExecutionSeatDomain>(text);
}
inline DomainID<foundation::StorageRootReferenceDomain> rootID(const std::string& text) {
    return DomainID<foundation::StorageRootReferenceDomain>(text);
}
inline DomainID<foundation::TaskDomain> taskID(const std::string& text) {
    return DomainID<foundation::TaskDomain>(text);
}
inline DomainID<foundation::ProjectDomain> projectID(const std::string& text) {
    return DomainID<foundation::ProjectDomain>(text);
}

inline foundation::StorageRootReference appManaged(const std::string& id) {
    return foundation::StorageRootReference(rootID(id), foundation::StorageRootOwnership::appManaged, std::nullopt);
}

inline foundation::StorageConsentRequest consentRequest(const foundation::StorageRootReference& root,
                                                        foundation::StorageConsentPurpose purpose,
                                                        FoundationDate issuedAt,
                                                        std::optional<FoundationDate> expiresAt) {
    return foundation::StorageConsentRequest(DomainID<foundation::ConsentRequestDomain>("consent-request"), root,
                                             purpose, foundation::StorageConsentPolicy::minimumScopes(purpose),
                                             foundation::FoundationComponent::hostArtifact, issuedAt, expiresAt);
}

// A granted consent for the purpose on the root, decided at issue, valid 60 s.
inline AppManagedStorageOperationAuthorization authorization(const foundation::StorageRootReference& root,
                                                             foundation::StorageConsentPurpose purpose,
                                                             FoundationDate at) {
    const auto request = consentRequest(root, purpose, at, at + std::chrono::seconds(60));
    const foundation::StorageConsentReceipt receipt(DomainID<foundation::ReceiptDomain>("consent-receipt"), request,
                                                    foundation::StorageConsentState::granted, at);
    return AppManagedStorageOperationAuthorization(request, receipt, at);
}

inline foundation::AccountSeatRegistry
registryWith(std::initializer_list<std::pair<std::string, std::string>> seatsAndRoots, FoundationDate at = millis(1000),
             const std::string& integration = "chatgpt") {
    foundation::AccountSeatRegistry registry(rootID("app-managed-final-storage-v1"), at);
    for (const auto& [seat, root] : seatsAndRoots) {
        registry.registerSeat(seatID(seat), DomainID<foundation::IntegrationDomain>(integration), rootID(root),
                              foundation::AccountSeatLabel::validating("Seat " + seat), at);
    }
    return registry;
}

inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

} // namespace tessory::storage::seattesting

/*
 * Builds a matching request and granted receipt in memory and wraps them as the authorization for
 * opening a storage session; the token and the date test are small helpers for the seat services.
 */
#include "TessoryAppStorageRuntime/seats/SeatServiceConsent.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <cmath>

namespace tessory::storage {

std::string seatServiceToken() { return platform::Uuid::random().lowercaseString(); }

AppManagedStorageOperationAuthorization selfIssuedOperationAuthorization(const std::string& prefix,
                                                                         const foundation::StorageRootReference& root,
                                                                         foundation::StorageConsentPurpose purpose,
                                                                         foundation::FoundationDate at) {
    // One token serves both identifiers, so a request and its receipt can be matched: prefix
    // "task-host" and token T give "task-host-request-T" and "task-host-receipt-T".
    const auto token = seatServiceToken();
    const foundation::StorageConsentRequest request(
        foundation::DomainID<foundation::ConsentRequestDomain>(prefix + "-request-" + token), root, purpose,
        foundation::StorageConsentPolicy::minimumScopes(purpose), foundation::FoundationComponent::hostArtifact, at,
        at + std::chrono::seconds(60), foundation::FoundationVersions::schema);
    const foundation::StorageConsentReceipt receipt(
        foundation::DomainID<foundation::ReceiptDomain>(prefix + "-receipt-" + token), request,
        foundation::StorageConsentState::granted, at);
    return AppManagedStorageOperationAuthorization(request, receipt, at);
}

// NaN and both infinities fail, so callers can reject such a time before calculating an expiry
// from it.
bool isFiniteDate(foundation::FoundationDate date) { return std::isfinite(foundation::millisecondsSince1970(date)); }

} // namespace tessory::storage

/*
 * Builds the values the consent tests share, with defaults so that a test states only what it
 * varies. A root reference goes into a request, and a request goes into its receipt. Times are
 * plain millisecond numbers that are converted here.
 */
#pragma once
// Builders for the consent tests: requests, receipts and error capture.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/consent/StorageConsentRequest.hpp"

#include <optional>
#include <string>

namespace tessory::foundation::testing {

inline const DomainID<StorageRootReferenceDomain> kConsentRoot("root-1");

// The error a call throws, if it throws that type.
using tessory::testing::errorOf;

inline StorageRootReference appRoot(const DomainID<StorageRootReferenceDomain>& id = kConsentRoot) {
    return StorageRootReference(id, StorageRootOwnership::appManaged, std::nullopt);
}

inline StorageConsentRequest consentRequest(const std::string& id, double issuedAt,
                                            StorageConsentPurpose purpose = StorageConsentPurpose::writeRecords,
                                            std::optional<double> expiresAt = std::nullopt,
                                            const StorageRootReference& root = appRoot()) {
    // Stays empty unless a time is given, so requests do not expire by default.
    std::optional<FoundationDate> expiry;
    if (expiresAt) expiry = millis(*expiresAt);
    // The scopes come from the policy for the purpose, because the constructor refuses a set that
    // is not the minimal one. A decision time before issuedAt makes consentReceipt throw in turn.
    return StorageConsentRequest(DomainID<ConsentRequestDomain>(id), root, purpose,
                                 StorageConsentPolicy::minimumScopes(purpose), FoundationComponent::foundation,
                                 millis(issuedAt), expiry);
}

inline StorageConsentReceipt consentReceipt(const std::string& id, const StorageConsentRequest& request,
                                            StorageConsentState state, double decidedAt) {
    return StorageConsentReceipt(DomainID<ReceiptDomain>(id), request, state, millis(decidedAt));
}

} // namespace tessory::foundation::testing

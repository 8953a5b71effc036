/*
 * Checks that a migration was explicitly confirmed under a consent still in force, and issues a
 * confirmation that is valid for a limited time. It replays the request, the grant and the later
 * receipts into a temporary ledger, then asks that ledger for the state at the moment of
 * confirming.
 */
#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"
#include "TessoryFoundation/consent/StorageConsentLedger.hpp"

#include <algorithm>

namespace tessory::foundation {

DurableConsentMigrationConfirmation DurableConsentMigrationConfirmation::confirming(
    const StorageConfirmationPlan& plan, const StorageConsentRequest& consentRequest,
    const StorageConsentReceipt& grantReceipt, const std::vector<StorageConsentReceipt>& subsequentReceipts,
    FoundationDate confirmedAt, FoundationDate validUntil, bool explicitlyConfirmed) {
    StorageConsentLedger consent;
    consent.registerRequest(consentRequest);
    consent.record(grantReceipt);
    auto later = subsequentReceipts;
    // Later receipts are replayed by decision time, whatever order the caller passed; the receipt
    // id breaks ties, so equal times give a repeatable order.
    std::stable_sort(later.begin(), later.end(), [](const auto& left, const auto& right) {
        if (left.decidedAt() != right.decidedAt()) return left.decidedAt() < right.decidedAt();
        return left.receiptID().rawValue() < right.receiptID().rawValue();
    });
    for (const auto& receipt : later) consent.record(receipt);

    // One failed condition is enough to refuse, and the error does not say which. The window must
    // be longer than zero and may be exactly kMaximumWindowSeconds long.
    const bool confirmed = explicitlyConfirmed && plan.action() == StorageConfirmationAction::migrate &&
        plan.requiresExplicitConfirmation() && plan.rootReferenceID() == consentRequest.rootReference().id() &&
        plan.consentRequestID() == consentRequest.requestID() &&
        consentRequest.purpose() == StorageConsentPurpose::migrateRecords &&
        grantReceipt.requestID() == consentRequest.requestID() &&
        consent.state(consentRequest.requestID(), confirmedAt) == StorageConsentState::granted &&
        confirmedAt < validUntil && validUntil - confirmedAt <= FoundationSeconds(kMaximumWindowSeconds);
    if (!confirmed) throw ConsentMigrationError(ConsentMigrationError::Case::confirmationRequired);
    return {plan.rootReferenceID(),
            consentRequest.requestID(),
            grantReceipt.receiptID(),
            plan.idempotencyKey(),
            confirmedAt,
            validUntil};
}

} // namespace tessory::foundation

/*
 * Turns a recover-backup plan and its consent request into a permission value, or throws
 * confirmationRequired without creating one. The check runs inside the constructor's first member
 * initializer, and the remaining members are then filled from the plan and the arguments.
 */
#include "TessoryFoundation/consent/DurableConsentRecoveryConfirmation.hpp"

#include "TessoryFoundation/consent/DurableStorageConsentLedger.hpp"

namespace tessory::foundation {

namespace {

// Hands back the plan it was given so the check can sit inside an initializer expression.
const StorageConfirmationPlan& requireConfirmable(const StorageConfirmationPlan& plan,
                                                  const StorageConsentRequest& request, FoundationDate confirmedAt,
                                                  FoundationDate validUntil, bool explicitlyConfirmed) {
    // The window is open at zero and closed at the limit: equal times fail, exactly 300 seconds
    // passes, 301 fails. No clock is read, so a window lying wholly in the past is accepted here.
    const bool confirmed = explicitlyConfirmed && plan.action() == StorageConfirmationAction::recoverBackup &&
        plan.requiresExplicitConfirmation() && request.purpose() == StorageConsentPurpose::recoverBackup &&
        plan.consentRequestID() == request.requestID() && plan.rootReferenceID() == request.rootReference().id() &&
        confirmedAt < validUntil &&
        validUntil - confirmedAt <= FoundationSeconds(DurableConsentRecoveryConfirmation::kMaximumWindowSeconds);
    if (!confirmed) throw DurableConsentLedgerError(DurableConsentLedgerError::Case::confirmationRequired);
    return plan;
}

} // namespace

DurableConsentRecoveryConfirmation::DurableConsentRecoveryConfirmation(
    const StorageConfirmationPlan& plan, const StorageConsentRequest& consentRequest, DomainID<RecordDomain> recordID,
    FoundationDate confirmedAt, FoundationDate validUntil, bool explicitlyConfirmed)
    : rootReferenceID_(
          requireConfirmable(plan, consentRequest, confirmedAt, validUntil, explicitlyConfirmed).rootReferenceID()),
      recordID_(std::move(recordID)), confirmationKey_(plan.idempotencyKey()), confirmedAt_(confirmedAt),
      validUntil_(validUntil) {}

std::string DurableConsentRecoveryConfirmation::description() const {
    return "DurableConsentRecoveryConfirmation(root: opaque, record: " + recordID_.rawValue() + ")";
}

} // namespace tessory::foundation

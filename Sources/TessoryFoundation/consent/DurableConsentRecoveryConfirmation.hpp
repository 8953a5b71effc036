#pragma once
// The user's explicit, short-lived permission to restore a consent-ledger
// record from its backup (the backup recovery and the migration rollback).
// Formed only from an explicit recover-backup plan and its consent request,
// with a window of at most 300 seconds; whether it is still valid when used
// is decided by the operation that uses it. Its description hides the root.

#include "TessoryFoundation/consent/StorageConfirmationPlan.hpp"

#include <string>

namespace tessory::foundation {

class DurableConsentRecoveryConfirmation {
public:
    static constexpr double kMaximumWindowSeconds = 300;

    // Throws DurableConsentLedgerError::confirmationRequired unless the user
    // confirmed, the plan is an explicit recoverBackup plan for this request
    // and its root, the request's purpose is recoverBackup, and validUntil
    // lies after confirmedAt by at most 300 seconds.
    DurableConsentRecoveryConfirmation(const StorageConfirmationPlan& plan, const StorageConsentRequest& consentRequest,
                                       DomainID<RecordDomain> recordID, FoundationDate confirmedAt,
                                       FoundationDate validUntil, bool explicitlyConfirmed);

    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const DomainID<RecordDomain>& recordID() const noexcept { return recordID_; }
    const IdempotencyKey& confirmationKey() const noexcept { return confirmationKey_; }
    FoundationDate confirmedAt() const noexcept { return confirmedAt_; }
    FoundationDate validUntil() const noexcept { return validUntil_; }

    // "DurableConsentRecoveryConfirmation(root: opaque, record: <recordID>)".
    std::string description() const;

    friend bool operator==(const DurableConsentRecoveryConfirmation&,
                           const DurableConsentRecoveryConfirmation&) = default;

private:
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    DomainID<RecordDomain> recordID_;
    IdempotencyKey confirmationKey_;
    FoundationDate confirmedAt_;
    FoundationDate validUntil_;
};

} // namespace tessory::foundation

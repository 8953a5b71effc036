#pragma once
// What a first-version consent-ledger migration needs and leaves behind: the
// confirmation a caller presents, the receipt binding the new record to the
// one it replaced (its identifier and key derived from its fields, so a
// stored receipt cannot disagree with itself), and the append rule that makes
// a repeated receipt a duplicate and another receipt for the same step a
// conflict. Plain values.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryFoundation/consent/StorageConfirmationPlan.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessory::foundation {

enum class ConsentMigrationErrorCase {
    revisionConflict,
    notV0,
    futureUnsupported,
    corruptSource,
    wrongRoot,
    invalidConsentGraph,
    confirmationRequired,
    confirmationExpired,
    invalidRevisionTransition,
    conflictingReceipt,
};

} // namespace tessory::foundation

template <>
struct tessory::platform::RawValueTable<tessory::foundation::ConsentMigrationErrorCase> {
    static constexpr std::array<std::pair<foundation::ConsentMigrationErrorCase, std::string_view>, 10> entries{{
        {foundation::ConsentMigrationErrorCase::revisionConflict, "revisionConflict"},
        {foundation::ConsentMigrationErrorCase::notV0, "notV0"},
        {foundation::ConsentMigrationErrorCase::futureUnsupported, "futureUnsupported"},
        {foundation::ConsentMigrationErrorCase::corruptSource, "corruptSource"},
        {foundation::ConsentMigrationErrorCase::wrongRoot, "wrongRoot"},
        {foundation::ConsentMigrationErrorCase::invalidConsentGraph, "invalidConsentGraph"},
        {foundation::ConsentMigrationErrorCase::confirmationRequired, "confirmationRequired"},
        {foundation::ConsentMigrationErrorCase::confirmationExpired, "confirmationExpired"},
        {foundation::ConsentMigrationErrorCase::invalidRevisionTransition, "invalidRevisionTransition"},
        {foundation::ConsentMigrationErrorCase::conflictingReceipt, "conflictingReceipt"},
    }};
};

namespace tessory::foundation {

class ConsentMigrationError : public platform::CaseError<ConsentMigrationErrorCase> {
public:
    explicit ConsentMigrationError(Case errorCase) noexcept : CaseError(errorCase) {}
    static ConsentMigrationError revisionConflict(std::uint64_t expected, std::uint64_t actual) noexcept {
        ConsentMigrationError error(Case::revisionConflict);
        error.expected_ = expected;
        error.actual_ = actual;
        return error;
    }
    std::uint64_t expected() const noexcept { return expected_; }
    std::uint64_t actual() const noexcept { return actual_; }
    const char* what() const noexcept override;
    friend bool operator==(const ConsentMigrationError& left, const ConsentMigrationError& right) noexcept {
        return left.errorCase() == right.errorCase() &&
            left.expected_ == right.expected_ && left.actual_ == right.actual_;
    }

private:
    std::uint64_t expected_ = 0;
    std::uint64_t actual_ = 0;
};

class DurableConsentMigrationReceipt {
public:
    // Throws ConsentMigrationError::invalidRevisionTransition (target not
    // source + 1), FoundationValidationError::invalidDigest (a digest not 64
    // hexadecimal digits; digests are kept as given) or the key's validation error.
    DurableConsentMigrationReceipt(DomainID<RecordDomain> recordID,
                                   DomainID<StorageRootReferenceDomain> rootReferenceID, std::uint64_t sourceRevision,
                                   std::uint64_t targetRevision, std::string sourceDigest, std::string targetDigest,
                                   IdempotencyKey confirmationKey, FoundationDate completedAt);

    const DomainID<ReceiptDomain>& receiptID() const noexcept { return receiptID_; }
    const DomainID<RecordDomain>& recordID() const noexcept { return recordID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::int64_t sourceSchemaVersion() const noexcept { return 0; }
    std::int64_t targetSchemaVersion() const noexcept { return 1; }
    std::uint64_t sourceRevision() const noexcept { return sourceRevision_; }
    std::uint64_t targetRevision() const noexcept { return targetRevision_; }
    const std::string& sourceDigest() const noexcept { return sourceDigest_; }
    const std::string& targetDigest() const noexcept { return targetDigest_; }
    const IdempotencyKey& confirmationKey() const noexcept { return confirmationKey_; }
    FoundationDate completedAt() const noexcept { return completedAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const DurableConsentMigrationReceipt&, const DurableConsentMigrationReceipt&) = default;

private:
    DomainID<ReceiptDomain> receiptID_;
    DomainID<RecordDomain> recordID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t sourceRevision_;
    std::uint64_t targetRevision_;
    std::string sourceDigest_;
    std::string targetDigest_;
    IdempotencyKey confirmationKey_;
    FoundationDate completedAt_;
    IdempotencyKey idempotencyKey_;
};

enum class ConsentMigrationReceiptResult { appended, duplicate };

struct ConsentMigrationReceiptLedger {
    std::vector<DurableConsentMigrationReceipt> receipts;

    // Throws ConsentMigrationError::conflictingReceipt for a receipt that
    // reuses an identifier or key with other content.
    ConsentMigrationReceiptResult append(const DurableConsentMigrationReceipt& receipt);
};

// The caller's proof that a migration was confirmed, valid for at most 300
// seconds. Build it with confirming(); the fields stay public so the store's
// tests can present exact windows.
struct DurableConsentMigrationConfirmation {
    static constexpr double kMaximumWindowSeconds = 300;

    // Replays the request, its grant and the later receipts (sorted by
    // decision time, then receipt identifier) into a fresh consent ledger,
    // whose errors (StorageBootstrapError) pass unchanged. Then throws
    // ConsentMigrationError::confirmationRequired unless the user confirmed,
    // the plan is an explicit migrate plan for this request and root, the
    // request's purpose is migrateRecords, the grant belongs to it, the
    // consent still reads granted at confirmedAt, and validUntil lies after
    // confirmedAt by at most 300 seconds.
    static DurableConsentMigrationConfirmation
    confirming(const StorageConfirmationPlan& plan, const StorageConsentRequest& consentRequest,
               const StorageConsentReceipt& grantReceipt, const std::vector<StorageConsentReceipt>& subsequentReceipts,
               FoundationDate confirmedAt, FoundationDate validUntil, bool explicitlyConfirmed);

    DomainID<StorageRootReferenceDomain> rootReferenceID;
    DomainID<ConsentRequestDomain> consentRequestID;
    DomainID<ReceiptDomain> consentReceiptID;
    IdempotencyKey confirmationKey;
    FoundationDate confirmedAt;
    FoundationDate validUntil;

    std::string description() const { return "DurableConsentMigrationConfirmation(root: opaque)"; }

    friend bool operator==(const DurableConsentMigrationConfirmation&,
                           const DurableConsentMigrationConfirmation&) = default;
};

template <>
struct JsonCoding<DurableConsentMigrationReceipt> {
    static nlohmann::json encode(const DurableConsentMigrationReceipt& receipt);
    // Re-derives the identifier, schema versions and key; a stored value the
    // other fields do not produce throws ConsentMigrationError::conflictingReceipt.
    static DurableConsentMigrationReceipt decode(JsonValueReader reader);
};

} // namespace tessory::foundation

#pragma once
// The plan of an operation that writes the consent record and then a business
// record: both records with the revision expected of each, and how a failed
// second write is repaired. The idempotency key is derived from the other
// fields, never chosen, so a stored plan cannot disagree with its key.
// Immutable value; any thread.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>

namespace tessory::foundation {

enum class CrossRecordCompensationStrategy { retryBusinessWrite, restoreBusinessBackup };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CrossRecordCompensationStrategy> {
    static constexpr std::array<std::pair<foundation::CrossRecordCompensationStrategy, std::string_view>, 2> entries{{
        {foundation::CrossRecordCompensationStrategy::retryBusinessWrite, "retry_business_write"},
        {foundation::CrossRecordCompensationStrategy::restoreBusinessBackup, "restore_business_backup"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class ConsentBusinessCompensationPlan {
public:
    // Throws ConsentMigrationError::invalidRevisionTransition when both records
    // are the same or an expected revision is 0, and the key's
    // FoundationValidationError when the derived key is not a valid key.
    ConsentBusinessCompensationPlan(DomainID<CrossRecordOperationDomain> operationID,
                                    DomainID<StorageRootReferenceDomain> rootReferenceID,
                                    DomainID<RecordDomain> consentRecordID, std::uint64_t expectedConsentRevision,
                                    DomainID<RecordDomain> businessRecordID, std::uint64_t expectedBusinessRevision,
                                    CrossRecordCompensationStrategy strategy);

    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const DomainID<RecordDomain>& consentRecordID() const noexcept { return consentRecordID_; }
    std::uint64_t expectedConsentRevision() const noexcept { return expectedConsentRevision_; }
    const DomainID<RecordDomain>& businessRecordID() const noexcept { return businessRecordID_; }
    std::uint64_t expectedBusinessRevision() const noexcept { return expectedBusinessRevision_; }
    CrossRecordCompensationStrategy strategy() const noexcept { return strategy_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const ConsentBusinessCompensationPlan&, const ConsentBusinessCompensationPlan&) = default;

private:
    DomainID<CrossRecordOperationDomain> operationID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    DomainID<RecordDomain> consentRecordID_;
    std::uint64_t expectedConsentRevision_;
    DomainID<RecordDomain> businessRecordID_;
    std::uint64_t expectedBusinessRevision_;
    CrossRecordCompensationStrategy strategy_;
    IdempotencyKey idempotencyKey_;
};

// All eight keys; decoding rebuilds the plan and refuses a stored key that
// differs from the derived one with ConsentMigrationError::conflictingReceipt.
template <>
struct JsonCoding<ConsentBusinessCompensationPlan> {
    static nlohmann::json encode(const ConsentBusinessCompensationPlan& plan);
    static ConsentBusinessCompensationPlan decode(JsonValueReader reader);
};

} // namespace tessory::foundation

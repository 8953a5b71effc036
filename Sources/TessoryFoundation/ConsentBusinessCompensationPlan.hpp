#pragma once
// An operation that writes two records of a storage root one after the other
// (the consent record, then a business record), described before it runs: the
// two records with the revision expected of each and how a failed business
// write is repaired. Its states are reported as events whose keys make a
// repeated report recognisable. Plan and event derive their idempotency keys
// from their fields; decoding refuses a stored key that differs. Immutable
// values; errors are ConsentMigrationError or the key's validation error.

#include "TessoryFoundation/DurableConsentMigrationReceipt.hpp"

namespace tessory::foundation {

enum class CrossRecordOperationState {
    planned,
    consentCommitted,
    businessCommitted,
    compensationRequired,
    compensated,
    completed,
};

template <>
struct RawValueTable<CrossRecordOperationState> {
    static constexpr std::array<std::pair<CrossRecordOperationState, std::string_view>, 6> entries{{
        {CrossRecordOperationState::planned, "planned"},
        {CrossRecordOperationState::consentCommitted, "consent_committed"},
        {CrossRecordOperationState::businessCommitted, "business_committed"},
        {CrossRecordOperationState::compensationRequired, "compensation_required"},
        {CrossRecordOperationState::compensated, "compensated"},
        {CrossRecordOperationState::completed, "completed"},
    }};
};

enum class CrossRecordCompensationStrategy { retryBusinessWrite, restoreBusinessBackup };

template <>
struct RawValueTable<CrossRecordCompensationStrategy> {
    static constexpr std::array<std::pair<CrossRecordCompensationStrategy, std::string_view>, 2> entries{{
        {CrossRecordCompensationStrategy::retryBusinessWrite, "retry_business_write"},
        {CrossRecordCompensationStrategy::restoreBusinessBackup, "restore_business_backup"},
    }};
};

class ConsentBusinessCompensationPlan {
public:
    // Throws ConsentMigrationError::invalidRevisionTransition when both records
    // are the same or an expected revision is 0, and the key's
    // FoundationValidationError when the derived key is not valid (too long).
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

class CrossRecordOperationEvent {
public:
    // Throws the key's FoundationValidationError.
    CrossRecordOperationEvent(DomainID<CrossRecordOperationDomain> operationID, CrossRecordOperationState state,
                              FoundationDate occurredAt);

    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    CrossRecordOperationState state() const noexcept { return state_; }
    FoundationDate occurredAt() const noexcept { return occurredAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const CrossRecordOperationEvent&, const CrossRecordOperationEvent&) = default;

private:
    DomainID<CrossRecordOperationDomain> operationID_;
    CrossRecordOperationState state_;
    FoundationDate occurredAt_;
    IdempotencyKey idempotencyKey_;
};

enum class CrossRecordReducerResult { applied, duplicate };

// Follows one operation through its states: only the legal order of steps is
// admitted, each state at most once, times never running backwards; an exact
// repeat of an applied event is a duplicate. A refused event leaves the
// reducer unchanged. A plain value; its holder applies events one at a time.
class ConsentBusinessCompensationReducer {
public:
    explicit ConsentBusinessCompensationReducer(ConsentBusinessCompensationPlan plan) : plan_(std::move(plan)) {}

    const ConsentBusinessCompensationPlan& plan() const noexcept { return plan_; }
    CrossRecordOperationState state() const noexcept { return state_; }
    const std::vector<CrossRecordOperationEvent>& events() const noexcept { return events_; }

    // Throws ConsentMigrationError: invalidConsentGraph (another operation, an
    // illegal step, an earlier time) or conflictingReceipt (a state reached
    // again with other content).
    CrossRecordReducerResult apply(const CrossRecordOperationEvent& event);

    friend bool operator==(const ConsentBusinessCompensationReducer&, const ConsentBusinessCompensationReducer&) = default;

private:
    ConsentBusinessCompensationPlan plan_;
    CrossRecordOperationState state_ = CrossRecordOperationState::planned;
    std::vector<CrossRecordOperationEvent> events_;
};

template <>
struct JsonCoding<ConsentBusinessCompensationPlan> {
    static nlohmann::json encode(const ConsentBusinessCompensationPlan& plan);
    // A stored key that the fields do not derive throws
    // ConsentMigrationError::conflictingReceipt.
    static ConsentBusinessCompensationPlan decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CrossRecordOperationEvent> {
    static nlohmann::json encode(const CrossRecordOperationEvent& event);
    static CrossRecordOperationEvent decode(JsonValueReader reader);
};

} // namespace tessory::foundation

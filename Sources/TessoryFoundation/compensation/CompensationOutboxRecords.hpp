#pragma once
// The values in which the durable compensation outbox keeps the repair of one
// consent-then-business write: the entry's status, its bounded retry counter,
// the sealed events that led to it, the operator's confirmation a restore
// needs, and the receipt of a completed repair.
//
// An event seals itself: its content digest covers the payload and its
// idempotency key names the operation, the sequence and that digest. Decoding
// an event recomputes both and refuses one that was altered in storage.
// Retry metadata is bounded only by its constructor; decoded metadata is taken
// as stored and trusted only after the outbox replays its events.
// Plain values; any thread.

#include "TessoryFoundation/consent/ConsentBusinessCompensationPlan.hpp"
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryPlatform/base/CaseError.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tessory::foundation {

enum class CompensationOutboxErrorCase {
    wrongRoot,
    invalidRetry,
    retryExhausted,
    confirmationRequired,
    invalidSequence,
    invalidTransition,
    unknownOperation,
    singleActiveViolation,
    conflictingDuplicate,
    integrityMismatch,
    futureUnsupported,
    migrationRequired,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationOutboxErrorCase> {
    static constexpr std::array<std::pair<foundation::CompensationOutboxErrorCase, std::string_view>, 12> entries{{
        {foundation::CompensationOutboxErrorCase::wrongRoot, "wrongRoot"},
        {foundation::CompensationOutboxErrorCase::invalidRetry, "invalidRetry"},
        {foundation::CompensationOutboxErrorCase::retryExhausted, "retryExhausted"},
        {foundation::CompensationOutboxErrorCase::confirmationRequired, "confirmationRequired"},
        {foundation::CompensationOutboxErrorCase::invalidSequence, "invalidSequence"},
        {foundation::CompensationOutboxErrorCase::invalidTransition, "invalidTransition"},
        {foundation::CompensationOutboxErrorCase::unknownOperation, "unknownOperation"},
        {foundation::CompensationOutboxErrorCase::singleActiveViolation, "singleActiveViolation"},
        {foundation::CompensationOutboxErrorCase::conflictingDuplicate, "conflictingDuplicate"},
        {foundation::CompensationOutboxErrorCase::integrityMismatch, "integrityMismatch"},
        {foundation::CompensationOutboxErrorCase::futureUnsupported, "futureUnsupported"},
        {foundation::CompensationOutboxErrorCase::migrationRequired, "migrationRequired"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class CompensationOutboxError : public platform::CaseError<CompensationOutboxErrorCase> {
public:
    using Case = CompensationOutboxErrorCase;
    using CaseError::CaseError;
};

enum class CompensationFailureCode { businessWriteFailed, backupUnavailable, integrityRejected, runtimeUnavailable };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationFailureCode> {
    static constexpr std::array<std::pair<foundation::CompensationFailureCode, std::string_view>, 4> entries{{
        {foundation::CompensationFailureCode::businessWriteFailed, "business_write_failed"},
        {foundation::CompensationFailureCode::backupUnavailable, "backup_unavailable"},
        {foundation::CompensationFailureCode::integrityRejected, "integrity_rejected"},
        {foundation::CompensationFailureCode::runtimeUnavailable, "runtime_unavailable"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

enum class CompensationOutboxStatus { pending, inFlight, failed, compensated, completed };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationOutboxStatus> {
    static constexpr std::array<std::pair<foundation::CompensationOutboxStatus, std::string_view>, 5> entries{{
        {foundation::CompensationOutboxStatus::pending, "pending"},
        {foundation::CompensationOutboxStatus::inFlight, "in_flight"},
        {foundation::CompensationOutboxStatus::failed, "failed"},
        {foundation::CompensationOutboxStatus::compensated, "compensated"},
        {foundation::CompensationOutboxStatus::completed, "completed"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Attempts started so far and the most allowed (1 to 5).
class CompensationRetryMetadata {
public:
    static constexpr std::int64_t kMaximumAttemptsBound = 5;

    // Throws CompensationOutboxError::invalidRetry unless 1 <= maximumAttempts
    // <= 5 and 0 <= attempt <= maximumAttempts.
    CompensationRetryMetadata(std::int64_t attempt, std::int64_t maximumAttempts,
                              std::optional<FoundationDate> nextEligibleAt = std::nullopt,
                              std::optional<CompensationFailureCode> failureCode = std::nullopt);

    // As stored, without the bounds check (decoding).
    static CompensationRetryMetadata unchecked(std::int64_t attempt, std::int64_t maximumAttempts,
                                               std::optional<FoundationDate> nextEligibleAt,
                                               std::optional<CompensationFailureCode> failureCode);

    std::int64_t attempt() const noexcept { return attempt_; }
    std::int64_t maximumAttempts() const noexcept { return maximumAttempts_; }
    const std::optional<FoundationDate>& nextEligibleAt() const noexcept { return nextEligibleAt_; }
    const std::optional<CompensationFailureCode>& failureCode() const noexcept { return failureCode_; }

    friend bool operator==(const CompensationRetryMetadata&, const CompensationRetryMetadata&) = default;

private:
    struct Unchecked {};
    CompensationRetryMetadata(Unchecked, std::int64_t attempt, std::int64_t maximumAttempts,
                              std::optional<FoundationDate> nextEligibleAt,
                              std::optional<CompensationFailureCode> failureCode)
        : attempt_(attempt), maximumAttempts_(maximumAttempts), nextEligibleAt_(nextEligibleAt),
          failureCode_(failureCode) {}

    std::int64_t attempt_;
    std::int64_t maximumAttempts_;
    std::optional<FoundationDate> nextEligibleAt_;
    std::optional<CompensationFailureCode> failureCode_;
};

// An operator's explicit consent, valid for at most 300 seconds, to restore a
// business record from its backup. Never encoded; its description shows nothing.
class CompensationOperatorConfirmation {
public:
    static constexpr double kMaximumValiditySeconds = 300;

    // Throws CompensationOutboxError::confirmationRequired unless the plan is a
    // restore, the flag is set and the window is non-empty and at most 300 s;
    // the key's FoundationValidationError passes unchanged.
    CompensationOperatorConfirmation(const ConsentBusinessCompensationPlan& plan, FoundationDate confirmedAt,
                                     FoundationDate validUntil, bool explicitlyConfirmed);

    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const IdempotencyKey& confirmationKey() const noexcept { return confirmationKey_; }
    FoundationDate confirmedAt() const noexcept { return confirmedAt_; }
    FoundationDate validUntil() const noexcept { return validUntil_; }

    // True while `at` lies in [confirmedAt, validUntil) and the confirmation
    // names this operation and root.
    bool covers(const DomainID<CrossRecordOperationDomain>& operationID,
                const DomainID<StorageRootReferenceDomain>& rootReferenceID, FoundationDate at) const noexcept;

    std::string description() const { return "CompensationOperatorConfirmation(root: opaque)"; }
    friend std::ostream& operator<<(std::ostream& stream, const CompensationOperatorConfirmation& confirmation) {
        return stream << confirmation.description();
    }

    friend bool operator==(const CompensationOperatorConfirmation&, const CompensationOperatorConfirmation&) = default;

private:
    DomainID<CrossRecordOperationDomain> operationID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    IdempotencyKey confirmationKey_;
    FoundationDate confirmedAt_;
    FoundationDate validUntil_;
};

// What one outbox event says. JSON: {"<case>":{...}} with "_0", "_1" and
// "confirmationKey" as the cases need.
struct CompensationOutboxEventPayload {
    struct Enqueued {
        ConsentBusinessCompensationPlan plan;
        CompensationRetryMetadata retry;
        friend bool operator==(const Enqueued&, const Enqueued&) = default;
    };
    struct Started {
        CompensationRetryMetadata retry;
        std::optional<IdempotencyKey> confirmationKey;
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Failed {
        CompensationRetryMetadata retry;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct RetryScheduled {
        CompensationRetryMetadata retry;
        friend bool operator==(const RetryScheduled&, const RetryScheduled&) = default;
    };
    struct Compensated {
        friend bool operator==(const Compensated&, const Compensated&) = default;
    };
    struct Completed {
        friend bool operator==(const Completed&, const Completed&) = default;
    };

    std::variant<Enqueued, Started, Failed, RetryScheduled, Compensated, Completed> value;

    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const CompensationOutboxEventPayload&, const CompensationOutboxEventPayload&) = default;
};

// One sealed step of an entry's history.
class CompensationOutboxEvent {
public:
    // Throws CompensationOutboxError::invalidSequence for sequence 0, the
    // digest's encoding error, or the key's FoundationValidationError.
    CompensationOutboxEvent(DomainID<EventDomain> eventID, DomainID<CrossRecordOperationDomain> operationID,
                            DomainID<StorageRootReferenceDomain> rootReferenceID, std::uint64_t sequence,
                            std::optional<DomainID<EventDomain>> directParentEventID, FoundationDate occurredAt,
                            CompensationOutboxEventPayload payload);

    const DomainID<EventDomain>& eventID() const noexcept { return eventID_; }
    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::uint64_t sequence() const noexcept { return sequence_; }
    const std::optional<DomainID<EventDomain>>& directParentEventID() const noexcept { return directParentEventID_; }
    FoundationDate occurredAt() const noexcept { return occurredAt_; }
    const CompensationOutboxEventPayload& payload() const noexcept { return payload_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }
    const IntegrityMetadata& contentDigest() const noexcept { return contentDigest_; }

    friend bool operator==(const CompensationOutboxEvent&, const CompensationOutboxEvent&) = default;

private:
    DomainID<EventDomain> eventID_;
    DomainID<CrossRecordOperationDomain> operationID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t sequence_;
    std::optional<DomainID<EventDomain>> directParentEventID_;
    FoundationDate occurredAt_;
    CompensationOutboxEventPayload payload_;
    IdempotencyKey idempotencyKey_;
    IntegrityMetadata contentDigest_;
};

// Proof that a plan's repair completed; everything but the time comes from the plan.
class CompensationCompletionReceipt {
public:
    // Throws the key's FoundationValidationError.
    CompensationCompletionReceipt(const ConsentBusinessCompensationPlan& plan, FoundationDate completedAt);

    const DomainID<ReceiptDomain>& receiptID() const noexcept { return receiptID_; }
    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const DomainID<RecordDomain>& consentRecordID() const noexcept { return consentRecordID_; }
    std::uint64_t consentRevision() const noexcept { return consentRevision_; }
    const DomainID<RecordDomain>& businessRecordID() const noexcept { return businessRecordID_; }
    std::uint64_t businessRevision() const noexcept { return businessRevision_; }
    FoundationDate completedAt() const noexcept { return completedAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const CompensationCompletionReceipt&, const CompensationCompletionReceipt&) = default;

private:
    friend struct JsonCoding<CompensationCompletionReceipt>;
    // Decoding keeps the stored fields as they are; replay compares them.
    CompensationCompletionReceipt(DomainID<ReceiptDomain> receiptID, DomainID<CrossRecordOperationDomain> operationID,
                                  DomainID<StorageRootReferenceDomain> rootReferenceID,
                                  DomainID<RecordDomain> consentRecordID, std::uint64_t consentRevision,
                                  DomainID<RecordDomain> businessRecordID, std::uint64_t businessRevision,
                                  FoundationDate completedAt, IdempotencyKey idempotencyKey)
        : receiptID_(std::move(receiptID)), operationID_(std::move(operationID)),
          rootReferenceID_(std::move(rootReferenceID)), consentRecordID_(std::move(consentRecordID)),
          consentRevision_(consentRevision), businessRecordID_(std::move(businessRecordID)),
          businessRevision_(businessRevision), completedAt_(completedAt), idempotencyKey_(std::move(idempotencyKey)) {}

    DomainID<ReceiptDomain> receiptID_;
    DomainID<CrossRecordOperationDomain> operationID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    DomainID<RecordDomain> consentRecordID_;
    std::uint64_t consentRevision_;
    DomainID<RecordDomain> businessRecordID_;
    std::uint64_t businessRevision_;
    FoundationDate completedAt_;
    IdempotencyKey idempotencyKey_;
};

// The outbox's state for one plan; changed only by the durable outbox.
struct CompensationOutboxEntry {
    ConsentBusinessCompensationPlan plan;
    CompensationOutboxStatus status;
    CompensationRetryMetadata retry;
    std::vector<CompensationOutboxEvent> events;
    std::optional<CompensationCompletionReceipt> completionReceipt;

    friend bool operator==(const CompensationOutboxEntry&, const CompensationOutboxEntry&) = default;
};

template <>
struct JsonCoding<CompensationRetryMetadata> {
    static nlohmann::json encode(const CompensationRetryMetadata& retry);
    static CompensationRetryMetadata decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationOutboxEventPayload> {
    static nlohmann::json encode(const CompensationOutboxEventPayload& payload);
    // Exactly one key naming a case (other keys ignored), else typeMismatch.
    static CompensationOutboxEventPayload decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationOutboxEvent> {
    static nlohmann::json encode(const CompensationOutboxEvent& event);
    // Rebuilds the event and refuses a stored key or digest that differs from
    // the rebuilt one with CompensationOutboxError::integrityMismatch.
    static CompensationOutboxEvent decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationCompletionReceipt> {
    static nlohmann::json encode(const CompensationCompletionReceipt& receipt);
    static CompensationCompletionReceipt decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationOutboxEntry> {
    static nlohmann::json encode(const CompensationOutboxEntry& entry);
    static CompensationOutboxEntry decode(JsonValueReader reader);
};

} // namespace tessory::foundation

#pragma once
// The durable consent history of one storage root: every request and receipt
// becomes one event with a 1-based sequence, a link to the event before it,
// two times, the payload's own idempotency key and a digest of the payload.
// Replaying the events rebuilds the consent state, which is never stored. The
// ledger also keeps the receipts of first-version migrations.
// Plain values; a refused append leaves the ledger as it was.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryFoundation/consent/StorageConsentLedger.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <exception>
#include <ostream>
#include <variant>

namespace tessory::foundation {

enum class DurableConsentLedgerErrorCase {
    invalidSequence,
    unsupportedSnapshotVersion,
    wrongRoot,
    parentMismatch,
    invalidTimestamp,
    integrityMismatch,
    conflictingDuplicate,
    invalidConsentTransition,
    confirmationRequired,
    confirmationExpired,
};

} // namespace tessory::foundation

template <>
struct tessory::platform::RawValueTable<tessory::foundation::DurableConsentLedgerErrorCase> {
    static constexpr std::array<std::pair<foundation::DurableConsentLedgerErrorCase, std::string_view>, 10> entries{{
        {foundation::DurableConsentLedgerErrorCase::invalidSequence, "invalidSequence"},
        {foundation::DurableConsentLedgerErrorCase::unsupportedSnapshotVersion, "unsupportedSnapshotVersion"},
        {foundation::DurableConsentLedgerErrorCase::wrongRoot, "wrongRoot"},
        {foundation::DurableConsentLedgerErrorCase::parentMismatch, "parentMismatch"},
        {foundation::DurableConsentLedgerErrorCase::invalidTimestamp, "invalidTimestamp"},
        {foundation::DurableConsentLedgerErrorCase::integrityMismatch, "integrityMismatch"},
        {foundation::DurableConsentLedgerErrorCase::conflictingDuplicate, "conflictingDuplicate"},
        {foundation::DurableConsentLedgerErrorCase::invalidConsentTransition, "invalidConsentTransition"},
        {foundation::DurableConsentLedgerErrorCase::confirmationRequired, "confirmationRequired"},
        {foundation::DurableConsentLedgerErrorCase::confirmationExpired, "confirmationExpired"},
    }};
};

namespace tessory::foundation {

class DurableConsentLedgerError : public platform::CaseError<DurableConsentLedgerErrorCase> {
public:
    explicit DurableConsentLedgerError(Case errorCase) noexcept : CaseError(errorCase) {}
    static DurableConsentLedgerError invalidSequence(std::uint64_t expected, std::uint64_t actual) noexcept {
        DurableConsentLedgerError error(Case::invalidSequence);
        error.expected_ = expected;
        error.actual_ = actual;
        return error;
    }
    static DurableConsentLedgerError unsupportedSnapshotVersion(std::int64_t version) noexcept {
        DurableConsentLedgerError error(Case::unsupportedSnapshotVersion);
        error.version_ = version;
        return error;
    }
    std::uint64_t expected() const noexcept { return expected_; }
    std::uint64_t actual() const noexcept { return actual_; }
    std::int64_t version() const noexcept { return version_; }
    const char* what() const noexcept override;
    friend bool operator==(const DurableConsentLedgerError& left, const DurableConsentLedgerError& right) noexcept {
        return left.errorCase() == right.errorCase() &&
            left.expected_ == right.expected_ && left.actual_ == right.actual_ && left.version_ == right.version_;
    }

private:
    std::uint64_t expected_ = 0;
    std::uint64_t actual_ = 0;
    std::int64_t version_ = 0;
};

// A consent event's payload: a request or a receipt. JSON: {"request":{"_0":…}}
// or {"receipt":{"_0":…}}.
struct DurableConsentEventPayload {
    std::variant<StorageConsentRequest, StorageConsentReceipt> value;

    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const;
    const IdempotencyKey& idempotencyKey() const;

    friend bool operator==(const DurableConsentEventPayload&, const DurableConsentEventPayload&) = default;
};

class DurableConsentLedgerEvent {
public:
    // Checks sequence (not 0), time order and root, then derives the key and
    // the content digest from the payload. Throws DurableConsentLedgerError or
    // the digest's encoding error.
    DurableConsentLedgerEvent(DomainID<EventDomain> eventID, DomainID<StorageRootReferenceDomain> rootReferenceID,
                              std::uint64_t sequence, std::optional<DomainID<EventDomain>> directParentEventID,
                              FoundationDate occurredAt, FoundationDate observedAt, DurableConsentEventPayload payload);

    const DomainID<EventDomain>& eventID() const noexcept { return eventID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::uint64_t sequence() const noexcept { return sequence_; }
    const std::optional<DomainID<EventDomain>>& directParentEventID() const noexcept { return directParentEventID_; }
    FoundationDate occurredAt() const noexcept { return occurredAt_; }
    FoundationDate observedAt() const noexcept { return observedAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }
    const IntegrityMetadata& contentDigest() const noexcept { return contentDigest_; }
    const DurableConsentEventPayload& payload() const noexcept { return payload_; }

    friend bool operator==(const DurableConsentLedgerEvent&, const DurableConsentLedgerEvent&) = default;

private:
    DomainID<EventDomain> eventID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t sequence_;
    std::optional<DomainID<EventDomain>> directParentEventID_;
    FoundationDate occurredAt_;
    FoundationDate observedAt_;
    DurableConsentEventPayload payload_;
    IdempotencyKey idempotencyKey_;
    IntegrityMetadata contentDigest_;
};

// appended: the event as stored; duplicate: the event already held (not the
// one offered). JSON: {"appended":{"_0":event}} or {"duplicate":{"_0":event}}.
struct DurableConsentAppendResult {
    enum class Kind { appended, duplicate };
    Kind kind;
    DurableConsentLedgerEvent event;

    friend bool operator==(const DurableConsentAppendResult&, const DurableConsentAppendResult&) = default;
};

struct DurableStorageConsentLedgerSnapshot;

class DurableStorageConsentLedger {
public:
    explicit DurableStorageConsentLedger(DomainID<StorageRootReferenceDomain> rootReferenceID)
        : rootReferenceID_(std::move(rootReferenceID)) {}

    // Rebuilds a ledger from its snapshot. Throws DurableConsentLedgerError
    // (unsupportedSnapshotVersion, the appends' errors, wrongRoot for a
    // migration receipt of another root) or ConsentMigrationError::conflictingReceipt.
    static DurableStorageConsentLedger replaying(const DurableStorageConsentLedgerSnapshot& snapshot);

    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const std::vector<DurableConsentLedgerEvent>& events() const noexcept { return events_; }
    const StorageConsentLedger& consent() const noexcept { return consent_; }
    const std::vector<DurableConsentMigrationReceipt>& migrationReceipts() const noexcept { return migrationReceipts_; }

    // Appends a fully formed event. Throws DurableConsentLedgerError.
    DurableConsentAppendResult append(const DurableConsentLedgerEvent& event);
    // Forms the next event from a payload and appends it.
    DurableConsentAppendResult append(DomainID<EventDomain> eventID, FoundationDate occurredAt,
                                      FoundationDate observedAt, DurableConsentEventPayload payload);
    // Throws DurableConsentLedgerError::wrongRoot or ConsentMigrationError::conflictingReceipt.
    ConsentMigrationReceiptResult appendMigrationReceipt(const DurableConsentMigrationReceipt& receipt);

    friend bool operator==(const DurableStorageConsentLedger&, const DurableStorageConsentLedger&) = default;

private:
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::vector<DurableConsentLedgerEvent> events_;
    StorageConsentLedger consent_;
    std::vector<DurableConsentMigrationReceipt> migrationReceipts_;
};

// The persisted form: schema version 1, the root, the events in order and the
// migration receipts. Decoding checks each event's own integrity; replay
// checks the chain.
struct DurableStorageConsentLedgerSnapshot {
    std::int64_t schemaVersion = 1;
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    std::vector<DurableConsentLedgerEvent> events;
    std::vector<DurableConsentMigrationReceipt> migrationReceipts;

    // The snapshot of a ledger, proven to replay.
    static DurableStorageConsentLedgerSnapshot validating(const DurableStorageConsentLedger& ledger);
    DurableStorageConsentLedger replay() const { return DurableStorageConsentLedger::replaying(*this); }

    friend bool operator==(const DurableStorageConsentLedgerSnapshot&,
                           const DurableStorageConsentLedgerSnapshot&) = default;
};

template <>
struct JsonCoding<DurableConsentEventPayload> {
    static nlohmann::json encode(const DurableConsentEventPayload& payload);
    static DurableConsentEventPayload decode(JsonValueReader reader);
};

template <>
struct JsonCoding<DurableConsentLedgerEvent> {
    static nlohmann::json encode(const DurableConsentLedgerEvent& event);
    // A stored key or digest that differs from the payload's throws
    // DurableConsentLedgerError::integrityMismatch.
    static DurableConsentLedgerEvent decode(JsonValueReader reader);
};

template <>
struct JsonCoding<DurableConsentAppendResult> {
    static nlohmann::json encode(const DurableConsentAppendResult& result);
    static DurableConsentAppendResult decode(JsonValueReader reader);
};

template <>
struct JsonCoding<DurableStorageConsentLedgerSnapshot> {
    static nlohmann::json encode(const DurableStorageConsentLedgerSnapshot& snapshot);
    static DurableStorageConsentLedgerSnapshot decode(JsonValueReader reader);
};

} // namespace tessory::foundation

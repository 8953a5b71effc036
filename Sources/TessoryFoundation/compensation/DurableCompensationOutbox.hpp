#pragma once
// The event-sourced repairs one storage root owes: one entry per cross-record
// operation, changed only by appending an event that continues the entry's
// chain (next sequence, the previous event as parent, time never moving back)
// and that the entry's status allows. An event delivered twice is a duplicate;
// a key reused with other content is refused. A stored snapshot is trusted only
// when replaying its events from nothing rebuilds exactly its entries.
//
// Every change is all-or-nothing: after any error the outbox is as before.
// A plain value without locks; whoever shares one serialises the changes.

#include "TessoryFoundation/compensation/CompensationOutboxRecords.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessory::foundation {

enum class CompensationOutboxMutationResult { applied, duplicate };

class DurableCompensationOutbox;

// The stored form: schema 1, the root and the entries sorted by operation.
struct DurableCompensationOutboxSnapshot {
    std::int64_t schemaVersion = 1;
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    std::vector<CompensationOutboxEntry> entries;

    // Sorts the outbox's entries and proves them by replay. Throws
    // CompensationOutboxError.
    static DurableCompensationOutboxSnapshot validating(const DurableCompensationOutbox& outbox);

    friend bool operator==(const DurableCompensationOutboxSnapshot&,
                           const DurableCompensationOutboxSnapshot&) = default;
};

class DurableCompensationOutbox {
public:
    explicit DurableCompensationOutbox(DomainID<StorageRootReferenceDomain> rootReferenceID)
        : rootReferenceID_(std::move(rootReferenceID)) {}

    // Rebuilds the outbox by appending every stored event; throws
    // CompensationOutboxError (migrationRequired, futureUnsupported,
    // integrityMismatch, or the first append's error).
    static DurableCompensationOutbox replaying(const DurableCompensationOutboxSnapshot& snapshot);

    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    // In the order of enqueueing.
    const std::vector<CompensationOutboxEntry>& entries() const noexcept { return entries_; }
    // The entry of the operation, or nullptr.
    const CompensationOutboxEntry* entry(const DomainID<CrossRecordOperationDomain>& operationID) const noexcept;

    // Throws CompensationOutboxError; the event's own sealed fields are trusted.
    CompensationOutboxMutationResult append(const CompensationOutboxEvent& event);

    // The operations below build the next event of an entry and append it.
    // They throw CompensationOutboxError, the key's FoundationValidationError
    // and digest encoding errors unchanged.
    CompensationOutboxMutationResult enqueue(const ConsentBusinessCompensationPlan& plan, DomainID<EventDomain> eventID,
                                             FoundationDate occurredAt, std::int64_t maximumAttempts);
    CompensationOutboxMutationResult start(const DomainID<CrossRecordOperationDomain>& operationID,
                                           DomainID<EventDomain> eventID, FoundationDate occurredAt,
                                           const std::optional<CompensationOperatorConfirmation>& confirmation);
    CompensationOutboxMutationResult fail(const DomainID<CrossRecordOperationDomain>& operationID,
                                          DomainID<EventDomain> eventID, FoundationDate occurredAt,
                                          CompensationFailureCode code, std::optional<FoundationDate> nextEligibleAt);
    CompensationOutboxMutationResult scheduleRetry(const DomainID<CrossRecordOperationDomain>& operationID,
                                                   DomainID<EventDomain> eventID, FoundationDate occurredAt);
    CompensationOutboxMutationResult markCompensated(const DomainID<CrossRecordOperationDomain>& operationID,
                                                     DomainID<EventDomain> eventID, FoundationDate occurredAt);
    CompensationOutboxMutationResult complete(const DomainID<CrossRecordOperationDomain>& operationID,
                                              DomainID<EventDomain> eventID, FoundationDate occurredAt);

    friend bool operator==(const DurableCompensationOutbox&, const DurableCompensationOutbox&) = default;

private:
    const CompensationOutboxEntry& require(const DomainID<CrossRecordOperationDomain>& operationID) const;
    static void apply(const CompensationOutboxEvent& event, CompensationOutboxEntry& entry);
    CompensationOutboxMutationResult appendNext(const CompensationOutboxEntry& entry, DomainID<EventDomain> eventID,
                                                FoundationDate occurredAt, CompensationOutboxEventPayload payload);

    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::vector<CompensationOutboxEntry> entries_;
};

// Three keys; decoding checks nothing beyond the field types (replay does).
template <>
struct JsonCoding<DurableCompensationOutboxSnapshot> {
    static nlohmann::json encode(const DurableCompensationOutboxSnapshot& snapshot);
    static DurableCompensationOutboxSnapshot decode(JsonValueReader reader);
};

} // namespace tessory::foundation

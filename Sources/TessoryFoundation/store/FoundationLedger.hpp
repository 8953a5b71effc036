#pragma once
// An append-only ledger of task events and the receipts that answer them.
//
// Events form numbered streams (project, task, stream identifier) with a
// parent chain; a receipt must answer an event already in the ledger. A repeat
// with the same idempotency key and content is answered as a duplicate and
// changes nothing; a repeat with other content is refused. Every failure is a
// FoundationValidationError and leaves the ledger exactly as it was.
// Plain values, no shared state; a ledger belongs to one owner at a time, and
// an owner that needs several appends to take effect together appends to a copy.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationComponent.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessory::foundation {

class FoundationEvent {
public:
    // Throws FoundationValidationError: invalidSequence(1, 0) for sequence 0,
    // invalidTimestampOrder when occurredAt is after observedAt, and
    // invalidIdentifier when the legacy stream of the task cannot be formed.
    // An absent streamID means the task's legacy stream.
    FoundationEvent(DomainID<EventDomain> eventID, DomainID<ProjectDomain> projectID, DomainID<TaskDomain> taskID,
                    std::uint64_t sequence, std::optional<FoundationEventStreamID> streamID,
                    std::optional<DomainID<EventDomain>> directParentEventID, FoundationDate occurredAt,
                    FoundationDate observedAt, IdempotencyKey idempotencyKey, IntegrityMetadata contentDigest,
                    FoundationComponent owner);

    const DomainID<EventDomain>& eventID() const noexcept { return eventID_; }
    const DomainID<ProjectDomain>& projectID() const noexcept { return projectID_; }
    const DomainID<TaskDomain>& taskID() const noexcept { return taskID_; }
    const FoundationEventStreamID& streamID() const noexcept { return streamID_; }
    std::uint64_t sequence() const noexcept { return sequence_; }
    const std::optional<DomainID<EventDomain>>& directParentEventID() const noexcept { return directParentEventID_; }
    FoundationDate occurredAt() const noexcept { return occurredAt_; }
    FoundationDate observedAt() const noexcept { return observedAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }
    const IntegrityMetadata& contentDigest() const noexcept { return contentDigest_; }
    FoundationComponent owner() const noexcept { return owner_; }

    friend bool operator==(const FoundationEvent&, const FoundationEvent&) = default;

private:
    DomainID<EventDomain> eventID_;
    DomainID<ProjectDomain> projectID_;
    DomainID<TaskDomain> taskID_;
    FoundationEventStreamID streamID_;
    std::uint64_t sequence_;
    std::optional<DomainID<EventDomain>> directParentEventID_;
    FoundationDate occurredAt_;
    FoundationDate observedAt_;
    IdempotencyKey idempotencyKey_;
    IntegrityMetadata contentDigest_;
    FoundationComponent owner_;
};

class FoundationCanonicalReceiptBinding {
public:
    // Throws FoundationValidationError::unsupportedSchemaVersion unless 1.
    FoundationCanonicalReceiptBinding(std::int64_t schemaVersion, IntegrityMetadata digest);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const IntegrityMetadata& digest() const noexcept { return digest_; }

    friend bool operator==(const FoundationCanonicalReceiptBinding&,
                           const FoundationCanonicalReceiptBinding&) = default;

private:
    std::int64_t schemaVersion_;
    IntegrityMetadata digest_;
};

class FoundationReceipt {
public:
    // Derives the idempotency key from the other fields (explicit form with a
    // binding, legacy form without). Throws FoundationValidationError:
    // invalidTimestampOrder, or invalidIdentifier when the derived key is invalid.
    FoundationReceipt(DomainID<ReceiptDomain> receiptID, DomainID<TaskDomain> taskID,
                      DomainID<ConversationWorkerDomain> conversationWorkerID, DomainID<RunDomain> runID,
                      DomainID<AttemptDomain> attemptID, DomainID<LeaseDomain> leaseID, DomainID<EventDomain> eventID,
                      IntegrityMetadata resultDigest, FoundationDate occurredAt, FoundationDate observedAt,
                      std::optional<FoundationCanonicalReceiptBinding> canonicalBinding);

    const DomainID<ReceiptDomain>& receiptID() const noexcept { return receiptID_; }
    const DomainID<TaskDomain>& taskID() const noexcept { return taskID_; }
    const DomainID<ConversationWorkerDomain>& conversationWorkerID() const noexcept { return conversationWorkerID_; }
    const DomainID<RunDomain>& runID() const noexcept { return runID_; }
    const DomainID<AttemptDomain>& attemptID() const noexcept { return attemptID_; }
    const DomainID<LeaseDomain>& leaseID() const noexcept { return leaseID_; }
    const DomainID<EventDomain>& eventID() const noexcept { return eventID_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }
    const std::optional<FoundationCanonicalReceiptBinding>& canonicalBinding() const noexcept {
        return canonicalBinding_;
    }
    const IntegrityMetadata& resultDigest() const noexcept { return resultDigest_; }
    FoundationDate occurredAt() const noexcept { return occurredAt_; }
    FoundationDate observedAt() const noexcept { return observedAt_; }

    friend bool operator==(const FoundationReceipt&, const FoundationReceipt&) = default;

private:
    DomainID<ReceiptDomain> receiptID_;
    DomainID<TaskDomain> taskID_;
    DomainID<ConversationWorkerDomain> conversationWorkerID_;
    DomainID<RunDomain> runID_;
    DomainID<AttemptDomain> attemptID_;
    DomainID<LeaseDomain> leaseID_;
    DomainID<EventDomain> eventID_;
    IdempotencyKey idempotencyKey_;
    std::optional<FoundationCanonicalReceiptBinding> canonicalBinding_;
    IntegrityMetadata resultDigest_;
    FoundationDate occurredAt_;
    FoundationDate observedAt_;
};

template <class Entry>
struct LedgerAppendResult {
    enum class Kind { appended, duplicate };
    Kind kind;
    // appended: the entry as it now stands; duplicate: the entry already there.
    Entry entry;

    static LedgerAppendResult appended(Entry entry) { return {Kind::appended, std::move(entry)}; }
    static LedgerAppendResult duplicate(Entry entry) { return {Kind::duplicate, std::move(entry)}; }

    friend bool operator==(const LedgerAppendResult&, const LedgerAppendResult&) = default;
};

class FoundationLedger {
public:
    FoundationLedger() = default;
    // Takes both arrays unchanged and validates nothing.
    FoundationLedger(std::vector<FoundationEvent> events, std::vector<FoundationReceipt> receipts);

    const std::vector<FoundationEvent>& events() const noexcept { return events_; }
    const std::vector<FoundationReceipt>& receipts() const noexcept { return receipts_; }

    // Throw FoundationValidationError; the ledger is unchanged after a throw.
    LedgerAppendResult<FoundationEvent> append(const FoundationEvent& event);
    LedgerAppendResult<FoundationReceipt> append(const FoundationReceipt& receipt);
    // The event and then a receipt that answers it, together or not at all:
    // when the receipt is refused, an event this call added is taken out
    // again, so the ledger is as it was. Costs what the two appends cost.
    std::pair<LedgerAppendResult<FoundationEvent>, LedgerAppendResult<FoundationReceipt>>
    appendTogether(const FoundationEvent& event, const FoundationReceipt& receipt);

    // The ledger the appends of every event and then every receipt, in order,
    // build from empty (a duplicate is skipped as an append skips it). Throws
    // the first append's FoundationValidationError.
    static FoundationLedger replaying(const std::vector<FoundationEvent>& events,
                                      const std::vector<FoundationReceipt>& receipts);

    // What replaying the arrays would throw, without building the ledger:
    // nothing is copied, so checking a stored ledger costs a fraction of
    // rebuilding it.
    static void checkReplay(const std::vector<FoundationEvent>& events, const std::vector<FoundationReceipt>& receipts);

    friend bool operator==(const FoundationLedger& left, const FoundationLedger& right) {
        return left.events_ == right.events_ && left.receipts_ == right.receipts_;
    }

private:
    struct StreamPosition {
        std::uint64_t count = 0;
        std::size_t lastIndex = 0;
    };

    // The append rules without the append: the index of the entry an append
    // would answer as a duplicate, or npos when it would be added; throws
    // what the append throws. `key` receives the event's stream key.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    struct Index;
    std::size_t admit(const FoundationEvent& event, std::string& key) const;
    std::size_t admit(const FoundationReceipt& receipt) const;

    void indexEvent(std::size_t index);
    void indexEvent(std::size_t index, std::string key);
    void indexReceipt(std::size_t index);

    std::vector<FoundationEvent> events_;
    std::vector<FoundationReceipt> receipts_;
    // Lookups over the arrays, so an append costs no scan of the whole ledger.
    std::unordered_map<std::string, std::size_t> firstEventByKey_;
    std::unordered_map<std::string, StreamPosition> streams_;
    std::unordered_map<std::string, std::vector<std::size_t>> eventsByID_;
    std::unordered_map<std::string, std::size_t> firstReceiptByKey_;
    std::unordered_set<std::string> receiptIDs_;
};

} // namespace tessory::foundation

/*
 * Runs an event-sourced state machine for the repairs of one storage root: an entry's status,
 * retry counter and receipt are derived from its event list. The operation methods look up the
 * entry, build the next event from it and hand it to append, which checks its place in the history
 * and lets apply make the transition. An entry goes from pending through in flight and compensated
 * to completed, or from in flight to failed and, by a scheduled retry, back to pending. Restoring
 * a snapshot feeds its events through the same append and compares the outcome with the stored
 * state.
 */
#include "TessoryFoundation/compensation/DurableCompensationOutbox.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using DurableCompensationOutboxError = CompensationOutboxError;
using Payload = CompensationOutboxEventPayload;

[[noreturn]] void raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case errorCase) { throw DurableCompensationOutboxError(errorCase); }

// Works on its own copy, so the outbox keeps insertion order. Both sides of a comparison must go
// through here, because entry order carries no meaning but vector equality depends on it.
std::vector<CompensationOutboxEntry> sortedByOperation(std::vector<CompensationOutboxEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& left, const auto& right) {
        return left.plan.operationID().rawValue() < right.plan.operationID().rawValue();
    });
    return entries;
}

} // namespace

// Returns null for an unknown operation. The pointer refers into entries_, so a later append that
// adds an entry can invalidate it.
const CompensationOutboxEntry*
DurableCompensationOutbox::entry(const DomainID<CrossRecordOperationDomain>& operationID) const noexcept {
    for (const auto& candidate : entries_) {
        if (candidate.plan.operationID() == operationID) return &candidate;
    }
    return nullptr;
}

const CompensationOutboxEntry&
DurableCompensationOutbox::require(const DomainID<CrossRecordOperationDomain>& operationID) const {
    const auto* found = entry(operationID);
    if (found == nullptr) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::unknownOperation);
    return *found;
}

// Throws without changing the outbox, or returns applied or duplicate. The outbox's own methods
// and replay both come through here, so stored and new events meet the same rules.
CompensationOutboxMutationResult DurableCompensationOutbox::append(const CompensationOutboxEvent& event) {
    if (event.rootReferenceID() != rootReferenceID_) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::wrongRoot);
    for (const auto& stored : entries_) {
        for (const auto& storedEvent : stored.events) {
            // This search must precede the sequence check: event 1 delivered again to an entry
            // holding three events is reported as a duplicate, where the sequence check would
            // refuse it because 1 is not 4. A matching key with any other difference, such as
            // another event ID or time, is a conflict.
            if (storedEvent.idempotencyKey() != event.idempotencyKey()) continue;
            if (storedEvent == event) return CompensationOutboxMutationResult::duplicate;
            raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::conflictingDuplicate);
        }
    }
    for (auto& stored : entries_) {
        if (stored.plan.operationID() != event.operationID()) continue;
        const auto count = stored.events.size();
        // Sequences start at 1 and have no gaps, so an entry with two events accepts just sequence
        // 3.
        if (event.sequence() != count + 1) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::invalidSequence);
        if (count > 0) {
            const auto& last = stored.events.back();
            if (event.directParentEventID() != last.eventID()) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::invalidSequence);
            // Equal times are allowed; an event earlier than its predecessor is refused.
            if (!(last.occurredAt() <= event.occurredAt())) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::invalidSequence);
        } else if (event.directParentEventID()) {
            raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::invalidSequence);
        }
        // The transition runs on a copy, since apply may throw after it has changed some fields.
        // The stored entry is replaced once apply has succeeded.
        auto changed = stored;
        apply(event, changed);
        stored = std::move(changed);
        return CompensationOutboxMutationResult::applied;
    }
    // An operation not yet known can begin only with an Enqueued event that has sequence 1, no
    // parent, and a plan naming the same root and operation. Any other first event is an invalid
    // transition, even if just its sequence is wrong.
    const auto* enqueued = event.payload().as<Payload::Enqueued>();
    if (enqueued == nullptr || enqueued->plan.rootReferenceID() != rootReferenceID_ ||
        enqueued->plan.operationID() != event.operationID() || event.sequence() != 1 || event.directParentEventID()) {
        raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::invalidTransition);
    }
    entries_.push_back(CompensationOutboxEntry{
        enqueued->plan, CompensationOutboxStatus::pending, enqueued->retry, {event}, std::nullopt});
    return CompensationOutboxMutationResult::applied;
}

// Chooses the transition from the current status and the payload type together; a pair not listed
// here throws. The event joins the history last, after its transition has been accepted.
void DurableCompensationOutbox::apply(const CompensationOutboxEvent& event, CompensationOutboxEntry& entry) {
    using Status = CompensationOutboxStatus;
    const auto& payload = event.payload();
    if (entry.status == Status::pending && payload.as<Payload::Started>()) {
        const auto& started = *payload.as<Payload::Started>();
        // The event carries the confirmation's key and not its time window, so this checks that a
        // key is present; start checks the window before it builds the event.
        if (entry.plan.strategy() == CrossRecordCompensationStrategy::restoreBusinessBackup &&
            !started.confirmationKey) {
            raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::confirmationRequired);
        }
        entry.status = Status::inFlight;
        entry.retry = started.retry;
    } else if (entry.status == Status::inFlight && payload.as<Payload::Failed>()) {
        entry.status = Status::failed;
        entry.retry = payload.as<Payload::Failed>()->retry;
    } else if (entry.status == Status::inFlight && payload.as<Payload::Compensated>()) {
        entry.status = Status::compensated;
    } else if (entry.status == Status::failed && payload.as<Payload::RetryScheduled>()) {
        const auto& retry = payload.as<Payload::RetryScheduled>()->retry;
        if (!(retry.attempt() < retry.maximumAttempts())) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::retryExhausted);
        entry.status = Status::pending;
        entry.retry = retry;
    } else if (entry.status == Status::compensated && payload.as<Payload::Completed>()) {
        // The receipt is derived from the plan and the event's own time, not from a clock, so
        // replaying the same events yields an equal receipt.
        entry.completionReceipt = CompensationCompletionReceipt(entry.plan, event.occurredAt());
        entry.status = Status::completed;
    } else {
        raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::invalidTransition);
    }
    entry.events.push_back(event);
}

// Links the new event to the end of the given history: with two events stored, it gets sequence 3
// and the second event's ID as parent. The entry may be a reference into entries_, so everything
// needed is read from it before append changes that storage.
CompensationOutboxMutationResult DurableCompensationOutbox::appendNext(const CompensationOutboxEntry& entry,
                                                                       DomainID<EventDomain> eventID,
                                                                       FoundationDate occurredAt,
                                                                       CompensationOutboxEventPayload payload) {
    std::optional<DomainID<EventDomain>> parent;
    if (!entry.events.empty()) parent = entry.events.back().eventID();
    const CompensationOutboxEvent event(std::move(eventID), entry.plan.operationID(), rootReferenceID_,
                                        entry.events.size() + 1, std::move(parent), occurredAt, std::move(payload));
    return append(event);
}

CompensationOutboxMutationResult DurableCompensationOutbox::enqueue(const ConsentBusinessCompensationPlan& plan,
                                                                    DomainID<EventDomain> eventID,
                                                                    FoundationDate occurredAt,
                                                                    std::int64_t maximumAttempts) {
    // The event below is stamped with the outbox's own root, so append's check of the event root
    // could not catch a plan for another root.
    if (plan.rootReferenceID() != rootReferenceID_) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::wrongRoot);
    // The constructor limits maximumAttempts to 1 through 5 and throws invalidRetry otherwise.
    // Enqueuing the same plan again is a duplicate if event ID, time and limit all match; another
    // limit changes the payload and so the key, and then fails on the sequence.
    CompensationRetryMetadata retry(0, maximumAttempts);
    const CompensationOutboxEvent event(std::move(eventID), plan.operationID(), rootReferenceID_, 1, std::nullopt,
                                        occurredAt, Payload{Payload::Enqueued{plan, std::move(retry)}});
    return append(event);
}

CompensationOutboxMutationResult
DurableCompensationOutbox::start(const DomainID<CrossRecordOperationDomain>& operationID, DomainID<EventDomain> eventID,
                                 FoundationDate occurredAt,
                                 const std::optional<CompensationOperatorConfirmation>& confirmation) {
    const auto& found = require(operationID);
    // The attempt is counted when it starts, not when it fails. The fresh metadata also drops the
    // previous failure code and next eligible time. An attempt beyond the maximum throws
    // invalidRetry here, before the status is examined.
    CompensationRetryMetadata retry(found.retry.attempt() + 1, found.retry.maximumAttempts());
    // The confirmation must cover this operation and root at occurredAt, the time the event will
    // carry. With a window from 0 to 300 seconds, a start at 299 passes and one at 300 is refused.
    if (found.plan.strategy() == CrossRecordCompensationStrategy::restoreBusinessBackup &&
        !(confirmation && confirmation->covers(operationID, rootReferenceID_, occurredAt))) {
        raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::confirmationRequired);
    }
    std::optional<IdempotencyKey> key;
    if (confirmation) key = confirmation->confirmationKey();
    return appendNext(found, std::move(eventID), occurredAt,
                      Payload{Payload::Started{std::move(retry), std::move(key)}});
}

CompensationOutboxMutationResult
DurableCompensationOutbox::fail(const DomainID<CrossRecordOperationDomain>& operationID, DomainID<EventDomain> eventID,
                                FoundationDate occurredAt, CompensationFailureCode code,
                                std::optional<FoundationDate> nextEligibleAt) {
    const auto& found = require(operationID);
    // Keeps the attempt number, since start has already counted it, and adds the reason and the
    // earliest next time.
    CompensationRetryMetadata retry(found.retry.attempt(), found.retry.maximumAttempts(), nextEligibleAt, code);
    return appendNext(found, std::move(eventID), occurredAt, Payload{Payload::Failed{std::move(retry)}});
}

CompensationOutboxMutationResult
DurableCompensationOutbox::scheduleRetry(const DomainID<CrossRecordOperationDomain>& operationID,
                                         DomainID<EventDomain> eventID, FoundationDate occurredAt) {
    const auto& found = require(operationID);
    // With a maximum of 2, a failure of attempt 1 can be retried because 1 < 2, but after attempt
    // 2 this throws and the entry stays failed. The metadata is passed on unchanged, so the
    // pending entry still shows the last failure. apply repeats the test for events that arrive by
    // replay.
    if (!(found.retry.attempt() < found.retry.maximumAttempts())) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::retryExhausted);
    return appendNext(found, std::move(eventID), occurredAt, Payload{Payload::RetryScheduled{found.retry}});
}

CompensationOutboxMutationResult
DurableCompensationOutbox::markCompensated(const DomainID<CrossRecordOperationDomain>& operationID,
                                           DomainID<EventDomain> eventID, FoundationDate occurredAt) {
    // Accepted only while the entry is in flight; complete must follow as a separate event to
    // produce the receipt.
    return appendNext(require(operationID), std::move(eventID), occurredAt, Payload{Payload::Compensated{}});
}

CompensationOutboxMutationResult
DurableCompensationOutbox::complete(const DomainID<CrossRecordOperationDomain>& operationID,
                                    DomainID<EventDomain> eventID, FoundationDate occurredAt) {
    return appendNext(require(operationID), std::move(eventID), occurredAt, Payload{Payload::Completed{}});
}

// Rebuilds an outbox from the events alone and accepts schema version 1 only: 0 asks for
// migration, 2 is reported as a future version.
DurableCompensationOutbox DurableCompensationOutbox::replaying(const DurableCompensationOutboxSnapshot& snapshot) {
    if (snapshot.schemaVersion < 1) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::migrationRequired);
    if (snapshot.schemaVersion > 1) raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::futureUnsupported);
    DurableCompensationOutbox outbox(snapshot.rootReferenceID);
    for (const auto& stored : snapshot.entries) {
        for (const auto& event : stored.events) outbox.append(event);
    }
    // Stored status, retry data and receipts are not copied but compared with the rebuilt ones.
    // This also catches an entry without events, which rebuilds to nothing, and a repeated event,
    // which append skips as a duplicate and so leaves the rebuilt history shorter.
    if (sortedByOperation(outbox.entries_) != sortedByOperation(snapshot.entries)) {
        raiseDurableCompensationOutbox(DurableCompensationOutboxError::Case::integrityMismatch);
    }
    return outbox;
}

// Sorts the entries so that equal states give equal snapshots whatever the order of enqueuing. The
// replay is run for its exceptions and its result is discarded, so a snapshot that could not be
// restored is never returned.
DurableCompensationOutboxSnapshot
DurableCompensationOutboxSnapshot::validating(const DurableCompensationOutbox& outbox) {
    DurableCompensationOutboxSnapshot snapshot{1, outbox.rootReferenceID(), sortedByOperation(outbox.entries())};
    (void)DurableCompensationOutbox::replaying(snapshot);
    return snapshot;
}

nlohmann::json
JsonCoding<DurableCompensationOutboxSnapshot>::encode(const DurableCompensationOutboxSnapshot& snapshot) {
    return nlohmann::json{{"schemaVersion", snapshot.schemaVersion},
                          {"rootReferenceID", encodeJson(snapshot.rootReferenceID)},
                          {"entries", encodeJson(snapshot.entries)}};
}

// Reads the fields without judging the schema version or the agreement of entries with their
// events; replaying does both and has to run before the state is relied on.
DurableCompensationOutboxSnapshot JsonCoding<DurableCompensationOutboxSnapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto entries = decodeMember<std::vector<CompensationOutboxEntry>>(object, "entries");
    return DurableCompensationOutboxSnapshot{schemaVersion, std::move(root), std::move(entries)};
}

} // namespace tessory::foundation

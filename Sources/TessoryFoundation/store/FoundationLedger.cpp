#include "TessoryFoundation/store/FoundationLedger.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

namespace tessory::foundation {

namespace {

// Identifiers never hold a line feed, so it separates the parts unambiguously.
std::string streamKey(const FoundationEvent& event) {
    return event.projectID().rawValue() + '\n' + event.taskID().rawValue() + '\n' + event.streamID().rawValue();
}

void appendLabelledPair(std::string& out, std::string_view label, std::string_view value) {
    out += std::to_string(label.size());
    out += ':';
    out += label;
    out += std::to_string(value.size());
    out += ':';
    out += value;
}

IdempotencyKey deriveReceiptKey(const DomainID<TaskDomain>& taskID, const DomainID<ConversationWorkerDomain>& workerID,
                                const DomainID<RunDomain>& runID, const DomainID<AttemptDomain>& attemptID,
                                const DomainID<LeaseDomain>& leaseID, const DomainID<EventDomain>& eventID,
                                const IntegrityMetadata& resultDigest,
                                const std::optional<FoundationCanonicalReceiptBinding>& binding) {
    if (binding) {
        std::string material;
        appendLabelledPair(material, "domain", "tessory.foundation.receipt.explicit.v1");
        appendLabelledPair(material, "task", taskID.rawValue());
        appendLabelledPair(material, "worker", workerID.rawValue());
        appendLabelledPair(material, "run", runID.rawValue());
        appendLabelledPair(material, "attempt", attemptID.rawValue());
        appendLabelledPair(material, "lease", leaseID.rawValue());
        appendLabelledPair(material, "event", eventID.rawValue());
        appendLabelledPair(material, "result", resultDigest.digest());
        appendLabelledPair(material, "bindingSchema", std::to_string(binding->schemaVersion()));
        appendLabelledPair(material, "bindingDigest", binding->digest().digest());
        return IdempotencyKey::validating("receipt-explicit-v1:" + platform::sha256Hex(material));
    }
    // The legacy form leaves out the receipt and event identifiers.
    const std::string key = "receipt:" + taskID.rawValue() + ':' + workerID.rawValue() + ':' + runID.rawValue() + ':' +
        attemptID.rawValue() + ':' + leaseID.rawValue() + ':' + resultDigest.digest();
    return IdempotencyKey::validating(key);
}

} // namespace

FoundationEvent::FoundationEvent(DomainID<EventDomain> eventID, DomainID<ProjectDomain> projectID,
                                 DomainID<TaskDomain> taskID, std::uint64_t sequence,
                                 std::optional<FoundationEventStreamID> streamID,
                                 std::optional<DomainID<EventDomain>> directParentEventID, FoundationDate occurredAt,
                                 FoundationDate observedAt, IdempotencyKey idempotencyKey,
                                 IntegrityMetadata contentDigest, FoundationComponent owner)
    : eventID_(std::move(eventID)), projectID_(std::move(projectID)), taskID_(std::move(taskID)), streamID_([&] {
          if (sequence == 0) throw FoundationValidationError::invalidSequence(1, 0);
          if (!(occurredAt <= observedAt)) throw FoundationValidationError::invalidTimestampOrder();
          return streamID ? std::move(*streamID) : FoundationEventStreamID::legacy(taskID_.rawValue());
      }()),
      sequence_(sequence), directParentEventID_(std::move(directParentEventID)), occurredAt_(occurredAt),
      observedAt_(observedAt), idempotencyKey_(std::move(idempotencyKey)), contentDigest_(std::move(contentDigest)),
      owner_(owner) {}

FoundationCanonicalReceiptBinding::FoundationCanonicalReceiptBinding(std::int64_t schemaVersion,
                                                                     IntegrityMetadata digest)
    : schemaVersion_(schemaVersion), digest_(std::move(digest)) {
    if (schemaVersion_ != 1) throw FoundationValidationError::unsupportedSchemaVersion(schemaVersion_);
}

FoundationReceipt::FoundationReceipt(DomainID<ReceiptDomain> receiptID, DomainID<TaskDomain> taskID,
                                     DomainID<ConversationWorkerDomain> conversationWorkerID, DomainID<RunDomain> runID,
                                     DomainID<AttemptDomain> attemptID, DomainID<LeaseDomain> leaseID,
                                     DomainID<EventDomain> eventID, IntegrityMetadata resultDigest,
                                     FoundationDate occurredAt, FoundationDate observedAt,
                                     std::optional<FoundationCanonicalReceiptBinding> canonicalBinding)
    : receiptID_(std::move(receiptID)), taskID_(std::move(taskID)),
      conversationWorkerID_(std::move(conversationWorkerID)), runID_(std::move(runID)),
      attemptID_(std::move(attemptID)), leaseID_(std::move(leaseID)), eventID_(std::move(eventID)),
      idempotencyKey_([&] {
          if (!(occurredAt <= observedAt)) throw FoundationValidationError::invalidTimestampOrder();
          return deriveReceiptKey(taskID_, conversationWorkerID_, runID_, attemptID_, leaseID_, eventID_, resultDigest,
                                  canonicalBinding);
      }()),
      canonicalBinding_(std::move(canonicalBinding)), resultDigest_(std::move(resultDigest)), occurredAt_(occurredAt),
      observedAt_(observedAt) {}

FoundationLedger::FoundationLedger(std::vector<FoundationEvent> events, std::vector<FoundationReceipt> receipts)
    : events_(std::move(events)), receipts_(std::move(receipts)) {
    for (std::size_t index = 0; index < events_.size(); ++index) indexEvent(index);
    for (std::size_t index = 0; index < receipts_.size(); ++index) indexReceipt(index);
}

void FoundationLedger::indexEvent(std::size_t index) { indexEvent(index, streamKey(events_[index])); }

void FoundationLedger::indexEvent(std::size_t index, std::string key) {
    const auto& event = events_[index];
    firstEventByKey_.try_emplace(event.idempotencyKey().rawValue(), index);
    auto& position = streams_[std::move(key)];
    position.count += 1;
    position.lastIndex = index;
    eventsByID_[event.eventID().rawValue()].push_back(index);
}

void FoundationLedger::indexReceipt(std::size_t index) {
    const auto& receipt = receipts_[index];
    firstReceiptByKey_.try_emplace(receipt.idempotencyKey().rawValue(), index);
    receiptIDs_.insert(receipt.receiptID().rawValue());
}

std::pair<LedgerAppendResult<FoundationEvent>, LedgerAppendResult<FoundationReceipt>>
FoundationLedger::appendTogether(const FoundationEvent& event, const FoundationReceipt& receipt) {
    const auto key = streamKey(event);
    const auto stream = streams_.find(key);
    const std::optional<StreamPosition> streamBefore =
        stream == streams_.end() ? std::nullopt : std::optional(stream->second);
    const auto eventsBefore = events_.size();
    auto appendedEvent = append(event);
    try {
        return {std::move(appendedEvent), append(receipt)};
    } catch (...) {
        if (events_.size() > eventsBefore) {
            // Undo exactly what indexEvent did for the event just added.
            const auto& added = events_.back();
            firstEventByKey_.erase(added.idempotencyKey().rawValue());
            if (const auto ids = eventsByID_.find(added.eventID().rawValue()); ids != eventsByID_.end()) {
                ids->second.pop_back();
                if (ids->second.empty()) eventsByID_.erase(ids);
            }
            if (streamBefore) {
                streams_[key] = *streamBefore;
            } else {
                streams_.erase(key);
            }
            events_.pop_back();
        }
        throw;
    }
}

std::size_t FoundationLedger::admit(const FoundationEvent& event, std::string& key) const {
    if (!(event.occurredAt() <= event.observedAt())) throw FoundationValidationError::invalidTimestampOrder();

    if (const auto found = firstEventByKey_.find(event.idempotencyKey().rawValue()); found != firstEventByKey_.end()) {
        if (events_[found->second].contentDigest() == event.contentDigest()) return found->second;
        throw FoundationValidationError::duplicateConflict();
    }

    key = streamKey(event);
    const auto stream = streams_.find(key);
    const std::uint64_t count = stream == streams_.end() ? 0 : stream->second.count;
    if (event.sequence() != count + 1) throw FoundationValidationError::invalidSequence(count + 1, event.sequence());

    if (count == 0) {
        if (event.directParentEventID()) throw FoundationValidationError::parentMismatch();
    } else {
        const auto& last = events_[stream->second.lastIndex];
        if (!event.directParentEventID() || *event.directParentEventID() != last.eventID()) {
            throw FoundationValidationError::parentMismatch();
        }
        if (!(last.occurredAt() <= event.occurredAt()) || !(last.observedAt() <= event.observedAt())) {
            throw FoundationValidationError::invalidTimestampOrder();
        }
    }

    if (eventsByID_.contains(event.eventID().rawValue())) throw FoundationValidationError::duplicateConflict();
    return npos;
}

std::size_t FoundationLedger::admit(const FoundationReceipt& receipt) const {
    if (!(receipt.occurredAt() <= receipt.observedAt())) throw FoundationValidationError::invalidTimestampOrder();

    if (const auto found = firstReceiptByKey_.find(receipt.idempotencyKey().rawValue());
        found != firstReceiptByKey_.end()) {
        if (receipts_[found->second].resultDigest() == receipt.resultDigest()) return found->second;
        throw FoundationValidationError::duplicateConflict();
    }

    bool answersAnEvent = false;
    if (const auto candidates = eventsByID_.find(receipt.eventID().rawValue()); candidates != eventsByID_.end()) {
        for (const auto index : candidates->second) {
            const auto& event = events_[index];
            if (event.taskID() == receipt.taskID() && event.occurredAt() <= receipt.occurredAt() &&
                event.observedAt() <= receipt.observedAt()) {
                answersAnEvent = true;
                break;
            }
        }
    }
    if (!answersAnEvent) throw FoundationValidationError::parentMismatch();

    if (receiptIDs_.contains(receipt.receiptID().rawValue())) throw FoundationValidationError::duplicateConflict();
    return npos;
}

LedgerAppendResult<FoundationEvent> FoundationLedger::append(const FoundationEvent& event) {
    std::string key;
    if (const auto existing = admit(event, key); existing != npos) {
        return LedgerAppendResult<FoundationEvent>::duplicate(events_[existing]);
    }
    events_.push_back(event);
    indexEvent(events_.size() - 1, std::move(key));
    return LedgerAppendResult<FoundationEvent>::appended(event);
}

LedgerAppendResult<FoundationReceipt> FoundationLedger::append(const FoundationReceipt& receipt) {
    if (const auto existing = admit(receipt); existing != npos) {
        return LedgerAppendResult<FoundationReceipt>::duplicate(receipts_[existing]);
    }
    receipts_.push_back(receipt);
    indexReceipt(receipts_.size() - 1);
    return LedgerAppendResult<FoundationReceipt>::appended(receipt);
}

FoundationLedger FoundationLedger::replaying(const std::vector<FoundationEvent>& events,
                                             const std::vector<FoundationReceipt>& receipts) {
    // The appends' rules, without the copies an append hands back.
    FoundationLedger ledger;
    ledger.events_.reserve(events.size());
    ledger.receipts_.reserve(receipts.size());
    ledger.firstEventByKey_.reserve(events.size());
    ledger.eventsByID_.reserve(events.size());
    ledger.firstReceiptByKey_.reserve(receipts.size());
    ledger.receiptIDs_.reserve(receipts.size());
    std::string key;
    for (const auto& event : events) {
        if (ledger.admit(event, key) != npos) continue;
        ledger.events_.push_back(event);
        ledger.indexEvent(ledger.events_.size() - 1, std::move(key));
    }
    for (const auto& receipt : receipts) {
        if (ledger.admit(receipt) != npos) continue;
        ledger.receipts_.push_back(receipt);
        ledger.indexReceipt(ledger.receipts_.size() - 1);
    }
    return ledger;
}

} // namespace tessory::foundation

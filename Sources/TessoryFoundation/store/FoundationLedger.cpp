#include "TessoryFoundation/store/FoundationLedger.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>
#include <bit>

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

// The append rules over any index of the entries admitted so far: the index
// of the entry an append answers as a duplicate, or nullopt when it would add
// the entry; throws what the append throws. The ledger and the replay check
// share them, so the two can never disagree.
template <class Index>
std::optional<std::size_t> admitEvent(const Index& index, const FoundationEvent& event,
                                      typename Index::StreamKey& key) {
    if (!(event.occurredAt() <= event.observedAt())) throw FoundationValidationError::invalidTimestampOrder();

    if (const auto found = index.eventWithKey(event.idempotencyKey().rawValue())) {
        if (index.event(*found).contentDigest() == event.contentDigest()) return found;
        throw FoundationValidationError::duplicateConflict();
    }

    key = Index::streamKey(event);
    const auto* stream = index.stream(key);
    const std::uint64_t count = stream == nullptr ? 0 : stream->count;
    if (event.sequence() != count + 1) throw FoundationValidationError::invalidSequence(count + 1, event.sequence());

    if (count == 0) {
        if (event.directParentEventID()) throw FoundationValidationError::parentMismatch();
    } else {
        const auto& last = index.event(stream->lastIndex);
        if (!event.directParentEventID() || *event.directParentEventID() != last.eventID()) {
            throw FoundationValidationError::parentMismatch();
        }
        if (!(last.occurredAt() <= event.occurredAt()) || !(last.observedAt() <= event.observedAt())) {
            throw FoundationValidationError::invalidTimestampOrder();
        }
    }

    if (index.hasEventID(event.eventID().rawValue())) throw FoundationValidationError::duplicateConflict();
    return std::nullopt;
}

template <class Index>
std::optional<std::size_t> admitReceipt(const Index& index, const FoundationReceipt& receipt) {
    if (!(receipt.occurredAt() <= receipt.observedAt())) throw FoundationValidationError::invalidTimestampOrder();

    if (const auto found = index.receiptWithKey(receipt.idempotencyKey().rawValue())) {
        if (index.receipt(*found).resultDigest() == receipt.resultDigest()) return found;
        throw FoundationValidationError::duplicateConflict();
    }

    const bool answersAnEvent = index.anyEventWithID(receipt.eventID().rawValue(), [&](const FoundationEvent& event) {
        return event.taskID() == receipt.taskID() && event.occurredAt() <= receipt.occurredAt() &&
            event.observedAt() <= receipt.observedAt();
    });
    if (!answersAnEvent) throw FoundationValidationError::parentMismatch();

    if (index.hasReceiptID(receipt.receiptID().rawValue())) throw FoundationValidationError::duplicateConflict();
    return std::nullopt;
}

// Positions of entries by the hash of a text each entry holds, in open
// addressing: a probe compares hashes and reads an entry's text only when
// they match, so a lookup in a ledger of any size touches one slot and, as a
// rule, one entry; no node is allocated per entry. Holds at most `capacity`
// entries, at most half full.
class EntryPositions {
public:
    struct Slot {
        std::size_t hash = 0;
        std::size_t lastIndex = kEmpty; // the entry's position (a stream's: its last event)
        std::uint64_t count = 0; // a stream's events
    };

    explicit EntryPositions(std::size_t capacity)
        : slots_(std::bit_ceil(std::max<std::size_t>(2 * capacity, 16))), mask_(slots_.size() - 1) {}

    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

    // The slot of the entry whose text matches, else the empty slot where it would go.
    template <class Matches>
    Slot& find(std::size_t hash, Matches&& matches) {
        return slots_[probe(hash, matches)];
    }
    template <class Matches>
    const Slot* found(std::size_t hash, Matches&& matches) const {
        const auto& slot = slots_[probe(hash, matches)];
        return slot.lastIndex == kEmpty ? nullptr : &slot;
    }

private:
    template <class Matches>
    std::size_t probe(std::size_t hash, Matches& matches) const {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const auto& slot = slots_[at];
            if (slot.lastIndex == kEmpty || (slot.hash == hash && matches(slot.lastIndex))) return at;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_;
};

// The index of a replay that is only checked: every entry stays where it is
// in the arrays checked and the lookups hold positions, so the check copies
// no entry and no text.
class ReplayCheckIndex {
public:
    struct StreamKey {
        std::string_view project;
        std::string_view task;
        std::string_view stream;
        std::size_t hash = 0;
    };

private:
    static std::size_t hashOf(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }
    static std::optional<std::size_t> positionOf(const EntryPositions::Slot* slot) {
        if (slot == nullptr) return std::nullopt;
        return slot->lastIndex;
    }
    // The first entry of a text keeps its place, as a lookup keyed by it would.
    template <class Matches>
    static void place(EntryPositions& positions, std::string_view text, std::size_t index, Matches&& matches) {
        const auto hash = hashOf(text);
        auto& slot = positions.find(hash, matches);
        if (slot.lastIndex != EntryPositions::kEmpty) return;
        slot.hash = hash;
        slot.lastIndex = index;
    }
    auto eventKeyIs(std::string_view key) const {
        return [this, key](std::size_t at) { return events_[at].idempotencyKey().rawValue() == key; };
    }
    auto eventIDIs(std::string_view id) const {
        return [this, id](std::size_t at) { return events_[at].eventID().rawValue() == id; };
    }
    auto receiptKeyIs(std::string_view key) const {
        return [this, key](std::size_t at) { return receipts_[at].idempotencyKey().rawValue() == key; };
    }
    auto receiptIDIs(std::string_view id) const {
        return [this, id](std::size_t at) { return receipts_[at].receiptID().rawValue() == id; };
    }
    auto streamIs(const StreamKey& key) const {
        return [this, &key](std::size_t at) {
            const auto& event = events_[at];
            return event.projectID().rawValue() == key.project && event.taskID().rawValue() == key.task &&
                event.streamID().rawValue() == key.stream;
        };
    }


public:
    ReplayCheckIndex(const std::vector<FoundationEvent>& events, const std::vector<FoundationReceipt>& receipts)
        : events_(events), receipts_(receipts), eventsByKey_(events.size()), eventsByID_(events.size()),
          streams_(events.size()), receiptsByKey_(receipts.size()), receiptIDs_(receipts.size()) {}

    static StreamKey streamKey(const FoundationEvent& event) {
        StreamKey key{event.projectID().rawValue(), event.taskID().rawValue(), event.streamID().rawValue()};
        key.hash = hashOf(key.project);
        for (const auto part : {key.task, key.stream})
            key.hash ^= hashOf(part) + 0x9e3779b97f4a7c15ULL + (key.hash << 6) + (key.hash >> 2);
        return key;
    }
    const FoundationEvent& event(std::size_t index) const { return events_[index]; }
    const FoundationReceipt& receipt(std::size_t index) const { return receipts_[index]; }
    std::optional<std::size_t> eventWithKey(std::string_view key) const {
        return positionOf(eventsByKey_.found(hashOf(key), eventKeyIs(key)));
    }
    std::optional<std::size_t> receiptWithKey(std::string_view key) const {
        return positionOf(receiptsByKey_.found(hashOf(key), receiptKeyIs(key)));
    }
    const EntryPositions::Slot* stream(const StreamKey& key) const { return streams_.found(key.hash, streamIs(key)); }
    bool hasEventID(std::string_view id) const { return eventsByID_.found(hashOf(id), eventIDIs(id)) != nullptr; }
    bool hasReceiptID(std::string_view id) const { return receiptIDs_.found(hashOf(id), receiptIDIs(id)) != nullptr; }
    // Admitted events never share an identifier: there is one candidate at most.
    template <class Predicate>
    bool anyEventWithID(std::string_view id, Predicate&& predicate) const {
        const auto* slot = eventsByID_.found(hashOf(id), eventIDIs(id));
        return slot != nullptr && predicate(events_[slot->lastIndex]);
    }

    void addEvent(std::size_t index, const StreamKey& key) {
        const auto& event = events_[index];
        place(eventsByKey_, event.idempotencyKey().rawValue(), index, eventKeyIs(event.idempotencyKey().rawValue()));
        auto& stream = streams_.find(key.hash, streamIs(key));
        stream.hash = key.hash;
        stream.lastIndex = index;
        stream.count += 1;
        place(eventsByID_, event.eventID().rawValue(), index, eventIDIs(event.eventID().rawValue()));
    }
    void addReceipt(std::size_t index) {
        const auto& receipt = receipts_[index];
        place(receiptsByKey_, receipt.idempotencyKey().rawValue(), index,
              receiptKeyIs(receipt.idempotencyKey().rawValue()));
        place(receiptIDs_, receipt.receiptID().rawValue(), index, receiptIDIs(receipt.receiptID().rawValue()));
    }

private:
    const std::vector<FoundationEvent>& events_;
    const std::vector<FoundationReceipt>& receipts_;
    EntryPositions eventsByKey_;
    EntryPositions eventsByID_;
    EntryPositions streams_;
    EntryPositions receiptsByKey_;
    EntryPositions receiptIDs_;
};

} // namespace

// The ledger's own lookups, for the shared rules.
struct FoundationLedger::Index {
    using StreamKey = std::string;

    const FoundationLedger& ledger;

    static StreamKey streamKey(const FoundationEvent& event) { return foundation::streamKey(event); }
    const FoundationEvent& event(std::size_t index) const { return ledger.events_[index]; }
    const FoundationReceipt& receipt(std::size_t index) const { return ledger.receipts_[index]; }
    std::optional<std::size_t> eventWithKey(const std::string& key) const {
        const auto found = ledger.firstEventByKey_.find(key);
        if (found == ledger.firstEventByKey_.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::size_t> receiptWithKey(const std::string& key) const {
        const auto found = ledger.firstReceiptByKey_.find(key);
        if (found == ledger.firstReceiptByKey_.end()) return std::nullopt;
        return found->second;
    }
    const StreamPosition* stream(const StreamKey& key) const {
        const auto found = ledger.streams_.find(key);
        return found == ledger.streams_.end() ? nullptr : &found->second;
    }
    bool hasEventID(const std::string& id) const { return ledger.eventsByID_.contains(id); }
    bool hasReceiptID(const std::string& id) const { return ledger.receiptIDs_.contains(id); }
    template <class Predicate>
    bool anyEventWithID(const std::string& id, Predicate&& predicate) const {
        const auto candidates = ledger.eventsByID_.find(id);
        if (candidates == ledger.eventsByID_.end()) return false;
        for (const auto index : candidates->second) {
            if (predicate(ledger.events_[index])) return true;
        }
        return false;
    }
};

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
    return admitEvent(Index{*this}, event, key).value_or(npos);
}

std::size_t FoundationLedger::admit(const FoundationReceipt& receipt) const {
    return admitReceipt(Index{*this}, receipt).value_or(npos);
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

void FoundationLedger::checkReplay(const std::vector<FoundationEvent>& events,
                                   const std::vector<FoundationReceipt>& receipts) {
    ReplayCheckIndex index(events, receipts);
    ReplayCheckIndex::StreamKey key;
    for (std::size_t position = 0; position < events.size(); ++position) {
        if (!admitEvent(index, events[position], key)) index.addEvent(position, key);
    }
    for (std::size_t position = 0; position < receipts.size(); ++position) {
        if (!admitReceipt(index, receipts[position])) index.addReceipt(position);
    }
}

} // namespace tessory::foundation

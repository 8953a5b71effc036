/*
 * Keeps an append-only chain of consent events for one storage root, together with the consent
 * state those events produce. Building an event checks it alone and derives its key and digest
 * from the payload; append then checks it against the chain and the consent rules before storing
 * it. A snapshot is turned back into a ledger by appending its events again from the start, so
 * stored data meets the same rules as new data. Migration receipts are kept beside the events
 * under their own append rule. The JSON coding recomputes derived event values on reading and
 * compares them with the stored ones.
 */
#include "TessoryFoundation/consent/DurableStorageConsentLedger.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using DurableStorageConsentLedgerError = DurableConsentLedgerError;

// Rules an event can be tested for without knowing its neighbours. Sequences start at 1, so zero
// is reported as expected 1, actual 0.
void checkEvent(std::uint64_t sequence, FoundationDate occurredAt, FoundationDate observedAt,
                const DomainID<StorageRootReferenceDomain>& root, const DurableConsentEventPayload& payload) {
    if (sequence == 0) throw DurableStorageConsentLedgerError::invalidSequence(1, 0);
    if (!(occurredAt <= observedAt)) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::invalidTimestamp);
    if (payload.rootReferenceID() != root) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::wrongRoot);
}

} // namespace

const char* DurableConsentLedgerError::what() const noexcept {
    return platform::rawText(errorCase(), "DurableConsentLedgerError");
}

const DomainID<StorageRootReferenceDomain>& DurableConsentEventPayload::rootReferenceID() const {
    if (const auto* request = std::get_if<StorageConsentRequest>(&value)) return request->rootReference().id();
    return std::get<StorageConsentReceipt>(value).rootReferenceID();
}

const IdempotencyKey& DurableConsentEventPayload::idempotencyKey() const {
    if (const auto* request = std::get_if<StorageConsentRequest>(&value)) return request->idempotencyKey();
    return std::get<StorageConsentReceipt>(value).idempotencyKey();
}

// Initializer order matters: the check reads the rootReferenceID_ member because the parameter has
// already been moved from, and the key and digest read payload_ for the same reason. The check
// runs before the payload is moved, so a refused event never reaches the digest step.
DurableConsentLedgerEvent::DurableConsentLedgerEvent(DomainID<EventDomain> eventID,
                                                     DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                     std::uint64_t sequence,
                                                     std::optional<DomainID<EventDomain>> directParentEventID,
                                                     FoundationDate occurredAt, FoundationDate observedAt,
                                                     DurableConsentEventPayload payload)
    : eventID_(std::move(eventID)), rootReferenceID_(std::move(rootReferenceID)), sequence_(sequence),
      directParentEventID_(std::move(directParentEventID)), occurredAt_(occurredAt), observedAt_(observedAt),
      payload_([&] {
          checkEvent(sequence, occurredAt, observedAt, rootReferenceID_, payload);
          return std::move(payload);
      }()),
      idempotencyKey_(payload_.idempotencyKey()), contentDigest_(FoundationIntegrity::payloadDigest(payload_)) {}

// Tests run from identity to position to consent, and the order decides which error a caller sees.
// Nothing in the ledger changes until all of them pass.
DurableConsentAppendResult DurableStorageConsentLedger::append(const DurableConsentLedgerEvent& event) {
    if (event.rootReferenceID() != rootReferenceID_) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::wrongRoot);
    const auto sameKey = std::find_if(events_.begin(), events_.end(), [&](const auto& held) {
        return held.idempotencyKey() == event.idempotencyKey();
    });
    // A repeat is recognised before sequence and parent are looked at, so a retry succeeds even
    // after later events were added. The digest covers the payload alone: the same payload under a
    // new event identifier or new times is still a duplicate, and the event already held is
    // returned, not the one passed in.
    if (sameKey != events_.end()) {
        if (sameKey->contentDigest() == event.contentDigest()) {
            return {DurableConsentAppendResult::Kind::duplicate, *sameKey};
        }
        throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::conflictingDuplicate);
    }
    // Reached only with a new key, so an identifier met again here belongs to a different payload.
    if (std::any_of(events_.begin(), events_.end(),
                    [&](const auto& held) { return held.eventID() == event.eventID(); })) {
        throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::conflictingDuplicate);
    }
    // Sequences have no gaps: with three events held, only 4 is accepted.
    const std::uint64_t expected = events_.size() + 1;
    if (event.sequence() != expected) throw DurableStorageConsentLedgerError::invalidSequence(expected, event.sequence());
    if (events_.empty()) {
        if (event.directParentEventID()) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::parentMismatch);
    } else {
        const auto& last = events_.back();
        // The parent must be the last event, not just some earlier one, which keeps the chain free
        // of branches. A missing parent also fails here.
        if (event.directParentEventID() != std::optional(last.eventID())) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::parentMismatch);
        // Equal times are allowed; neither the occurred nor the observed time may go back relative
        // to the last event.
        if (!(last.occurredAt() <= event.occurredAt()) || !(last.observedAt() <= event.observedAt()) ||
            !(event.occurredAt() <= event.observedAt())) {
            throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::invalidTimestamp);
        }
    }
    // The transition is tried on a copy, since a refusal must leave the current consent state as
    // it was.
    auto consent = consent_;
    try {
        if (const auto* request = std::get_if<StorageConsentRequest>(&event.payload().value)) {
            consent.registerRequest(*request);
        } else {
            consent.record(std::get<StorageConsentReceipt>(event.payload().value));
        }
    } catch (const StorageBootstrapError&) {
        throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::invalidConsentTransition);
    }
    consent_ = std::move(consent);
    events_.push_back(event);
    return {DurableConsentAppendResult::Kind::appended, event};
}

// Fills in root, sequence and parent from the current end of the chain, so the caller supplies
// only what is new. A payload already held still yields the earlier event as a duplicate, because
// the other overload compares keys before sequences.
DurableConsentAppendResult DurableStorageConsentLedger::append(DomainID<EventDomain> eventID, FoundationDate occurredAt,
                                                               FoundationDate observedAt,
                                                               DurableConsentEventPayload payload) {
    if (!(occurredAt <= observedAt)) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::invalidTimestamp);
    if (payload.rootReferenceID() != rootReferenceID_) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::wrongRoot);
    std::optional<DomainID<EventDomain>> parent;
    if (!events_.empty()) parent = events_.back().eventID();
    return append(DurableConsentLedgerEvent(std::move(eventID), rootReferenceID_, events_.size() + 1, std::move(parent),
                                            occurredAt, observedAt, std::move(payload)));
}

ConsentMigrationReceiptResult
DurableStorageConsentLedger::appendMigrationReceipt(const DurableConsentMigrationReceipt& receipt) {
    if (receipt.rootReferenceID() != rootReferenceID_) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::wrongRoot);
    // Rebuilds the list in a temporary ledger to reuse its duplicate and conflict rule. A conflict
    // throws before the assignment below, leaving the held receipts unchanged.
    ConsentMigrationReceiptLedger ledger;
    for (const auto& held : migrationReceipts_) ledger.append(held);
    const auto result = ledger.append(receipt);
    migrationReceipts_ = std::move(ledger.receipts);
    return result;
}

// Trusts no stored order or state: consent is rebuilt event by event, and the first event that
// breaks a rule ends the replay with its error. A repeated event is dropped silently, since the
// append result is ignored, so the ledger may hold fewer events than the snapshot.
DurableStorageConsentLedger
DurableStorageConsentLedger::replaying(const DurableStorageConsentLedgerSnapshot& snapshot) {
    if (snapshot.schemaVersion != 1) throw DurableStorageConsentLedgerError::unsupportedSnapshotVersion(snapshot.schemaVersion);
    DurableStorageConsentLedger ledger(snapshot.rootReferenceID);
    for (const auto& event : snapshot.events) (void)ledger.append(event);
    ConsentMigrationReceiptLedger receipts;
    for (const auto& receipt : snapshot.migrationReceipts) {
        // The receipt ledger has no root of its own to compare with, so the root is checked here
        // for each receipt.
        if (receipt.rootReferenceID() != ledger.rootReferenceID_) throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::wrongRoot);
        receipts.append(receipt);
    }
    ledger.migrationReceipts_ = std::move(receipts.receipts);
    return ledger;
}

DurableStorageConsentLedgerSnapshot
DurableStorageConsentLedgerSnapshot::validating(const DurableStorageConsentLedger& ledger) {
    DurableStorageConsentLedgerSnapshot snapshot{1, ledger.rootReferenceID(), ledger.events(),
                                                 ledger.migrationReceipts()};
    (void)snapshot.replay();
    return snapshot;
}

// Writes the case name as the only key, with the value under "_0", as in {"request": {"_0": ...}}.
// The doubled braces matter: with a single pair the JSON library would build a two-element array
// instead of an object.
nlohmann::json JsonCoding<DurableConsentEventPayload>::encode(const DurableConsentEventPayload& payload) {
    if (const auto* request = std::get_if<StorageConsentRequest>(&payload.value)) {
        return nlohmann::json{{"request", {{"_0", encodeJson(*request)}}}};
    }
    return nlohmann::json{{"receipt", {{"_0", encodeJson(std::get<StorageConsentReceipt>(payload.value))}}}};
}

DurableConsentEventPayload JsonCoding<DurableConsentEventPayload>::decode(JsonValueReader reader) {
    // The type test has to come first, because the JSON library reports size 1 for a plain number
    // or string too.
    if (!reader.json().is_object()) reader.fail(JsonReadErrorCategory::typeMismatch);
    if (reader.json().size() != 1) failCaseKeyCount(reader);
    const auto [name, payload] = reader.swiftEnumCase();
    auto body = payload;
    if (name == "request") return {decodeMember<StorageConsentRequest>(body, "_0")};
    if (name == "receipt") return {decodeMember<StorageConsentReceipt>(body, "_0")};
    reader.fail(JsonReadErrorCategory::typeMismatch);
}

nlohmann::json JsonCoding<DurableConsentLedgerEvent>::encode(const DurableConsentLedgerEvent& event) {
    nlohmann::json object{
        {"eventID", encodeJson(event.eventID())},
        {"rootReferenceID", encodeJson(event.rootReferenceID())},
        {"sequence", event.sequence()},
        {"occurredAt", encodeJson(event.occurredAt())},
        {"observedAt", encodeJson(event.observedAt())},
        {"idempotencyKey", encodeJson(event.idempotencyKey())},
        {"contentDigest", encodeJson(event.contentDigest())},
        {"payload", encodeJson(event.payload())},
    };
    encodeOptionalMember(object, "directParentEventID", event.directParentEventID());
    return object;
}

// The stored key and digest are never adopted. The constructor derives both anew from the payload,
// and a difference from the stored values, such as a payload edited under its old digest, is an
// integrityMismatch. Sequence, parent and times lie outside the digest; how they fit the chain is
// checked on replay.
DurableConsentLedgerEvent JsonCoding<DurableConsentLedgerEvent>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "eventID");
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto sequence = object.required("sequence").readUInt64();
    auto parent = decodeOptionalMember<DomainID<EventDomain>>(object, "directParentEventID");
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    const auto storedDigest = decodeMember<IntegrityMetadata>(object, "contentDigest");
    auto payload = decodeMember<DurableConsentEventPayload>(object, "payload");
    DurableConsentLedgerEvent event(std::move(eventID), std::move(root), sequence, std::move(parent), occurredAt,
                                    observedAt, std::move(payload));
    if (event.idempotencyKey() != storedKey || event.contentDigest() != storedDigest) {
        throw DurableStorageConsentLedgerError(DurableStorageConsentLedgerError::Case::integrityMismatch);
    }
    return event;
}

nlohmann::json JsonCoding<DurableConsentAppendResult>::encode(const DurableConsentAppendResult& result) {
    const char* name = result.kind == DurableConsentAppendResult::Kind::appended ? "appended" : "duplicate";
    return nlohmann::json{{name, {{"_0", encodeJson(result.event)}}}};
}

// Uses the same one-key shape as the payload, but a wrong number of keys is reported here as a
// type mismatch. The event inside goes through its own decoding, so its key and digest are
// compared as well.
DurableConsentAppendResult JsonCoding<DurableConsentAppendResult>::decode(JsonValueReader reader) {
    if (!reader.json().is_object() || reader.json().size() != 1) reader.fail(JsonReadErrorCategory::typeMismatch);
    const auto [name, payload] = reader.swiftEnumCase();
    auto body = payload;
    if (name == "appended") {
        return {DurableConsentAppendResult::Kind::appended, decodeMember<DurableConsentLedgerEvent>(body, "_0")};
    }
    if (name == "duplicate") {
        return {DurableConsentAppendResult::Kind::duplicate, decodeMember<DurableConsentLedgerEvent>(body, "_0")};
    }
    reader.fail(JsonReadErrorCategory::typeMismatch);
}

nlohmann::json
JsonCoding<DurableStorageConsentLedgerSnapshot>::encode(const DurableStorageConsentLedgerSnapshot& snapshot) {
    return nlohmann::json{{"schemaVersion", snapshot.schemaVersion},
                          {"rootReferenceID", encodeJson(snapshot.rootReferenceID)},
                          {"events", encodeJson(snapshot.events)},
                          {"migrationReceipts", encodeJson(snapshot.migrationReceipts)}};
}

// Reads the fields without replaying them. An unsupported version or a broken chain is therefore
// found only when the snapshot is replayed.
DurableStorageConsentLedgerSnapshot JsonCoding<DurableStorageConsentLedgerSnapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto events = decodeMember<std::vector<DurableConsentLedgerEvent>>(object, "events");
    std::vector<DurableConsentMigrationReceipt> receipts;
    // The member may be absent, which gives an empty list; encode writes it even when there are no
    // receipts.
    if (auto member = object.find("migrationReceipts")) {
        receipts = decodeJson<std::vector<DurableConsentMigrationReceipt>>(*member);
    }
    return {schemaVersion, std::move(root), std::move(events), std::move(receipts)};
}

} // namespace tessory::foundation

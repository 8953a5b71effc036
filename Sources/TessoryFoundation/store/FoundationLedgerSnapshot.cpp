#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

namespace tessory::foundation {

namespace {

FoundationLedger replayEntries(const std::vector<FoundationEvent>& events,
                               const std::vector<FoundationReceipt>& receipts) {
    FoundationLedger ledger;
    // A duplicate lets the replay continue, like an append.
    for (const auto& event : events) (void)ledger.append(event);
    for (const auto& receipt : receipts) (void)ledger.append(receipt);
    return ledger;
}

} // namespace

FoundationLedgerSnapshot FoundationLedgerSnapshot::validating(const FoundationLedger& ledger) {
    (void)replayEntries(ledger.events(), ledger.receipts());
    return FoundationLedgerSnapshot(ledger.events(), ledger.receipts());
}

FoundationLedger FoundationLedgerSnapshot::replay() const { return replayEntries(events_, receipts_); }

nlohmann::json JsonCoding<FoundationEvent>::encode(const FoundationEvent& event) {
    nlohmann::json object{
        {"eventID", encodeJson(event.eventID())},
        {"projectID", encodeJson(event.projectID())},
        {"taskID", encodeJson(event.taskID())},
        {"streamID", encodeJson(event.streamID())},
        {"sequence", event.sequence()},
        {"occurredAt", encodeJson(event.occurredAt())},
        {"observedAt", encodeJson(event.observedAt())},
        {"idempotencyKey", encodeJson(event.idempotencyKey())},
        {"contentDigest", encodeJson(event.contentDigest())},
        {"owner", encodeRawEnum(event.owner())},
    };
    encodeOptionalMember(object, "directParentEventID", event.directParentEventID());
    return object;
}

FoundationEvent JsonCoding<FoundationEvent>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "eventID");
    auto projectID = decodeMember<DomainID<ProjectDomain>>(object, "projectID");
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto streamID = decodeOptionalMember<FoundationEventStreamID>(object, "streamID");
    const auto sequence = object.required("sequence").readUInt64();
    auto parent = decodeOptionalMember<DomainID<EventDomain>>(object, "directParentEventID");
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    auto key = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    auto contentDigest = decodeMember<IntegrityMetadata>(object, "contentDigest");
    const auto owner = decodeRawEnum<FoundationComponent>(object.required("owner"));
    return FoundationEvent(std::move(eventID), std::move(projectID), std::move(taskID), sequence, std::move(streamID),
                           std::move(parent), occurredAt, observedAt, std::move(key), std::move(contentDigest), owner);
}

nlohmann::json JsonCoding<FoundationCanonicalReceiptBinding>::encode(const FoundationCanonicalReceiptBinding& binding) {
    return nlohmann::json{{"schemaVersion", binding.schemaVersion()}, {"digest", encodeJson(binding.digest())}};
}

FoundationCanonicalReceiptBinding JsonCoding<FoundationCanonicalReceiptBinding>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    return FoundationCanonicalReceiptBinding(schemaVersion, decodeMember<IntegrityMetadata>(object, "digest"));
}

nlohmann::json JsonCoding<FoundationReceipt>::encode(const FoundationReceipt& receipt) {
    nlohmann::json object{
        {"receiptID", encodeJson(receipt.receiptID())},
        {"taskID", encodeJson(receipt.taskID())},
        {"conversationWorkerID", encodeJson(receipt.conversationWorkerID())},
        {"runID", encodeJson(receipt.runID())},
        {"attemptID", encodeJson(receipt.attemptID())},
        {"leaseID", encodeJson(receipt.leaseID())},
        {"eventID", encodeJson(receipt.eventID())},
        {"idempotencyKey", encodeJson(receipt.idempotencyKey())},
        {"resultDigest", encodeJson(receipt.resultDigest())},
        {"occurredAt", encodeJson(receipt.occurredAt())},
        {"observedAt", encodeJson(receipt.observedAt())},
    };
    encodeOptionalMember(object, "canonicalBinding", receipt.canonicalBinding());
    return object;
}

FoundationReceipt JsonCoding<FoundationReceipt>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto receiptID = decodeMember<DomainID<ReceiptDomain>>(object, "receiptID");
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto workerID = decodeMember<DomainID<ConversationWorkerDomain>>(object, "conversationWorkerID");
    auto runID = decodeMember<DomainID<RunDomain>>(object, "runID");
    auto attemptID = decodeMember<DomainID<AttemptDomain>>(object, "attemptID");
    auto leaseID = decodeMember<DomainID<LeaseDomain>>(object, "leaseID");
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "eventID");
    auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    auto binding = decodeOptionalMember<FoundationCanonicalReceiptBinding>(object, "canonicalBinding");
    auto resultDigest = decodeMember<IntegrityMetadata>(object, "resultDigest");
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    FoundationReceipt receipt(std::move(receiptID), std::move(taskID), std::move(workerID), std::move(runID),
                              std::move(attemptID), std::move(leaseID), std::move(eventID), std::move(resultDigest),
                              occurredAt, observedAt, std::move(binding));
    if (receipt.idempotencyKey() != storedKey) throw FoundationValidationError::duplicateConflict();
    return receipt;
}

namespace {

// `{"<key>":[` each entry's canonical bytes, comma-separated `]`.
template <class Entry>
void appendEntries(std::string& out, std::string_view key, const std::vector<Entry>& entries) {
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index > 0) out += ',';
        platform::appendCanonicalJson(out, encodeJson(entries[index]));
    }
    out += ']';
}

} // namespace

platform::Bytes canonicalPayloadBytes(const FoundationLedgerSnapshot& snapshot) {
    // The members in key order, as the canonical writer sorts them.
    std::string out;
    out.reserve(384 * (snapshot.events().size() + snapshot.receipts().size()) + 32);
    out += '{';
    appendEntries(out, "events", snapshot.events());
    out += ',';
    appendEntries(out, "receipts", snapshot.receipts());
    out += '}';
    return platform::toBytes(out);
}

nlohmann::json JsonCoding<FoundationLedgerSnapshot>::encode(const FoundationLedgerSnapshot& snapshot) {
    return nlohmann::json{{"events", encodeJson(snapshot.events())}, {"receipts", encodeJson(snapshot.receipts())}};
}

FoundationLedgerSnapshot JsonCoding<FoundationLedgerSnapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto events = decodeMember<std::vector<FoundationEvent>>(object, "events");
    auto receipts = decodeMember<std::vector<FoundationReceipt>>(object, "receipts");
    return FoundationLedgerSnapshot(std::move(events), std::move(receipts));
}

} // namespace tessory::foundation

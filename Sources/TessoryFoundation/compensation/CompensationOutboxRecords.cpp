/*
 * Builds the values a compensation outbox is made of and converts them to and from JSON: retry
 * counters, operator confirmations, events, completion receipts and entries. Constructors that
 * start from a plan or a payload derive the idempotency keys themselves, so callers cannot choose
 * them. Encoding writes the derived values out next to their sources. Decoding an event runs the
 * same constructor again and compares the outcome with what was stored, while retry metadata,
 * receipts and entries are put together from their stored members.
 */
#include "TessoryFoundation/compensation/CompensationOutboxRecords.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include <array>
#include <chrono>
#include <string>

namespace tessory::foundation {

// ---- retry metadata ----

CompensationRetryMetadata::CompensationRetryMetadata(std::int64_t attempt, std::int64_t maximumAttempts,
                                                     std::optional<FoundationDate> nextEligibleAt,
                                                     std::optional<CompensationFailureCode> failureCode)
    : attempt_(attempt), maximumAttempts_(maximumAttempts), nextEligibleAt_(nextEligibleAt), failureCode_(failureCode) {
    // Both ends of each range are allowed: with maximumAttempts 3, attempt 0 (nothing tried yet)
    // and attempt 3 pass, while 4 and -1 throw. nextEligibleAt and failureCode take no part in the
    // check, so a combination of them that makes no sense is not refused here.
    if (maximumAttempts < 1 || maximumAttempts > kMaximumAttemptsBound || attempt < 0 || attempt > maximumAttempts) {
        throw CompensationOutboxError(CompensationOutboxError::Case::invalidRetry);
    }
}

// The Unchecked tag selects a constructor other than the range-checking one above. The JSON
// decoder comes through here, so code that receives decoded metadata must not assume that the
// attempt lies within its maximum.
CompensationRetryMetadata CompensationRetryMetadata::unchecked(std::int64_t attempt, std::int64_t maximumAttempts,
                                                               std::optional<FoundationDate> nextEligibleAt,
                                                               std::optional<CompensationFailureCode> failureCode) {
    return CompensationRetryMetadata(Unchecked{}, attempt, maximumAttempts, nextEligibleAt, failureCode);
}

// ---- operator confirmation ----

namespace {

// The key depends on the plan alone, not on the time of confirming, so confirming the same plan
// twice yields the same key. Operation "op", root "r" and business record "b" give
// "compensation-confirmation:op:r:b".
IdempotencyKey confirmationKeyOf(const ConsentBusinessCompensationPlan& plan) {
    return IdempotencyKey::validating("compensation-confirmation:" + plan.operationID().rawValue() + ":" +
                                      plan.rootReferenceID().rawValue() + ":" + plan.businessRecordID().rawValue());
}

// A plan with any strategy other than restoreBusinessBackup can never be confirmed, however good
// the times are.
bool confirmationWindowIsValid(const ConsentBusinessCompensationPlan& plan, FoundationDate confirmedAt,
                               FoundationDate validUntil, bool explicitlyConfirmed) {
    if (plan.strategy() != CrossRecordCompensationStrategy::restoreBusinessBackup || !explicitlyConfirmed) return false;
    // A window of exactly the maximum length still passes, but an empty one (confirmedAt equal to
    // validUntil) does not. The lower comparison is needed as well as the upper one, because a
    // reversed window is negative and would slip under the maximum.
    const auto window = validUntil - confirmedAt;
    // NaN times fail both comparisons.
    return confirmedAt < validUntil &&
        window <= std::chrono::duration_cast<FoundationMilliseconds>(
                      FoundationSeconds(CompensationOperatorConfirmation::kMaximumValiditySeconds));
}

} // namespace

// The window check is the left side of a comma expression inside the initializer of
// confirmationKey_, so a refused confirmation throws before its key is derived and no object comes
// into being. Moving the check into the body would build the key first.
CompensationOperatorConfirmation::CompensationOperatorConfirmation(const ConsentBusinessCompensationPlan& plan,
                                                                   FoundationDate confirmedAt,
                                                                   FoundationDate validUntil, bool explicitlyConfirmed)
    : operationID_(plan.operationID()), rootReferenceID_(plan.rootReferenceID()),
      confirmationKey_((confirmationWindowIsValid(plan, confirmedAt, validUntil, explicitlyConfirmed)
                            ? void()
                            : throw CompensationOutboxError(CompensationOutboxError::Case::confirmationRequired),
                        confirmationKeyOf(plan))),
      confirmedAt_(confirmedAt), validUntil_(validUntil) {}

// The window is half-open: confirmed at second 100 and valid until 400, it covers 100 and 399 but
// not 400. Operation and root must both match; the business record is not compared, as it only
// enters the key.
bool CompensationOperatorConfirmation::covers(const DomainID<CrossRecordOperationDomain>& operationID,
                                              const DomainID<StorageRootReferenceDomain>& rootReferenceID,
                                              FoundationDate at) const noexcept {
    return operationID_ == operationID && rootReferenceID_ == rootReferenceID && confirmedAt_ <= at && at < validUntil_;
}

// ---- events ----

namespace {

// The digest covers the payload and nothing else of the event. Operation and sequence are bound in
// through the idempotency key instead.
IntegrityMetadata payloadDigestOf(const CompensationOutboxEventPayload& payload) {
    return FoundationIntegrity::payloadDigest(payload);
}

// Joining operation, sequence and payload digest keeps equal payloads apart: two identical
// "failed" payloads at sequences 3 and 5 of one operation get different keys. Changing this format
// makes already stored events fail the comparison in the event decoder.
IdempotencyKey eventKeyOf(const DomainID<CrossRecordOperationDomain>& operationID, std::uint64_t sequence,
                          const IntegrityMetadata& digest) {
    return IdempotencyKey::validating("compensation-event:" + operationID.rawValue() + ":" + std::to_string(sequence) +
                                      ":" + digest.digest());
}

// Sequences start at 1. Returning the value lets the check run inside the member initializer, so
// zero is refused before the event exists.
std::uint64_t requireSequence(std::uint64_t sequence) {
    if (sequence == 0) throw CompensationOutboxError(CompensationOutboxError::Case::invalidSequence);
    return sequence;
}

} // namespace

// The key and the digest are computed from the members, not the parameters, because operationID
// and payload have been moved from by then. Members initialize in the order the class declares
// them, not in the order listed here, so operationID_, sequence_ and payload_ must stay declared
// ahead of idempotencyKey_ and contentDigest_.
CompensationOutboxEvent::CompensationOutboxEvent(DomainID<EventDomain> eventID,
                                                 DomainID<CrossRecordOperationDomain> operationID,
                                                 DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                 std::uint64_t sequence,
                                                 std::optional<DomainID<EventDomain>> directParentEventID,
                                                 FoundationDate occurredAt, CompensationOutboxEventPayload payload)
    : eventID_(std::move(eventID)), operationID_(std::move(operationID)), rootReferenceID_(std::move(rootReferenceID)),
      sequence_(requireSequence(sequence)), directParentEventID_(std::move(directParentEventID)),
      occurredAt_(occurredAt), payload_(std::move(payload)),
      idempotencyKey_(eventKeyOf(operationID_, sequence_, payloadDigestOf(payload_))),
      contentDigest_(payloadDigestOf(payload_)) {}

// ---- completion receipt ----

CompensationCompletionReceipt::CompensationCompletionReceipt(const ConsentBusinessCompensationPlan& plan,
                                                             FoundationDate completedAt)
    : receiptID_(plan.operationID().rawValue()), operationID_(plan.operationID()),
      rootReferenceID_(plan.rootReferenceID()), consentRecordID_(plan.consentRecordID()),
      consentRevision_(plan.expectedConsentRevision()), businessRecordID_(plan.businessRecordID()),
      businessRevision_(plan.expectedBusinessRevision()), completedAt_(completedAt),
      idempotencyKey_(IdempotencyKey::validating(
          "compensation-receipt:" + plan.operationID().rawValue() + ":" + plan.rootReferenceID().rawValue() + ":" +
          plan.consentRecordID().rawValue() + ":" + std::to_string(plan.expectedConsentRevision()) + ":" +
          plan.businessRecordID().rawValue() + ":" + std::to_string(plan.expectedBusinessRevision()))) {}

// ---- JSON ----

nlohmann::json JsonCoding<CompensationRetryMetadata>::encode(const CompensationRetryMetadata& retry) {
    nlohmann::json object{{"attempt", retry.attempt()}, {"maximumAttempts", retry.maximumAttempts()}};
    encodeOptionalMember(object, "nextEligibleAt", retry.nextEligibleAt());
    // The member is left out when there is no failure code, and the decoder reads its absence as
    // an empty optional.
    if (retry.failureCode()) object["failureCode"] = encodeRawEnum(*retry.failureCode());
    return object;
}

CompensationRetryMetadata JsonCoding<CompensationRetryMetadata>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto attempt = object.required("attempt").readInt64();
    const auto maximumAttempts = object.required("maximumAttempts").readInt64();
    auto nextEligibleAt = decodeOptionalMember<FoundationDate>(object, "nextEligibleAt");
    std::optional<CompensationFailureCode> failureCode;
    if (auto code = object.optional("failureCode")) failureCode = decodeRawEnum<CompensationFailureCode>(*code);
    return CompensationRetryMetadata::unchecked(attempt, maximumAttempts, nextEligibleAt, failureCode);
}

namespace {

// These names must match the keys the encoder writes and the ones the decoder compares with. A new
// payload case needs an entry here too, or the decoder counts zero known keys and rejects it.
constexpr std::array<std::string_view, 6> kPayloadCases{"enqueued",       "started",     "failed",
                                                        "retryScheduled", "compensated", "completed"};

} // namespace

// Each payload becomes an object with a single key naming its case, and unnamed values are
// numbered by position. A failed payload is {"failed":{"_0":retry}}, an enqueued one holds the
// plan in "_0" and the retry in "_1", and cases without data carry an empty object.
nlohmann::json JsonCoding<CompensationOutboxEventPayload>::encode(const CompensationOutboxEventPayload& payload) {
    using Payload = CompensationOutboxEventPayload;
    return std::visit(
        [](const auto& value) -> nlohmann::json {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Payload::Enqueued>) {
                return {{"enqueued", {{"_0", encodeJson(value.plan)}, {"_1", encodeJson(value.retry)}}}};
            } else if constexpr (std::is_same_v<Case, Payload::Started>) {
                nlohmann::json inner{{"_0", encodeJson(value.retry)}};
                encodeOptionalMember(inner, "confirmationKey", value.confirmationKey);
                return {{"started", inner}};
            } else if constexpr (std::is_same_v<Case, Payload::Failed>) {
                return {{"failed", {{"_0", encodeJson(value.retry)}}}};
            } else if constexpr (std::is_same_v<Case, Payload::RetryScheduled>) {
                return {{"retryScheduled", {{"_0", encodeJson(value.retry)}}}};
            } else if constexpr (std::is_same_v<Case, Payload::Compensated>) {
                return {{"compensated", nlohmann::json::object()}};
            } else {
                // This branch takes whatever the tests above did not, which today is just
                // Completed. A new alternative needs its own branch before it, or it would be
                // written as "completed".
                return {{"completed", nlohmann::json::object()}};
            }
        },
        payload.value);
}

CompensationOutboxEventPayload JsonCoding<CompensationOutboxEventPayload>::decode(JsonValueReader reader) {
    using Payload = CompensationOutboxEventPayload;
    auto outer = reader.object();
    std::optional<std::string_view> found;
    std::size_t count = 0;
    // The loop goes through all the names instead of stopping at the first hit, so that an object
    // with both "started" and "failed" counts 2 and is refused, just like one with none. Keys
    // outside the list are not counted.
    for (const auto name : kPayloadCases) {
        if (outer.contains(name)) {
            found = name;
            ++count;
        }
    }
    // The code below relies on this call not returning: with a count of zero, found is empty and
    // must not be dereferenced.
    if (count != 1) failCaseKeyCount(reader);
    // The value must be an object even for compensated and completed, from which no member is
    // read.
    auto inner = outer.required(*found).object();
    if (*found == "enqueued") {
        auto plan = decodeMember<ConsentBusinessCompensationPlan>(inner, "_0");
        auto retry = decodeMember<CompensationRetryMetadata>(inner, "_1");
        return {Payload::Enqueued{std::move(plan), std::move(retry)}};
    }
    if (*found == "started") {
        auto retry = decodeMember<CompensationRetryMetadata>(inner, "_0");
        // The confirmation key may be missing, in which case the started payload simply carries
        // none.
        return {Payload::Started{std::move(retry), decodeOptionalMember<IdempotencyKey>(inner, "confirmationKey")}};
    }
    if (*found == "failed") return {Payload::Failed{decodeMember<CompensationRetryMetadata>(inner, "_0")}};
    if (*found == "retryScheduled") {
        return {Payload::RetryScheduled{decodeMember<CompensationRetryMetadata>(inner, "_0")}};
    }
    if (*found == "compensated") return {Payload::Compensated{}};
    // Only "completed" can be left here, since exactly one listed name was found and the other
    // five have been handled.
    return {Payload::Completed{}};
}

// The key and digest could be recomputed from the other members, but they are stored so that
// decoding has something to compare against.
nlohmann::json JsonCoding<CompensationOutboxEvent>::encode(const CompensationOutboxEvent& event) {
    nlohmann::json object{{"eventID", encodeJson(event.eventID())},
                          {"operationID", encodeJson(event.operationID())},
                          {"rootReferenceID", encodeJson(event.rootReferenceID())},
                          {"sequence", event.sequence()},
                          {"occurredAt", encodeJson(event.occurredAt())},
                          {"payload", encodeJson(event.payload())},
                          {"idempotencyKey", encodeJson(event.idempotencyKey())},
                          {"contentDigest", encodeJson(event.contentDigest())}};
    encodeOptionalMember(object, "directParentEventID", event.directParentEventID());
    return object;
}

CompensationOutboxEvent JsonCoding<CompensationOutboxEvent>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto payload = decodeMember<CompensationOutboxEventPayload>(object, "payload");
    // The stored key and digest are set aside for the comparison at the end and never reach the
    // new event.
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    const auto storedDigest = decodeMember<IntegrityMetadata>(object, "contentDigest");
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "eventID");
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto sequence = object.required("sequence").readUInt64();
    auto parent = decodeOptionalMember<DomainID<EventDomain>>(object, "directParentEventID");
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    // Going through the public constructor applies its rules to stored data as well: a sequence of
    // 0 throws invalidSequence here, before any comparison.
    CompensationOutboxEvent event(std::move(eventID), std::move(operationID), std::move(rootReferenceID), sequence,
                                  std::move(parent), occurredAt, std::move(payload));
    // Either difference is enough to refuse the event. If a stored sequence 2 is altered to 3, the
    // digest still matches, but the recomputed key contains ":3:" where the stored one has ":2:",
    // so integrityMismatch is thrown.
    if (event.idempotencyKey() != storedKey || event.contentDigest() != storedDigest) {
        throw CompensationOutboxError(CompensationOutboxError::Case::integrityMismatch);
    }
    return event;
}

nlohmann::json JsonCoding<CompensationCompletionReceipt>::encode(const CompensationCompletionReceipt& receipt) {
    return nlohmann::json{{"receiptID", encodeJson(receipt.receiptID())},
                          {"operationID", encodeJson(receipt.operationID())},
                          {"rootReferenceID", encodeJson(receipt.rootReferenceID())},
                          {"consentRecordID", encodeJson(receipt.consentRecordID())},
                          {"consentRevision", receipt.consentRevision()},
                          {"businessRecordID", encodeJson(receipt.businessRecordID())},
                          {"businessRevision", receipt.businessRevision()},
                          {"completedAt", encodeJson(receipt.completedAt())},
                          {"idempotencyKey", encodeJson(receipt.idempotencyKey())}};
}

// No plan is at hand to derive values from, so the receipt ID and the key are handed over as
// stored. A receipt built from a plan uses the operation's raw ID as its receipt ID, while this
// decoder does not compare the two.
CompensationCompletionReceipt JsonCoding<CompensationCompletionReceipt>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto receiptID = decodeMember<DomainID<ReceiptDomain>>(object, "receiptID");
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto consentRecordID = decodeMember<DomainID<RecordDomain>>(object, "consentRecordID");
    const auto consentRevision = object.required("consentRevision").readUInt64();
    auto businessRecordID = decodeMember<DomainID<RecordDomain>>(object, "businessRecordID");
    const auto businessRevision = object.required("businessRevision").readUInt64();
    const auto completedAt = decodeMember<FoundationDate>(object, "completedAt");
    auto key = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    return CompensationCompletionReceipt(std::move(receiptID), std::move(operationID), std::move(rootReferenceID),
                                         std::move(consentRecordID), consentRevision, std::move(businessRecordID),
                                         businessRevision, completedAt, std::move(key));
}

nlohmann::json JsonCoding<CompensationOutboxEntry>::encode(const CompensationOutboxEntry& entry) {
    nlohmann::json object{{"plan", encodeJson(entry.plan)},
                          {"status", encodeRawEnum(entry.status)},
                          {"retry", encodeJson(entry.retry)},
                          {"events", encodeJson(entry.events)}};
    // The receipt is optional, so an entry can be written before it has one.
    encodeOptionalMember(object, "completionReceipt", entry.completionReceipt);
    return object;
}

// Status, retry and receipt are taken as stored and are not compared with the events here, so a
// decoded entry is not yet proof that its history leads to its status. The events themselves do
// pass through the event decoder with its key and digest comparison.
CompensationOutboxEntry JsonCoding<CompensationOutboxEntry>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto plan = decodeMember<ConsentBusinessCompensationPlan>(object, "plan");
    const auto status = decodeRawEnum<CompensationOutboxStatus>(object.required("status"));
    auto retry = decodeMember<CompensationRetryMetadata>(object, "retry");
    auto events = decodeMember<std::vector<CompensationOutboxEvent>>(object, "events");
    auto receipt = decodeOptionalMember<CompensationCompletionReceipt>(object, "completionReceipt");
    return CompensationOutboxEntry{std::move(plan), status, std::move(retry), std::move(events), std::move(receipt)};
}

} // namespace tessory::foundation

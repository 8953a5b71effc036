/*
 * Derives the digests, keys and identifiers that tie a completion to its receipt and attempts,
 * checks the form of identifiers and digests, and converts the records to and from JSON. A
 * completion text is hashed first; that digest and the three names make the idempotency key, the
 * key makes the receipt identifier, and the receipt with an attempt number and wake makes the
 * attempt identifier. The same input gives the same result each time, which lets a restore
 * recompute and compare them. The JSON readers only decode; whether the values agree with each
 * other is checked when a bridge is restored.
 */
#include "CollaborationRuntime/completion/SubagentCompletionRecords.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace tessory::collaboration {

namespace {

// Counted in bytes of UTF-8, not characters: 256 ASCII letters fit, but only 128 letters of two
// bytes each.
constexpr std::size_t kSubagentIdentifierByteLimit = 256;
constexpr std::size_t kSubagentShortDigits = 24;

// Writes the byte count before the text, so "ab" becomes "2:ab" and a separator inside the text
// cannot be taken for the end of a part.
void appendKeyPart(std::string& output, std::string_view text) {
    output += std::to_string(text.size());
    output += ':';
    output += text;
}

// Written as a bare number of seconds. nlohmann dumps NaN and infinity as null, so a date has to
// be finite to be read back as a number.
nlohmann::ordered_json subagentDateJson(SubagentDate date) { return date.secondsSinceReferenceDate; }

SubagentDate readSubagentDate(platform::JsonObjectReader& object, std::string_view key) {
    return object.required(key).readSwiftDate();
}

// The enum type appears only in the result, so callers must name it; it cannot be deduced from the
// arguments.
template <platform::RawValued Enum>
Enum readSubagentEnumField(platform::JsonObjectReader& object, std::string_view key) {
    return readSubagentRawValue<Enum>(object.required(key));
}

} // namespace

// Corrects instead of refusing: a maximum of 0 with a delay of -5 becomes 1 and 0. NaN needs its
// own test because NaN < 0 is false, and negative infinity is caught by the sign test before the
// infinity test, so it becomes 0.
SubagentCompletionBridgeConfiguration SubagentCompletionBridgeConfiguration::make(std::int64_t maxDeliveryAttempts,
                                                                                  double retryDelay) noexcept {
    // Positive infinity (never retry) is held as the largest finite delay:
    // the next attempt's time stays a finite date that a snapshot can keep
    // and restore, and no retry comes within any real time.
    const double delay = std::isnan(retryDelay) || retryDelay < 0 ? 0.0
        : std::isinf(retryDelay)                                  ? std::numeric_limits<double>::max()
                                                                  : retryDelay;
    return {
        .maxDeliveryAttempts = maxDeliveryAttempts < 1 ? 1 : maxDeliveryAttempts,
        .retryDelay = delay,
    };
}

std::string subagentCompletionDigest(std::string_view text) { return platform::sha256Hex(text); }

std::string SubagentCompletionEvent::completionDigest() const { return subagentCompletionDigest(completionPayload); }

// For names "p", "c" and "n" the hashed text is "1:p|1:c|1:n|64:" followed by the digest. Changing
// the order, separators or counts changes the resulting keys, and snapshots with receipts made
// before would no longer restore.
SubagentCompletionIdempotencyKey SubagentCompletionIdempotencyKey::make(std::string_view parentTaskID,
                                                                       std::string_view childTaskID,
                                                                       std::string_view childName,
                                                                       std::string_view completionDigest) {
    std::string joined;
    appendKeyPart(joined, parentTaskID);
    joined += '|';
    appendKeyPart(joined, childTaskID);
    joined += '|';
    appendKeyPart(joined, childName);
    joined += '|';
    appendKeyPart(joined, completionDigest);
    return {.rawValue = subagentCompletionDigest(joined), .completionDigest = std::string(completionDigest)};
}

std::string subagentReceiptID(const SubagentCompletionIdempotencyKey& key) {
    // Uses the first 24 digits of the key, so the identifier can be recomputed from the key alone.
    return "subagent-receipt-" + key.rawValue.substr(0, kSubagentShortDigits);
}

// Including the number gives attempts 1 and 2 different identifiers even under the same wake. The
// parts carry no byte counts; the wake may contain a bar because it comes last, after a receipt
// identifier and a number that have none.
std::string subagentAttemptID(std::string_view receiptID, std::int64_t attemptNumber, std::string_view wakeID) {
    std::string joined(receiptID);
    joined += '|';
    joined += std::to_string(attemptNumber);
    joined += '|';
    joined += wakeID;
    return "subagent-attempt-" + subagentCompletionDigest(joined).substr(0, kSubagentShortDigits);
}

bool isValidSubagentIdentifier(std::string_view text) {
    if (!platform::isValidUtf8(text)) return false;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(text);
    // Equal sizes mean that trimming removed nothing, so " a" (2 bytes, trimmed to 1) is refused
    // while "a b" passes. Empty text and text of whitespace alone fail as well.
    return !trimmed.empty() && trimmed.size() == text.size() && text.size() <= kSubagentIdentifierByteLimit;
}

// Checks the form only, 64 lowercase hexadecimal digits, not that the digest belongs to a given
// text. Uppercase digits are refused, because digests are compared as plain strings.
bool hasSubagentDigestForm(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    for (const char character : text) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) return false;
    }
    return true;
}

// ordered_json keeps the order of insertion, so the order of these assignments is the order of the
// fields in the output.
nlohmann::ordered_json toJson(const SubagentCompletionBridgeConfiguration& value) {
    nlohmann::ordered_json object;
    object["maxDeliveryAttempts"] = value.maxDeliveryAttempts;
    object["retryDelay"] = value.retryDelay;
    return object;
}

nlohmann::ordered_json toJson(const SubagentCompletionIdempotencyKey& value) {
    nlohmann::ordered_json object;
    object["rawValue"] = value.rawValue;
    object["completionDigest"] = value.completionDigest;
    return object;
}

// The field names must match those in readSubagentCompletionReceipt, and the nested key is written
// by its own overload.
nlohmann::ordered_json toJson(const SubagentCompletionReceipt& value) {
    nlohmann::ordered_json object;
    object["receiptID"] = value.receiptID;
    object["idempotencyKey"] = toJson(value.idempotencyKey);
    object["childExecutionState"] = platform::toRaw(value.childExecutionState);
    object["deliveryState"] = platform::toRaw(value.deliveryState);
    object["createdAt"] = subagentDateJson(value.createdAt);
    object["updatedAt"] = subagentDateJson(value.updatedAt);
    return object;
}

// Carries states, a count and flags, but no identifier, digest or text.
nlohmann::ordered_json toJson(const SubagentCompletionPublicProjection& value) {
    nlohmann::ordered_json object;
    object["childExecutionState"] = platform::toRaw(value.childExecutionState);
    object["deliveryState"] = platform::toRaw(value.deliveryState);
    object["deliveryAttemptCount"] = value.deliveryAttemptCount;
    object["hasReceipt"] = value.hasReceipt;
    object["hasRetainedCompletion"] = value.hasRetainedCompletion;
    object["isClosed"] = value.isClosed;
    object["requiresRecovery"] = value.requiresRecovery;
    return object;
}

// Fills the fields directly rather than through make, so a maximum of 0 or a negative delay
// survives decoding. The bridge's constructor then corrects it, whereas a snapshot holding it is
// refused.
SubagentCompletionBridgeConfiguration readSubagentCompletionBridgeConfiguration(platform::JsonValueReader value) {
    auto object = value.object();
    SubagentCompletionBridgeConfiguration configuration;
    configuration.maxDeliveryAttempts = object.required("maxDeliveryAttempts").readInt64();
    configuration.retryDelay = object.required("retryDelay").readDouble();
    return configuration;
}

// Neither string is checked for digest form here; validateCompletedSnapshotEntry does that and
// recomputes the key.
SubagentCompletionIdempotencyKey readSubagentCompletionIdempotencyKey(platform::JsonValueReader value) {
    auto object = value.object();
    SubagentCompletionIdempotencyKey key;
    key.rawValue = object.required("rawValue").readString();
    key.completionDigest = object.required("completionDigest").readString();
    return key;
}

// A receipt whose identifier does not follow from its key still decodes; the mismatch shows only
// at restore.
SubagentCompletionReceipt readSubagentCompletionReceipt(platform::JsonValueReader value) {
    auto object = value.object();
    SubagentCompletionReceipt receipt;
    receipt.receiptID = object.required("receiptID").readString();
    receipt.idempotencyKey = readSubagentCompletionIdempotencyKey(object.required("idempotencyKey"));
    receipt.childExecutionState = readSubagentEnumField<SubagentChildExecutionState>(object, "childExecutionState");
    receipt.deliveryState = readSubagentEnumField<SubagentCompletionDeliveryState>(object, "deliveryState");
    receipt.createdAt = readSubagentDate(object, "createdAt");
    receipt.updatedAt = readSubagentDate(object, "updatedAt");
    return receipt;
}

// The flags are taken as written and not compared with the two states.
SubagentCompletionPublicProjection readSubagentCompletionPublicProjection(platform::JsonValueReader value) {
    auto object = value.object();
    SubagentCompletionPublicProjection projection;
    projection.childExecutionState = readSubagentEnumField<SubagentChildExecutionState>(object, "childExecutionState");
    projection.deliveryState = readSubagentEnumField<SubagentCompletionDeliveryState>(object, "deliveryState");
    projection.deliveryAttemptCount = object.required("deliveryAttemptCount").readInt64();
    projection.hasReceipt = object.required("hasReceipt").readBool();
    projection.hasRetainedCompletion = object.required("hasRetainedCompletion").readBool();
    projection.isClosed = object.required("isClosed").readBool();
    projection.requiresRecovery = object.required("requiresRecovery").readBool();
    return projection;
}

} // namespace tessory::collaboration

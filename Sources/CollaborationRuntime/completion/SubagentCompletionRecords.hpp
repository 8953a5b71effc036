#pragma once
// The values the completion bridge and its supervisor share: the
// configuration, a child's completion and the key that identifies it, the
// receipt, a delivery attempt, the ledger entry, and the bridge's answers.
// Plain values; any thread. Times are Foundation dates (seconds since
// 2001-01-01 as a double), compared exactly.
//
// Identifiers are stored in NFC (entryText): two spellings of the same
// characters name the same child, and the keys derived from them (digests of
// bytes) agree.
// Completion texts are kept and digested exactly as given.

#include "CollaborationRuntime/completion/SubagentCompletionStates.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::collaboration {

using SubagentDate = platform::SwiftDate;

inline bool isFiniteDate(SubagentDate date) noexcept {
    const double seconds = date.secondsSinceReferenceDate;
    return seconds - seconds == 0; // false for infinities and NaN
}

struct SubagentCompletionBridgeConfiguration {
    std::int64_t maxDeliveryAttempts = 1;
    double retryDelay = 0;

    // A maximum below 1 becomes 1; a delay that is negative or not a number
    // becomes 0; positive infinity becomes the largest finite delay (an
    // infinite one would make the next attempt's time infinite and every
    // snapshot unrestorable).
    static SubagentCompletionBridgeConfiguration make(std::int64_t maxDeliveryAttempts, double retryDelay) noexcept;

    friend bool operator==(const SubagentCompletionBridgeConfiguration&,
                           const SubagentCompletionBridgeConfiguration&) = default;
};

struct SubagentCompletionEvent {
    std::string parentTaskID;
    std::string childTaskID;
    std::string childName;
    std::string completionPayload;
    SubagentDate completedAt;

    // SHA-256 of the payload's bytes, 64 lower-case hexadecimal digits.
    std::string completionDigest() const;

    friend bool operator==(const SubagentCompletionEvent&, const SubagentCompletionEvent&) = default;
};

// SHA-256 of a text's UTF-8 bytes in lower-case hexadecimal.
std::string subagentCompletionDigest(std::string_view text);

struct SubagentCompletionIdempotencyKey {
    std::string rawValue;
    std::string completionDigest;

    // Derives rawValue from the four texts with their byte lengths, so that
    // "|" or ":" inside a text cannot make two keys meet.
    static SubagentCompletionIdempotencyKey make(std::string_view parentTaskID, std::string_view childTaskID,
                                                 std::string_view childName, std::string_view completionDigest);

    friend bool operator==(const SubagentCompletionIdempotencyKey&, const SubagentCompletionIdempotencyKey&) = default;
};

struct SubagentCompletionReceipt {
    std::string receiptID;
    SubagentCompletionIdempotencyKey idempotencyKey;
    SubagentChildExecutionState childExecutionState = SubagentChildExecutionState::completed;
    SubagentCompletionDeliveryState deliveryState = SubagentCompletionDeliveryState::none;
    SubagentDate createdAt;
    SubagentDate updatedAt;

    friend bool operator==(const SubagentCompletionReceipt&, const SubagentCompletionReceipt&) = default;
};

// "subagent-receipt-" and the first 24 digits of the key.
std::string subagentReceiptID(const SubagentCompletionIdempotencyKey& key);
// "subagent-attempt-" and 24 digits of the digest of "receipt|number|wake".
std::string subagentAttemptID(std::string_view receiptID, std::int64_t attemptNumber, std::string_view wakeID);
// Not blank, not padded with white space or line breaks, at most 256 bytes.
bool isValidSubagentIdentifier(std::string_view text);
// 64 characters of 0-9 and a-f.
bool hasSubagentDigestForm(std::string_view text) noexcept;

struct SubagentCompletionDeliveryAttempt {
    std::string receiptID;
    SubagentCompletionIdempotencyKey idempotencyKey;
    std::int64_t attemptNumber = 1;
    std::string attemptID;
    std::string wakeID;
    std::string completionPayload;

    friend bool operator==(const SubagentCompletionDeliveryAttempt&,
                           const SubagentCompletionDeliveryAttempt&) = default;
};

// Everything the bridge knows of one (parent, child) pair but the completion
// text: what a snapshot carries of it.
struct SubagentCompletionBridgeSnapshotEntry {
    std::string parentTaskID;
    std::string childTaskID;
    std::string childName;
    SubagentChildExecutionState childExecutionState = SubagentChildExecutionState::spawned;
    SubagentCompletionDeliveryState deliveryState = SubagentCompletionDeliveryState::none;
    std::optional<std::string> completionDigest;
    std::optional<SubagentCompletionReceipt> receipt;
    std::int64_t deliveryAttemptCount = 0;
    std::optional<SubagentDate> lastAttemptAt;
    std::optional<SubagentDate> nextRetryAt;
    SubagentDate updatedAt;
    std::optional<SubagentDate> closedAt;
    SubagentDate spawnedAt;
    std::optional<SubagentDate> completedAt;
    std::optional<std::string> hostCompletionEventID;
    std::optional<SubagentDate> hostCompletionObservedAt;
    std::optional<std::string> activeAttemptID;
    std::optional<std::string> activeWakeID;
    std::optional<std::string> transportHostEventID;
    std::optional<SubagentDate> deliveredAt;
    std::optional<std::string> parentIngestionHostEventID;
    std::optional<SubagentDate> acknowledgedAt;

    friend bool operator==(const SubagentCompletionBridgeSnapshotEntry&,
                           const SubagentCompletionBridgeSnapshotEntry&) = default;
};

// The ledger entry: the snapshot's fields and the retained completion text,
// held until the parent acknowledges it.
struct SubagentCompletionLedgerEntry : SubagentCompletionBridgeSnapshotEntry {
    std::optional<std::string> completionPayload;

    friend bool operator==(const SubagentCompletionLedgerEntry&, const SubagentCompletionLedgerEntry&) = default;
};

struct SubagentCompletionIngestOutcome {
    SubagentCompletionReceipt receipt;
    bool wasDuplicate = false;
    bool shouldWakeParent = false;

    friend bool operator==(const SubagentCompletionIngestOutcome&, const SubagentCompletionIngestOutcome&) = default;
};

class SubagentCompletionRetryDecision {
public:
    enum class Kind { initialDelivery, wait, retry, recoveryRequired, noAction };

    static SubagentCompletionRetryDecision initialDelivery(std::int64_t attempt) { return {Kind::initialDelivery, attempt, {}}; }
    static SubagentCompletionRetryDecision wait(SubagentDate until) { return {Kind::wait, 0, until}; }
    static SubagentCompletionRetryDecision retry(std::int64_t attempt) { return {Kind::retry, attempt, {}}; }
    static SubagentCompletionRetryDecision recoveryRequired() { return {Kind::recoveryRequired, 0, {}}; }
    static SubagentCompletionRetryDecision noAction() { return {Kind::noAction, 0, {}}; }

    Kind kind() const noexcept { return kind_; }
    // The attempt number of initialDelivery and retry.
    std::int64_t attempt() const noexcept { return attempt_; }
    // The time of wait.
    SubagentDate until() const noexcept { return until_; }

    friend bool operator==(const SubagentCompletionRetryDecision&, const SubagentCompletionRetryDecision&) = default;

private:
    SubagentCompletionRetryDecision(Kind kind, std::int64_t attempt, SubagentDate until)
        : kind_(kind), attempt_(attempt), until_(until) {}

    Kind kind_;
    std::int64_t attempt_;
    SubagentDate until_;
};

struct SubagentCompletionPublicProjection {
    SubagentChildExecutionState childExecutionState = SubagentChildExecutionState::spawned;
    SubagentCompletionDeliveryState deliveryState = SubagentCompletionDeliveryState::none;
    std::int64_t deliveryAttemptCount = 0;
    bool hasReceipt = false;
    bool hasRetainedCompletion = false;
    bool isClosed = false;
    bool requiresRecovery = false;

    friend bool operator==(const SubagentCompletionPublicProjection&,
                           const SubagentCompletionPublicProjection&) = default;
};

// JSON forms: one object whose keys are the field names in declaration order,
// every key written and required, unknown keys ignored, values taken as they
// are; enumerations as their raw values; dates as Foundation's default (a
// number of seconds since 2001-01-01). Readers throw platform::JsonReadError.
nlohmann::ordered_json toJson(const SubagentCompletionBridgeConfiguration& value);
nlohmann::ordered_json toJson(const SubagentCompletionIdempotencyKey& value);
nlohmann::ordered_json toJson(const SubagentCompletionReceipt& value);
nlohmann::ordered_json toJson(const SubagentCompletionPublicProjection& value);

SubagentCompletionBridgeConfiguration readSubagentCompletionBridgeConfiguration(platform::JsonValueReader value);
SubagentCompletionIdempotencyKey readSubagentCompletionIdempotencyKey(platform::JsonValueReader value);
SubagentCompletionReceipt readSubagentCompletionReceipt(platform::JsonValueReader value);
SubagentCompletionPublicProjection readSubagentCompletionPublicProjection(platform::JsonValueReader value);

// An enumeration by its raw value; any other text fails as an invalid value.
template <platform::RawValued Enum>
Enum readSubagentRawValue(platform::JsonValueReader value) {
    const auto decoded = platform::fromRaw<Enum>(value.stringRef());
    if (!decoded) value.fail(platform::JsonReadErrorCategory::invalidValue);
    return *decoded;
}

} // namespace tessory::collaboration

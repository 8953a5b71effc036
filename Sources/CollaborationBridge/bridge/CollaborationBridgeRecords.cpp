/*
 * Builds the bridge's result and capability records, answers questions about the delivery ledger,
 * and converts the records to and from JSON. An attempt ends in a result from one of the factory
 * functions; the caller appends it to the ledger, which then tells whether a key is already taken
 * and whether a failed one is due again. The ledger questions change nothing, so an answer takes
 * effect on later ones only once it is recorded. Keys are compared as normalized text. In the JSON
 * half, each decoder reads the field names its toJson counterpart writes, so a renamed field has
 * to change in both.
 */
#include "CollaborationBridge/bridge/CollaborationBridgeRecords.hpp"

#include "CollaborationBridge/bridge/CollaborationBridgeSafety.hpp"
#include "CollaborationCore/json/CollaborationJsonFields.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

// Keeps the order of the kind table. An empty optional equals no kind, so nullopt leaves out
// nothing and gives the full seven; passing postMessage gives the other six.
std::vector<CollaborationHostCapabilityKind> allKindsBut(std::optional<CollaborationHostCapabilityKind> left) {
    std::vector<CollaborationHostCapabilityKind> kinds;
    for (const auto kind : kAllHostCapabilityKinds)
        if (kind != left) kinds.push_back(kind);
    return kinds;
}

// Decides which recorded states close a key to another delivery. The manual fallback belongs here
// because a person may already have posted the message. A retry that retryPlan answers with
// pending closes the key as soon as the caller records it.
bool blocksDelivery(CollaborationShortReportDeliveryState state) noexcept {
    using State = CollaborationShortReportDeliveryState;
    return state == State::pending || state == State::sent || state == State::manualFallback ||
           state == State::duplicateSuppressed;
}

// The time `seconds` after `time`, held at the clock's ends: a delay beyond
// them (or infinite) would overflow the clock's nanoseconds. Nothing for NaN.
std::optional<BridgeTime> later(BridgeTime time, double seconds) {
    // NaN has to leave first: it compares false with both limits below, so it would slip past them
    // into the integer cast, where the behavior is undefined.
    if (std::isnan(seconds)) return std::nullopt;
    // The sum is made in floating-point seconds, where a huge or infinite delay cannot overflow as
    // it would in the clock's integer ticks. The price is precision: around 1,700,000,000 seconds
    // a double resolves roughly a quarter of a microsecond, so even a zero delay may not give back
    // exactly the same instant.
    const double target = std::chrono::duration<double>(time.time_since_epoch()).count() + seconds;
    const double latest = std::chrono::duration<double>(BridgeTime::max().time_since_epoch()).count();
    const double earliest = std::chrono::duration<double>(BridgeTime::min().time_since_epoch()).count();
    // The one-second margin absorbs rounding in the doubles. With nanosecond ticks the end lies
    // near 9,223,372,036 seconds, where a double moves in steps of about two microseconds, so a
    // target just below the end could otherwise round past it and overflow in the cast. Infinity
    // lands here and becomes max; minus infinity takes the branch below and becomes min.
    if (target >= latest - 1) return BridgeTime::max();
    if (target <= earliest + 1) return BridgeTime::min();
    return BridgeTime(std::chrono::duration_cast<BridgeTime::duration>(std::chrono::duration<double>(target)));
}

// Every date written as JSON passes through here, so the text form is set in bridgeDateText alone.
nlohmann::json dateJson(BridgeTime time) { return bridgeDateText(time); }

// Shared by decodeBridgeTarget and decodeBridgeAction, so a target standing alone and one nested
// in an action follow the same rules.
CollaborationBridgeTarget readTarget(JsonValueReader value) {
    auto object = value.object();
    CollaborationBridgeTarget target;
    target.threadID = text(object, "threadID");
    target.title = text(object, "title");
    target.safeCwdLabel = text(object, "safeCwdLabel");
    target.role = enumeration<CollaborationBridgeTargetRole>(object, "role");
    target.status = enumeration<CollaborationBridgeTargetStatus>(object, "status");
    target.controllerID = text(object, "controllerID");
    target.dispatchBatchID = text(object, "dispatchBatchID");
    target.lastValidatedAt = dateTime(object, "lastValidatedAt");
    return target;
}

CollaborationIdempotencyKey readKey(JsonValueReader value) {
    auto object = value.object();
    // Goes through the constructor rather than assigning rawValue, so a key read from JSON is
    // normalized like one made in code. Assigning the text directly could leave two spellings of
    // one key unequal under operator==.
    return CollaborationIdempotencyKey(text(object, "rawValue"));
}

// An absent key gives an empty optional; a text that is present must still parse. Reading is wider
// than writing: fractions of a second and UTC offsets are accepted, though toJson emits neither.
std::optional<BridgeTime> optionalDate(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readIso8601({.fraction = platform::Iso8601ParseOptions::FractionRule::optional, .allowOffset = true});
}

// Used for a single result and for each record of a ledger. simulated and claimsLiveSend are taken
// from the document, so a decoded result need not carry the fixed true and false that the
// factories set.
CollaborationBridgeResult readResult(JsonValueReader value) {
    auto object = value.object();
    CollaborationBridgeResult result;
    result.actionID = text(object, "actionID");
    result.idempotencyKey = readKey(object.required("idempotencyKey"));
    result.deliveryState = enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState");
    result.reason = enumeration<CollaborationBridgeResultReason>(object, "reason");
    result.acknowledgementID = optionalText(object, "acknowledgementID");
    result.attemptCount = integer(object, "attemptCount");
    result.safeErrorSummary = text(object, "safeErrorSummary");
    result.completedAt = optionalDate(object, "completedAt");
    result.nextRetryAt = optionalDate(object, "nextRetryAt");
    result.simulated = boolean(object, "simulated");
    result.claimsLiveSend = boolean(object, "claimsLiveSend");
    return result;
}

} // namespace

// A linear search, so duplicates in the list make no difference and an empty list offers nothing.
bool CollaborationHostCapabilities::can(CollaborationHostCapabilityKind kind) const noexcept {
    return std::ranges::find(capabilities, kind) != capabilities.end();
}

// The empty capability list makes can() false for every kind, and the warning records why.
CollaborationHostCapabilities CollaborationHostCapabilities::unknown(BridgeTime checkedAt, double staleAfterSeconds) {
    return {CollaborationHostKind::unknown, {}, "unknown", checkedAt, staleAfterSeconds, {"host_capability_unknown"}};
}

CollaborationHostCapabilities CollaborationHostCapabilities::fakeFull(BridgeTime checkedAt, double staleAfterSeconds) {
    return {CollaborationHostKind::fakeHost, allKindsBut(std::nullopt), "synthetic_fake_host", checkedAt,
            staleAfterSeconds, {}};
}

CollaborationHostCapabilities CollaborationHostCapabilities::fakeWithoutSend(BridgeTime checkedAt,
                                                                             double staleAfterSeconds) {
    // The values are matched to the struct's fields by position, here and in the other factories.
    // Reordering fields in the header means reordering them here too.
    return {CollaborationHostKind::fakeHost,
            allKindsBut(CollaborationHostCapabilityKind::postMessage),
            "synthetic_fake_host",
            checkedAt,
            staleAfterSeconds,
            {"post_message_unavailable"}};
}

bool CollaborationTargetValidationResult::contains(CollaborationTargetValidationIssue issue) const noexcept {
    return std::ranges::find(issues, issue) != issues.end();
}

// Counts as one completed attempt with no retry time. The acknowledgement is derived from the
// action alone, so it is repeatable: action "a-7" gives "fake-ack-a-7". In the positional list,
// completedAt and nextRetryAt have the same type, so swapping them would still compile.
CollaborationBridgeResult CollaborationBridgeResult::sent(const CollaborationBridgeAction& action, BridgeTime now) {
    return {action.actionID,   action.idempotencyKey,
            CollaborationShortReportDeliveryState::sent,
            CollaborationBridgeResultReason::sent,
            "fake-ack-" + action.actionID,
            1, "", now, std::nullopt, true, false};
}

// Zero attempts and no completion time, because nothing was tried against a host. The caller picks
// the reason, since several different refusals end in a manual fallback.
CollaborationBridgeResult CollaborationBridgeResult::manualFallback(const CollaborationBridgeAction& action,
                                                                    CollaborationBridgeResultReason reason) {
    return {action.actionID, action.idempotencyKey, CollaborationShortReportDeliveryState::manualFallback,
            reason,          std::nullopt,          0,
            "",              std::nullopt,          std::nullopt,
            true,            false};
}

// Carries the ID of the suppressed action, not of the earlier one that took the key. It counts no
// attempt, but once recorded it keeps the key closed like the record it duplicates.
CollaborationBridgeResult CollaborationBridgeResult::duplicate(const CollaborationBridgeAction& action) {
    return {action.actionID,
            action.idempotencyKey,
            CollaborationShortReportDeliveryState::duplicateSuppressed,
            CollaborationBridgeResultReason::duplicateSuppressed,
            std::nullopt,
            0,
            "",
            std::nullopt,
            std::nullopt,
            true,
            false};
}

// A failure is a completed attempt: the count is 1 and completedAt is the time passed in, not a
// fresh clock reading.
CollaborationBridgeResult CollaborationBridgeResult::failed(const CollaborationBridgeAction& action,
                                                            CollaborationBridgeResultReason reason,
                                                            std::string_view unsafeError, BridgeTime now,
                                                            std::optional<double> retryAfterSeconds) {
    std::optional<BridgeTime> retryAt;
    // retryAt stays empty both when no delay was given and when the delay is NaN. retryPlan then
    // never schedules such a record; it can only report it as exhausted.
    if (retryAfterSeconds) retryAt = later(now, *retryAfterSeconds);
    return {action.actionID,
            action.idempotencyKey,
            CollaborationShortReportDeliveryState::failed,
            reason,
            std::nullopt,
            1,
            CollaborationBridgeSafety::safeErrorSummary(unsafeError),
            now,
            retryAt,
            true,
            false};
}

// Looks at every record, not at the newest per key: a pending entry still counts after a later
// sent entry for the same key, because recording appends and replaces nothing.
bool CollaborationDeliveryLedger::hasPendingActions() const noexcept {
    return std::ranges::any_of(records, [](const CollaborationBridgeResult& record) {
        return record.deliveryState == CollaborationShortReportDeliveryState::pending;
    });
}

// Position does not matter here, unlike in retryPlan, which looks at the newest record only. With
// the records sent then failed for one key, this answers true while retryPlan judges the failed
// one.
bool CollaborationDeliveryLedger::containsTerminalOrPending(const CollaborationIdempotencyKey& key) const {
    return std::ranges::any_of(records, [&](const CollaborationBridgeResult& record) {
        return blocksDelivery(record.deliveryState) && sameEntryText(record.idempotencyKey.rawValue, key.rawValue);
    });
}

std::optional<CollaborationBridgeResult> CollaborationDeliveryLedger::retryPlan(const CollaborationIdempotencyKey& key,
                                                                                BridgeTime now,
                                                                                std::int64_t maxAttempts) const {
    // Newest first; reverse iterators, as the fuzz compiler's ranges library refuses views::reverse here.
    const auto newest = std::find_if(records.rbegin(), records.rend(), [&](const CollaborationBridgeResult& record) {
        // Compares normalized text instead of using operator==, because rawValue is a public field
        // and may have been assigned without passing through the key's constructor.
        return sameEntryText(record.idempotencyKey.rawValue, key.rawValue);
    });
    // Also the way out for an empty ledger.
    if (newest == records.rend()) return std::nullopt;
    const auto& record = *newest;
    // Only a failure can be retried. A newest record that is pending, sent or handed to a person
    // gives no plan, so recording the pending answer stops a second retry from being planned for
    // the same failure.
    if (record.deliveryState != CollaborationShortReportDeliveryState::failed) return std::nullopt;
    // Checked before the retry time, so an exhausted key goes to a person at once, even if its
    // retry time is absent or still ahead. With one attempt counted, a limit of 1 ends here while
    // a limit of 3 goes on. The last error summary is kept so that person can see what went wrong.
    if (record.attemptCount >= maxAttempts) {
        return CollaborationBridgeResult{record.actionID,
                                         record.idempotencyKey,
                                         CollaborationShortReportDeliveryState::manualFallback,
                                         CollaborationBridgeResultReason::retryExhausted,
                                         std::nullopt,
                                         record.attemptCount,
                                         record.safeErrorSummary,
                                         std::nullopt,
                                         std::nullopt,
                                         true,
                                         false};
    }
    // The retry time itself counts as due: only an earlier now waits.
    if (!record.nextRetryAt || now < *record.nextRetryAt) return std::nullopt;
    // The attempt about to start is counted already: a record with 1 attempt and a limit of 3
    // gives pending with 2. The addition cannot overflow, since the count was just found to be
    // below maxAttempts. The old error summary is cleared because it belongs to the previous
    // attempt.
    return CollaborationBridgeResult{record.actionID,
                                     record.idempotencyKey,
                                     CollaborationShortReportDeliveryState::pending,
                                     CollaborationBridgeResultReason::retryScheduled,
                                     std::nullopt,
                                     record.attemptCount + 1,
                                     "",
                                     std::nullopt,
                                     std::nullopt,
                                     true,
                                     false};
}

// Fractions of a second are lost, so a record holding them does not compare equal to itself after
// being written and read back.
std::string bridgeDateText(BridgeTime time) { return platform::formatIso8601(time, platform::Iso8601Fraction::none); }

nlohmann::json toJson(const CollaborationHostCapabilities& capabilities) {
    // Starts as an explicit array because a default json value is null: an empty capability list
    // must be written as [], which the decoder can read as a list.
    auto kinds = nlohmann::json::array();
    for (const auto kind : capabilities.capabilities) kinds.push_back(raw(kind));
    // nlohmann turns a braced list into an object when each element is a pair starting with a
    // string. The order of the pairs does not show in the output, as nlohmann::json sorts its keys
    // by default.
    return {{"hostKind", raw(capabilities.hostKind)},
            {"capabilities", std::move(kinds)},
            {"capabilitySource", capabilities.capabilitySource},
            {"checkedAt", dateJson(capabilities.checkedAt)},
            {"staleAfterSeconds", capabilities.staleAfterSeconds},
            {"warnings", capabilities.warnings}};
}

nlohmann::json toJson(const CollaborationBridgeTarget& target) {
    return {{"threadID", target.threadID},
            {"title", target.title},
            {"safeCwdLabel", target.safeCwdLabel},
            {"role", raw(target.role)},
            {"status", raw(target.status)},
            {"controllerID", target.controllerID},
            {"dispatchBatchID", target.dispatchBatchID},
            {"lastValidatedAt", dateJson(target.lastValidatedAt)}};
}

nlohmann::json toJson(const CollaborationIdempotencyKey& key) { return {{"rawValue", key.rawValue}}; }

nlohmann::json toJson(const CollaborationBridgeAction& action) {
    return {{"actionID", action.actionID},
            {"kind", raw(action.kind)},
            {"taskID", action.taskID},
            {"dispatchBatchID", action.dispatchBatchID},
            {"controllerID", action.controllerID},
            {"target", toJson(action.target)},
            {"message", action.message},
            {"idempotencyKey", toJson(action.idempotencyKey)},
            {"taskStatus", raw(action.taskStatus)},
            {"deliveryState", raw(action.deliveryState)},
            {"createdAt", dateJson(action.createdAt)},
            {"expiresAt", dateJson(action.expiresAt)}};
}

nlohmann::json toJson(const CollaborationBridgeResult& result) {
    nlohmann::json object{{"actionID", result.actionID},
                          {"idempotencyKey", toJson(result.idempotencyKey)},
                          {"deliveryState", raw(result.deliveryState)},
                          {"reason", raw(result.reason)},
                          {"attemptCount", result.attemptCount},
                          {"safeErrorSummary", result.safeErrorSummary},
                          {"simulated", result.simulated},
                          {"claimsLiveSend", result.claimsLiveSend}};
    // Optional fields are left out when empty rather than written as null, which matches
    // readResult, where an absent key becomes an empty optional.
    if (result.acknowledgementID) object["acknowledgementID"] = *result.acknowledgementID;
    if (result.completedAt) object["completedAt"] = dateJson(*result.completedAt);
    if (result.nextRetryAt) object["nextRetryAt"] = dateJson(*result.nextRetryAt);
    return object;
}

nlohmann::json toJson(const CollaborationManualFallback& fallback) {
    return {{"body", fallback.body}, {"reason", fallback.reason}};
}

nlohmann::json toJson(const CollaborationBridgeReceipt& receipt) {
    return {{"receiptID", receipt.receiptID},
            {"taskID", receipt.taskID},
            {"dispatchBatchID", receipt.dispatchBatchID},
            {"controllerID", receipt.controllerID},
            {"taskStatus", raw(receipt.taskStatus)},
            {"deliveryState", raw(receipt.deliveryState)},
            {"message", receipt.message},
            {"createdAt", dateJson(receipt.createdAt)}};
}

nlohmann::json toJson(const CollaborationDeliveryLedger& ledger) {
    auto records = nlohmann::json::array();
    // Order is part of the data: retryPlan takes the last matching record as the newest, so the
    // array must follow the order of recording.
    for (const auto& record : ledger.records) records.push_back(toJson(record));
    return {{"records", std::move(records)}};
}

CollaborationHostCapabilities decodeHostCapabilities(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "host capabilities", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationHostCapabilities capabilities;
        capabilities.hostKind = enumeration<CollaborationHostKind>(object, "hostKind");
        capabilities.capabilities = list<CollaborationHostCapabilityKind>(object, "capabilities", [](JsonValueReader kind) {
            const auto read = platform::fromRaw<CollaborationHostCapabilityKind>(kind.stringRef());
            // fail has to leave by an exception, because the next line dereferences the optional.
            // One unknown kind therefore refuses the whole document instead of being skipped.
            if (!read) kind.fail(platform::JsonReadErrorCategory::invalidValue);
            return *read;
        });
        capabilities.capabilitySource = text(object, "capabilitySource");
        capabilities.checkedAt = dateTime(object, "checkedAt");
        capabilities.staleAfterSeconds = object.required("staleAfterSeconds").readDouble();
        capabilities.warnings = texts(object, "warnings");
        return capabilities;
    });
}

CollaborationBridgeTarget decodeBridgeTarget(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "bridge target", readTarget);
}

CollaborationIdempotencyKey decodeIdempotencyKey(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "idempotency key", readKey);
}

CollaborationBridgeAction decodeBridgeAction(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "bridge action", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationBridgeAction action;
        action.actionID = text(object, "actionID");
        action.kind = enumeration<CollaborationBridgeActionKind>(object, "kind");
        action.taskID = text(object, "taskID");
        action.dispatchBatchID = text(object, "dispatchBatchID");
        action.controllerID = text(object, "controllerID");
        action.target = readTarget(object.required("target"));
        action.message = text(object, "message");
        action.idempotencyKey = readKey(object.required("idempotencyKey"));
        action.taskStatus = enumeration<CollaborationTaskStatus>(object, "taskStatus");
        action.deliveryState = enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState");
        action.createdAt = dateTime(object, "createdAt");
        // Not compared with createdAt, so an action that expires before it was created still
        // decodes; expiry is for the planning step to judge.
        action.expiresAt = dateTime(object, "expiresAt");
        return action;
    });
}

CollaborationBridgeResult decodeBridgeResult(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "bridge result", readResult);
}

CollaborationManualFallback decodeManualFallback(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "manual fallback", [](JsonValueReader value) {
        auto object = value.object();
        // Braced initializers are evaluated left to right, so body is read before reason; if both
        // are bad, the error concerns body.
        return CollaborationManualFallback{text(object, "body"), text(object, "reason")};
    });
}

CollaborationBridgeReceipt decodeBridgeReceipt(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "bridge receipt", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationBridgeReceipt receipt;
        receipt.receiptID = text(object, "receiptID");
        receipt.taskID = text(object, "taskID");
        receipt.dispatchBatchID = text(object, "dispatchBatchID");
        receipt.controllerID = text(object, "controllerID");
        receipt.taskStatus = enumeration<CollaborationTaskStatus>(object, "taskStatus");
        receipt.deliveryState = enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState");
        receipt.message = text(object, "message");
        receipt.createdAt = dateTime(object, "createdAt");
        return receipt;
    });
}

CollaborationDeliveryLedger decodeDeliveryLedger(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "delivery ledger", [](JsonValueReader value) {
        auto object = value.object();
        // Each record goes through readResult, so one bad record refuses the whole ledger. A
        // ledger shortened without notice could make a key that was already sent look open.
        return CollaborationDeliveryLedger{list<CollaborationBridgeResult>(object, "records", readResult)};
    });
}

} // namespace tessory::collaboration

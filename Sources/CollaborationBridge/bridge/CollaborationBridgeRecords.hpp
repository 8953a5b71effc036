#pragma once
// The bridge's vocabulary: what a host is known to offer and how fresh that
// is, the thread an action addresses, the action with its idempotency key,
// the issue codes of the checks, and what the bridge says back (result,
// manual fallback, plan, receipt) with the delivery ledger.
//
// Plain values with nothing checked on construction or decoding. The JSON
// form names every field (a result leaves out its three absent optionals),
// requires every key on reading, ignores keys it does not define, refuses an
// enumeration text outside its table (CollaborationRecordError, naming the
// path, never the value), and writes dates as ISO 8601 in UTC with whole
// seconds. The capability kinds' raw values are camel case ("inspectTarget");
// every other raw value is snake case. Any thread.

#include "CollaborationCore/manifest/CollaborationVocabulary.hpp"
#include "CollaborationCore/reports/CollaborationRecords.hpp"
#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "CollaborationCore/text/CollaborationEntryText.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::collaboration {

using BridgeTime = platform::SystemTime;

enum class CollaborationHostKind { codexApp, manualOnly, fakeHost, unknown };

enum class CollaborationHostCapabilityKind { createThread, readThread, postMessage, setTitle, pin, archive, inspectTarget };

inline constexpr std::array<CollaborationHostCapabilityKind, 7> kAllHostCapabilityKinds{
    CollaborationHostCapabilityKind::createThread, CollaborationHostCapabilityKind::readThread,
    CollaborationHostCapabilityKind::postMessage,  CollaborationHostCapabilityKind::setTitle,
    CollaborationHostCapabilityKind::pin,          CollaborationHostCapabilityKind::archive,
    CollaborationHostCapabilityKind::inspectTarget};

enum class CollaborationCapabilityEvaluation { available, unavailable, unknown, stale };

enum class CollaborationBridgeTargetRole { controller, worker, specialist, unknown };

enum class CollaborationBridgeTargetStatus { active, stale, archived, unknown };

struct CollaborationHostCapabilities {
    CollaborationHostKind hostKind = CollaborationHostKind::unknown;
    // In the order given, duplicates kept.
    std::vector<CollaborationHostCapabilityKind> capabilities;
    std::string capabilitySource;
    BridgeTime checkedAt{};
    double staleAfterSeconds = 0;
    std::vector<std::string> warnings;

    // Membership only: neither the host kind nor freshness is looked at.
    bool can(CollaborationHostCapabilityKind kind) const noexcept;

    static CollaborationHostCapabilities unknown(BridgeTime checkedAt, double staleAfterSeconds);
    static CollaborationHostCapabilities fakeFull(BridgeTime checkedAt, double staleAfterSeconds);
    static CollaborationHostCapabilities fakeWithoutSend(BridgeTime checkedAt, double staleAfterSeconds);

    friend bool operator==(const CollaborationHostCapabilities&, const CollaborationHostCapabilities&) = default;
};

struct CollaborationBridgeTarget {
    std::string threadID;
    std::string title;
    std::string safeCwdLabel;
    CollaborationBridgeTargetRole role = CollaborationBridgeTargetRole::unknown;
    CollaborationBridgeTargetStatus status = CollaborationBridgeTargetStatus::unknown;
    std::string controllerID;
    std::string dispatchBatchID;
    BridgeTime lastValidatedAt{};

    friend bool operator==(const CollaborationBridgeTarget&, const CollaborationBridgeTarget&) = default;
};

// The identity the caller expects the thread to have; no JSON form.
struct CollaborationBridgeExpectedTarget {
    std::string threadID;
    std::string title;
    std::string safeCwdLabel;
    CollaborationBridgeTargetRole role = CollaborationBridgeTargetRole::unknown;
    std::string controllerID;
    std::string dispatchBatchID;

    friend bool operator==(const CollaborationBridgeExpectedTarget&, const CollaborationBridgeExpectedTarget&) = default;
};

enum class CollaborationBridgeActionKind {
    sendShortReport,
    createManualTaskCard,
    proposeHandoff,
    markSent,
    markFailed,
    requestTargetValidation,
    noOp,
};

// A record, not a bare text: its JSON form is {"rawValue": …}. Keys match as
// text, case-sensitively, with canonically equivalent spellings equal: a key
// enters in NFC, so the NFD spelling of a key already sent is that key.
// Nothing is trimmed or folded.
struct CollaborationIdempotencyKey {
    std::string rawValue;

    CollaborationIdempotencyKey() = default;
    explicit CollaborationIdempotencyKey(std::string_view text) : rawValue(entryText(text)) {}

    friend bool operator==(const CollaborationIdempotencyKey&, const CollaborationIdempotencyKey&) = default;
};

struct CollaborationBridgeAction {
    std::string actionID;
    CollaborationBridgeActionKind kind = CollaborationBridgeActionKind::noOp;
    std::string taskID;
    std::string dispatchBatchID;
    std::string controllerID;
    CollaborationBridgeTarget target;
    std::string message;
    CollaborationIdempotencyKey idempotencyKey;
    CollaborationTaskStatus taskStatus = CollaborationTaskStatus::active;
    CollaborationShortReportDeliveryState deliveryState = CollaborationShortReportDeliveryState::none;
    BridgeTime createdAt{};
    BridgeTime expiresAt{};

    friend bool operator==(const CollaborationBridgeAction&, const CollaborationBridgeAction&) = default;
};

enum class CollaborationTargetValidationIssue {
    threadIDMissing,
    titleDrift,
    cwdDrift,
    roleDrift,
    controllerDrift,
    batchDrift,
    staleTarget,
    messageOversized,
    messageRejected,
    idempotencyMissing,
    actionExpired,
    duplicateIdempotency,
};

struct CollaborationTargetValidationResult {
    // In the order the checks ran.
    std::vector<CollaborationTargetValidationIssue> issues;

    bool isValid() const noexcept { return issues.empty(); }
    bool contains(CollaborationTargetValidationIssue issue) const noexcept;

    friend bool operator==(const CollaborationTargetValidationResult&,
                           const CollaborationTargetValidationResult&) = default;
};

enum class CollaborationBridgeResultReason {
    sent,
    manualFallbackRequired,
    duplicateSuppressed,
    hostError,
    validationFailed,
    messageRejected,
    retryScheduled,
    retryExhausted,
};

struct CollaborationBridgeResult {
    std::string actionID;
    CollaborationIdempotencyKey idempotencyKey;
    CollaborationShortReportDeliveryState deliveryState = CollaborationShortReportDeliveryState::none;
    CollaborationBridgeResultReason reason = CollaborationBridgeResultReason::sent;
    std::optional<std::string> acknowledgementID;
    std::int64_t attemptCount = 0;
    std::string safeErrorSummary;
    std::optional<BridgeTime> completedAt;
    std::optional<BridgeTime> nextRetryAt;
    bool simulated = true;
    bool claimsLiveSend = false;

    // Every result the bridge builds is simulated and claims no live send.
    static CollaborationBridgeResult sent(const CollaborationBridgeAction& action, BridgeTime now);
    static CollaborationBridgeResult manualFallback(const CollaborationBridgeAction& action,
                                                    CollaborationBridgeResultReason reason);
    static CollaborationBridgeResult duplicate(const CollaborationBridgeAction& action);
    // The raw error is never kept: only its safe summary.
    static CollaborationBridgeResult failed(const CollaborationBridgeAction& action,
                                            CollaborationBridgeResultReason reason, std::string_view unsafeError,
                                            BridgeTime now, std::optional<double> retryAfterSeconds);

    friend bool operator==(const CollaborationBridgeResult&, const CollaborationBridgeResult&) = default;
};

struct CollaborationManualFallback {
    std::string body;
    std::string reason;

    friend bool operator==(const CollaborationManualFallback&, const CollaborationManualFallback&) = default;
};

// No JSON form.
struct CollaborationBridgePlan {
    CollaborationBridgeAction action;
    CollaborationBridgeResult result;
    std::optional<CollaborationManualFallback> manualFallback;
    CollaborationTargetValidationResult validation;

    friend bool operator==(const CollaborationBridgePlan&, const CollaborationBridgePlan&) = default;
};

struct CollaborationBridgeReceipt {
    std::string receiptID;
    std::string taskID;
    std::string dispatchBatchID;
    std::string controllerID;
    CollaborationTaskStatus taskStatus = CollaborationTaskStatus::active;
    CollaborationShortReportDeliveryState deliveryState = CollaborationShortReportDeliveryState::none;
    std::string message;
    BridgeTime createdAt{};

    CollaborationTaskStatus visibleTaskStatus() const noexcept { return taskStatus; }

    friend bool operator==(const CollaborationBridgeReceipt&, const CollaborationBridgeReceipt&) = default;
};

// Results in the order recorded, the newest last; unbounded, several per key.
struct CollaborationDeliveryLedger {
    std::vector<CollaborationBridgeResult> records;

    static CollaborationDeliveryLedger empty() { return {}; }

    bool hasPendingActions() const noexcept;
    void record(const CollaborationBridgeResult& result) { records.push_back(result); }
    // A pending, sent, manual-fallback or duplicate-suppressed record of the
    // key, at any position; failed and none leave the key open. The keys are
    // compared in their normal form, which allocates (std::bad_alloc).
    bool containsTerminalOrPending(const CollaborationIdempotencyKey& key) const;
    // Leaves the ledger as it is; the caller records the answer if it acts on it.
    std::optional<CollaborationBridgeResult> retryPlan(const CollaborationIdempotencyKey& key, BridgeTime now,
                                                       std::int64_t maxAttempts) const;

    friend bool operator==(const CollaborationDeliveryLedger&, const CollaborationDeliveryLedger&) = default;
};

// How the bridge writes a date: ISO 8601, UTC, whole seconds, "Z".
std::string bridgeDateText(BridgeTime time);

nlohmann::json toJson(const CollaborationHostCapabilities& capabilities);
nlohmann::json toJson(const CollaborationBridgeTarget& target);
nlohmann::json toJson(const CollaborationIdempotencyKey& key);
nlohmann::json toJson(const CollaborationBridgeAction& action);
nlohmann::json toJson(const CollaborationBridgeResult& result);
nlohmann::json toJson(const CollaborationManualFallback& fallback);
nlohmann::json toJson(const CollaborationBridgeReceipt& receipt);
nlohmann::json toJson(const CollaborationDeliveryLedger& ledger);
// Throw CollaborationRecordError.
CollaborationHostCapabilities decodeHostCapabilities(std::string_view json);
CollaborationBridgeTarget decodeBridgeTarget(std::string_view json);
CollaborationIdempotencyKey decodeIdempotencyKey(std::string_view json);
CollaborationBridgeAction decodeBridgeAction(std::string_view json);
CollaborationBridgeResult decodeBridgeResult(std::string_view json);
CollaborationManualFallback decodeManualFallback(std::string_view json);
CollaborationBridgeReceipt decodeBridgeReceipt(std::string_view json);
CollaborationDeliveryLedger decodeDeliveryLedger(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationHostKind> {
    using Kind = collaboration::CollaborationHostKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 4> entries{{
        {Kind::codexApp, "codex_app"},
        {Kind::manualOnly, "manual_only"},
        {Kind::fakeHost, "fake_host"},
        {Kind::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationHostCapabilityKind> {
    using Kind = collaboration::CollaborationHostCapabilityKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 7> entries{{
        {Kind::createThread, "createThread"},
        {Kind::readThread, "readThread"},
        {Kind::postMessage, "postMessage"},
        {Kind::setTitle, "setTitle"},
        {Kind::pin, "pin"},
        {Kind::archive, "archive"},
        {Kind::inspectTarget, "inspectTarget"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationCapabilityEvaluation> {
    using Evaluation = collaboration::CollaborationCapabilityEvaluation;
    static constexpr std::array<std::pair<Evaluation, std::string_view>, 4> entries{{
        {Evaluation::available, "available"},
        {Evaluation::unavailable, "unavailable"},
        {Evaluation::unknown, "unknown"},
        {Evaluation::stale, "stale"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationBridgeTargetRole> {
    using Role = collaboration::CollaborationBridgeTargetRole;
    static constexpr std::array<std::pair<Role, std::string_view>, 4> entries{{
        {Role::controller, "controller"},
        {Role::worker, "worker"},
        {Role::specialist, "specialist"},
        {Role::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationBridgeTargetStatus> {
    using Status = collaboration::CollaborationBridgeTargetStatus;
    static constexpr std::array<std::pair<Status, std::string_view>, 4> entries{{
        {Status::active, "active"},
        {Status::stale, "stale"},
        {Status::archived, "archived"},
        {Status::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationBridgeActionKind> {
    using Kind = collaboration::CollaborationBridgeActionKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 7> entries{{
        {Kind::sendShortReport, "send_short_report"},
        {Kind::createManualTaskCard, "create_manual_task_card"},
        {Kind::proposeHandoff, "propose_handoff"},
        {Kind::markSent, "mark_sent"},
        {Kind::markFailed, "mark_failed"},
        {Kind::requestTargetValidation, "request_target_validation"},
        {Kind::noOp, "no_op"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationTargetValidationIssue> {
    using Issue = collaboration::CollaborationTargetValidationIssue;
    static constexpr std::array<std::pair<Issue, std::string_view>, 12> entries{{
        {Issue::threadIDMissing, "thread_id_missing"},
        {Issue::titleDrift, "title_drift"},
        {Issue::cwdDrift, "cwd_drift"},
        {Issue::roleDrift, "role_drift"},
        {Issue::controllerDrift, "controller_drift"},
        {Issue::batchDrift, "batch_drift"},
        {Issue::staleTarget, "stale_target"},
        {Issue::messageOversized, "message_oversized"},
        {Issue::messageRejected, "message_rejected"},
        {Issue::idempotencyMissing, "idempotency_missing"},
        {Issue::actionExpired, "action_expired"},
        {Issue::duplicateIdempotency, "duplicate_idempotency"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationBridgeResultReason> {
    using Reason = collaboration::CollaborationBridgeResultReason;
    static constexpr std::array<std::pair<Reason, std::string_view>, 8> entries{{
        {Reason::sent, "sent"},
        {Reason::manualFallbackRequired, "manual_fallback_required"},
        {Reason::duplicateSuppressed, "duplicate_suppressed"},
        {Reason::hostError, "host_error"},
        {Reason::validationFailed, "validation_failed"},
        {Reason::messageRejected, "message_rejected"},
        {Reason::retryScheduled, "retry_scheduled"},
        {Reason::retryExhausted, "retry_exhausted"},
    }};
};

} // namespace tessory::platform

#pragma once
// The small records that outlive a single report: handoff and artefact
// metadata (safe, displayable metadata only: never contents, never a path),
// a tracked item's heartbeat, the recovery action a watchdog proposes, and
// the vocabulary of parsing: the text formats, a parse attempt's outcome and
// a validation failure. Values; the JSON form is that of the other
// collaboration records (absent optionals leave their key out). Any thread.

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "CollaborationCore/text/CollaborationTextEquality.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct CollaborationHandoffMetadata {
    std::string handoffID;
    // Free texts, not enumerations.
    std::string kind;
    platform::SystemTime createdAt{};
    std::string source;
    std::string safeDisplayLabel;
    std::string redactionStatus;

    friend bool operator==(const CollaborationHandoffMetadata& a, const CollaborationHandoffMetadata& b) {
        return textequality::sameFields(
            a, b, &CollaborationHandoffMetadata::handoffID, &CollaborationHandoffMetadata::kind,
            &CollaborationHandoffMetadata::createdAt, &CollaborationHandoffMetadata::source,
            &CollaborationHandoffMetadata::safeDisplayLabel, &CollaborationHandoffMetadata::redactionStatus);
    }
};

enum class CollaborationArtifactKind { report, statusBoard, handoff, backup, other };

struct CollaborationArtifactMetadata {
    std::string artifactID;
    CollaborationArtifactKind kind = CollaborationArtifactKind::other;
    platform::SystemTime createdAt{};
    std::int64_t size = 0;
    std::string sha256;
    std::string safeDisplayLabel;
    std::string redactionStatus;

    // "unsafe_path_like_label" ("/" or "~" in the label), "invalid_sha256"
    // (not 64 characters; their digits are not examined),
    // "unsafe_marker_in_label", each independent, in that order.
    std::vector<std::string> validationIssues() const;

    friend bool operator==(const CollaborationArtifactMetadata& a, const CollaborationArtifactMetadata& b) {
        return textequality::sameFields(a, b, &CollaborationArtifactMetadata::artifactID,
                                        &CollaborationArtifactMetadata::kind, &CollaborationArtifactMetadata::createdAt,
                                        &CollaborationArtifactMetadata::size, &CollaborationArtifactMetadata::sha256,
                                        &CollaborationArtifactMetadata::safeDisplayLabel,
                                        &CollaborationArtifactMetadata::redactionStatus);
    }
};

struct CollaborationHeartbeatRecord {
    std::string itemID;
    CollaborationTaskStatus status = CollaborationTaskStatus::active;
    // Absent when no heartbeat was ever seen.
    std::optional<platform::SystemTime> heartbeatAt;
    // A heartbeat older than this counts as stale; each record carries its own.
    double staleAfterSeconds = 0;

    friend bool operator==(const CollaborationHeartbeatRecord& a, const CollaborationHeartbeatRecord& b) {
        return textequality::sameFields(
            a, b, &CollaborationHeartbeatRecord::itemID, &CollaborationHeartbeatRecord::status,
            &CollaborationHeartbeatRecord::heartbeatAt, &CollaborationHeartbeatRecord::staleAfterSeconds);
    }
};

enum class CollaborationRecoveryActionKind { markStale, keepFresh, proposeHandoff, noAction };

struct CollaborationRecoveryAction {
    std::string itemID;
    CollaborationRecoveryActionKind kind = CollaborationRecoveryActionKind::noAction;
    // A short lower-case snake-case code.
    std::string reason;
    std::optional<std::string> compactHandoff;

    friend bool operator==(const CollaborationRecoveryAction& a, const CollaborationRecoveryAction& b) {
        return textequality::sameFields(a, b, &CollaborationRecoveryAction::itemID, &CollaborationRecoveryAction::kind,
                                        &CollaborationRecoveryAction::reason,
                                        &CollaborationRecoveryAction::compactHandoff);
    }
};

enum class CollaborationParserFormat {
    labeledShortReport,
    legacyCompletionReport,
    receiptFirstMinimal,
    statusBoardJSON,
    taskCardMarkdown,
    watchdogJSON,
    handoffArtifactMetadataJSON,
};

enum class CollaborationParserOutcomeKind { supported, unsupported, needsReview, malformed, oversized, controllerDrift };

// Also an error value: the failure side of a parse.
struct CollaborationParserOutcome {
    CollaborationParserOutcomeKind kind = CollaborationParserOutcomeKind::unsupported;
    // Absent when no format was recognised.
    std::optional<CollaborationParserFormat> format;
    std::string message;

    friend bool operator==(const CollaborationParserOutcome& a, const CollaborationParserOutcome& b) {
        return textequality::sameFields(a, b, &CollaborationParserOutcome::kind, &CollaborationParserOutcome::format,
                                        &CollaborationParserOutcome::message);
    }
};

// Also an error value: the failure side of a validation, its issues in the
// order found, not de-duplicated.
struct CollaborationValidationFailure {
    std::vector<std::string> issues;

    friend bool operator==(const CollaborationValidationFailure& a, const CollaborationValidationFailure& b) {
        return textequality::sameFields(a, b, &CollaborationValidationFailure::issues);
    }
};

nlohmann::json toJson(const CollaborationHandoffMetadata& metadata);
nlohmann::json toJson(const CollaborationArtifactMetadata& metadata);
nlohmann::json toJson(const CollaborationHeartbeatRecord& heartbeat);
nlohmann::json toJson(const CollaborationRecoveryAction& action);
nlohmann::json toJson(const CollaborationParserOutcome& outcome);
nlohmann::json toJson(const CollaborationValidationFailure& failure);
// Throw CollaborationRecordError.
CollaborationHandoffMetadata decodeHandoffMetadata(std::string_view json);
CollaborationArtifactMetadata decodeArtifactMetadata(std::string_view json);
CollaborationHeartbeatRecord decodeHeartbeatRecord(std::string_view json);
CollaborationRecoveryAction decodeRecoveryAction(std::string_view json);
CollaborationParserOutcome decodeParserOutcome(std::string_view json);
CollaborationValidationFailure decodeValidationFailure(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationArtifactKind> {
    using Kind = collaboration::CollaborationArtifactKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 5> entries{{
        {Kind::report, "report"},
        {Kind::statusBoard, "status_board"},
        {Kind::handoff, "handoff"},
        {Kind::backup, "backup"},
        {Kind::other, "other"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationRecoveryActionKind> {
    using Kind = collaboration::CollaborationRecoveryActionKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 4> entries{{
        {Kind::markStale, "mark_stale"},
        {Kind::keepFresh, "keep_fresh"},
        {Kind::proposeHandoff, "propose_handoff"},
        {Kind::noAction, "no_action"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationParserFormat> {
    using Format = collaboration::CollaborationParserFormat;
    static constexpr std::array<std::pair<Format, std::string_view>, 7> entries{{
        {Format::labeledShortReport, "labeled_short_report"},
        {Format::legacyCompletionReport, "legacy_completion_report"},
        {Format::receiptFirstMinimal, "receipt_first_minimal"},
        {Format::statusBoardJSON, "status_board_json"},
        {Format::taskCardMarkdown, "task_card_markdown"},
        {Format::watchdogJSON, "watchdog_json"},
        {Format::handoffArtifactMetadataJSON, "handoff_artifact_metadata_json"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationParserOutcomeKind> {
    using Kind = collaboration::CollaborationParserOutcomeKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 6> entries{{
        {Kind::supported, "supported"},
        {Kind::unsupported, "unsupported"},
        {Kind::needsReview, "needs_review"},
        {Kind::malformed, "malformed"},
        {Kind::oversized, "oversized"},
        {Kind::controllerDrift, "controller_drift"},
    }};
};

} // namespace tessory::platform

/*
 * Converts the small report records to and from JSON and checks the label and digest length of
 * artefact metadata. Each toJson builds an object under fixed keys, with enumerations as their
 * table text and times through iso. Each decoder hands decodeDocument a name for the kind of
 * document and a lambda that reads the fields. The keys are spelled out separately in writer and
 * reader, so renaming one means changing both. Validation is a separate step: no decoder here
 * calls validationIssues.
 */
#include "CollaborationCore/reports/CollaborationRecords.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"
#include "CollaborationCore/reports/CollaborationTaskCard.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

// Sets the precision of the times written in this file. Anything finer than a millisecond is not
// written, so a time that carries it does not compare equal after a round trip.
std::string iso(platform::SystemTime time) {
    return platform::formatIso8601(time, platform::Iso8601Fraction::milliseconds);
}

} // namespace

// The tests do not stop at the first hit, so one record can give up to three issues. A label of
// "a/b" with a sha256 of 10 characters gives "unsafe_path_like_label" and then "invalid_sha256".
std::vector<std::string> CollaborationArtifactMetadata::validationIssues() const {
    std::vector<std::string> issues;
    if (safeDisplayLabel.find_first_of("/~") != std::string::npos) issues.emplace_back("unsafe_path_like_label");
    if (platform::characterCount(sha256) != 64) issues.emplace_back("invalid_sha256");
    if (CollaborationRedactor::containsUnsafeMarker(safeDisplayLabel)) issues.emplace_back("unsafe_marker_in_label");
    return issues;
}

nlohmann::json toJson(const CollaborationHandoffMetadata& metadata) {
    return {{"handoffID", metadata.handoffID},     {"kind", metadata.kind},
            {"createdAt", iso(metadata.createdAt)}, {"source", metadata.source},
            {"safeDisplayLabel", metadata.safeDisplayLabel}, {"redactionStatus", metadata.redactionStatus}};
}

nlohmann::json toJson(const CollaborationArtifactMetadata& metadata) {
    return {{"artifactID", metadata.artifactID},
            {"kind", raw(metadata.kind)},
            {"createdAt", iso(metadata.createdAt)},
            {"size", metadata.size},
            {"sha256", metadata.sha256},
            {"safeDisplayLabel", metadata.safeDisplayLabel},
            {"redactionStatus", metadata.redactionStatus}};
}

nlohmann::json toJson(const CollaborationHeartbeatRecord& heartbeat) {
    // The fields that are always written go in first. The optional one needs its own statement,
    // since a braced list cannot drop a pair.
    nlohmann::json object = {{"itemID", heartbeat.itemID},
                             {"status", raw(heartbeat.status)},
                             {"staleAfterSeconds", heartbeat.staleAfterSeconds}};
    if (heartbeat.heartbeatAt) object["heartbeatAt"] = iso(*heartbeat.heartbeatAt);
    return object;
}

nlohmann::json toJson(const CollaborationRecoveryAction& action) {
    nlohmann::json object = {{"itemID", action.itemID}, {"kind", raw(action.kind)}, {"reason", action.reason}};
    if (action.compactHandoff) object["compactHandoff"] = *action.compactHandoff;
    return object;
}

nlohmann::json toJson(const CollaborationParserOutcome& outcome) {
    nlohmann::json object = {{"kind", raw(outcome.kind)}, {"message", outcome.message}};
    if (outcome.format) object["format"] = raw(*outcome.format);
    return object;
}

// The doubled braces make an object with one pair, {"issues": [...]}. With single braces nlohmann
// would build a two-element array instead.
nlohmann::json toJson(const CollaborationValidationFailure& failure) { return {{"issues", failure.issues}}; }

CollaborationHandoffMetadata decodeHandoffMetadata(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "handoff metadata", [](JsonValueReader value) {
        auto object = value.object();
        // Filled by position, so the order must follow the struct's declaration. Five of the six
        // fields are strings, and swapping two of them would still compile and put the texts under
        // the wrong names. Braced initialisers are evaluated left to right, so this is also the
        // order in which the keys are read.
        return CollaborationHandoffMetadata{text(object, "handoffID"), text(object, "kind"),
                                            dateTime(object, "createdAt"), text(object, "source"),
                                            text(object, "safeDisplayLabel"), text(object, "redactionStatus")};
    });
}

CollaborationArtifactMetadata decodeArtifactMetadata(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "artefact metadata", [](JsonValueReader value) {
        auto object = value.object();
        // Here kind goes through its table, unlike the free-text kind of a handoff: "status_board"
        // is accepted, "statusBoard" is not.
        return CollaborationArtifactMetadata{text(object, "artifactID"),
                                             enumeration<CollaborationArtifactKind>(object, "kind"),
                                             dateTime(object, "createdAt"),
                                             integer(object, "size"),
                                             text(object, "sha256"),
                                             text(object, "safeDisplayLabel"),
                                             text(object, "redactionStatus")};
    });
}

CollaborationHeartbeatRecord decodeHeartbeatRecord(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "heartbeat record", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationHeartbeatRecord heartbeat;
        heartbeat.itemID = text(object, "itemID");
        heartbeat.status = enumeration<CollaborationTaskStatus>(object, "status");
        // The key may be missing, and heartbeatAt then stays empty. When it is present, the time
        // may come without a fraction and may carry an offset.
        if (const auto at = object.optional("heartbeatAt")) {
            heartbeat.heartbeatAt =
                at->readIso8601({.fraction = platform::Iso8601ParseOptions::FractionRule::optional, .allowOffset = true});
        }
        heartbeat.staleAfterSeconds = object.required("staleAfterSeconds").readDouble();
        return heartbeat;
    });
}

CollaborationRecoveryAction decodeRecoveryAction(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "recovery action", [](JsonValueReader value) {
        auto object = value.object();
        return CollaborationRecoveryAction{text(object, "itemID"),
                                           enumeration<CollaborationRecoveryActionKind>(object, "kind"),
                                           text(object, "reason"), optionalText(object, "compactHandoff")};
    });
}

CollaborationParserOutcome decodeParserOutcome(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "parser outcome", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationParserOutcome outcome;
        outcome.kind = enumeration<CollaborationParserOutcomeKind>(object, "kind");
        if (const auto format = object.optional("format")) {
            // An unknown text is refused through fail and not turned into an absent format,
            // because absence already has a meaning: no format was recognised. Inside this block
            // the local raw hides the raw() helper that the writers use.
            const auto raw = platform::fromRaw<CollaborationParserFormat>(format->stringRef());
            if (!raw) format->fail(platform::JsonReadErrorCategory::invalidValue);
            outcome.format = raw;
        }
        outcome.message = text(object, "message");
        return outcome;
    });
}

CollaborationValidationFailure decodeValidationFailure(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "validation failure", [](JsonValueReader value) {
        auto object = value.object();
        return CollaborationValidationFailure{texts(object, "issues")};
    });
}

} // namespace tessory::collaboration

/*
 * Turns heartbeat records into recovery actions and screens the display texts of handoffs and
 * artefacts, as two paths that share no data. The watchdog puts each record through an ordered
 * chain of tests and stops at the first that settles it. The handoff check sends label and source
 * through one helper, which appends to a shared issue list and goes on after a hit, so one text
 * can yield several codes.
 */
#include "CollaborationRuntime/reports/CollaborationWatchdogPlanner.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationTaskCard.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <chrono>

namespace tessory::collaboration {

namespace {

// Lowercases first, then deletes every run of whitespace, underscore, hyphen, dot, colon or slash,
// so "Ab_C: d" becomes "abcd".
std::string compactForMarkers(std::string_view text) {
    static const platform::RegularExpression separators(R"([\s_\-.:/]+)");
    return separators.replacingMatches(platform::lowercased(text), "");
}

bool containsUnsafeMarkerVariant(std::string_view text) {
    const auto compacted = compactForMarkers(text);
    for (const auto marker : CollaborationRedactor::syntheticMarkerLiterals) {
        // The marker is compacted like the text, since a separator left in it could never match.
        // One that compacts to nothing is skipped, because an empty string is found in every text
        // and would flag them all.
        const auto compactMarker = compactForMarkers(marker);
        if (!compactMarker.empty() && compacted.find(compactMarker) != std::string::npos) return true;
    }
    return false;
}

void validateSafeDisplayMetadata(std::string_view given, std::string_view field, std::vector<std::string>& issues) {
    const auto valid = validText(given);
    // Every test below uses the trimmed text, so a trailing newline counts neither towards the
    // length nor as a control character.
    const auto trimmed = platform::trimWhitespaceAndNewlines(valid);
    auto normalised = platform::lowercased(trimmed);
    // Backslashes become slashes so that "C:\work" meets the same path test as "c:/work".
    for (auto& character : normalised) {
        if (character == '\\') character = '/';
    }
    const auto issue = [&](std::string_view suffix) { issues.push_back(std::string(field) + std::string(suffix)); };
    if (trimmed.empty()) issue("_empty");
    // Exactly 160 characters pass; 161 are reported.
    if (platform::characterCount(trimmed) > 160) issue("_too_long");
    if (platform::containsControl(trimmed)) issue("_control_character");
    const std::string_view n = normalised;
    // A slash anywhere is enough, so "read/write" is reported as a path too.
    if (n.starts_with("/users/") || n.starts_with("/var/") || n.starts_with("/tmp/") || n.starts_with("~/") ||
        n.starts_with("file://") || n.find('/') != std::string_view::npos) {
        issue("_path_like");
    }
    // Matches anywhere, so "run.log.1" is caught as well as "run.log".
    if (n.find(".log") != std::string_view::npos) issue("_log_like");
    if (CollaborationRedactor::containsUnsafeMarker(trimmed) || containsUnsafeMarkerVariant(trimmed)) {
        issue("_unsafe_marker");
    }
}

} // namespace

std::vector<CollaborationRecoveryAction> CollaborationWatchdogPlanner::plan(
    const std::vector<CollaborationHeartbeatRecord>& records, platform::SystemTime now) {
    std::vector<CollaborationRecoveryAction> actions;
    actions.reserve(records.size());
    for (const auto& record : records) {
        using Kind = CollaborationRecoveryActionKind;
        // Tested before the heartbeat, so finished work without one gets noAction instead of being
        // marked stale.
        if (isTerminal(record.status)) {
            actions.push_back({record.itemID, Kind::noAction, "terminal_status", std::nullopt});
            continue;
        }
        // Has to come before the age calculation, which dereferences the heartbeat.
        if (!record.heartbeatAt) {
            actions.push_back({record.itemID, Kind::markStale, "missing_heartbeat",
                               "handoff:" + record.itemID + ":missing_heartbeat"});
            continue;
        }
        // Each time counted on its own: the difference of two far-apart times
        // does not fit the clock's nanoseconds, and would wrap to a fresh age.
        const double age = std::chrono::duration<double>(now.time_since_epoch()).count() -
                           std::chrono::duration<double>(record.heartbeatAt->time_since_epoch()).count();
        // False for a threshold that is not a number: such a heartbeat stays fresh.
        if (age > record.staleAfterSeconds) {
            // With a threshold of 60, an age of 60.5 arrives here while 60 falls through to fresh.
            actions.push_back({record.itemID, Kind::markStale, "heartbeat_stale",
                               "handoff:" + record.itemID + ":heartbeat_stale"});
            continue;
        }
        // A heartbeat later than now has a negative age and also ends here, unless its threshold
        // is lower still.
        actions.push_back({record.itemID, Kind::keepFresh, "heartbeat_fresh", std::nullopt});
    }
    return actions;
}

std::vector<std::string> CollaborationSafeMetadataValidator::validate(const CollaborationHandoffMetadata& handoff) {
    std::vector<std::string> issues;
    validateSafeDisplayMetadata(handoff.safeDisplayLabel, "label", issues);
    validateSafeDisplayMetadata(handoff.source, "source", issues);
    return issues;
}

std::vector<std::string> CollaborationSafeMetadataValidator::validate(const CollaborationArtifactMetadata& artifact) {
    return artifact.validationIssues();
}

} // namespace tessory::collaboration

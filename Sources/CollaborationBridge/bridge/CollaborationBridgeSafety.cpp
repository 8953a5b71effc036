/*
 * Screens bridge text, compares an action's target with the thread the caller expects, and writes
 * actions and receipts as JSON only once those checks pass. Both encode overloads end in
 * checkedBytes, which scans the finished JSON again, so a marker in a field that the earlier
 * checks never look at still stops the write. The validators collect issues and return them, while
 * the encoders throw and hand back no partial bytes. No state is kept between calls.
 */
#include "CollaborationBridge/bridge/CollaborationBridgeSafety.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::collaboration {

namespace CollaborationBridgeSafety {

std::string normalisedForMarkers(std::string_view text) { return platform::foldedForMarkers(text); }

bool containsUnsafeMarker(std::string_view text) {
    if (!platform::isValidUtf8(text)) return true;
    const auto normalised = normalisedForMarkers(text);
    // Each marker is folded by the same function as the text, or the two could not meet:
    // "access_token" becomes "accesstoken" and so matches "Access-Token". The empty check matters
    // because find locates an empty needle in any text, which would reject everything.
    for (const auto marker : forbiddenPayloadMarkers) {
        const auto needle = normalisedForMarkers(marker);
        if (!needle.empty() && normalised.find(needle) != std::string::npos) return true;
    }
    return false;
}

std::string safeErrorSummary(std::string_view text) {
    // The marker test comes first and already returns true for invalid UTF-8, so characterCount
    // sees only valid text.
    if (containsUnsafeMarker(text) || platform::characterCount(text) > messageHardLimit) return "[redacted]";
    return std::string(platform::trimWhitespaceAndNewlines(text));
}

} // namespace CollaborationBridgeSafety

namespace {

bool oversized(std::string_view message) {
    return !platform::isValidUtf8(message) ||
           platform::characterCount(message) > CollaborationBridgeSafety::messageHardLimit;
}

bool blank(std::string_view text) {
    // Invalid UTF-8 counts as blank, so a malformed thread ID or key is reported as missing.
    return !platform::isValidUtf8(text) || platform::trimWhitespaceAndNewlines(text).empty();
}

} // namespace

namespace CollaborationBridgeValidator {

CollaborationTargetValidationResult validate(const CollaborationBridgeTarget& target,
                                             const CollaborationBridgeExpectedTarget& expected) {
    using Issue = CollaborationTargetValidationIssue;
    CollaborationTargetValidationResult result;
    auto raise = [&](bool failed, Issue issue) {
        if (failed) result.issues.push_back(issue);
    };
    // One issue covers both a blank thread ID and a different one. The blank test is needed
    // because two empty IDs compare equal and would otherwise pass.
    raise(blank(target.threadID) || target.threadID != expected.threadID,
          Issue::threadIDMissing);
    raise(target.title != expected.title, Issue::titleDrift);
    raise(target.safeCwdLabel != expected.safeCwdLabel, Issue::cwdDrift);
    raise(target.role != expected.role, Issue::roleDrift);
    raise(target.controllerID != expected.controllerID, Issue::controllerDrift);
    raise(target.dispatchBatchID != expected.dispatchBatchID, Issue::batchDrift);
    raise(target.status != CollaborationBridgeTargetStatus::active, Issue::staleTarget);
    return result;
}

CollaborationTargetValidationResult validate(const CollaborationBridgeAction& action,
                                             const CollaborationBridgeExpectedTarget& expected) {
    using Issue = CollaborationTargetValidationIssue;
    auto result = validate(action.target, expected);
    // A message that is not valid UTF-8 fails this test and the next, so it adds both
    // messageOversized and messageRejected.
    if (oversized(action.message)) result.issues.push_back(Issue::messageOversized);
    if (CollaborationBridgeSafety::containsUnsafeMarker(action.message)) result.issues.push_back(Issue::messageRejected);
    if (blank(action.idempotencyKey.rawValue)) result.issues.push_back(Issue::idempotencyMissing);
    // Compares the action's own two times, not the clock. Equal times count as expired.
    if (action.expiresAt <= action.createdAt) result.issues.push_back(Issue::actionExpired);
    return result;
}

} // namespace CollaborationBridgeValidator

namespace CollaborationBridgeSafeEncoder {

namespace {

CollaborationValidationFailure failure(std::string issue) { return CollaborationValidationFailure{{std::move(issue)}}; }

// A record the canonical writer refuses (text that is not UTF-8) is unsafe too.
std::string checkedBytes(const nlohmann::json& value, const char* unsafeIssue) {
    std::string bytes;
    try {
        bytes = platform::canonicalJson(value);
    } catch (const platform::CanonicalJsonError&) {
        throw failure(unsafeIssue);
    }
    // The scan covers keys as well as values, so a record field whose name holds a marker would
    // make every encode of that record fail. Escaped slashes do not hide a path, since folding
    // drops "\/" entirely.
    if (CollaborationBridgeSafety::containsUnsafeMarker(bytes)) throw failure(unsafeIssue);
    return bytes;
}

} // namespace

std::string encode(const CollaborationBridgeAction& action) {
    // The first four values come from the target itself, so they cannot drift here. What remains
    // tested is a non-blank thread ID, an active status, and that the target's controller and
    // batch equal the action's own.
    const CollaborationBridgeExpectedTarget expected{action.target.threadID,     action.target.title,
                                                     action.target.safeCwdLabel, action.target.role,
                                                     action.controllerID,        action.dispatchBatchID};
    const auto validation = CollaborationBridgeValidator::validate(action, expected);
    if (!validation.isValid()) {
        CollaborationValidationFailure refused;
        for (const auto issue : validation.issues) refused.issues.emplace_back(platform::toRaw(issue));
        throw refused;
    }
    return checkedBytes(toJson(action), "unsafe_encoded_action");
}

std::string encode(const CollaborationBridgeReceipt& receipt) {
    // Tested before encoding so that a bad message gives "unsafe_receipt", while a marker in
    // another field surfaces as "unsafe_encoded_receipt".
    if (oversized(receipt.message) || CollaborationBridgeSafety::containsUnsafeMarker(receipt.message))
        throw failure("unsafe_receipt");
    return checkedBytes(toJson(receipt), "unsafe_encoded_receipt");
}

} // namespace CollaborationBridgeSafeEncoder

} // namespace tessory::collaboration

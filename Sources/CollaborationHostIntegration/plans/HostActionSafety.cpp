/*
 * Decides whether text in a host plan may be shown or passed on, and lists what blocks a plan.
 * Both namespaces rest on trimming that refuses invalid UTF-8 and on a marker search over folded
 * text. The validator runs these checks over a plan's fields, adds tests of target, capability,
 * expiry and message, and collects the issues instead of stopping at the first. The time comes in
 * as an argument, so a caller can judge several plans at one moment.
 */
#include "CollaborationHostIntegration/plans/HostActionSafety.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace HostActionSafety {

namespace {

bool foldedAwayInPlans(char32_t codePoint) noexcept {
    return platform::isWhitespaceOrNewline(codePoint) || codePoint == U'_' || codePoint == U'-' || codePoint == U'.' ||
           codePoint == U':' || codePoint == U'/';
}

// Lowercases, then drops separators, so that spelling variants meet in one form: "API-Key",
// "api_key" and "api key" all become "apikey". Text and marker must both pass through here, or a
// marker with a separator would never be found.
std::string folded(std::string_view text) {
    const auto lower = platform::lowercased(text);
    std::string result;
    result.reserve(lower.size());
    platform::forEachCodePoint(lower, [&](char32_t codePoint) {
        // Must come before the test below, which knows the slash but not the backslash; "\tmp\"
        // then folds to "tmp", as "/tmp/" does.
        if (codePoint == U'\\') codePoint = U'/';
        if (!foldedAwayInPlans(codePoint)) platform::appendUtf8(result, codePoint);
        return true;
    });
    return result;
}

// Trimmed, or nothing for text that is not UTF-8.
std::optional<std::string_view> trimmedText(std::string_view value) {
    if (!platform::isValidUtf8(value)) return std::nullopt;
    return platform::trimWhitespaceAndNewlines(value);
}

// Works on single bytes. Those of a non-ASCII character lie outside these ranges, so an identifier
// holding one is refused, as is one holding an inner space, a slash or a '|'.
bool identifierCharacter(char character) noexcept {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '.' || character == '_' || character == ':' ||
           character == '-';
}

} // namespace

bool containsForbiddenMarker(std::string_view text) {
    if (!platform::isValidUtf8(text)) return true;
    const auto subject = folded(text);
    return std::ranges::any_of(forbiddenMarkers, [&](std::string_view marker) {
        const auto needle = folded(marker);
        // find reports an empty needle at position 0 of any text, so a marker that folded to
        // nothing would refuse everything.
        return !needle.empty() && subject.find(needle) != std::string::npos;
    });
}

// Returns the whole trimmed text or the whole fallback; nothing is shortened. 120 characters pass
// and 121 do not. The fallback is returned unchecked.
std::string safeLabel(std::string_view value, std::string_view fallback) {
    const auto trimmed = trimmedText(value);
    if (!trimmed || trimmed->empty() || platform::characterCount(*trimmed) > labelLimit ||
        containsForbiddenMarker(*trimmed))
        return std::string(fallback);
    return std::string(*trimmed);
}

bool isSafeIdentifier(std::string_view value) {
    const auto trimmed = trimmedText(value);
    if (!trimmed || trimmed->empty() || platform::characterCount(*trimmed) > labelLimit) return false;
    if (containsForbiddenMarker(*trimmed)) return false;
    return std::ranges::all_of(*trimmed, identifierCharacter);
}

bool isSafeMetadataLabel(std::string_view value, bool allowEmpty) {
    const auto trimmed = trimmedText(value);
    if (!trimmed) return false;
    if (trimmed->empty()) return allowEmpty;
    if (platform::characterCount(*trimmed) > labelLimit || containsForbiddenMarker(*trimmed)) return false;
    // Control and format characters (Cc, Cf).
    return !platform::containsControl(*trimmed);
}

std::optional<std::string> safeTargetSummary(const HostTargetSnapshot& target) {
    if (!isSafeIdentifier(target.threadID) || !isSafeMetadataLabel(target.safeTitle, false) ||
        !isSafeIdentifier(target.cwdFingerprint))
        return std::nullopt;
    // Neither identifier can hold a '|', though the title may. The first bar therefore ends the
    // thread ID and the last one starts the fingerprint, even for a title such as "a|b".
    return target.threadID + "|" + target.safeTitle + "|" + target.cwdFingerprint;
}

} // namespace HostActionSafety

namespace HostActionValidator {

namespace {

bool blankText(std::string_view text) {
    return !platform::isValidUtf8(text) || platform::trimWhitespaceAndNewlines(text).empty();
}

// An empty identifier fails here too, so a blank actionID raises both missingActionID and
// unsafeMetadata. An empty limitations list passes.
bool metadataSafe(const HostActionPlan& plan) {
    using namespace HostActionSafety;
    for (const auto* identifier :
         {&plan.actionID, &plan.idempotencyKey, &plan.taskID, &plan.dispatchBatchID, &plan.controllerID,
          &plan.target.threadID, &plan.target.cwdFingerprint, &plan.target.controllerID, &plan.target.dispatchBatchID,
          &plan.redactionPolicyVersion}) {
        if (!isSafeIdentifier(*identifier)) return false;
    }
    if (!isSafeMetadataLabel(plan.target.safeTitle, false)) return false;
    return std::ranges::all_of(plan.capabilitySnapshot.limitations,
                               [](const std::string& limitation) { return isSafeIdentifier(limitation); });
}

} // namespace

std::vector<HostActionValidationIssue> validate(const HostActionPlan& plan,
                                                const std::optional<HostTargetSnapshot>& expectedTarget, HostTime now) {
    using Issue = HostActionValidationIssue;
    std::vector<Issue> issues;
    auto raise = [&](bool failed, Issue issue) {
        if (failed) issues.push_back(issue);
    };
    const auto& target = plan.target;
    const auto& capabilities = plan.capabilitySnapshot;
    raise(plan.schemaVersion != HostActionPlan::currentSchemaVersion, Issue::unsupportedSchemaVersion);
    raise(blankText(plan.actionID), Issue::missingActionID);
    raise(blankText(plan.idempotencyKey), Issue::missingIdempotencyKey);
    raise(blankText(target.threadID), Issue::missingTarget);
    raise(!metadataSafe(plan), Issue::unsafeMetadata);
    raise(plan.controllerID != target.controllerID || plan.dispatchBatchID != target.dispatchBatchID,
          Issue::targetDrift);
    // Skipped when no expected target is given; drift can then come only from the controller and
    // batch comparison above.
    raise(expectedTarget && *expectedTarget != target, Issue::targetDrift);
    raise(target.isArchived || target.status == HostTargetStatus::archived, Issue::targetArchived);
    raise(target.isStale || target.status == HostTargetStatus::stale || target.status == HostTargetStatus::unknown,
          Issue::targetStale);
    raise(capabilities.availability != HostCapabilityAvailability::available, Issue::capabilityUnavailable);
    // The expiry moment itself counts as expired: with expiresAt at 100, a now of 99 passes and
    // 100 fails. The plan's own expiry below works alike.
    raise(now >= capabilities.expiresAt, Issue::capabilityExpired);
    raise(!std::ranges::all_of(plan.requiredCapabilities,
                               [&](HostCapabilityKind kind) {
                                   return std::ranges::find(capabilities.capabilities, kind) !=
                                          capabilities.capabilities.end();
                               }),
          Issue::insufficientCapability);
    // Invalid UTF-8 is reported as oversized, and the marker test below adds unsafeMessage for it.
    // Exactly 240 characters pass.
    raise(!platform::isValidUtf8(plan.message) || platform::characterCount(plan.message) > HostActionSafety::messageLimit,
          Issue::messageOversized);
    raise(HostActionSafety::containsForbiddenMarker(plan.message), Issue::unsafeMessage);
    raise(!plan.dryRunOnly, Issue::liveActionNotAllowed);
    raise(now >= plan.expiresAt, Issue::expired);

    // std::unique drops only neighbouring duplicates, so the sort has to come first; targetDrift,
    // for one, can be raised twice above.
    std::ranges::sort(issues, [](Issue left, Issue right) { return platform::toRaw(left) < platform::toRaw(right); });
    issues.erase(std::unique(issues.begin(), issues.end()), issues.end());
    return issues;
}

} // namespace HostActionValidator

} // namespace tessory::collaboration

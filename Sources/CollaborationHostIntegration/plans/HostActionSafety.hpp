#pragma once
// What a host action plan must be before it is imported, rehearsed, handed to
// a controller or counted: the message limit, the forbidden markers with their
// folded substring test, safe labels, identifiers and metadata labels, the
// one-line target summary, and the validator that returns every issue a plan
// has, distinct and in raw-text order. Separate from the bridge's rules: the
// limits, markers and codes differ. Characters are user-perceived
// characters. Pure; any thread.

#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

namespace HostActionSafety {

inline constexpr std::size_t messageLimit = 240;
inline constexpr std::size_t labelLimit = 120;
inline constexpr std::string_view redactionPolicyVersion = "host-action-redaction.v1";
inline constexpr std::array<std::string_view, 26> forbiddenMarkers{
    "access_token", "refresh_token", "Authorization", "Bearer",    "cookie",      "token",      "api key",
    "password",     "client_secret", "auth.json",     "accountID", "accountName", "detailsRef", "artifactRef",
    "stdout",       "stderr",        "CODEX_HOME",    "usage",     "usedPercent", "keychain",   "cloudkit",
    "/Users/",      "/tmp/",         "/var/",         "file://",   ".log",
};

// Text that is not UTF-8 counts as holding a marker.
bool containsForbiddenMarker(std::string_view text);
std::string safeLabel(std::string_view value, std::string_view fallback);
bool isSafeIdentifier(std::string_view value);
bool isSafeMetadataLabel(std::string_view value, bool allowEmpty);
// threadID|safeTitle|cwdFingerprint as stored, or nothing when one is unsafe.
std::optional<std::string> safeTargetSummary(const HostTargetSnapshot& target);

} // namespace HostActionSafety

enum class HostActionValidationIssue {
    unsupportedSchemaVersion,
    missingActionID,
    missingIdempotencyKey,
    missingTarget,
    targetDrift,
    targetArchived,
    targetStale,
    capabilityUnavailable,
    capabilityExpired,
    insufficientCapability,
    messageOversized,
    unsafeMessage,
    unsafeMetadata,
    liveActionNotAllowed,
    expired,
};

namespace HostActionValidator {

std::vector<HostActionValidationIssue> validate(const HostActionPlan& plan,
                                                const std::optional<HostTargetSnapshot>& expectedTarget, HostTime now);

} // namespace HostActionValidator

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::HostActionValidationIssue> {
    using Issue = collaboration::HostActionValidationIssue;
    static constexpr std::array<std::pair<Issue, std::string_view>, 15> entries{{
        {Issue::unsupportedSchemaVersion, "unsupported_schema_version"},
        {Issue::missingActionID, "missing_action_id"},
        {Issue::missingIdempotencyKey, "missing_idempotency_key"},
        {Issue::missingTarget, "missing_target"},
        {Issue::targetDrift, "target_drift"},
        {Issue::targetArchived, "target_archived"},
        {Issue::targetStale, "target_stale"},
        {Issue::capabilityUnavailable, "capability_unavailable"},
        {Issue::capabilityExpired, "capability_expired"},
        {Issue::insufficientCapability, "insufficient_capability"},
        {Issue::messageOversized, "message_oversized"},
        {Issue::unsafeMessage, "unsafe_message"},
        {Issue::unsafeMetadata, "unsafe_metadata"},
        {Issue::liveActionNotAllowed, "live_action_not_allowed"},
        {Issue::expired, "expired"},
    }};
};

} // namespace tessory::platform

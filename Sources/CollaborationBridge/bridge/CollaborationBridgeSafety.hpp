#pragma once
// The bridge's text rules in one place (the message limit, the forbidden
// payload markers and the redacted error summary), the checks of a target
// and an action against the thread the caller expects, and the one writer of
// the bridge's records as JSON, which refuses rather than rewrites.
// Characters are user-perceived characters. Pure functions; any thread.

#include "CollaborationBridge/bridge/CollaborationBridgeRecords.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessory::collaboration {

namespace CollaborationBridgeSafety {

inline constexpr std::size_t messageHardLimit = 240;
inline constexpr std::size_t actionPreviewHardLimit = 4096;
inline constexpr std::array<std::string_view, 26> forbiddenPayloadMarkers{
    "access_token", "refresh_token", "Authorization", "Bearer",    "cookie",      "token",       "api key",
    "password",     "client_secret", "auth.json",     "accountID", "accountName", "detailsRef",  "artifactRef",
    "stdout",       "stderr",        "CODEX_HOME",    "usage",     "usedPercent", "keychain",    "cloudkit",
    "/users/",      "/tmp/",         "/var/",         "file://",   ".log",
};

// Lower case, backslashes as slashes, then every run of white space,
// underscores, hyphens, full stops, colons and slashes removed.
std::string normalisedForMarkers(std::string_view text);
// A marker anywhere in the normalised text, with no word boundaries: "catalog"
// holds "log". Invalid UTF-8 counts as unsafe.
bool containsUnsafeMarker(std::string_view text);
// The text trimmed, or "[redacted]" when it holds a marker or is longer than
// the message limit before trimming; never masked in part.
std::string safeErrorSummary(std::string_view text);

} // namespace CollaborationBridgeSafety

namespace CollaborationBridgeValidator {

// Every issue, in the checks' order; lastValidatedAt is never compared.
CollaborationTargetValidationResult validate(const CollaborationBridgeTarget& target,
                                             const CollaborationBridgeExpectedTarget& expected);
CollaborationTargetValidationResult validate(const CollaborationBridgeAction& action,
                                             const CollaborationBridgeExpectedTarget& expected);

} // namespace CollaborationBridgeValidator

namespace CollaborationBridgeSafeEncoder {

// Sorted keys, compact, ISO 8601 dates with whole seconds, "\/" for slashes.
// Throw CollaborationValidationFailure with the issues' raw values, or with
// "unsafe_encoded_action", "unsafe_receipt" or "unsafe_encoded_receipt".
std::string encode(const CollaborationBridgeAction& action);
std::string encode(const CollaborationBridgeReceipt& receipt);

} // namespace CollaborationBridgeSafeEncoder

} // namespace tessory::collaboration

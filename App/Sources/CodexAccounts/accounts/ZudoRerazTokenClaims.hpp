#pragma once
// What an account's own JSON Web Tokens say, read without any network: the
// claims object, the account and user identifiers, whether the two tokens agree
// on them, the OpenID subject and audience, the e-mail address and display
// name, and when the access token is due for refresh.
//
// Tokens are never verified here (no signature, no expiry check): these
// functions only read what the tokens claim, for display and for consistency
// checks against identifiers that come from elsewhere. Token texts above
// 65,536 bytes are refused where a function says so, and a payload is parsed
// within 32,768 bytes by the strict credential reader (duplicate names and
// nesting beyond 16 levels refused).
//
// ZudoRerazTransport inherits these functions, so callers write
// ZudoRerazTransport::claims(...). Pure (refreshDate's fallback reads the clock
// it is given); any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

struct ZudoRerazTokenClaims {
    // The issuer identifier the ID token's "iss" must name, and the OAuth
    // client of the Codex sign-in: the same values a Codex login's provenance
    // must carry to be supported.
    static constexpr std::string_view kIssuerIdentifier = storage::DesktopOAuthProvenance::kSupportedIssuer;
    static constexpr std::string_view kClientID = storage::DesktopOAuthProvenance::kCodexClientID;
    static constexpr std::string_view kAuthClaimsName = storage::DesktopLoginGrant::kAuthClaimsKey;
    static constexpr std::string_view kProfileClaimsName = "https://api.openai.com/profile";

    static constexpr std::size_t kMaximumTokenBytes = 65'536;
    static constexpr std::int64_t kMaximumClaimsBytes = 32'768;
    // The refresh falls this long before a real expiry, or this long after now without one.
    static constexpr double kExpiryMarginSeconds = 300;
    static constexpr double kFallbackRefreshSeconds = 86'400;

    // The payload of a token of exactly three non-empty "."-separated pieces,
    // when it is base64url (padding optional) of a strict JSON object.
    static std::optional<nlohmann::json> claims(std::string_view token);

    // The namespaced auth-claims or profile-claims member when it is an object.
    static const nlohmann::json* authClaims(const nlohmann::json& claims);
    static const nlohmann::json* profileClaims(const nlohmann::json& claims);

    // "chatgpt_user_id" when text, else "user_id" when text; nothing when
    // either is present as anything but text or null. An empty text is kept.
    static std::optional<std::string> userID(const nlohmann::json& claimsObject);

    // The ID token names the user; the workspace comes from the ID token, or
    // else from an access token naming the same user.
    static bool matchesWorkspaceIdentity(std::string_view idToken, std::string_view accessToken,
                                         std::string_view accountID, std::string_view userID);
    // The same, with the ID token's claims already read (or nothing when it has none).
    static bool matchesWorkspaceIdentityOfClaims(const std::optional<nlohmann::json>& idClaims,
                                                 std::string_view accessToken, std::string_view accountID,
                                                 std::string_view userID);

    // The "sub" of an ID token issued by the known issuer with a sound
    // audience (and, when required, issued to the Codex client).
    static std::optional<std::string> displayOIDCSubject(const ZudoRerazAccount& account, bool requireKnownAudience);

    static std::optional<boundary::CodexCLIAccountDisplaySubject> cliDisplaySubject(const ZudoRerazAccount& account);

    // Trimmed; nothing when empty, over 128 characters, holding "@" or a control character.
    static std::optional<std::string> cleanProfileName(const std::optional<std::string>& name);
    static std::optional<std::string> standardProfileNameFromToken(std::string_view token);
    static std::optional<std::string> profileNameFromToken(std::string_view token);
    static std::optional<std::string> profileNameFromClaims(const nlohmann::json& claims);

    // "exp" minus 300 seconds, or `now` plus one day when the token carries no
    // finite numeric expiry. Not clamped: an expired token gives a past date.
    static platform::SwiftDate refreshDate(std::string_view accessToken, platform::WallTime now);
    static platform::SwiftDate refreshDate(std::string_view accessToken);
};

} // namespace tessory::app

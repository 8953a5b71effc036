#pragma once
// One Codex login as the account switcher moves it, with the codec of the
// Codex credential file "auth.json" that the Codex command line writes:
//
//   {"OPENAI_API_KEY":null,"auth_mode":"chatgpt","last_refresh":"...Z",
//    "tokens":{"access_token":...,"account_id":...,"id_token":...,
//              "refresh_token":...[,"login_owner_id":...][,"oauth_provenance":{...}]}}
//
// decodeAuth reads such a file (every refusal is invalidGrant, the cause is
// never reported), validate checks a grant against a time (invalidGrant, or
// expiredGrant for an access token that ends within 30 seconds), authData
// writes the file's bytes (compact, keys sorted case-insensitively, "/"
// escaped). The user and the workspace come from the tokens' claims under the
// "https://api.openai.com/auth" member.
//
// Tokens are secrets: no error message, description or log line holds one;
// description() and operator<< print a fixed redacted text. Plain values;
// thread-compatible.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tessory::storage {

struct DesktopOAuthProvenance {
    // The OpenAI authorization service and the Codex sign-in's OAuth client,
    // shared with the sign-in.
    static constexpr std::string_view kSupportedIssuer = "https://auth.openai.com";
    static constexpr std::string_view kCodexClientID = "app_EMoamEEZ73f0CkXaXp7hrann";

    std::string issuer;
    std::string clientID;

    // The issuer (trailing "/" removed) is the supported one, and the client
    // identifier is 1 to 255 bytes of ASCII without control characters.
    bool allowsDisplay() const;
    // allowsDisplay and the Codex sign-in's client.
    bool isSupported() const;

    bool operator==(const DesktopOAuthProvenance&) const = default;
};

struct DesktopLoginGrant {
    static constexpr std::string_view kAuthClaimsKey = "https://api.openai.com/auth";
    static constexpr std::size_t kMaximumOwnerBytes = 1024;

    std::string accountID;
    std::string userID;
    std::string accessToken;
    std::string refreshToken;
    std::string idToken;
    std::optional<DesktopOAuthProvenance> oauthProvenance;
    std::optional<std::string> loginOwnerID;

    bool operator==(const DesktopLoginGrant&) const = default;

    // The form journals and other records embed: keys "accountID", "userID",
    // "accessToken", "refreshToken", "idToken", "oauthProvenance" ({"issuer",
    // "client_id"}) and "loginOwnerID", the optional two left out when absent.
    // Decoding requires the five texts, reads a missing or null optional as
    // absent and checks nothing else (validate before writing); it throws
    // platform::JsonReadError naming the path, never a value.
    nlohmann::json encodeJson() const;
    static DesktopLoginGrant decodeJson(const nlohmann::json& value);

    // Throws DesktopSwitchError(invalidGrant or expiredGrant).
    void validate(platform::WallTime now, bool requireUsableAccess, bool requireSupportedClient,
                  bool allowOwnedSelectedWorkspace) const;

    // Validates (supported client required) and returns the "auth.json" bytes
    // with "last_refresh" set to `now`. Every tree and text that held a token
    // on the way is wiped before it is released; the bytes are the caller's.
    platform::Bytes authData(platform::WallTime now, bool requireUsableAccess,
                             bool allowOwnedSelectedWorkspace = false) const;
    // The same with "last_refresh" given as its text.
    platform::Bytes authData(platform::WallTime now, bool requireUsableAccess, bool allowOwnedSelectedWorkspace,
                             std::string_view lastRefresh) const;

    // True for the command line's API-key login: an "auth.json" whose
    // "OPENAI_API_KEY" holds a key. Never throws.
    static bool isAPIKeyLogin(platform::ByteView bytes) noexcept;

    // Throws DesktopSwitchError(invalidGrant).
    static DesktopLoginGrant decodeAuth(platform::ByteView bytes, bool requireSupportedClient = true,
                                        bool allowOwnedSelectedWorkspace = false);

    struct AuthMetadata {
        std::optional<DesktopOAuthProvenance> oauthProvenance;
        std::optional<std::string> loginOwnerID;
    };
    // "oauth_provenance" and "login_owner_id" of a "tokens" object (absent or
    // null: none). Throws DesktopSwitchError(invalidGrant).
    static AuthMetadata authMetadata(const nlohmann::json& tokens, bool requireSupportedClient);

    // The payload of a JSON web token as an object, or nothing.
    static std::optional<nlohmann::json> claims(std::string_view token);
    // The decoded middle piece of a token of exactly three "."-separated
    // pieces (base64url, padding added), or nothing.
    static std::optional<platform::Bytes> tokenPayload(std::string_view token);

    // 64 lower-case hexadecimal digits over the length-prefixed fields.
    std::string replacementDigest() const;

    std::string description() const { return "DesktopLoginGrant(redacted)"; }
};

std::ostream& operator<<(std::ostream& stream, const DesktopLoginGrant& grant);

} // namespace tessory::storage

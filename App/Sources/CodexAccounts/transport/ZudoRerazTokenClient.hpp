#pragma once
// The wire side of the OAuth authorization-code flow with PKCE (S256) that adds
// a Codex account, and of the refresh that keeps a saved account usable.
//
// - randomSecret: 64 bytes from the secure generator as unpadded base64url
//   (86 characters); the PKCE verifier and the state are two separate calls.
// - authorizeURL: the authorization service's URL with its ten query
//   parameters in a fixed order; the code challenge is base64url(SHA-256(verifier)).
// - exchange: the code for tokens; the account is built from them and the ID
//   token's claims, or refused as invalidResponse.
// - refreshOnce: one refresh-token request. The rotated tokens are handed to
//   the caller's checkpoint (to be recorded durably) before the answer is
//   judged, exactly once for every refresh that reached the service and came
//   back with a 2xx JSON object, and never otherwise.
//
// Both requests go through the transport's session limits (redirects refused,
// bodies capped while downloading: 1 MiB for a success, 64 KiB for an error)
// but not through the bounded read: no budget, no retry, no cool-down. Each
// records one diagnostics activity (class and status only).
//
// Nothing here is stored; the account passed to a refresh is never modified.
// Errors hold no token, code, verifier or state. Thread-safe.

#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryPlatform/http/HttpRequest.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessory::app {

class ZudoRerazTokenClient {
public:
    static constexpr std::string_view kAuthorizePath = "/oauth/authorize";
    static constexpr std::string_view kTokenPath = "/oauth/token";
    static constexpr std::string_view kOriginator = "tessory";
    static constexpr std::string_view kScope = "openid profile email offline_access";
    static constexpr std::size_t kMaximumTokenBodyBytes = 1'048'576;

    explicit ZudoRerazTokenClient(ZudoRerazTransportCore& core) : core_(core) {}

    // Throws ZudoRerazError(unavailable) when the generator fails.
    static std::string randomSecret();
    static std::string codeChallenge(std::string_view verifier);
    static std::string redirectURI(std::uint16_t port);
    // The browser URL at the given authorization origin.
    static std::string authorizeURL(std::string_view origin, std::uint16_t port, std::string_view state,
                                    std::string_view verifier);
    // The form body of a code exchange, fields sorted by name.
    static std::string exchangeBody(std::string_view code, std::string_view verifier, std::uint16_t port);

    ZudoRerazAccount exchange(const std::string& code, const std::string& verifier, std::uint16_t port,
                              std::stop_token stop);
    ZudoRerazAccount refreshOnce(const ZudoRerazAccount& account, const ZudoRerazRefreshCheckpoint& checkpoint,
                                 std::stop_token stop);

private:
    // Sends and classifies; returns the 2xx body's JSON value.
    nlohmann::json decode(const platform::HttpRequest& request, bool reportImportRejection, std::stop_token stop);
    platform::HttpRequest tokenRequest(std::string contentType, std::string body) const;

    ZudoRerazTransportCore& core_;
};

} // namespace tessory::app

#include "CodexAccounts/transport/ZudoRerazTokenClient.hpp"

#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <array>
#include <map>
#include <utility>

namespace tessory::app {

namespace {

using Json = nlohmann::json;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;

bool unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

void appendEscaped(std::string& out, std::string_view text, bool (*keep)(unsigned char)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (keep(byte)) {
            out.push_back(character);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
}

// What URL components leave as they are in a query value: the unreserved
// characters and the delimiters that cannot end a query item.
bool queryValueCharacter(unsigned char byte) {
    return unreserved(byte) || byte == ':' || byte == '/' || byte == '@' || byte == '?' || byte == '!' || byte == '$' ||
        byte == '\'' || byte == '(' || byte == ')' || byte == '*' || byte == ',' || byte == ';';
}

[[noreturn]] void fail(ZudoRerazError::Case errorCase) { throw ZudoRerazError(errorCase); }

const std::string* textMember(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The OAuth error code of an error body: "error" as text, or its "code" member.
std::optional<std::string> errorCode(const platform::HttpResponse& response) {
    try {
        const Json body = platform::parseStrictJson(platform::asText(response.body),
                                                    {.maximumBytes = ZudoRerazTransportCore::kMaximumErrorBodyBytes});
        if (!body.is_object()) return std::nullopt;
        const auto found = body.find("error");
        if (found == body.end()) return std::nullopt;
        if (found->is_string()) return found->get<std::string>();
        if (found->is_object()) {
            if (const auto* code = textMember(*found, "code")) return *code;
        }
    } catch (...) {}
    return std::nullopt;
}

} // namespace

std::string ZudoRerazTokenClient::randomSecret() {
    platform::Bytes bytes;
    try {
        bytes = platform::secureRandomBytes(64);
    } catch (...) {
        fail(ZudoRerazError::Case::unavailable);
    }
    return platform::base64UrlEncode(bytes, platform::Base64Padding::unpadded);
}

std::string ZudoRerazTokenClient::codeChallenge(std::string_view verifier) {
    const auto digest = platform::sha256(verifier);
    return platform::base64UrlEncode(digest, platform::Base64Padding::unpadded);
}

std::string ZudoRerazTokenClient::redirectURI(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/auth/callback";
}

std::string ZudoRerazTokenClient::authorizeURL(std::string_view origin, std::uint16_t port, std::string_view state,
                                               std::string_view verifier) {
    const std::string redirect = redirectURI(port);
    const std::string challenge = codeChallenge(verifier);
    const std::array<std::pair<std::string_view, std::string_view>, 10> items{{
        {"response_type", "code"},
        {"client_id", ZudoRerazTokenClaims::kClientID},
        {"redirect_uri", redirect},
        {"scope", kScope},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"state", state},
        {"id_token_add_organizations", "true"},
        {"codex_cli_simplified_flow", "true"},
        {"originator", kOriginator},
    }};
    std::string url(origin);
    url += kAuthorizePath;
    char separator = '?';
    for (const auto& [name, value] : items) {
        url.push_back(separator);
        separator = '&';
        url += name;
        url.push_back('=');
        appendEscaped(url, value, queryValueCharacter);
    }
    return url;
}

std::string ZudoRerazTokenClient::exchangeBody(std::string_view code, std::string_view verifier, std::uint16_t port) {
    const std::map<std::string_view, std::string> fields{
        {"grant_type", "authorization_code"},
        {"client_id", std::string(ZudoRerazTokenClaims::kClientID)},
        {"code", std::string(code)},
        {"redirect_uri", redirectURI(port)},
        {"code_verifier", std::string(verifier)},
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body.push_back('&');
        body += name;
        body.push_back('=');
        appendEscaped(body, value, unreserved);
    }
    return body;
}

platform::HttpRequest ZudoRerazTokenClient::tokenRequest(std::string contentType, std::string body) const {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = core_.settings().authorizationOrigin + std::string(kTokenPath);
    request.headers.set("Content-Type", contentType);
    request.body = platform::toBytes(body);
    request.requestTimeout = core_.settings().tokenRequestTimeout;
    return request;
}

Json ZudoRerazTokenClient::decode(const platform::HttpRequest& request, bool reportImportRejection,
                                  std::stop_token stop) {
    try {
        const auto response =
            core_.send(request, kMaximumTokenBodyBytes, ZudoRerazTransportCore::kMaximumErrorBodyBytes, stop);
        const int status = response.status;
        if (status >= 200 && status <= 299) {
            if (response.body.size() > kMaximumTokenBodyBytes) fail(ZudoRerazError::Case::unavailable);
            try {
                return platform::parseStrictJson(platform::asText(response.body),
                                                 {.maximumBytes = kMaximumTokenBodyBytes});
            } catch (...) {
                fail(ZudoRerazError::Case::invalidResponse);
            }
        }
        const auto code = errorCode(response);
        const bool permanent = code && ZudoRerazImportRejection::isPermanentGrantErrorCode(*code);
        if (reportImportRejection) {
            if (status < 100 || status > 599) fail(ZudoRerazError::Case::unavailable);
            throw ZudoRerazImportRejection(status, permanent ? code : std::nullopt);
        }
        if (status == 401 || permanent) fail(ZudoRerazError::Case::unauthorized);
        fail(status == 400 ? ZudoRerazError::Case::invalidResponse : ZudoRerazError::Case::unavailable);
    } catch (const ZudoRerazError&) {
        throw;
    } catch (const ZudoRerazImportRejection&) {
        throw;
    } catch (const platform::CancellationError&) {
        fail(ZudoRerazError::Case::cancelled);
    } catch (const platform::HttpTransportError& transport) {
        fail(transport.errorCase() == platform::HttpTransportErrorKind::cancelled ? ZudoRerazError::Case::cancelled
                                                                                  : ZudoRerazError::Case::unavailable);
    } catch (...) {
        fail(ZudoRerazError::Case::unavailable);
    }
}

ZudoRerazAccount ZudoRerazTokenClient::exchange(const std::string& code, const std::string& verifier,
                                                std::uint16_t port, std::stop_token stop) {
    return ZudoRerazTransportCore::diagnosticOperation(
        core_.diagnostics(), DiagnosticModule::accounts, DiagnosticOperation::oauth, [&] {
            const auto body = decode(
                tokenRequest("application/x-www-form-urlencoded", exchangeBody(code, verifier, port)), false, stop);
            if (!body.is_object()) fail(ZudoRerazError::Case::invalidResponse);
            // Present keys must be text; null counts as absent.
            std::array<std::optional<std::string>, 3> tokens;
            const std::array<std::string_view, 3> keys{"access_token", "refresh_token", "id_token"};
            for (std::size_t index = 0; index < keys.size(); ++index) {
                const auto found = body.find(std::string(keys[index]));
                if (found == body.end() || found->is_null()) continue;
                if (!found->is_string()) fail(ZudoRerazError::Case::invalidResponse);
                tokens[index] = found->get<std::string>();
            }
            const auto& [access, refresh, identity] = tokens;
            if (!access || access->empty() || !refresh || refresh->empty() || !identity) {
                fail(ZudoRerazError::Case::invalidResponse);
            }
            const auto idClaims = ZudoRerazTokenClaims::claims(*identity);
            const Json* auth = idClaims ? ZudoRerazTokenClaims::authClaims(*idClaims) : nullptr;
            if (auth == nullptr) fail(ZudoRerazError::Case::invalidResponse);
            const auto* accountID = textMember(*auth, "chatgpt_account_id");
            if (accountID == nullptr || accountID->empty()) fail(ZudoRerazError::Case::invalidResponse);
            const auto userID = ZudoRerazTokenClaims::userID(*auth);
            if (!userID || userID->empty()) fail(ZudoRerazError::Case::invalidResponse);

            const auto now = core_.clock().wallNow();
            ZudoRerazAccount account;
            account.accountID = *accountID;
            account.userID = *userID;
            account.name = ZudoRerazTokenClaims::profileNameFromToken(*identity);
            if (const auto* plan = textMember(*auth, "chatgpt_plan_type")) account.plan = *plan;
            account.accessToken = *access;
            account.refreshToken = *refresh;
            account.idToken = *identity;
            account.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(now);
            account.refreshAt = ZudoRerazTokenClaims::refreshDate(account.accessToken, now);
            return account;
        });
}

ZudoRerazAccount ZudoRerazTokenClient::refreshOnce(const ZudoRerazAccount& account,
                                                   const ZudoRerazRefreshCheckpoint& checkpoint, std::stop_token stop) {
    return ZudoRerazTransportCore::diagnosticOperation(
        core_.diagnostics(), DiagnosticModule::accounts, DiagnosticOperation::refresh, [&] {
            if (account.oauthProvenance && !account.oauthProvenance->isSupported()) {
                fail(ZudoRerazError::Case::invalidResponse);
            }
            nlohmann::ordered_json payload = nlohmann::ordered_json::object();
            payload["grant_type"] = "refresh_token";
            payload["client_id"] = ZudoRerazTokenClaims::kClientID;
            payload["refresh_token"] = account.refreshToken;
            const auto body =
                decode(tokenRequest("application/json",
                                    platform::canonicalJson(payload, {.keyOrder = platform::JsonKeyOrder::asGiven})),
                       true, stop);
            ZudoRerazImportTokenResponse response;
            try {
                response = ZudoRerazImportTokenResponse::fromJson(body);
            } catch (...) {
                fail(ZudoRerazError::Case::invalidResponse);
            }

            const auto now = core_.clock().wallNow();
            ZudoRerazAccount updated = account;
            if (response.access && !response.access->empty()) updated.accessToken = *response.access;
            if (response.refresh && !response.refresh->empty()) updated.refreshToken = *response.refresh;
            if (response.identity && !response.identity->empty()) updated.idToken = *response.identity;
            updated.refreshAt = ZudoRerazTokenClaims::refreshDate(updated.accessToken, now);
            // The refresh time is journaled only when tokens came back and the
            // refresh token in force is known; an empty answer refreshed nothing.
            const bool tokensReturned = !response.returnedFields.empty();
            if (tokensReturned && response.latestRefreshKnown && !response.malformed) {
                updated.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(now);
            }

            checkpoint(ZudoRerazImportRotation{updated, response.identity && !response.identity->empty(),
                                               response.malformed, response.latestRefreshKnown && tokensReturned,
                                               response.returnedFields});

            if (!tokensReturned || response.malformed || !response.latestRefreshKnown) {
                fail(ZudoRerazError::Case::invalidResponse);
            }
            ZudoRerazImportedAccount::validateImportIdentity(updated, account);
            return updated;
        });
}

} // namespace tessory::app

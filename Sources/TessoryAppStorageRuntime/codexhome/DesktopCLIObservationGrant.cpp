#include "TessoryAppStorageRuntime/codexhome/DesktopCLIObservationGrant.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string_view>

namespace tessory::storage {

namespace {

using Json = nlohmann::json;
using DesktopCLIObservationGrantCode = DesktopSwitchError::Case;

constexpr std::array<std::string_view, 9> kOtherCredentials{
    "OPENAI_API_KEY", "api_key",       "apiKey",          "personal_access_token", "personalAccessToken",
    "agent_identity", "agentIdentity", "bedrock_api_key", "bedrock_access_keys"};

[[noreturn]] void invalid() { throw DesktopSwitchError(DesktopCLIObservationGrantCode::invalidGrant); }

const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

bool containsOtherCredentials(const Json& object) {
    for (const auto key : kOtherCredentials) {
        const Json* value = member(object, key);
        if (value != nullptr && !value->is_null()) return true;
    }
    return false;
}

std::optional<Json> parseCredentialJson(std::string_view text) {
    try {
        return foundation::CredentialJSONDocument::decode(text, DesktopCLIObservationGrant::kMaximumBytes, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Json> claims(std::string_view token) {
    const auto payload = DesktopLoginGrant::tokenPayload(token);
    if (!payload) return std::nullopt;
    const std::string text = platform::toString(*payload);
    if (!platform::isValidUtf8(text)) return std::nullopt;
    auto parsed = parseCredentialJson(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

struct Subject {
    std::string workspace;
    std::string user;
};

std::optional<Subject> subject(const Json& payload) {
    const Json* auth = member(payload, DesktopLoginGrant::kAuthClaimsKey);
    if (auth == nullptr || !auth->is_object()) return std::nullopt;
    const Json* workspace = member(*auth, "chatgpt_account_id");
    if (workspace == nullptr || !workspace->is_string() || workspace->get<std::string>().empty()) return std::nullopt;
    const Json* chatgptUser = member(*auth, "chatgpt_user_id");
    const Json* userID = member(*auth, "user_id");
    const Json* candidate = chatgptUser != nullptr ? chatgptUser : userID;
    if (candidate == nullptr || !candidate->is_string() || candidate->get<std::string>().empty()) return std::nullopt;
    const std::string user = candidate->get<std::string>();
    for (const Json* named : {userID, chatgptUser}) {
        if (named != nullptr && (!named->is_string() || named->get<std::string>() != user)) return std::nullopt;
    }
    return Subject{workspace->get<std::string>(), user};
}

const std::string* nonEmptyText(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string() || value->get_ptr<const std::string*>()->empty()) return nullptr;
    return value->get_ptr<const std::string*>();
}

} // namespace

namespace DesktopCLIObservationGrant {

DesktopLoginGrant decode(platform::ByteView bytes, platform::WallTime now, bool allowFutureClient) {
    if (bytes.size() > kMaximumBytes) invalid();
    // Read in place, and the tree that holds the tokens is wiped when this ends.
    const std::string_view text = platform::asText(bytes);
    if (!platform::isValidUtf8(text)) invalid();
    auto root = parseCredentialJson(text);
    platform::SecretWipe wipe;
    wipe.add(root);
    if (!root || !root->is_object()) invalid();

    if (const Json* mode = member(*root, "auth_mode"); mode != nullptr && !mode->is_null() && *mode != "chatgpt") {
        invalid();
    }
    if (containsOtherCredentials(*root) || member(*root, "oauth_provenance") != nullptr ||
        member(*root, "login_owner_id") != nullptr) {
        invalid();
    }
    const Json* tokens = member(*root, "tokens");
    if (tokens == nullptr || !tokens->is_object() || containsOtherCredentials(*tokens)) invalid();

    const bool requireSupportedClient = !allowFutureClient;
    std::optional<DesktopLoginGrant> strict;
    try {
        strict = DesktopLoginGrant::decodeAuth(bytes, requireSupportedClient, false);
    } catch (const DesktopSwitchError&) {
        // Refused by the codec: the fallback below decides.
    }
    if (strict) {
        strict->validate(now, true, requireSupportedClient, false);
        return std::move(*strict);
    }

    const auto* access = nonEmptyText(*tokens, "access_token");
    const auto* refresh = nonEmptyText(*tokens, "refresh_token");
    const Json* id = member(*tokens, "id_token");
    const auto* account = nonEmptyText(*tokens, "account_id");
    if (access == nullptr || refresh == nullptr || id == nullptr || !id->is_string() || account == nullptr) invalid();

    const auto idClaims = claims(id->get<std::string>());
    const auto accessClaims = claims(*access);
    const auto identitySubject = idClaims ? subject(*idClaims) : std::nullopt;
    const auto accessSubject = accessClaims ? subject(*accessClaims) : std::nullopt;
    if (!identitySubject || !accessSubject) invalid();
    if (*account == identitySubject->workspace || *account != accessSubject->workspace ||
        identitySubject->user != accessSubject->user) {
        invalid();
    }

    const Json* expiry = member(*accessClaims, "exp");
    if (expiry == nullptr || !expiry->is_number()) invalid();
    const double expiresAt = expiry->get<double>();
    if (!std::isfinite(expiresAt)) invalid();
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    if (!(nowSeconds + 30 < expiresAt)) throw DesktopSwitchError(DesktopCLIObservationGrantCode::expiredGrant);

    auto metadata = DesktopLoginGrant::authMetadata(*tokens, requireSupportedClient);
    return DesktopLoginGrant{*account,
                             identitySubject->user,
                             *access,
                             *refresh,
                             id->get<std::string>(),
                             std::move(metadata.oauthProvenance),
                             std::move(metadata.loginOwnerID)};
}

} // namespace DesktopCLIObservationGrant

} // namespace tessory::storage

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Json = nlohmann::json;

[[noreturn]] void invalidLoginGrant() { throw DesktopSwitchError(Code::invalidGrant); }

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

const std::string* stringMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Json* authClaims(const Json& claims) {
    const Json* value = member(claims, DesktopLoginGrant::kAuthClaimsKey);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// "chatgpt_user_id" when a string, else "user_id" when a string.
const std::string* userClaim(const Json& auth) {
    if (const auto* user = stringMember(auth, "chatgpt_user_id")) return user;
    return stringMember(auth, "user_id");
}

bool accessMatchesSelectedWorkspace(const Json& accessClaims, const std::string& accountID, const std::string& userID) {
    const Json* auth = authClaims(accessClaims);
    if (auth == nullptr) return false;
    const auto* account = stringMember(*auth, "chatgpt_account_id");
    if (account == nullptr || *account != accountID) return false;
    const Json* chatgptUser = member(*auth, "chatgpt_user_id");
    const Json* user = member(*auth, "user_id");
    if (chatgptUser == nullptr && user == nullptr) return false;
    for (const Json* candidate : {chatgptUser, user}) {
        if (candidate != nullptr && (!candidate->is_string() || candidate->get<std::string>() != userID)) return false;
    }
    return true;
}

bool validOwner(const std::string& owner) {
    return !owner.empty() && owner.size() <= DesktopLoginGrant::kMaximumOwnerBytes;
}

bool provenanceAcceptable(const DesktopOAuthProvenance& provenance, bool requireSupportedClient) {
    return requireSupportedClient ? provenance.isSupported() : provenance.allowsDisplay();
}

double secondsSince1970(platform::WallTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// An upper bound of the compact text of a tree: every byte of a name or text
// escaped at most to six ("\u0000"), plus room for the punctuation.
std::size_t writtenBound(const Json& value) {
    std::size_t bound = 64;
    if (value.is_string()) return bound + 6 * value.get_ref<const std::string&>().size();
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) bound += 6 * name.size() + writtenBound(member);
    } else if (value.is_array()) {
        for (const auto& element : value) bound += writtenBound(element);
    }
    return bound;
}

// The file's bytes, written into one block of its final capacity (no growth
// leaves a partial copy behind); the text and the tree are wiped after.
platform::Bytes wipedAuthBytes(Json& root) {
    std::string text; // before the wipe, which must run while it still lives
    platform::SecretWipe wipe;
    wipe.add(root);
    wipe.add(text);
    text.reserve(writtenBound(root));
    platform::CanonicalJsonOptions options;
    options.keyOrder = platform::JsonKeyOrder::caseInsensitive;
    options.escapeSlashes = true;
    platform::appendCanonicalJson(text, root, options);
    return platform::Bytes(text.begin(), text.end());
}

void appendLengthPrefixed(std::string& buffer, std::string_view text) {
    buffer += std::to_string(text.size());
    buffer.push_back('\0');
    buffer += text;
}

} // namespace

bool DesktopOAuthProvenance::allowsDisplay() const {
    std::string_view trimmed = issuer;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (trimmed != kSupportedIssuer) return false;
    if (clientID.empty() || clientID.size() > 255) return false;
    for (const char character : clientID) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x80 || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool DesktopOAuthProvenance::isSupported() const { return allowsDisplay() && clientID == kCodexClientID; }

std::optional<platform::Bytes> DesktopLoginGrant::tokenPayload(std::string_view token) {
    std::vector<std::string_view> pieces;
    std::size_t position = 0;
    while (pieces.size() <= 3) {
        const std::size_t dot = token.find('.', position);
        pieces.push_back(
            token.substr(position, dot == std::string_view::npos ? std::string_view::npos : dot - position));
        if (dot == std::string_view::npos) break;
        position = dot + 1;
    }
    if (pieces.size() != 3) return std::nullopt;
    std::string payload(pieces[1]);
    for (char& character : payload) {
        if (character == '-') character = '+';
        if (character == '_') character = '/';
    }
    while (payload.size() % 4 != 0) payload.push_back('=');
    return platform::tryBase64Decode(payload);
}

std::optional<Json> DesktopLoginGrant::claims(std::string_view token) {
    const auto payload = tokenPayload(token);
    if (!payload) return std::nullopt;
    try {
        Json parsed = platform::parseStrictJson(platform::toString(*payload));
        if (!parsed.is_object()) return std::nullopt;
        return parsed;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DesktopLoginGrant::AuthMetadata DesktopLoginGrant::authMetadata(const Json& tokens, bool requireSupportedClient) {
    AuthMetadata metadata;
    if (const Json* provenance = member(tokens, "oauth_provenance"); provenance != nullptr && !provenance->is_null()) {
        const auto* issuer = stringMember(*provenance, "issuer");
        const auto* client = stringMember(*provenance, "client_id");
        if (issuer == nullptr || client == nullptr) invalidLoginGrant();
        DesktopOAuthProvenance value{*issuer, *client};
        if (!provenanceAcceptable(value, requireSupportedClient)) invalidLoginGrant();
        metadata.oauthProvenance = std::move(value);
    }
    if (const Json* owner = member(tokens, "login_owner_id"); owner != nullptr && !owner->is_null()) {
        if (!owner->is_string() || !validOwner(owner->get<std::string>())) invalidLoginGrant();
        metadata.loginOwnerID = owner->get<std::string>();
    }
    return metadata;
}

bool DesktopLoginGrant::isAPIKeyLogin(platform::ByteView bytes) noexcept {
    try {
        const auto parsed = platform::parseStrictJson(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!parsed.is_object()) return false;
        const auto key = parsed.find("OPENAI_API_KEY");
        return key != parsed.end() && key->is_string() && !key->get_ref<const std::string&>().empty();
    } catch (...) {
        return false;
    }
}

DesktopLoginGrant DesktopLoginGrant::decodeAuth(platform::ByteView bytes, bool requireSupportedClient,
                                                bool allowOwnedSelectedWorkspace) {
    // Parsed in place, and the tree that holds the tokens is wiped when this ends.
    Json root;
    platform::SecretWipe wipe;
    wipe.add(root);
    try {
        root = platform::parseStrictJson(platform::asText(bytes));
    } catch (const std::exception&) {
        invalidLoginGrant();
    }
    if (!root.is_object() || root.empty()) invalidLoginGrant();
    if (const Json* mode = member(root, "auth_mode"); mode != nullptr && mode->is_string() && *mode != "chatgpt") {
        invalidLoginGrant();
    }
    if (member(root, "oauth_provenance") != nullptr || member(root, "login_owner_id") != nullptr) invalidLoginGrant();

    const Json* tokens = member(root, "tokens");
    if (tokens == nullptr || !tokens->is_object()) invalidLoginGrant();
    const auto* access = stringMember(*tokens, "access_token");
    const auto* refresh = stringMember(*tokens, "refresh_token");
    const auto* id = stringMember(*tokens, "id_token");
    const auto* account = stringMember(*tokens, "account_id");
    if (access == nullptr || access->empty() || refresh == nullptr || refresh->empty() || id == nullptr ||
        account == nullptr) {
        invalidLoginGrant();
    }

    const auto idClaims = claims(*id);
    const Json* idAuth = idClaims ? authClaims(*idClaims) : nullptr;
    if (idAuth == nullptr) invalidLoginGrant();
    const auto* user = userClaim(*idAuth);
    if (user == nullptr || user->empty() || account->empty()) invalidLoginGrant();

    const auto* idAccount = stringMember(*idAuth, "chatgpt_account_id");
    if (idAccount == nullptr || *idAccount != *account) {
        const auto accessClaims = allowOwnedSelectedWorkspace ? claims(*access) : std::nullopt;
        if (!accessClaims || !accessMatchesSelectedWorkspace(*accessClaims, *account, *user)) invalidLoginGrant();
    }

    auto metadata = authMetadata(*tokens, requireSupportedClient);
    return DesktopLoginGrant{
        *account, *user, *access, *refresh, *id, std::move(metadata.oauthProvenance), std::move(metadata.loginOwnerID)};
}

void DesktopLoginGrant::validate(platform::WallTime now, bool requireUsableAccess, bool requireSupportedClient,
                                 bool allowOwnedSelectedWorkspace) const {
    if (oauthProvenance && !provenanceAcceptable(*oauthProvenance, requireSupportedClient)) invalidLoginGrant();
    if (loginOwnerID && !validOwner(*loginOwnerID)) invalidLoginGrant();
    if (accountID.empty() || userID.empty() || refreshToken.empty()) invalidLoginGrant();

    const auto idClaims = claims(idToken);
    const Json* idAuth = idClaims ? authClaims(*idClaims) : nullptr;
    if (idAuth == nullptr) invalidLoginGrant();
    const auto* user = userClaim(*idAuth);
    if (user == nullptr || *user != userID) invalidLoginGrant();

    const auto accessClaims = claims(accessToken);
    if (!accessClaims) invalidLoginGrant();
    const Json* expiry = member(*accessClaims, "exp");
    if (expiry == nullptr || !expiry->is_number() || !std::isfinite(expiry->get<double>())) invalidLoginGrant();

    const auto* idAccount = stringMember(*idAuth, "chatgpt_account_id");
    if ((idAccount == nullptr || *idAccount != accountID) &&
        !(allowOwnedSelectedWorkspace && accessMatchesSelectedWorkspace(*accessClaims, accountID, userID))) {
        invalidLoginGrant();
    }

    if (requireUsableAccess && expiry->get<double>() <= secondsSince1970(now) + 30) {
        throw DesktopSwitchError(Code::expiredGrant);
    }

    if (const Json* accessAuth = authClaims(*accessClaims)) {
        const auto* accessAccount = stringMember(*accessAuth, "chatgpt_account_id");
        if (accessAccount != nullptr && *accessAccount != accountID) invalidLoginGrant();
        const auto* accessUser = userClaim(*accessAuth);
        if (accessUser != nullptr && *accessUser != userID) invalidLoginGrant();
    }
}

platform::Bytes DesktopLoginGrant::authData(platform::WallTime now, bool requireUsableAccess,
                                            bool allowOwnedSelectedWorkspace) const {
    const auto refreshed = std::chrono::time_point_cast<platform::SystemTime::duration>(now);
    return authData(now, requireUsableAccess, allowOwnedSelectedWorkspace,
                    platform::formatIso8601(refreshed, platform::Iso8601Fraction::none));
}

platform::Bytes DesktopLoginGrant::authData(platform::WallTime now, bool requireUsableAccess,
                                            bool allowOwnedSelectedWorkspace, std::string_view lastRefresh) const {
    validate(now, requireUsableAccess, true, allowOwnedSelectedWorkspace);
    // Each token is copied once, straight into its place in the tree.
    Json root = Json::object();
    platform::SecretWipe wipe;
    wipe.add(root);
    root["auth_mode"] = "chatgpt";
    root["OPENAI_API_KEY"] = nullptr;
    root["last_refresh"] = std::string(lastRefresh);
    Json& tokens = root["tokens"] = Json::object();
    tokens["id_token"] = idToken;
    tokens["access_token"] = accessToken;
    tokens["refresh_token"] = refreshToken;
    tokens["account_id"] = accountID;
    if (oauthProvenance) {
        Json& provenance = tokens["oauth_provenance"] = Json::object();
        provenance["issuer"] = oauthProvenance->issuer;
        provenance["client_id"] = oauthProvenance->clientID;
    }
    if (loginOwnerID) tokens["login_owner_id"] = *loginOwnerID;
    return wipedAuthBytes(root);
}

Json DesktopLoginGrant::encodeJson() const {
    Json object{{"accountID", accountID},
                {"userID", userID},
                {"accessToken", accessToken},
                {"refreshToken", refreshToken},
                {"idToken", idToken}};
    if (oauthProvenance) {
        object["oauthProvenance"] = Json{{"issuer", oauthProvenance->issuer}, {"client_id", oauthProvenance->clientID}};
    }
    if (loginOwnerID) object["loginOwnerID"] = *loginOwnerID;
    return object;
}

DesktopLoginGrant DesktopLoginGrant::decodeJson(const Json& value) {
    auto object = platform::JsonValueReader(value).object();
    DesktopLoginGrant grant;
    grant.accountID = object.required("accountID").readString();
    grant.userID = object.required("userID").readString();
    grant.accessToken = object.required("accessToken").readString();
    grant.refreshToken = object.required("refreshToken").readString();
    grant.idToken = object.required("idToken").readString();
    if (const auto provenance = object.optional("oauthProvenance")) {
        auto members = provenance->object();
        grant.oauthProvenance =
            DesktopOAuthProvenance{members.required("issuer").readString(), members.required("client_id").readString()};
    }
    if (const auto owner = object.optional("loginOwnerID")) grant.loginOwnerID = owner->readString();
    return grant;
}

std::string DesktopLoginGrant::replacementDigest() const {
    std::string buffer;
    platform::SecretWipe wipe;
    wipe.add(buffer);
    std::size_t length = 256;
    for (const std::string* field : {&accountID, &userID, &accessToken, &refreshToken, &idToken}) {
        length += 32 + field->size();
    }
    if (oauthProvenance) length += 64 + oauthProvenance->issuer.size() + oauthProvenance->clientID.size();
    if (loginOwnerID) length += 64 + loginOwnerID->size();
    // One block of its final size: growing it would release partial copies of the tokens.
    buffer.reserve(length);
    for (const std::string* field : {&accountID, &userID, &accessToken, &refreshToken, &idToken}) {
        appendLengthPrefixed(buffer, *field);
    }
    if (oauthProvenance) {
        appendLengthPrefixed(buffer, "oauth_provenance");
        appendLengthPrefixed(buffer, oauthProvenance->issuer);
        appendLengthPrefixed(buffer, oauthProvenance->clientID);
    }
    if (loginOwnerID) {
        appendLengthPrefixed(buffer, "login_owner_id");
        appendLengthPrefixed(buffer, *loginOwnerID);
    }
    return platform::sha256Hex(buffer);
}

std::ostream& operator<<(std::ostream& stream, const DesktopLoginGrant& grant) { return stream << grant.description(); }

} // namespace tessory::storage

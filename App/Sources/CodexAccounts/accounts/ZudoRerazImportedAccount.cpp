#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <array>
#include <stdexcept>

namespace tessory::app {

namespace {

using Json = nlohmann::json;
using Error = ZudoRerazJSONImportError;
using Case = ZudoRerazJSONImportErrorCase;
using Claims = ZudoRerazTokenClaims;

constexpr std::array<std::string_view, 4> kAccountKeys{"account_id", "accountId", "accountID", "chatgpt_account_id"};
constexpr std::array<std::string_view, 4> kUserKeys{"user_id", "userId", "userID", "chatgpt_user_id"};
constexpr std::array<std::string_view, 7> kForeignKeys{
    "OPENAI_API_KEY",      "api_key",        "apiKey",       "personal_access_token",
    "personalAccessToken", "agent_identity", "agentIdentity"};
constexpr std::array<std::string_view, 6> kImportedAccountWrapperKeys{"auth",    "auth_json", "credentials",
                                                       "account", "data",      "accounts"};
constexpr std::array<std::string_view, 6> kTokenKeys{"access_token", "accessToken",   "id_token",
                                                     "idToken",      "refresh_token", "refreshToken"};

[[noreturn]] void fail(Case errorCase) { throw Error(errorCase); }

const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

bool nonNullImportedAccount(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && !value->is_null();
}

const std::string* text(const Json* value) {
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool sameText(std::string_view left, std::string_view right) {
    return left == right || platform::canonicallyEquivalent(left, right);
}

bool freeOfBlanksAndControls(std::string_view value) {
    if (!platform::isValidUtf8(value)) return false;
    bool clean = true;
    platform::forEachCodePoint(value, [&](char32_t codePoint) {
        clean = !platform::isWhitespaceOrNewline(codePoint) && !platform::isControl(codePoint);
        return clean;
    });
    return clean;
}

void checkAuthMode(const Json& object) {
    const Json* mode = member(object, "auth_mode");
    if (mode == nullptr || mode->is_null()) return;
    if (const auto* value = text(mode); value != nullptr && *value == "chatgpt") return;
    fail(Case::unsupported);
}

void checkForeignKeys(const Json& object) {
    for (const auto key : kForeignKeys) {
        if (nonNullImportedAccount(object, key)) fail(Case::unsupported);
    }
}

std::optional<platform::SystemTime> lastRefresh(const Json& level) {
    const Json* value = member(level, "last_refresh");
    if (value == nullptr || value->is_null()) return std::nullopt;
    const auto* date = text(value);
    if (date == nullptr) fail(Case::wrongType);
    auto parsed = platform::parseIso8601(
        *date, {.fraction = platform::Iso8601ParseOptions::FractionRule::optional, .allowOffset = true});
    if (!parsed) fail(Case::wrongType);
    return parsed;
}

std::string readToken(const Json& tokens, std::string_view snake, std::string_view camel) {
    const Json* first = member(tokens, snake);
    const Json* second = member(tokens, camel);
    if ((first != nullptr && !first->is_string()) || (second != nullptr && !second->is_string())) fail(Case::wrongType);
    if (first == nullptr && second == nullptr) fail(Case::missingTokens);
    if (first != nullptr && second != nullptr && *text(first) != *text(second)) fail(Case::invalidIdentity);
    const std::string& value = first != nullptr ? *text(first) : *text(second);
    if (!ZudoRerazImportedAccount::isWellFormedToken(value)) fail(Case::missingTokens);
    return value;
}

bool threeNonEmptySegments(std::string_view token) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto dot = token.find('.', start);
        const auto piece = token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty()) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return count == 3;
}

// The access token's own claims must not contradict the identity (7.8, 7.9).
bool accessTokenAgrees(std::string_view accessToken, std::string_view accountID, std::string_view userID) {
    std::optional<Json> claims;
    if (threeNonEmptySegments(accessToken)) {
        claims = Claims::claims(accessToken);
        if (!claims) return false;
    }
    if (!claims) return true;
    const Json* auth = member(*claims, Claims::kAuthClaimsName);
    if (auth == nullptr) return true;
    if (!auth->is_object()) return false;
    if (const Json* account = member(*auth, "chatgpt_account_id")) {
        const auto* value = text(account);
        if (value == nullptr || !sameText(*value, accountID)) return false;
    }
    if (member(*auth, "chatgpt_user_id") != nullptr || member(*auth, "user_id") != nullptr) {
        const auto user = Claims::userID(*auth);
        if (!user || !sameText(*user, userID)) return false;
    }
    return true;
}

} // namespace

bool ZudoRerazImportedAccount::isWellFormedToken(std::string_view value) {
    return !value.empty() && value.size() <= kMaximumTokenBytes && freeOfBlanksAndControls(value);
}

bool ZudoRerazImportedAccount::isWellFormedIdentifier(std::string_view value) {
    return value.size() <= kMaximumIdentifierBytes && freeOfBlanksAndControls(value);
}

ZudoRerazAccount ZudoRerazImportedAccount::importedAccount(std::string_view json) {
    return importedAccount(json, platform::SystemClock::shared().wallNow());
}

ZudoRerazAccount ZudoRerazImportedAccount::importedAccount(std::string_view json, platform::WallTime now) {
    if (json.size() > kMaximumItemBytes) fail(Case::tooLarge);
    Json document;
    try {
        document =
            foundation::CredentialJSONDocument::decode(json, foundation::CredentialJSONDocument::maximumBytes, true);
    } catch (const foundation::CredentialJSONError& error) {
        switch (error.errorCase()) {
        case foundation::CredentialJSONErrorCase::tooLarge: fail(Case::tooLarge);
        case foundation::CredentialJSONErrorCase::invalidSyntax: fail(Case::invalidJSON);
        case foundation::CredentialJSONErrorCase::duplicateKey: fail(Case::duplicateKey);
        case foundation::CredentialJSONErrorCase::tooDeep: fail(Case::tooDeep);
        }
        fail(Case::invalidJSON);
    }
    return importedAccountFromValue(document, now);
}

ZudoRerazAccount ZudoRerazImportedAccount::importedAccountFromValue(const Json& document, platform::WallTime now) {
    const Json* level = &document;
    if (document.is_array()) level = document.size() == 1 ? &document.front() : nullptr;
    if (level == nullptr || !level->is_object()) fail(Case::unsupported);

    std::vector<platform::SystemTime> dates;
    std::vector<std::string> accountIDs;
    std::vector<std::string> userIDs;
    const Json* tokenObject = nullptr;

    for (int depth = 0;; ++depth) {
        if (auto date = lastRefresh(*level)) dates.push_back(*date);
        for (const auto key : kAccountKeys) {
            if (const Json* value = member(*level, key)) {
                const auto* identifier = text(value);
                if (identifier == nullptr) fail(Case::invalidIdentity);
                accountIDs.push_back(*identifier);
            }
        }
        for (const auto key : kUserKeys) {
            if (const Json* value = member(*level, key)) {
                const auto* identifier = text(value);
                if (identifier == nullptr) fail(Case::invalidIdentity);
                userIDs.push_back(*identifier);
            }
        }
        checkAuthMode(*level);
        checkForeignKeys(*level);
        std::vector<std::string_view> wrappers;
        for (const auto key : kImportedAccountWrapperKeys) {
            if (member(*level, key) != nullptr) wrappers.push_back(key);
        }
        const bool fileForm = member(*level, "tokens") != nullptr;
        const bool directForm =
            !fileForm && (member(*level, "access_token") != nullptr || member(*level, "accessToken") != nullptr);
        if (!directForm &&
            (member(*level, "oauth_provenance") != nullptr || member(*level, "login_owner_id") != nullptr)) {
            fail(Case::unsupported);
        }
        if (fileForm || directForm) {
            if (!wrappers.empty()) fail(Case::unsupported);
            if (fileForm) {
                const Json& tokens = *member(*level, "tokens");
                if (!tokens.is_object()) fail(Case::unsupported);
                for (const auto key : kTokenKeys) {
                    if (member(*level, key) != nullptr) fail(Case::unsupported);
                }
                tokenObject = &tokens;
            } else {
                tokenObject = level;
            }
            break;
        }
        if (depth == kDeepestTokenLevel || wrappers.size() != 1) fail(Case::unsupported);
        const Json& next = *member(*level, wrappers.front());
        if (wrappers.front() == "accounts") {
            if (!next.is_array() || next.size() != 1 || !next.front().is_object()) fail(Case::unsupported);
            level = &next.front();
        } else {
            if (!next.is_object()) fail(Case::unsupported);
            level = &next;
        }
    }

    const Json& tokens = *tokenObject;
    checkAuthMode(tokens);
    checkForeignKeys(tokens);
    ZudoRerazAccount account;
    account.idToken = readToken(tokens, "id_token", "idToken");
    account.accessToken = readToken(tokens, "access_token", "accessToken");
    account.refreshToken = readToken(tokens, "refresh_token", "refreshToken");

    // Identity: every failure is invalidIdentity.
    const auto idClaims = Claims::claims(account.idToken);
    const Json* idAuth = idClaims ? member(*idClaims, Claims::kAuthClaimsName) : nullptr;
    if (idAuth == nullptr || !idAuth->is_object()) fail(Case::invalidIdentity);
    std::optional<std::string> accountID;
    for (const auto key : {"account_id", "accountId", "accountID"}) {
        if (const auto* value = text(member(tokens, key))) {
            accountID = *value;
            break;
        }
    }
    if (!accountID) {
        if (const auto* value = text(member(*idAuth, "chatgpt_account_id"))) accountID = *value;
    }
    if (!accountID || accountID->empty()) fail(Case::invalidIdentity);
    const auto userID = Claims::userID(*idAuth);
    if (!userID || userID->empty()) fail(Case::invalidIdentity);
    if (!Claims::matchesWorkspaceIdentityOfClaims(idClaims, account.accessToken, *accountID, *userID)) {
        fail(Case::invalidIdentity);
    }
    if (!isWellFormedIdentifier(*accountID) || !isWellFormedIdentifier(*userID)) fail(Case::invalidIdentity);
    for (const auto& collected : accountIDs) {
        if (!sameText(collected, *accountID)) fail(Case::invalidIdentity);
    }
    for (const auto& collected : userIDs) {
        if (!sameText(collected, *userID)) fail(Case::invalidIdentity);
    }
    for (const auto key : kAccountKeys) {
        if (const Json* value = member(tokens, key)) {
            const auto* identifier = text(value);
            if (identifier == nullptr || !sameText(*identifier, *accountID)) fail(Case::invalidIdentity);
        }
    }
    for (const auto key : kUserKeys) {
        if (const Json* value = member(tokens, key)) {
            const auto* identifier = text(value);
            if (identifier == nullptr || !sameText(*identifier, *userID)) fail(Case::invalidIdentity);
        }
    }
    if (!accessTokenAgrees(account.accessToken, *accountID, *userID)) fail(Case::invalidIdentity);

    for (const auto& date : dates) {
        if (date != dates.front()) fail(Case::wrongType);
    }

    if (const Json* provenance = member(tokens, "oauth_provenance"); provenance != nullptr && !provenance->is_null()) {
        if (!provenance->is_object()) fail(Case::wrongType);
        const auto* issuer = text(member(*provenance, "issuer"));
        const auto* client = text(member(*provenance, "client_id"));
        if (issuer == nullptr || client == nullptr) fail(Case::wrongType);
        storage::DesktopOAuthProvenance value{*issuer, *client};
        if (!value.isSupported()) fail(Case::unsupported);
        account.oauthProvenance = std::move(value);
    }
    if (const Json* owner = member(tokens, "login_owner_id"); owner != nullptr && !owner->is_null()) {
        const auto* value = text(owner);
        if (value == nullptr || value->empty() || value->size() > kMaximumIdentifierBytes) fail(Case::wrongType);
        account.loginOwnerID = *value;
    }

    account.accountID = *accountID;
    account.userID = *userID;
    account.name = Claims::profileNameFromClaims(*idClaims);
    if (!dates.empty()) {
        account.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(dates.front());
    }
    account.refreshAt = Claims::refreshDate(account.accessToken, now);
    return account;
}

void ZudoRerazImportedAccount::validateImportIdentity(const ZudoRerazAccount& account,
                                                      const ZudoRerazAccount& expected) {
    const auto mismatch = [] { throw ZudoRerazError(ZudoRerazError::Case::identityMismatch); };
    if (!sameText(account.accountID, expected.accountID) || !sameText(account.userID, expected.userID)) mismatch();
    if (account.oauthProvenance != expected.oauthProvenance) mismatch();
    if (account.loginOwnerID != expected.loginOwnerID) mismatch();
    const auto idClaims = Claims::claims(account.idToken);
    const Json* idAuth = idClaims ? Claims::authClaims(*idClaims) : nullptr;
    if (idAuth == nullptr) mismatch();
    if (!Claims::matchesWorkspaceIdentity(account.idToken, account.accessToken, expected.accountID, expected.userID)) {
        mismatch();
    }
    const auto user = Claims::userID(*idAuth);
    if (!user || !sameText(*user, expected.userID)) mismatch();
    if (!accessTokenAgrees(account.accessToken, expected.accountID, expected.userID)) mismatch();
}

ZudoRerazImportTokenResponse ZudoRerazImportTokenResponse::fromJson(const Json& answer) {
    if (!answer.is_object()) throw std::invalid_argument("refresh answer is not an object");
    ZudoRerazImportTokenResponse response;
    const auto read = [&](std::string_view key, std::optional<std::string>& field) {
        const Json* value = member(answer, key);
        if (value == nullptr) return;
        response.returnedFields.emplace_back(key);
        if (const auto* token = text(value)) field = *token;
        if (!value->is_string() || text(value)->empty()) response.malformed = true;
    };
    read("access_token", response.access);
    read("refresh_token", response.refresh);
    read("id_token", response.identity);
    for (const auto* field : {&response.access, &response.refresh, &response.identity}) {
        if (*field && !ZudoRerazImportedAccount::isWellFormedToken(**field)) response.malformed = true;
    }
    if (const Json* refresh = member(answer, "refresh_token")) {
        const auto* token = text(refresh);
        response.latestRefreshKnown = token != nullptr && ZudoRerazImportedAccount::isWellFormedToken(*token);
    }
    return response;
}

} // namespace tessory::app

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"

#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace tessory::app {

namespace {

using Json = nlohmann::json;

const Json* memberTokenClaims(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

const std::string* textMember(const Json& object, std::string_view key) {
    const Json* value = memberTokenClaims(object, key);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool printableAscii(std::string_view text) {
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte > 0x7E) return false;
    }
    return true;
}

bool soundClaimText(std::string_view text) { return !text.empty() && text.size() <= 255 && printableAscii(text); }

std::optional<std::string> textAsOptional(const std::string* text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(*text);
}

} // namespace

std::optional<Json> ZudoRerazTokenClaims::claims(std::string_view token) {
    std::array<std::string_view, 3> pieces;
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = token.find('.', start);
        const auto piece = token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == pieces.size() || piece.empty()) return std::nullopt;
        pieces[count++] = piece;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 3) return std::nullopt;

    std::string payload(pieces[1]);
    for (char& character : payload) {
        if (character == '-')
            character = '+';
        else if (character == '_')
            character = '/';
    }
    while (payload.size() % 4 != 0) payload.push_back('=');
    const auto decoded = platform::tryBase64Decode(payload);
    if (!decoded) return std::nullopt;
    const std::string_view text = platform::asText(*decoded);
    if (!platform::isValidUtf8(text)) return std::nullopt;
    try {
        Json object = foundation::CredentialJSONDocument::decode(text, kMaximumClaimsBytes, false);
        if (!object.is_object()) return std::nullopt;
        return object;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const Json* ZudoRerazTokenClaims::authClaims(const Json& claims) {
    const Json* value = memberTokenClaims(claims, kAuthClaimsName);
    return value != nullptr && value->is_object() ? value : nullptr;
}

const Json* ZudoRerazTokenClaims::profileClaims(const Json& claims) {
    const Json* value = memberTokenClaims(claims, kProfileClaimsName);
    return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<std::string> ZudoRerazTokenClaims::userID(const Json& claimsObject) {
    for (const std::string_view key : {std::string_view("chatgpt_user_id"), std::string_view("user_id")}) {
        const Json* value = memberTokenClaims(claimsObject, key);
        if (value != nullptr && !value->is_string() && !value->is_null()) return std::nullopt;
    }
    if (const auto* user = textMember(claimsObject, "chatgpt_user_id")) return *user;
    return textAsOptional(textMember(claimsObject, "user_id"));
}

bool ZudoRerazTokenClaims::matchesWorkspaceIdentity(std::string_view idToken, std::string_view accessToken,
                                                    std::string_view accountID, std::string_view userID) {
    return matchesWorkspaceIdentityOfClaims(claims(idToken), accessToken, accountID, userID);
}

bool ZudoRerazTokenClaims::matchesWorkspaceIdentityOfClaims(const std::optional<Json>& idClaims,
                                                            std::string_view accessToken, std::string_view accountID,
                                                            std::string_view userID) {
    const Json* idAuth = idClaims ? authClaims(*idClaims) : nullptr;
    if (idAuth == nullptr) return false;
    const auto idUser = ZudoRerazTokenClaims::userID(*idAuth);
    if (!idUser || *idUser != userID) return false;
    if (const auto* account = textMember(*idAuth, "chatgpt_account_id"); account != nullptr && *account == accountID) {
        return true;
    }
    const auto accessClaims = claims(accessToken);
    const Json* accessAuth = accessClaims ? authClaims(*accessClaims) : nullptr;
    if (accessAuth == nullptr) return false;
    const auto* accessAccount = textMember(*accessAuth, "chatgpt_account_id");
    if (accessAccount == nullptr || *accessAccount != accountID) return false;
    const auto accessUser = ZudoRerazTokenClaims::userID(*accessAuth);
    return accessUser && *accessUser == userID;
}

std::optional<std::string> ZudoRerazTokenClaims::displayOIDCSubject(const ZudoRerazAccount& account,
                                                                    bool requireKnownAudience) {
    if (account.idToken.size() > kMaximumTokenBytes) return std::nullopt;
    const auto tokenClaims = claims(account.idToken);
    if (!tokenClaims) return std::nullopt;
    const auto* issuer = textMember(*tokenClaims, "iss");
    if (issuer == nullptr || *issuer != kIssuerIdentifier) return std::nullopt;
    const auto* subject = textMember(*tokenClaims, "sub");
    if (subject == nullptr || !soundClaimText(*subject)) return std::nullopt;

    const Json* audience = memberTokenClaims(*tokenClaims, "aud");
    if (audience == nullptr) return std::nullopt;
    std::vector<const std::string*> entries;
    if (audience->is_string()) {
        entries.push_back(audience->get_ptr<const std::string*>());
    } else if (audience->is_array() && !audience->empty() && audience->size() <= 16) {
        for (const auto& entry : *audience) {
            if (!entry.is_string()) return std::nullopt;
            entries.push_back(entry.get_ptr<const std::string*>());
        }
    } else {
        return std::nullopt;
    }
    bool known = false;
    for (const std::string* entry : entries) {
        if (!soundClaimText(*entry)) return std::nullopt;
        known = known || *entry == kClientID;
    }
    if (requireKnownAudience && !known) return std::nullopt;
    return *subject;
}

std::optional<boundary::CodexCLIAccountDisplaySubject>
ZudoRerazTokenClaims::cliDisplaySubject(const ZudoRerazAccount& account) {
    if (account.idToken.size() > kMaximumTokenBytes) return std::nullopt;
    const auto idClaims = claims(account.idToken);
    const Json* idAuth = idClaims ? authClaims(*idClaims) : nullptr;
    if (idAuth == nullptr) return std::nullopt;
    if (!matchesWorkspaceIdentity(account.idToken, account.accessToken, account.accountID, account.userID)) {
        return std::nullopt;
    }
    const auto idUser = userID(*idAuth);
    if (!idUser || *idUser != account.userID) return std::nullopt;

    const auto first =
        boundary::CodexCLIAccountDisplayMatch::normalizedEmail(textAsOptional(textMember(*idClaims, "email")));
    const Json* profile = profileClaims(*idClaims);
    const auto second = boundary::CodexCLIAccountDisplayMatch::normalizedEmail(
        profile == nullptr ? std::nullopt : textAsOptional(textMember(*profile, "email")));
    if (first && second && *first != *second) return std::nullopt;
    if (!first && !second) return std::nullopt;
    return boundary::CodexCLIAccountDisplaySubject{account.seatID(), first ? first : second, account.accountID,
                                                   std::string()};
}

std::optional<std::string> ZudoRerazTokenClaims::cleanProfileName(const std::optional<std::string>& name) {
    if (!name || !platform::isValidUtf8(*name)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*name);
    if (trimmed.empty() || trimmed.find('@') != std::string_view::npos) return std::nullopt;
    if (platform::characterCount(trimmed) > 128 || platform::containsControl(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> ZudoRerazTokenClaims::standardProfileNameFromToken(std::string_view token) {
    const auto tokenClaims = claims(token);
    if (!tokenClaims) return std::nullopt;
    return cleanProfileName(textAsOptional(textMember(*tokenClaims, "name")));
}

std::optional<std::string> ZudoRerazTokenClaims::profileNameFromToken(std::string_view token) {
    const auto tokenClaims = claims(token);
    if (!tokenClaims) return std::nullopt;
    return profileNameFromClaims(*tokenClaims);
}

std::optional<std::string> ZudoRerazTokenClaims::profileNameFromClaims(const Json& tokenClaims) {
    const Json* profile = profileClaims(tokenClaims);
    const std::array<const std::string*, 4> candidates{
        profile == nullptr ? nullptr : textMember(*profile, "username"),
        profile == nullptr ? nullptr : textMember(*profile, "display_name"),
        textMember(tokenClaims, "preferred_username"),
        textMember(tokenClaims, "name"),
    };
    for (const std::string* candidate : candidates) {
        if (candidate == nullptr) continue;
        if (auto cleaned = cleanProfileName(*candidate)) return cleaned;
    }
    return std::nullopt;
}

platform::SwiftDate ZudoRerazTokenClaims::refreshDate(std::string_view accessToken, platform::WallTime now) {
    if (const auto tokenClaims = claims(accessToken)) {
        if (const Json* expiry = memberTokenClaims(*tokenClaims, "exp"); expiry != nullptr && expiry->is_number()) {
            const double seconds = expiry->get<double>();
            if (std::isfinite(seconds)) return platform::SwiftDate::fromUnixSeconds(seconds - kExpiryMarginSeconds);
        }
    }
    const auto current = platform::swiftDate(now);
    return platform::SwiftDate{current.secondsSinceReferenceDate + kFallbackRefreshSeconds};
}

platform::SwiftDate ZudoRerazTokenClaims::refreshDate(std::string_view accessToken) {
    return refreshDate(accessToken, platform::SystemClock::shared().wallNow());
}

} // namespace tessory::app

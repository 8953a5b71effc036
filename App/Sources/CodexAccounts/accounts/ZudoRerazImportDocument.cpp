#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"

#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <set>
#include <unordered_map>

namespace tessory::app {

namespace {

using Json = nlohmann::json;
using Kind = ZudoRerazCredentialKind;
using ErrorCase = ZudoRerazJSONImportErrorCase;

constexpr std::array<std::string_view, 6> kWrapperKeys{"auth",    "auth_json", "credentials",
                                                       "account", "data",      "accounts"};
constexpr int kDeepestWrapper = 3;
constexpr int kDeepestClassification = 5;

bool present(const Json& object, std::string_view key) { return object.contains(std::string(key)); }

bool nonNull(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found != object.end() && !found->is_null();
}

std::string message(ErrorCase errorCase) { return std::string(ZudoRerazJSONImportError(errorCase).message()); }

} // namespace

std::ostream& operator<<(std::ostream& stream, const ZudoRerazImportRow& row) { return stream << row.description(); }

namespace ZudoRerazImportDocument {

std::vector<Json> expand(const Json& value, int depth) {
    if (value.is_array()) {
        if (value.size() > kMaximumItems) throw ZudoRerazJSONImportError(ErrorCase::tooMany);
        return {value.begin(), value.end()};
    }
    if (value.is_object() && depth <= kDeepestWrapper) {
        std::vector<std::string_view> wrappers;
        for (const auto key : kWrapperKeys) {
            if (present(value, key)) wrappers.push_back(key);
        }
        const bool holdsTokens =
            present(value, "tokens") || present(value, "access_token") || present(value, "accessToken");
        if (wrappers.size() == 1 && !holdsTokens) {
            const std::string key(wrappers.front());
            const auto inner = expand(value.at(key), depth + 1);
            std::vector<Json> items;
            items.reserve(inner.size());
            for (const auto& item : inner) {
                Json copy = value;
                copy[key] = key == "accounts" ? Json::array({item}) : item;
                items.push_back(std::move(copy));
            }
            return items;
        }
    }
    return {value};
}

ZudoRerazCredentialKind classify(const Json& value, int depth) {
    if (depth > kDeepestClassification) return Kind::unknown;
    if (value.is_array()) return value.size() == 1 ? classify(value.front(), depth) : Kind::unknown;
    if (!value.is_object()) return Kind::unknown;

    std::set<Kind> kinds;
    const auto anyNonNull = [&](std::initializer_list<std::string_view> keys) {
        for (const auto key : keys) {
            if (nonNull(value, key)) return true;
        }
        return false;
    };
    if (anyNonNull({"OPENAI_API_KEY", "api_key", "apiKey"})) kinds.insert(Kind::apiKey);
    if (anyNonNull({"personal_access_token", "personalAccessToken"})) kinds.insert(Kind::personalAccessToken);
    if (anyNonNull({"agent_identity", "agentIdentity"})) kinds.insert(Kind::agentIdentity);
    if (anyNonNull({"id_token", "idToken", "access_token", "accessToken", "refresh_token", "refreshToken"})) {
        kinds.insert(Kind::chatGPT);
    }
    for (const auto key : {"auth", "auth_json", "credentials", "account", "data", "accounts", "tokens"}) {
        const auto found = value.find(key);
        if (found == value.end()) continue;
        const Kind nested = classify(*found, std::string_view(key) == "tokens" ? depth : depth + 1);
        if (nested != Kind::unknown) kinds.insert(nested);
    }
    if (nonNull(value, "auth_mode")) {
        const auto& mode = value.at("auth_mode");
        if (!mode.is_string()) return Kind::unknown;
        const std::string lowered = platform::lowercased(mode.get_ref<const std::string&>());
        if (lowered == "chatgpt") {
        } else if (lowered == "apikey" || lowered == "api_key") {
            kinds.insert(Kind::apiKey);
        } else if (lowered == "personalaccesstoken" || lowered == "personal_access_token") {
            kinds.insert(Kind::personalAccessToken);
        } else if (lowered == "agentidentity" || lowered == "agent_identity") {
            kinds.insert(Kind::agentIdentity);
        } else {
            return Kind::unknown;
        }
    }
    if (kinds.size() >= 2) return Kind::mixed;
    return kinds.empty() ? Kind::unknown : *kinds.begin();
}

std::vector<ZudoRerazImportRow> parse(std::string_view text) {
    return parse(text, platform::SystemClock::shared().wallNow());
}

std::vector<ZudoRerazImportRow> parse(std::string_view text, platform::WallTime now) {
    Json root;
    try {
        root = foundation::CredentialJSONDocument::decode(text, static_cast<std::int64_t>(kMaximumBatchBytes), true);
    } catch (const foundation::CredentialJSONError& error) {
        switch (error.errorCase()) {
        case foundation::CredentialJSONErrorCase::tooLarge: throw ZudoRerazJSONImportError(ErrorCase::tooLarge);
        case foundation::CredentialJSONErrorCase::invalidSyntax: throw ZudoRerazJSONImportError(ErrorCase::invalidJSON);
        case foundation::CredentialJSONErrorCase::duplicateKey: throw ZudoRerazJSONImportError(ErrorCase::duplicateKey);
        case foundation::CredentialJSONErrorCase::tooDeep: throw ZudoRerazJSONImportError(ErrorCase::tooDeep);
        }
        throw ZudoRerazJSONImportError(ErrorCase::invalidJSON);
    }
    const auto items = expand(root, 0);
    if (items.empty() || items.size() > kMaximumItems) throw ZudoRerazJSONImportError(ErrorCase::tooMany);
    if (items.size() == 1 && text.size() > kMaximumItemBytes) throw ZudoRerazJSONImportError(ErrorCase::tooLarge);

    std::vector<ZudoRerazImportRow> rows;
    rows.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        ZudoRerazImportRow row;
        row.ordinal = static_cast<std::int64_t>(index) + 1;
        row.kind = classify(items[index], 0);
        std::string written;
        try {
            written = platform::canonicalJson(items[index],
                                              {.keyOrder = platform::JsonKeyOrder::asGiven, .escapeSlashes = true});
        } catch (...) {
            row.error = message(ErrorCase::invalidJSON);
            rows.push_back(std::move(row));
            continue;
        }
        if (written.size() > kMaximumItemBytes) {
            row.error = message(ErrorCase::tooLarge);
            rows.push_back(std::move(row));
            continue;
        }
        try {
            // The item came from the strict reader and its text fits the item
            // limit, so reading the text back would give this same value.
            auto account = ZudoRerazImportedAccount::importedAccountFromValue(items[index], now);
            if (row.kind != Kind::chatGPT) {
                row.error = message(ErrorCase::unsupported);
            } else {
                row.candidate = std::move(account);
            }
        } catch (const ZudoRerazJSONImportError& error) {
            row.error = std::string(error.message());
        } catch (...) {
            row.error = message(ErrorCase::invalidJSON);
        }
        rows.push_back(std::move(row));
    }

    // Same refresh token within the batch: one login merged, or a conflict refused.
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].candidate) groups[rows[index].candidate->refreshToken].push_back(index);
    }
    for (const auto& [token, members] : groups) {
        if (members.size() < 2) continue;
        const auto& first = *rows[members.front()].candidate;
        const std::string firstSeat = first.seatID();
        bool same = true;
        for (const auto member : members) {
            const auto& other = *rows[member].candidate;
            same = same && other.seatID() == firstSeat && other.accessToken == first.accessToken &&
                other.idToken == first.idToken;
        }
        for (std::size_t position = 0; position < members.size(); ++position) {
            auto& row = rows[members[position]];
            if (same && position == 0) continue;
            row.candidate.reset();
            row.error = std::string(same ? kMergedText : kConflictText);
        }
    }
    return rows;
}

} // namespace ZudoRerazImportDocument

} // namespace tessory::app

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

namespace tessory::app::ZudoRerazProtectedValue {

std::string bytes(const nlohmann::json& value) { return platform::canonicalJson(value); }

std::string bytes(const nlohmann::ordered_json& value) { return platform::canonicalJson(value); }

std::string bytes(const ZudoRerazAccount& account) { return bytes(account.toJson()); }

namespace {

nlohmann::ordered_json listOf(const std::vector<ZudoRerazAccount>& accounts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& account : accounts) list.push_back(account.toJson());
    return list;
}

std::string hexDigest(const auto& value) { return platform::hexLower(platform::canonicalJsonSha256(value)); }

} // namespace

std::string bytes(const std::vector<ZudoRerazAccount>& accounts) { return bytes(listOf(accounts)); }

bool same(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept {
    try {
        return bytes(left) == bytes(right);
    } catch (...) {
        return false;
    }
}

std::string digest(const nlohmann::json& value) { return hexDigest(value); }

std::string digest(const nlohmann::ordered_json& value) { return hexDigest(value); }

std::string digest(const ZudoRerazAccount& account) { return hexDigest(account.toJson()); }

std::string digest(const std::vector<ZudoRerazAccount>& accounts) { return hexDigest(listOf(accounts)); }

std::string digest(const std::vector<std::string>& texts) { return hexDigest(nlohmann::json(texts)); }

} // namespace tessory::app::ZudoRerazProtectedValue

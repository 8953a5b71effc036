#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

namespace tessory::app::ZudoRerazProtectedValue {

std::string bytes(const nlohmann::json& value) { return platform::canonicalJson(value); }

std::string bytes(const nlohmann::ordered_json& value) { return platform::canonicalJson(value); }

std::string bytes(const ZudoRerazAccount& account) { return bytes(account.toJson()); }

std::string bytes(const std::vector<ZudoRerazAccount>& accounts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& account : accounts) list.push_back(account.toJson());
    return bytes(list);
}

bool same(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept {
    try {
        return bytes(left) == bytes(right);
    } catch (...) {
        return false;
    }
}

std::string digest(const nlohmann::json& value) { return platform::sha256Hex(bytes(value)); }

std::string digest(const nlohmann::ordered_json& value) { return platform::sha256Hex(bytes(value)); }

std::string digest(const ZudoRerazAccount& account) { return platform::sha256Hex(bytes(account)); }

std::string digest(const std::vector<ZudoRerazAccount>& accounts) { return platform::sha256Hex(bytes(accounts)); }

std::string digest(const std::vector<std::string>& texts) { return platform::sha256Hex(bytes(nlohmann::json(texts))); }

} // namespace tessory::app::ZudoRerazProtectedValue

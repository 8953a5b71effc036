#include "CodexAccounts/ledger/LedgerJson.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>

namespace tessory::app::ledger {

nlohmann::json parseDocument(std::string_view text, std::size_t maximumBytes) {
    platform::StrictJsonOptions options;
    options.maximumBytes = maximumBytes;
    options.allowScalarTopLevel = false;
    return platform::parseStrictJson(text, options);
}

std::string canonicalText(const nlohmann::json& tree) { return platform::canonicalJson(tree); }

std::string canonicalDigest(const nlohmann::json& tree) {
    return platform::hexLower(platform::canonicalJsonSha256(tree));
}

nlohmann::json uuidArrayJson(const std::vector<platform::Uuid>& identifiers) {
    auto array = nlohmann::json::array();
    for (const auto& identifier : identifiers) array.push_back(platform::uuidJson(identifier));
    return array;
}

nlohmann::json textMapJson(const TextMap& map) {
    auto object = nlohmann::json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object;
}

nlohmann::json textArrayJson(const std::vector<std::string>& texts) {
    auto array = nlohmann::json::array();
    for (const auto& text : texts) array.push_back(text);
    return array;
}

std::vector<platform::Uuid> readUuidArray(const JsonValueReader& reader) {
    std::vector<platform::Uuid> identifiers;
    const auto array = reader.array();
    identifiers.reserve(array.size());
    array.forEach([&](JsonValueReader element) { identifiers.push_back(element.readUuid()); });
    return identifiers;
}

std::vector<std::string> readTextArray(const JsonValueReader& reader) {
    std::vector<std::string> texts;
    const auto array = reader.array();
    texts.reserve(array.size());
    array.forEach([&](JsonValueReader element) { texts.push_back(element.readString()); });
    return texts;
}

TextMap readTextMap(const JsonValueReader& reader) {
    TextMap map;
    reader.object().forEachMember(
        [&](const std::string& key, JsonValueReader value) { map.emplace(key, value.readString()); });
    return map;
}

void setOptionalText(nlohmann::json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

void setOptionalBool(nlohmann::json& object, const char* key, const std::optional<bool>& value) {
    if (value) object[key] = *value;
}

void setOptionalUuid(nlohmann::json& object, const char* key, const std::optional<platform::Uuid>& value) {
    if (value) object[key] = platform::uuidJson(*value);
}

void setOptionalDate(nlohmann::json& object, const char* key, const std::optional<platform::SwiftDate>& value) {
    if (value) object[key] = platform::swiftDateJson(*value);
}

std::optional<std::string> readOptionalText(JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return member->readString();
}

std::optional<bool> readOptionalBool(JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return member->readBool();
}

std::optional<platform::Uuid> readOptionalUuid(JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return member->readUuid();
}

std::optional<platform::SwiftDate> readOptionalDate(JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return member->readSwiftDate();
}

bool isUuidText(std::string_view text) noexcept { return platform::Uuid::parse(text).has_value(); }

bool sameText(std::string_view left, std::string_view right) noexcept {
    if (left == right) return true;
    try {
        return platform::canonicallyEquivalent(left, right);
    } catch (...) {
        return false;
    }
}

bool isFinite(platform::SwiftDate date) noexcept { return std::isfinite(date.unixSeconds()); }

} // namespace tessory::app::ledger

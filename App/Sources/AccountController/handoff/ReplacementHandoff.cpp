#include "AccountController/handoff/ReplacementHandoff.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app {

namespace {

// Three short fields; anything near this size is not a handoff.
constexpr std::size_t kMaximumStoredBytes = 65'536;

} // namespace

std::string ReplacementHandoff::encoded() const {
    nlohmann::ordered_json object;
    object["owner"] = owner;
    nlohmann::ordered_json operationObject;
    operationObject["id"] = operation.id.uuidString();
    operationObject["targetBindingID"] = operation.targetBindingID.uuidString();
    operationObject["accountID"] = operation.accountID;
    operationObject["userID"] = operation.userID;
    object["operation"] = std::move(operationObject);
    object["qualifiedGrantDigest"] = qualifiedGrantDigest;
    return platform::canonicalJson(object, {.keyOrder = platform::JsonKeyOrder::asGiven});
}

std::optional<ReplacementHandoff> ReplacementHandoff::decode(std::string_view bytes) {
    try {
        platform::StrictJsonOptions options;
        options.maximumBytes = kMaximumStoredBytes;
        const nlohmann::json document = platform::parseStrictJson(bytes, options);
        auto object = platform::JsonValueReader(document).object();
        ReplacementHandoff handoff;
        handoff.owner = object.required("owner").readString();
        handoff.operation = storage::DesktopReplacementOperation::decodeJson(document.at("operation"));
        handoff.qualifiedGrantDigest = object.required("qualifiedGrantDigest").readString();
        return handoff;
    } catch (const platform::JsonReadError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace tessory::app

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"

#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/json/FlatJsonObject.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

nlohmann::json ClipboardStoreAuthentication::toJson() const {
    return nlohmann::json{{"purpose", purpose},
                          {"schema", schema},
                          {"storeID", platform::uuidJson(storeID)},
                          {"totalContentBytes", totalContentBytes}};
}

ClipboardStoreAuthentication ClipboardStoreAuthentication::fromJson(const nlohmann::json& document) {
    auto object = platform::JsonValueReader(document).object();
    ClipboardStoreAuthentication value;
    value.purpose = object.required("purpose").readString();
    value.schema = object.required("schema").readInt64();
    value.storeID = object.required("storeID").readUuid();
    value.totalContentBytes = object.required("totalContentBytes").readInt64();
    return value;
}

nlohmann::json ClipboardStoredRecord::toJson() const {
    return nlohmann::json{{"storeID", platform::uuidJson(storeID)},
                          {"id", platform::uuidJson(id)},
                          {"utf8", platform::dataJson(utf8)},
                          {"createdMilliseconds", createdMilliseconds},
                          {"favorite", favorite}};
}

ClipboardStoredRecord ClipboardStoredRecord::fromJson(const nlohmann::json& document) {
    auto object = platform::JsonValueReader(document).object();
    ClipboardStoredRecord value;
    value.storeID = object.required("storeID").readUuid();
    value.id = object.required("id").readUuid();
    value.utf8 = object.required("utf8").readData();
    value.createdMilliseconds = object.required("createdMilliseconds").readInt64();
    value.favorite = object.required("favorite").readBool();
    return value;
}

std::optional<ClipboardStoredRecord> ClipboardStoredRecord::quickRead(std::string_view json) {
    const auto object = platform::FlatJsonObject::scan(json);
    if (!object) return std::nullopt;
    const auto uuid = [&](std::string_view name) -> std::optional<platform::Uuid> {
        const auto text = object->string(name);
        return text ? platform::Uuid::parse(*text) : std::nullopt;
    };
    const auto storeID = uuid("storeID");
    const auto id = uuid("id");
    const auto utf8Text = object->string("utf8");
    auto utf8 = utf8Text ? platform::tryBase64Decode(*utf8Text) : std::nullopt;
    const auto createdMilliseconds = object->integer("createdMilliseconds");
    const auto favorite = object->boolean("favorite");
    if (!storeID || !id || !utf8 || !createdMilliseconds || !favorite) return std::nullopt;
    return ClipboardStoredRecord{*storeID, *id, std::move(*utf8), *createdMilliseconds, *favorite};
}

} // namespace tessory::storage

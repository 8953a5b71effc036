#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"

#include "TessoryPlatform/base/ThreadScratch.hpp"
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
                          {"utf8", platform::dataJson(platform::asBytes(utf8))},
                          {"createdMilliseconds", createdMilliseconds},
                          {"favorite", favorite}};
}

ClipboardStoredRecord ClipboardStoredRecord::fromJson(const nlohmann::json& document) {
    auto object = platform::JsonValueReader(document).object();
    ClipboardStoredRecord value;
    value.storeID = object.required("storeID").readUuid();
    value.id = object.required("id").readUuid();
    value.utf8 = platform::toString(object.required("utf8").readData());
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
    // The text's Base64 is unescaped into a buffer reused on each thread,
    // then decoded straight into the text.
    std::string fresh;
    auto& utf8Text = platform::ThreadScratch<std::string, struct StoredRecordTextScratch>::orFresh(fresh);
    std::string utf8;
    const bool read = object->stringInto("utf8", utf8Text) && platform::tryBase64DecodeInto(utf8Text, utf8);
    const auto createdMilliseconds = object->integer("createdMilliseconds");
    const auto favorite = object->boolean("favorite");
    if (!storeID || !id || !read || !createdMilliseconds || !favorite) return std::nullopt;
    return ClipboardStoredRecord{*storeID, *id, std::move(utf8), *createdMilliseconds, *favorite};
}

} // namespace tessory::storage

/*
 * Converts the clipboard store's two record types to JSON and back. Each `toJson` and `fromJson`
 * pair must agree on key names and value encodings, or documents already written can no longer be
 * read.
 */
#include "TessoryAppStorageRuntime/ClipboardHistoryStoreRecords.hpp"

#include "TessoryPlatform/JsonDecoding.hpp"
#include "TessoryPlatform/JsonEncoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

nlohmann::json ClipboardStoreAuthentication::toJson() const {
    return nlohmann::json{{"purpose", purpose},
                          {"schema", schema},
                          {"storeID", platform::uuidJson(storeID)},
                          {"totalContentBytes", totalContentBytes}};
}

ClipboardStoreAuthentication ClipboardStoreAuthentication::fromJson(const nlohmann::json& document) {
    // Every field is asked for as required, and no default is supplied here for an absent one.
    auto object = platform::JsonValueReader(document).object();
    ClipboardStoreAuthentication value;
    value.purpose = object.required("purpose").readString();
    value.schema = object.required("schema").readInt64();
    value.storeID = object.required("storeID").readUuid();
    value.totalContentBytes = object.required("totalContentBytes").readInt64();
    return value;
}

nlohmann::json ClipboardStoredRecord::toJson() const {
    // The content goes through `dataJson` as bytes, not as a JSON string, because nlohmann's
    // `dump` by default throws on strings that are not valid UTF-8.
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
    // Must stay `readData`, the counterpart of the `dataJson` call in `toJson`.
    value.utf8 = object.required("utf8").readData();
    value.createdMilliseconds = object.required("createdMilliseconds").readInt64();
    value.favorite = object.required("favorite").readBool();
    return value;
}

} // namespace tessory::storage

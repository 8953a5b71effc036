#pragma once
// The sealed contents of the clipboard database's rows: the metadata row
// (ClipboardStoreAuthentication) and one item row (ClipboardStoredRecord).
// JSON keys are the field names; UUIDs are written in canonical upper-case
// text and read in either case, bytes as padded Base64; unknown keys are
// ignored when read. Plain values.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::storage {

struct ClipboardStoreAuthentication {
    std::string purpose;
    std::int64_t schema = 0;
    platform::Uuid storeID;
    std::int64_t totalContentBytes = 0;

    nlohmann::json toJson() const;
    // Throws platform::JsonReadError.
    static ClipboardStoreAuthentication fromJson(const nlohmann::json& document);
};

struct ClipboardStoredRecord {
    platform::Uuid storeID;
    platform::Uuid id;
    // The text's bytes (written as data, Base64), held as the text they are.
    std::string utf8;
    std::int64_t createdMilliseconds = 0;
    bool favorite = false;

    nlohmann::json toJson() const;
    // Throws platform::JsonReadError.
    static ClipboardStoredRecord fromJson(const nlohmann::json& document);
    // The record as this program writes it, read without a tree: the value
    // the strict reader and fromJson would give, or nullopt for any other
    // text (read it with them then). A search reads every row this way.
    static std::optional<ClipboardStoredRecord> quickRead(std::string_view json);
};

} // namespace tessory::storage

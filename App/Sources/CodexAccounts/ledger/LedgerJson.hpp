#pragma once
// The JSON forms shared by the import ledger's records: how identifiers, lists
// of identifiers, text maps and dates are written and read, and the canonical
// bytes and digests the records are compared by.
//
// Records are written through the platform's canonical writer (keys sorted in
// byte order, "/" escaped, no white space, dates as seconds since 2001 in the
// shortest exact form, UUIDs in upper case) and read through the strict reader
// (duplicate keys refused, kinds of numbers kept apart). Decoders check types
// only; a missing key, a null where a value is required or a wrong type throws
// platform::JsonReadError with the coding path, never the value.
// Pure functions; any thread.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app::ledger {

using platform::JsonArrayReader;
using platform::JsonObjectReader;
using platform::JsonValueReader;

// A text map as the records keep it: keys in byte order, as the canonical form writes them.
using TextMap = std::map<std::string, std::string>;

// Reads a whole ledger document of at most `maximumBytes`. Throws platform::JsonReadError.
nlohmann::json parseDocument(std::string_view text, std::size_t maximumBytes);

// Canonical bytes of a tree. Throws platform::CanonicalJsonError (a date that is not finite).
std::string canonicalText(const nlohmann::json& tree);
// Lower-case hexadecimal SHA-256 of the canonical bytes. Throws as canonicalText.
std::string canonicalDigest(const nlohmann::json& tree);

nlohmann::json uuidArrayJson(const std::vector<platform::Uuid>& identifiers);
nlohmann::json textMapJson(const TextMap& map);
nlohmann::json textArrayJson(const std::vector<std::string>& texts);

std::vector<platform::Uuid> readUuidArray(const JsonValueReader& reader);
std::vector<std::string> readTextArray(const JsonValueReader& reader);
TextMap readTextMap(const JsonValueReader& reader);

// Optional members: left out when absent on writing; absent or null read as absent.
void setOptionalText(nlohmann::json& object, const char* key, const std::optional<std::string>& value);
void setOptionalBool(nlohmann::json& object, const char* key, const std::optional<bool>& value);
void setOptionalUuid(nlohmann::json& object, const char* key, const std::optional<platform::Uuid>& value);
void setOptionalDate(nlohmann::json& object, const char* key, const std::optional<platform::SwiftDate>& value);

std::optional<std::string> readOptionalText(JsonObjectReader& object, std::string_view key);
std::optional<bool> readOptionalBool(JsonObjectReader& object, std::string_view key);
std::optional<platform::Uuid> readOptionalUuid(JsonObjectReader& object, std::string_view key);
std::optional<platform::SwiftDate> readOptionalDate(JsonObjectReader& object, std::string_view key);

// Enumerations stored as their raw text; an unknown text is invalidValue.
template <platform::RawValued Enum>
nlohmann::json rawEnumJson(Enum value) {
    return std::string(platform::toRaw(value));
}

template <platform::RawValued Enum>
Enum readRawEnum(const JsonValueReader& reader) {
    const auto value = platform::fromRaw<Enum>(reader.stringRef());
    if (!value) reader.fail(platform::JsonReadErrorCategory::invalidValue);
    return *value;
}

// Whether a text parses as a UUID (either letter case).
bool isUuidText(std::string_view text) noexcept;

// Text equality as the platform's strings compare: canonical equivalence (plain
// byte equality for the ASCII identifiers and digests the records hold).
// Never throws; text that is not UTF-8 equals only its identical bytes.
bool sameText(std::string_view left, std::string_view right) noexcept;

// A date counts as finite when its seconds since 1970 are neither infinite nor NaN.
bool isFinite(platform::SwiftDate date) noexcept;

} // namespace tessory::app::ledger

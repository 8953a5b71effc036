#pragma once
// Helpers that build nlohmann::json values in the forms records use, for the
// canonical writer to turn into bytes: optionals (left out or null), Swift's
// synthesized enumeration form, dates, UUIDs and data.
//
// Nothing here writes bytes or validates; pure functions, thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

enum class AbsentOptional {
    // The key is left out (Foundation's encodeIfPresent, the synthesized default).
    omit,
    // The key is written with null.
    writeNull,
};

// object[key] = value, or, for an absent value, nothing or null.
template <class T>
void setOptional(nlohmann::json& object, std::string_view key, const std::optional<T>& value,
                 AbsentOptional absent = AbsentOptional::omit) {
    if (value) {
        object[std::string(key)] = *value;
    } else if (absent == AbsentOptional::writeNull) {
        object[std::string(key)] = nullptr;
    }
}

// As above, with the present value converted by `encode` (e.g. uuidJson).
template <class T, class Encode>
requires std::invocable<const Encode&, const T&>
void setOptional(nlohmann::json& object, std::string_view key, const std::optional<T>& value, const Encode& encode,
                 AbsentOptional absent = AbsentOptional::omit) {
    if (value) {
        object[std::string(key)] = encode(*value);
    } else if (absent == AbsentOptional::writeNull) {
        object[std::string(key)] = nullptr;
    }
}

// A whole optional value: the value, or null (a top-level absent optional is "null").
template <class T>
nlohmann::json optionalJson(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The same value as a tree of members in byte order, for a record that embeds
// one built in insertion order: texts, arrays and members are moved, not
// copied (a saved account's tokens run to kilobytes). Kinds of numbers are
// kept. `value` is left valid but unspecified.
nlohmann::json byteOrderedJson(nlohmann::ordered_json&& value);

// Swift's synthesized enumeration coding:
//   case idle              -> {"idle":{}}
//   case failed(Int, Text) -> {"failed":{"_0":…,"_1":…}}
//   case moved(to: Text)   -> {"moved":{"to":…}}
nlohmann::json swiftEnumCase(std::string_view caseName);
nlohmann::json swiftEnumCase(std::string_view caseName, std::initializer_list<nlohmann::json> unlabeledValues);
// Requires: `labeledValues` is an object of the case's labels.
nlohmann::json swiftEnumCaseLabeled(std::string_view caseName, nlohmann::json labeledValues);

// UUIDs in the canonical upper-case form (lower case only where a record says so).
nlohmann::json uuidJson(const Uuid& uuid);
nlohmann::json lowercaseUuidJson(const Uuid& uuid);

// Data as padded standard Base64 text.
nlohmann::json dataJson(ByteView bytes);

// Foundation's default date form: a double of seconds since 2001-01-01.
nlohmann::json swiftDateJson(SwiftDate date);
// Whole milliseconds as an integer, a fraction of a millisecond as a double.
nlohmann::json millisecondsSince1970Json(SystemTime time);
nlohmann::json millisecondsSince1970Json(std::int64_t milliseconds);
nlohmann::json iso8601Json(SystemTime time, Iso8601Fraction fraction);

} // namespace tessory::platform

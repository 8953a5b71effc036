#pragma once
// Field readers the collaboration records share: lenient objects (keys a
// record does not define are left alone), required fields that must not be
// null, optionals that may be absent or null, and enumerations by their
// exact raw values. Each throws the platform's JsonReadError with the path.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration::jsonfields {

using platform::JsonObjectReader;
using platform::JsonValueReader;

inline std::string text(JsonObjectReader& object, std::string_view key) {
    return object.required(key).readString();
}

inline std::optional<std::string> optionalText(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional(value->readString()) : std::nullopt;
}

inline std::int64_t integer(JsonObjectReader& object, std::string_view key) {
    return object.required(key).readInt64();
}

inline std::optional<std::int64_t> optionalInteger(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional(value->readInt64()) : std::nullopt;
}

inline bool boolean(JsonObjectReader& object, std::string_view key) { return object.required(key).readBool(); }

// An ISO 8601 date-time, with or without a fraction or an offset.
inline platform::SystemTime dateTime(JsonObjectReader& object, std::string_view key) {
    return object.required(key).readIso8601({.fraction = platform::Iso8601ParseOptions::FractionRule::optional,
                                             .allowOffset = true});
}

// How the records write a date-time: ISO 8601 with milliseconds.
inline std::string isoDateTime(platform::SystemTime time) {
    return platform::formatIso8601(time, platform::Iso8601Fraction::milliseconds);
}

template <class Element, class Read>
std::vector<Element> list(JsonObjectReader& object, std::string_view key, Read read) {
    std::vector<Element> elements;
    const auto array = object.required(key).array();
    elements.reserve(array.size());
    array.forEach([&](JsonValueReader element) { elements.push_back(read(element)); });
    return elements;
}

inline std::vector<std::string> texts(JsonObjectReader& object, std::string_view key) {
    return list<std::string>(object, key, [](JsonValueReader element) { return element.readString(); });
}

template <platform::RawValued Enum>
Enum enumeration(JsonObjectReader& object, std::string_view key) {
    const auto value = object.required(key);
    const auto raw = platform::fromRaw<Enum>(value.stringRef());
    if (!raw) value.fail(platform::JsonReadErrorCategory::invalidValue);
    return *raw;
}

template <platform::RawValued Enum>
std::string raw(Enum value) {
    return std::string(platform::toRaw(value));
}

// What a record's decoding error says: the category and the path, never a value.
std::string failureText(std::string_view record, const platform::JsonReadError& error);

// One record read from a JSON text by `decode` (given the document's top
// value); a failure is thrown as an Error carrying failureText.
template <class Error, class Decode>
auto decodeDocument(std::string_view document, std::string_view record, Decode decode,
                    const platform::StrictJsonOptions& limits = {}) {
    try {
        const auto tree = platform::parseStrictJson(document, limits);
        return decode(JsonValueReader(tree));
    } catch (const platform::JsonReadError& error) {
        throw Error(failureText(record, error));
    }
}

} // namespace tessory::collaboration::jsonfields

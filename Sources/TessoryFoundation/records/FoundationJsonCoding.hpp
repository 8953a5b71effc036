#pragma once
// How the record kernel's values become JSON trees and back. A type opts in by
// specialising JsonCoding with
//   static nlohmann::json encode(const T&);
//   static T decode(platform::JsonValueReader);
// The canonical writer turns the trees into bytes (sorted keys, "/" escaped,
// no white space); times are numbers of milliseconds since 1970.
//
// Decoding throws platform::JsonReadError for a wrong JSON shape and the value's
// own validation error (FoundationValidationError for identifiers, digests,
// provenance sources, schema versions) unchanged. Pure functions; any thread.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationVersions.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessory::foundation {

using platform::JsonArrayReader;
using platform::JsonObjectReader;
using platform::JsonReadErrorCategory;
using platform::JsonValueReader;

template <class T>
struct JsonCoding;

template <class T>
nlohmann::json encodeJson(const T& value) {
    return JsonCoding<T>::encode(value);
}

template <class T>
T decodeJson(JsonValueReader reader) {
    return JsonCoding<T>::decode(std::move(reader));
}

// A one-case object (an enumeration with payloads) whose recognised case keys
// number other than one: a type mismatch at the object's path with the text
// "Invalid number of keys found, expected one.".
[[noreturn]] void failCaseKeyCount(const JsonValueReader& object);

// The canonical bytes of a tree: sorted keys in byte order, "/" escaped.
// Throws platform::CanonicalJsonError (for instance for a non-finite number).
platform::Bytes canonicalBytes(const nlohmann::json& tree);
std::string canonicalText(const nlohmann::json& tree);

// Reads a whole document strictly (duplicate keys refused) with bounds fit for
// records. Throws platform::JsonReadError.
nlohmann::json parseRecordJson(platform::ByteView bytes);

template <class Domain>
struct JsonCoding<DomainID<Domain>> {
    static nlohmann::json encode(const DomainID<Domain>& id) { return id.rawValue(); }
    static DomainID<Domain> decode(JsonValueReader reader) { return DomainID<Domain>::validating(reader.stringRef()); }
};

template <>
struct JsonCoding<FoundationDate> {
    // Whole milliseconds are written as integers by the canonical writer's
    // number form; fractions stay in the number.
    static nlohmann::json encode(FoundationDate date) { return millisecondsSince1970(date); }
    static FoundationDate decode(JsonValueReader reader) { return dateFromMillisecondsSince1970(reader.readDouble()); }
};

template <>
struct JsonCoding<FoundationSchemaVersion> {
    static nlohmann::json encode(const FoundationSchemaVersion& version);
    // Throws FoundationValidationError::corruptPayload for a negative number.
    static FoundationSchemaVersion decode(JsonValueReader reader);
};

template <>
struct JsonCoding<RecordProvenance> {
    static nlohmann::json encode(const RecordProvenance& provenance);
    static RecordProvenance decode(JsonValueReader reader);
};

template <>
struct JsonCoding<IntegrityMetadata> {
    static nlohmann::json encode(const IntegrityMetadata& integrity);
    static IntegrityMetadata decode(JsonValueReader reader);
};

template <>
struct JsonCoding<IdempotencyKey> {
    static nlohmann::json encode(const IdempotencyKey& key) { return key.rawValue(); }
    static IdempotencyKey decode(JsonValueReader reader) { return IdempotencyKey::validating(reader.stringRef()); }
};

template <>
struct JsonCoding<FoundationEventStreamID> {
    static nlohmann::json encode(const FoundationEventStreamID& stream) { return stream.rawValue(); }
    static FoundationEventStreamID decode(JsonValueReader reader) {
        return FoundationEventStreamID::validating(reader.stringRef());
    }
};

template <class Element>
struct JsonCoding<std::vector<Element>> {
    static nlohmann::json encode(const std::vector<Element>& elements) {
        auto array = nlohmann::json::array();
        for (const auto& element : elements) array.push_back(JsonCoding<Element>::encode(element));
        return array;
    }
    static std::vector<Element> decode(JsonValueReader reader) {
        std::vector<Element> elements;
        const auto array = reader.array();
        elements.reserve(array.size());
        array.forEach([&](JsonValueReader element) { elements.push_back(JsonCoding<Element>::decode(element)); });
        return elements;
    }
};

// Enumerations with raw values: the raw value as a JSON string; any other text
// fails with invalidValue.
template <class Enum>
nlohmann::json encodeRawEnum(Enum value) {
    return std::string(platform::toRaw(value));
}

template <class Enum>
Enum decodeRawEnum(const JsonValueReader& reader) {
    const auto value = platform::fromRaw<Enum>(reader.stringRef());
    if (!value) reader.fail(JsonReadErrorCategory::invalidValue);
    return *value;
}

// An optional member: left out when absent; read as absent when missing or null.
template <class T>
void encodeOptionalMember(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = JsonCoding<T>::encode(*value);
}

template <class T>
std::optional<T> decodeOptionalMember(JsonObjectReader& object, std::string_view key) {
    auto member = object.optional(key);
    if (!member) return std::nullopt;
    return JsonCoding<T>::decode(*member);
}

template <class T>
T decodeMember(JsonObjectReader& object, std::string_view key) {
    return JsonCoding<T>::decode(object.required(key));
}

} // namespace tessory::foundation

#pragma once
// JSON helpers of the official-install records: the records' own decoders
// require every stored key with its JSON type, ignore unknown keys and
// compare no value; a failure is OfficialInstallDecodingError (the
// platform decoder's error of these records), naming the key, never a
// value. Encoders write keys in the records' own order.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::hostcompanion {

class OfficialInstallDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace officialjson {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

inline const Json& member(const Json& object, const char* key) {
    if (!object.is_object()) throw OfficialInstallDecodingError("not an object");
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw OfficialInstallDecodingError(std::string("missing ") + key);
    return *found;
}

inline std::string text(const Json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_string()) throw OfficialInstallDecodingError(std::string("not a string: ") + key);
    return value.get<std::string>();
}

inline bool flag(const Json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_boolean()) throw OfficialInstallDecodingError(std::string("not a Boolean: ") + key);
    return value.get<bool>();
}

inline const Json& array(const Json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_array()) throw OfficialInstallDecodingError(std::string("not an array: ") + key);
    return value;
}

inline std::vector<std::string> texts(const Json& object, const char* key) {
    std::vector<std::string> result;
    for (const auto& element : array(object, key)) {
        if (!element.is_string()) throw OfficialInstallDecodingError(std::string("not a string in ") + key);
        result.push_back(element.get<std::string>());
    }
    return result;
}

// ISO 8601 in UTC, whole seconds on writing; a fraction or an offset read.
inline std::string isoDate(platform::SystemTime time) {
    return platform::formatIso8601(time, platform::Iso8601Fraction::none);
}

inline platform::SystemTime date(const Json& object, const char* key) {
    platform::Iso8601ParseOptions options;
    options.allowOffset = true;
    const auto parsed = platform::parseIso8601(text(object, key), options);
    if (!parsed) throw OfficialInstallDecodingError(std::string("not a date: ") + key);
    return *parsed;
}

template <typename Enum, typename FromRaw>
Enum enumeration(const Json& object, const char* key, FromRaw fromRaw) {
    const auto value = fromRaw(text(object, key));
    if (!value) throw OfficialInstallDecodingError(std::string("unknown text: ") + key);
    return *value;
}

} // namespace officialjson
} // namespace tessory::hostcompanion

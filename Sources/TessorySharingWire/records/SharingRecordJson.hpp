#pragma once
// Reading the sharing records' members: every value is a text, and a missing
// member, a null or another JSON type fails with the reader's own error.

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::sharing::detail {

inline std::string requiredText(platform::JsonObjectReader& object, std::string_view key) {
    return object.required(key).readString();
}

// Absent and null both give nothing.
inline std::optional<std::string> optionalText(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional<std::string>(value->readString()) : std::nullopt;
}

} // namespace tessory::sharing::detail

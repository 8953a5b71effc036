#pragma once
// How texts enter the runtime's values: identifiers in NFC, as the whole
// collaboration vocabulary takes them (CollaborationEntryText.hpp).
//
// Free texts that the runtime reads line by line are made valid first, each
// bad sequence replaced by U+FFFD, as a text decoded from bytes would be.
// Pure functions; any thread.

#include "CollaborationCore/json/CollaborationJsonFields.hpp"
#include "CollaborationCore/text/CollaborationEntryText.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::collaboration {

std::string validText(std::string_view bytes);

namespace jsonfields {

// A JSON array of strings in no defined order; a repeated member counts once.
std::set<std::string> textSet(JsonObjectReader& object, std::string_view key);
nlohmann::json textArray(const std::set<std::string>& texts);

// A text read where it enters: in NFC.
inline std::string entryField(JsonObjectReader& object, std::string_view key) {
    return entryText(object.required(key).stringRef());
}
inline std::optional<std::string> optionalEntryField(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional(entryText(value->stringRef())) : std::nullopt;
}

} // namespace jsonfields

} // namespace tessory::collaboration

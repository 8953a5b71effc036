#pragma once
// How texts enter the runtime's values. Identifiers, digests, tool and
// profile names are compared as Unicode compares them (canonically
// equivalent texts are equal), and several of them become keys; so each one
// is brought to NFC where it enters (a constructor, an operation's argument,
// a decoder) and is compared by its bytes from then on. Bytes that are not
// UTF-8 cannot be normalised and enter unchanged: they equal only themselves.
//
// Free texts that the runtime reads line by line are made valid first, each
// bad sequence replaced by U+FFFD, as a text decoded from bytes would be.
// Pure functions; any thread.

#include "CollaborationCore/json/CollaborationJsonFields.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::collaboration {

std::string entryText(std::string_view text);
std::optional<std::string> optionalEntryText(const std::optional<std::string>& text);
std::set<std::string> entryTexts(const std::set<std::string>& texts);
// Whether two texts are one once they have entered.
bool sameEntryText(std::string_view left, std::string_view right);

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

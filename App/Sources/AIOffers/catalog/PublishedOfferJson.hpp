#pragma once
// Reading helpers shared by the offer documents' decoders: enumerations by
// their exact raw text, URLs that must parse, lists of texts.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <string>
#include <vector>

namespace tessory::app::offerjson {

template <platform::RawValued Enum>
Enum readCase(const platform::JsonValueReader& value) {
    const auto parsed = platform::fromRaw<Enum>(value.stringRef());
    if (!parsed) value.fail(platform::JsonReadErrorCategory::invalidValue);
    return *parsed;
}

inline std::string readUrl(const platform::JsonValueReader& value) {
    auto text = value.readString();
    if (!platform::UrlComponents::parse(text)) value.fail(platform::JsonReadErrorCategory::invalidValue);
    return text;
}

inline std::vector<std::string> readTexts(const platform::JsonValueReader& value) {
    std::vector<std::string> texts;
    const auto array = value.array();
    texts.reserve(array.size());
    array.forEach([&](platform::JsonValueReader element) { texts.push_back(element.readString()); });
    return texts;
}

} // namespace tessory::app::offerjson

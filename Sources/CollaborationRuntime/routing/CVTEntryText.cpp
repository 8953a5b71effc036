#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::collaboration {

std::string validText(std::string_view bytes) {
    if (platform::isValidUtf8(bytes)) return std::string(bytes);
    std::string repaired;
    repaired.reserve(bytes.size() + 8);
    for (std::size_t offset = 0; offset < bytes.size();) {
        if (const auto decoded = platform::decodeCodePoint(bytes, offset)) {
            repaired.append(bytes.substr(offset, decoded->length));
            offset += decoded->length;
        } else {
            repaired.append("\xEF\xBF\xBD");
            ++offset;
        }
    }
    return repaired;
}

namespace jsonfields {

std::set<std::string> textSet(JsonObjectReader& object, std::string_view key) {
    std::set<std::string> members;
    object.required(key).array().forEach([&](JsonValueReader element) { members.insert(entryText(element.stringRef())); });
    return members;
}

nlohmann::json textArray(const std::set<std::string>& texts) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& text : texts) array.push_back(text);
    return array;
}

} // namespace jsonfields

} // namespace tessory::collaboration

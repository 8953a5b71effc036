#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::codexintegration {

CodexDataCorruptedError::CodexDataCorruptedError(std::string codingPath, std::string_view description)
    : std::runtime_error(std::string(description)), codingPath_(std::move(codingPath)), description_(description) {}

platform::JsonObjectReader CodexWireValidation::rejectUnknownKeys(const platform::JsonValueReader& reader,
                                                                  std::initializer_list<std::string_view> allowed) {
    auto object = reader.object();
    bool unknown = false;
    object.forEachMember([&](const std::string& key, const platform::JsonValueReader&) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) unknown = true;
    });
    if (unknown) throw CodexDataCorruptedError(reader.path(), CodexWireDescription::unknownField);
    return object;
}

bool CodexWireValidation::boundedString(std::optional<std::string_view> text, std::size_t maximumBytes) {
    if (!text) return true;
    if (text->empty() || text->size() > maximumBytes) return false;
    if (!platform::isValidUtf8(*text)) return false;
    return !platform::containsControl(*text);
}

} // namespace tessory::codexintegration

/*
 * Applies one normalisation to single, optional and grouped identifiers, so that comparing bytes
 * afterwards is enough.
 */
#include "CollaborationCore/text/CollaborationEntryText.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::collaboration {

std::string entryText(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::string(text);
    return platform::toNFC(text);
}

std::optional<std::string> optionalEntryText(const std::optional<std::string>& text) {
    return text ? std::optional(entryText(*text)) : std::nullopt;
}

std::set<std::string> entryTexts(const std::set<std::string>& texts) {
    std::set<std::string> normalised;
    // Two composed forms of one identifier merge into one element, so the result can be smaller
    // than the input.
    for (const auto& text : texts) normalised.insert(entryText(text));
    return normalised;
}

bool sameEntryText(std::string_view left, std::string_view right) {
    return left == right || entryText(left) == entryText(right);
}

} // namespace tessory::collaboration

/*
 * Accepts or refuses a text as a public identifier, checking its size and encoding first and then
 * each code point in turn.
 */
#include "TessorySharingWire/accounts/AccountIdentifier.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::useraccounts {

bool isAccountIdentifier(std::string_view text) noexcept {
    // size() counts bytes, so 64 two-byte letters already fill the limit. The UTF-8 check must
    // precede the loop, which dereferences each decoded result untested.
    if (text.empty() || text.size() > 128 || !platform::isValidUtf8(text)) return false;
    using Group = platform::GeneralCategoryGroup;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = platform::decodeCodePoint(text, offset);
        const char32_t scalar = decoded->value;
        const bool allowed = scalar == '-' || scalar == '_' || platform::hasGeneralCategory(scalar, Group::letter) ||
            platform::hasGeneralCategory(scalar, Group::mark) || platform::hasGeneralCategory(scalar, Group::number);
        if (!allowed) return false;
        offset += decoded->length;
    }
    return true;
}

} // namespace tessory::useraccounts

/*
 * Decides which arguments a keychain backend accepts and whether a stored item answers a query,
 * and holds the user-interaction switch. A backend passes its arguments through validate before it
 * touches its store. Both accessors of the switch take the process lock, which is recursive, so a
 * caller already holding it can call them.
 */
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <array>
#include <ostream>

namespace tessory::platform {

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF, no NUL.
bool isStorableText(std::string_view text) noexcept {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        if (lead == 0) return false;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length = 0;
        char32_t codePoint = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop reads its
        // continuation bytes.
        if (index + length > text.size()) return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, so slots 0 and 1 are fillers. C3 A9 gives (3 << 6) | 0x29 =
        // 0xE9 and passes; C0 AF gives 0x2F, below 0x80, and is refused as an overlong form.
        static constexpr std::array<char32_t, 5> minimum{0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < minimum[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, KeychainStatus status) {
    return stream << statusName(status) << " (" << statusCode(status) << ")";
}

Expected<bool, KeychainStatus> Keychain::userInteractionAllowed() const {
    std::lock_guard lock(processLock());
    return interactionAllowed_;
}

KeychainStatus Keychain::setUserInteractionAllowed(bool allowed) {
    std::lock_guard lock(processLock());
    interactionAllowed_ = allowed;
    return KeychainStatus::success;
}

// A function-local static is built on first use, even during static initialisation, and its
// construction is thread-safe.
std::recursive_mutex& Keychain::processLock() noexcept {
    static std::recursive_mutex lock;
    return lock;
}

KeychainStatus Keychain::validate(const KeychainQuery& query) noexcept {
    if (!isStorableText(query.service)) return KeychainStatus::invalidParameter;
    if (query.account && !isStorableText(*query.account)) return KeychainStatus::invalidParameter;
    return KeychainStatus::success;
}

KeychainStatus Keychain::validate(const KeychainNewItem& item) noexcept {
    if (!isStorableText(item.service) || !isStorableText(item.account)) return KeychainStatus::invalidParameter;
    return KeychainStatus::success;
}

// Presence counts, not content: empty generic bytes are still a change.
KeychainStatus Keychain::validate(const KeychainChanges& changes) noexcept {
    if (!changes.data && !changes.accessibility && !changes.generic) return KeychainStatus::invalidParameter;
    return KeychainStatus::success;
}

bool Keychain::matches(const KeychainQuery& query, std::string_view service, std::string_view account,
                       const std::optional<Bytes>& generic) noexcept {
    if (query.service != service) return false;
    if (query.account && *query.account != account) return false;
    // Empty generic bytes in the query match only an item that has empty generic bytes, not one
    // without any.
    if (query.generic && (!generic || *generic != *query.generic)) return false;
    return true;
}

} // namespace tessory::platform

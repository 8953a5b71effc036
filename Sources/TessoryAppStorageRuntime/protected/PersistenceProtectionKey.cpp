/*
 * Validates key references and holds key bytes for as long as a context lives. A reference is
 * checked once, in its constructor, so code that receives one need not check it again. Contexts
 * reach streams only through their fixed description.
 */
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionKey.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <ostream>

namespace tessory::storage {

namespace {

using PersistenceProtectionKeyCode = PersistenceProtectionError::Case;

bool isAsciiLetterOrDigit(char character) noexcept {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9');
}

std::string validatedReference(std::string_view text) {
    // The encoding is checked first, so trimming works on well-formed text.
    if (!platform::isValidUtf8(text)) throw PersistenceProtectionError(PersistenceProtectionKeyCode::invalidKeyReference);
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(text);
    // Length is measured after trimming, so 128 valid bytes with spaces around them pass and 129
    // do not.
    if (trimmed.empty() || trimmed.size() > PersistenceProtectionKeyReference::kMaximumBytes ||
        !isAsciiLetterOrDigit(trimmed.front())) {
        throw PersistenceProtectionError(PersistenceProtectionKeyCode::invalidKeyReference);
    }
    // For example "history:key-1" passes, while "history key" fails on its inner space, which
    // trimming leaves in place.
    const bool allowed = std::ranges::all_of(trimmed, [](char character) {
        return isAsciiLetterOrDigit(character) || character == '-' || character == '.' || character == ':' ||
            character == '_';
    });
    if (!allowed) throw PersistenceProtectionError(PersistenceProtectionKeyCode::invalidKeyReference);
    // The trimmed view points into the caller's text, so the result must be a copy.
    return std::string(trimmed);
}

} // namespace

PersistenceProtectionKeyReference::PersistenceProtectionKeyReference(std::string_view text)
    : rawValue_(validatedReference(text)) {}

PersistenceProtectionKeyContext::PersistenceProtectionKeyContext(PersistenceProtectionKeyReference reference,
                                                                 platform::ByteView keyData)
    : reference_(std::move(reference)) {
    // The length is checked before the copy, because key_ has room for exactly kKeyBytes.
    if (keyData.size() != kKeyBytes) throw PersistenceProtectionError(PersistenceProtectionKeyCode::invalidKeyLength);
    std::ranges::copy(keyData, key_.begin());
}

// A plain fill just before destruction could be optimised away; OPENSSL_cleanse is not.
PersistenceProtectionKeyContext::~PersistenceProtectionKeyContext() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::string PersistenceProtectionKeyContext::description() const {
    return "PersistenceProtectionKeyContext(reference: opaque)";
}

std::ostream& operator<<(std::ostream& stream, const PersistenceProtectionKeyContext& context) {
    return stream << context.description();
}

PersistenceProtectionKeyContext
UnavailablePersistenceProtectionKeyLoader::load(const PersistenceProtectionKeyReference&) {
    throw PersistenceProtectionError(PersistenceProtectionKeyCode::keyUnavailable);
}

} // namespace tessory::storage

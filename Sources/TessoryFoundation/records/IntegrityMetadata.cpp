#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

namespace tessory::foundation {

namespace {

char asciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool isSha256HexDigest(std::string_view digest) noexcept {
    if (digest.size() != 64) return false;
    for (const char raw : digest) {
        const char c = asciiLower(raw);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

IntegrityMetadata::IntegrityMetadata(Algorithm algorithm, std::string_view digest) : algorithm_(algorithm) {
    // Lower-casing an ASCII-only text keeps its length, so the check can run first.
    if (!isSha256HexDigest(digest)) throw FoundationValidationError::invalidDigest();
    digest_.assign(digest);
    for (char& c : digest_) c = asciiLower(c);
}

} // namespace tessory::foundation

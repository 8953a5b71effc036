#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

namespace tessory::foundation {

// Arithmetic rather than comparisons per character: digests are random
// digits and letters, which branches keep mispredicting. Setting bit 0x20
// lower-cases an ASCII letter and leaves a digit as it is.
bool isSha256HexDigest(std::string_view digest) noexcept {
    if (digest.size() != 64) return false;
    unsigned refused = 0;
    for (const char raw : digest) {
        const auto c = static_cast<unsigned char>(raw);
        const bool isDigit = static_cast<unsigned char>(c - '0') < 10;
        const bool isLetter = static_cast<unsigned char>((c | 0x20) - 'a') < 6;
        refused |= static_cast<unsigned>(!(isDigit | isLetter));
    }
    return refused == 0;
}

IntegrityMetadata::IntegrityMetadata(Algorithm algorithm, std::string_view digest) : algorithm_(algorithm) {
    if (!isSha256HexDigest(digest)) throw FoundationValidationError::invalidDigest();
    digest_.assign(digest);
    for (char& character : digest_) character = static_cast<char>(character | 0x20);
}

} // namespace tessory::foundation

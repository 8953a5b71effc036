/*
 * Creates random UUIDs, converts them to and from text, and hashes them. The two public parsers
 * share one routine and differ only in whether it accepts lower-case digits; the two writers share
 * one formatter and differ only in the digit table they pass.
 */
#include "TessoryPlatform/text/Uuid.hpp"

#include "TessoryPlatform/crypto/SecureRandom.hpp"

namespace tessory::platform {

namespace {

// Offsets in the text, whereas format counts bytes: its first dash precedes byte 4, which is
// offset 8 because each byte takes two digits.
constexpr bool isDashPosition(std::size_t index) noexcept {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

int hexDigit(char character, bool upperOnly) noexcept {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (!upperOnly && character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

std::optional<Uuid> parseUuid(std::string_view text, bool upperOnly) noexcept {
    // The fixed length also bounds the writes below: 36 characters less 4 dashes leave 32 digits,
    // so nibble / 2 stays within 0 to 15.
    if (text.size() != 36) return std::nullopt;
    Uuid::Storage bytes{};
    std::size_t nibble = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (isDashPosition(index)) {
            if (text[index] != '-') return std::nullopt;
            continue;
        }
        const int value = hexDigit(text[index], upperOnly);
        if (value < 0) return std::nullopt;
        // The high digit comes first: "A7" stores 0xA0, then ORs in 7 to give 0xA7. This relies on
        // the bytes starting at zero.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string format(const Uuid::Storage& bytes, const char* digits) {
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) text.push_back('-');
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0F]);
    }
    return text;
}

} // namespace

Uuid Uuid::random() {
    Storage bytes{};
    fillSecureRandom(bytes);
    // Only the high four bits are fixed, so a random 0xB7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed, so 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) noexcept { return parseUuid(text, false); }

std::optional<Uuid> Uuid::parseCanonical(std::string_view text) noexcept { return parseUuid(text, true); }

std::string Uuid::uuidString() const { return format(bytes_, "0123456789ABCDEF"); }

std::string Uuid::lowercaseString() const { return format(bytes_, "0123456789abcdef"); }

} // namespace tessory::platform

std::size_t std::hash<tessory::platform::Uuid>::operator()(const tessory::platform::Uuid& uuid) const noexcept {
    std::size_t value = 1469598103934665603ULL;
    for (const auto byte : uuid.bytes()) {
        // XOR before multiplying makes the result depend on byte order; the unsigned product wraps
        // on overflow.
        value = (value ^ byte) * 1099511628211ULL;
    }
    return value;
}

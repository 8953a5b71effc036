#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/P256.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <chrono>

namespace tessory::sharing::SharingWire {
namespace {

[[noreturn]] void refuse(SharingErrorCase errorCase = SharingErrorCase::invalidData) {
    throw SharingError(errorCase);
}

bool isAsciiDigit(char character) noexcept { return character >= '0' && character <= '9'; }

bool isLowerHex(char character) noexcept { return isAsciiDigit(character) || (character >= 'a' && character <= 'f'); }

bool isBase64UrlCharacter(char character) noexcept {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
        isAsciiDigit(character) || character == '-' || character == '_';
}

// Requires: the digits were checked.
int digitsValue(std::string_view text, std::size_t offset, std::size_t count) noexcept {
    int value = 0;
    for (std::size_t index = offset; index < offset + count; ++index) value = value * 10 + (text[index] - '0');
    return value;
}

void appendBigEndian32(platform::Bytes& output, std::uint32_t value) {
    output.push_back(static_cast<std::uint8_t>(value >> 24));
    output.push_back(static_cast<std::uint8_t>(value >> 16));
    output.push_back(static_cast<std::uint8_t>(value >> 8));
    output.push_back(static_cast<std::uint8_t>(value));
}

template <class Field>
platform::Bytes frameFields(std::string_view tag, std::span<const Field> fields, std::size_t limit) {
    if (tag.empty() || tag.back() != '\n') refuse();
    for (const char character : tag) {
        if (static_cast<unsigned char>(character) >= 0x80) refuse();
    }
    platform::Bytes output(tag.begin(), tag.end());
    for (const auto& field : fields) {
        const std::string_view bytes(field);
        if (bytes.size() > kMaximumFrameFieldBytes) refuse();
        if (output.size() + 4 + bytes.size() > limit) refuse();
        appendBigEndian32(output, static_cast<std::uint32_t>(bytes.size()));
        output.insert(output.end(), bytes.begin(), bytes.end());
    }
    return output;
}

} // namespace

std::string digest(platform::ByteView bytes) { return platform::sha256Hex(bytes); }

void hash(std::string_view text) {
    if (text.size() != 64) refuse();
    for (const char character : text) {
        if (!isLowerHex(character)) refuse();
    }
}

void uuid(std::string_view text) {
    if (text.size() != 36) refuse();
    if (text[14] != '4') refuse();
    if (text[19] != '8' && text[19] != '9' && text[19] != 'a' && text[19] != 'b') refuse();
    const auto parsed = platform::Uuid::parse(text);
    if (!parsed || parsed->lowercaseString() != text) refuse();
}

std::int64_t timeMilliseconds(std::string_view text) {
    if (text.size() != 24) refuse();
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    for (std::size_t index = 0; index < kShape.size(); ++index) {
        const bool matches = kShape[index] == 'd' ? isAsciiDigit(text[index]) : text[index] == kShape[index];
        if (!matches) refuse();
    }
    using namespace std::chrono;
    const year_month_day date{year{digitsValue(text, 0, 4)}, month{static_cast<unsigned>(digitsValue(text, 5, 2))},
                              day{static_cast<unsigned>(digitsValue(text, 8, 2))}};
    const int hours = digitsValue(text, 11, 2);
    const int minutes = digitsValue(text, 14, 2);
    const int seconds = digitsValue(text, 17, 2);
    // A year 0 has no place in the Gregorian era the pattern reads; it would be
    // before 1970 anyway.
    if (!date.ok() || int{date.year()} < 1 || hours > 23 || minutes > 59 || seconds > 59) refuse();
    const std::int64_t milliseconds = duration_cast<std::chrono::milliseconds>(sys_days{date}.time_since_epoch()).count() +
        ((hours * 60LL + minutes) * 60LL + seconds) * 1000LL + digitsValue(text, 20, 3);
    if (milliseconds <= 0) refuse();
    return milliseconds;
}

platform::SwiftDate time(std::string_view text) {
    // As a date formatter gives it: milliseconds since 1970 divided down to seconds.
    return platform::SwiftDate::fromUnixSeconds(static_cast<double>(timeMilliseconds(text)) / 1000.0);
}

std::string base64(platform::ByteView bytes) { return platform::base64UrlEncode(bytes, platform::Base64Padding::unpadded); }

platform::Bytes binary(std::string_view text, std::size_t minimum, std::size_t maximum) {
    if (text.size() > (4 * maximum + 2) / 3) refuse();
    if (text.empty()) refuse();
    for (const char character : text) {
        if (!isBase64UrlCharacter(character)) refuse();
    }
    // The platform's decoder takes canonical text only: spare bits that are not
    // zero, or a length of 1 modulo 4, are refused there.
    auto decoded = platform::tryBase64UrlDecode(text, platform::Base64Padding::unpadded);
    if (!decoded) refuse();
    if (decoded->size() < minimum || decoded->size() > maximum) refuse();
    if (base64(*decoded) != text) refuse();
    return std::move(*decoded);
}

platform::Bytes publicKey(std::string_view text) {
    auto bytes = binary(text, platform::kP256UncompressedPointBytes, platform::kP256UncompressedPointBytes);
    if (!platform::isP256UncompressedPoint(bytes)) refuse(SharingErrorCase::invalidKey);
    return bytes;
}

void counter(std::string_view text, bool allowZero) {
    if (allowZero && text == "0") return;
    if (text.empty() || text.size() > 16 || text.front() == '0') refuse();
    std::uint64_t value = 0;
    for (const char character : text) {
        if (!isAsciiDigit(character)) refuse();
        value = value * 10 + static_cast<std::uint64_t>(character - '0'); // 16 digits cannot overflow
    }
    if (value < 1 || value > kMaximumCounter) refuse();
}

void label(std::optional<std::string_view> text, std::size_t limit) {
    if (!text) return;
    if (text->empty() || text->size() > kMaximumLabelBytes) refuse();
    if (!platform::isValidUtf8(*text)) refuse();
    if (platform::characterCount(*text) > limit) refuse();
    if (platform::containsControl(*text)) refuse();
}

void label(const std::optional<std::string>& text, std::size_t limit) {
    label(text ? std::optional<std::string_view>(*text) : std::nullopt, limit);
}

platform::Bytes frame(std::string_view tag, std::span<const std::string_view> fields, std::size_t limit) {
    return frameFields(tag, fields, limit);
}

platform::Bytes frame(std::string_view tag, std::span<const std::string> fields, std::size_t limit) {
    return frameFields(tag, fields, limit);
}

} // namespace tessory::sharing::SharingWire

/*
 * Picks a reader by the first two bytes: FF D8 goes to the JPEG segment walk, everything else to
 * the PNG check. Both test lengths before reading, so truncated input gives an empty result
 * instead of an overrun. Neither looks at compressed picture data, so a result does not prove that
 * the picture decodes.
 */
#include "Promotions/media/ImageHeaderProbe.hpp"

#include <array>
#include <cstring>

namespace tessory::app {

namespace {

std::uint16_t readBigEndian16(const std::uint8_t* at) noexcept {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t readBigEndian32(const std::uint8_t* at) noexcept {
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
           (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

bool isFrameHeader(std::uint8_t marker) noexcept {
    // C4 (DHT), C8 (JPG) and CC (DAC) share the range but are not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers without a length: TEM and the restart markers.
bool standsAlone(std::uint8_t marker) noexcept { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

std::optional<ImageHeader> probeJpeg(platform::ByteView bytes) noexcept {
    const std::size_t size = bytes.size();
    if (size < 4 || bytes[size - 2] != 0xFF || bytes[size - 1] != 0xD9) return std::nullopt;
    std::optional<ImageHeader> frame;
    // Starts after the two SOI bytes, which probeImageHeader has already matched.
    std::size_t at = 2;
    while (at < size) {
        if (bytes[at] != 0xFF) return std::nullopt;
        // Fill bytes: any number of 0xFF before the marker code.
        while (at < size && bytes[at] == 0xFF) ++at;
        if (at >= size) return std::nullopt;
        const std::uint8_t marker = bytes[at++];
        // None of these may appear between segments: 00 marks a stuffed data byte, D8 a second
        // start, D9 an end before any scan.
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return std::nullopt;
        if (standsAlone(marker)) continue;
        if (size - at < 2) return std::nullopt;
        const std::uint16_t length = readBigEndian16(bytes.data() + at);
        // The length counts its own two bytes, so less than 2 is impossible, and the position
        // still rests on the length field.
        if (length < 2 || length > size - at) return std::nullopt;
        if (isFrameHeader(marker)) {
            // Eight bytes cover length (2), precision (1), height (2), width (2) and component
            // count (1). Hence height lies at offset 3 and width at 5; bytes 01 00 04 00 there
            // mean 256 high and 1024 wide.
            if (frame || length < 8) return std::nullopt;
            const std::uint16_t height = readBigEndian16(bytes.data() + at + 3);
            const std::uint16_t width = readBigEndian16(bytes.data() + at + 5);
            if (width == 0 || height == 0) return std::nullopt;
            frame = ImageHeader{ImageHeader::Format::jpeg, width, height};
        }
        // A multi-picture index (APP2 "MPF") says the file holds more than one image.
        if (marker == 0xE2 && length >= 6 && std::memcmp(bytes.data() + at + 2, "MPF", 4) == 0) return std::nullopt;
        // Still empty when the scan comes before any frame header.
        if (marker == 0xDA) return frame;
        // Jumps over the payload whole, so the markers of a thumbnail embedded in an APP segment
        // are not taken for the picture's own.
        at += length;
    }
    return std::nullopt;
}

std::optional<ImageHeader> probePng(platform::ByteView bytes) noexcept {
    static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature, then IHDR: length 13, type, width, height.
    if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) != 0) {
        return std::nullopt;
    }
    const std::uint8_t* chunk = bytes.data() + 8;
    if (readBigEndian32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t width = readBigEndian32(chunk + 8);
    const std::uint32_t height = readBigEndian32(chunk + 12);
    // PNG limits both dimensions to 2^31 - 1.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    return ImageHeader{ImageHeader::Format::png, width, height};
}

} // namespace

std::optional<ImageHeader> probeImageHeader(platform::ByteView bytes) noexcept {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return probeJpeg(bytes);
    return probePng(bytes);
}

} // namespace tessory::app

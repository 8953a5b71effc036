/*
 * Builds a complete PNG in memory without a compression library, so that equal pixels give equal
 * bytes. canonicalAvatarPng puts a filter byte before each row, wraps the rows in a zlib stream
 * and hands header, data and end to appendPngChunk, which adds length and checksum.
 */
#pragma once
// The canonical avatar PNG the account service makes from RGBA8 pixels: one
// IDAT of stored deflate blocks (65535 bytes, a shorter last), filter None on
// every row, valid CRCs and Adler-32. For the fake service and fixtures.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace tessory::testing {

// The usual CRC-32, one bit at a time, starting from all ones and inverted at the end.
inline std::uint32_t canonicalPngCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline void appendBigEndian32(platform::Bytes& out, std::uint32_t value) {
    // Highest byte first: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the checksum covers type and data, hence the start mark
// after the length. The type must have four characters.
inline void appendPngChunk(platform::Bytes& out, const char* type, const platform::Bytes& data) {
    appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian32(out, canonicalPngCrc(out.data() + start, out.size() - start));
}

// The caller must pass width * height * 4 bytes, rows from top to bottom without padding; the size
// is not checked.
inline platform::Bytes canonicalAvatarPng(std::uint32_t width, std::uint32_t height, const platform::Bytes& rgba8) {
    platform::Bytes raw;
    for (std::uint32_t row = 0; row < height; ++row) {
        raw.push_back(0);
        // The cast comes before the multiplication so that the offset is not computed in 32 bits.
        const auto begin = rgba8.begin() + static_cast<std::ptrdiff_t>(row) * width * 4;
        raw.insert(raw.end(), begin, begin + static_cast<std::ptrdiff_t>(width) * 4);
    }
    platform::Bytes zlib{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so an image without rows still gets its one final, empty block.
    do {
        const std::size_t length = std::min<std::size_t>(65'535, raw.size() - at);
        const bool final = at + length == raw.size();
        zlib.push_back(final ? 1 : 0);
        // Stored blocks give the length low byte first, then its complement, unlike the big-endian
        // numbers elsewhere: 18 becomes 12 00 ED FF in hex.
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const auto byte : raw) {
        // Reducing at every step keeps both sums below 65536, so they fit side by side in the
        // 32-bit Adler-32 value.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian32(zlib, (b << 16) | a);
    platform::Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    platform::Bytes header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", zlib);
    appendPngChunk(png, "IEND", {});
    return png;
}

} // namespace tessory::testing

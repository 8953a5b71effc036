#pragma once
// Strict UTF-8 checks shared by the text helpers and the JSON writer and
// readers: RFC 3629 well-formed sequences only (no overlong forms, no
// surrogates, nothing above U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessory::platform::utf8 {

// Length of the well-formed multi-byte sequence at `bytes` (lead byte >= 0x80),
// or 0 when it is not well formed or runs past `available`.
inline std::size_t multiByteSequenceLength(const unsigned char* bytes, std::size_t available) noexcept {
    const unsigned char lead = bytes[0];
    auto continuation = [&](std::size_t index, unsigned char low, unsigned char high) {
        return index < available && bytes[index] >= low && bytes[index] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) && continuation(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Offset of the first byte that does not start a well-formed sequence, or
// `size` when every byte does. Runs of ASCII are passed eight bytes at a time.
inline std::size_t firstInvalidOffset(const unsigned char* bytes, std::size_t size) noexcept {
    std::size_t index = 0;
    while (index < size) {
        if (bytes[index] < 0x80) {
            std::uint64_t word = 0;
            while (index + sizeof word <= size &&
                   (std::memcpy(&word, bytes + index, sizeof word), (word & 0x8080808080808080ULL) == 0)) {
                index += sizeof word;
            }
            if (index < size && bytes[index] < 0x80) {
                ++index;
            }
            continue;
        }
        const std::size_t length = multiByteSequenceLength(bytes + index, size - index);
        if (length == 0) {
            return index;
        }
        index += length;
    }
    return size;
}

inline bool isWellFormed(const unsigned char* bytes, std::size_t size) noexcept {
    return firstInvalidOffset(bytes, size) == size;
}

// Appends the UTF-8 form of a scalar value (Requires: not a surrogate, <= 0x10FFFF).
template <class String>
inline void appendScalar(String& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

} // namespace tessory::platform::utf8

#pragma once
// Dropping the marked bytes of sixteen, the rest kept in order at the start:
// one byte shuffle for each eight, with no branch per byte. For loops that
// drop bytes that cannot be foretold (escapes, packed pairs' second letters).

#include "TessoryPlatform/base/CpuFeatures.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessory::platform {

struct ByteLeftPackTables {
    // order[marks]: the shuffle that keeps the unmarked of eight bytes at the start.
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    // kept[marks]: how many it keeps (by table: the shuffle's processors may
    // lack a population count).
    std::array<std::uint8_t, 256> kept{};
};

inline constexpr ByteLeftPackTables kByteLeftPack = [] {
    ByteLeftPackTables tables;
    for (std::size_t marks = 0; marks < 256; ++marks) {
        std::uint8_t kept = 0;
        for (std::uint8_t place = 0; place < 8; ++place) {
            if (((marks >> place) & 1) == 0) tables.order[marks][kept++] = place;
        }
        tables.kept[marks] = kept;
        for (std::size_t rest = kept; rest < 8; ++rest) tables.order[marks][rest] = 0x80;
    }
    return tables;
}();

#if defined(__x86_64__)
// Writes the bytes of `chunk` whose bit in `marks` is clear at `out`, in
// order, and returns how many; it stores up to 16 bytes at `out` (what lies
// past the kept bytes is for the caller to overwrite). Only where
// cpuHasSsse3().
__attribute__((target("ssse3"))) inline std::size_t storeUnmarked16(__m128i chunk, unsigned marks, char* out) {
    const unsigned low = marks & 0xFF;
    const unsigned high = (marks >> 8) & 0xFF;
    std::uint64_t lowOrder = 0;
    std::uint64_t highOrder = 0;
    std::memcpy(&lowOrder, kByteLeftPack.order[low].data(), 8);
    std::memcpy(&highOrder, kByteLeftPack.order[high].data(), 8);
    const __m128i lowKept = _mm_shuffle_epi8(chunk, _mm_cvtsi64_si128(static_cast<long long>(lowOrder)));
    const __m128i highKept =
        _mm_shuffle_epi8(_mm_srli_si128(chunk, 8), _mm_cvtsi64_si128(static_cast<long long>(highOrder)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lowKept);
    const std::size_t first = kByteLeftPack.kept[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + first), highKept);
    return first + kByteLeftPack.kept[high];
}
#endif

} // namespace tessory::platform

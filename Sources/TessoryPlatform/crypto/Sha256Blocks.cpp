/*
 * Runs the SHA-256 compression function over whole 64-byte blocks. compress calls through a
 * pointer chosen once: the version with processor instructions where CPUID reports them, otherwise
 * the portable loop over compressOne. Both read the same round constants and update the caller's
 * eight state words in place, so either can continue from the other's result. Padding and lengths
 * are left to the caller.
 */
#include "TessoryPlatform/crypto/Sha256Blocks.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TESSORY_SHA256_X86 1
#endif

namespace tessory::platform::sha256blocks {

namespace {

// The 16-byte alignment is required by the aligned loads in compressWithProcessorInstructions.
alignas(16) constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Requires a count from 1 to 31; at 0 the left shift by 32 would be undefined.
constexpr std::uint32_t rotateRight(std::uint32_t value, int count) noexcept {
    return (value >> count) | (value << (32 - count));
}

void compressOne(State& hash, const std::uint8_t* block) noexcept {
    std::array<std::uint32_t, 64> schedule{};
    for (std::size_t index = 0; index < 16; ++index) {
        // Words are read big-endian whatever the host's order: bytes 61 62 63 80 become
        // 0x61626380.
        schedule[index] = (std::uint32_t{block[4 * index]} << 24) | (std::uint32_t{block[4 * index + 1]} << 16) |
                          (std::uint32_t{block[4 * index + 2]} << 8) | std::uint32_t{block[4 * index + 3]};
    }
    // Each further word depends on the ones 2, 7, 15 and 16 places back, so the schedule must be
    // filled in ascending order. Sums wrap modulo 2^32, as the algorithm requires.
    for (std::size_t index = 16; index < 64; ++index) {
        const auto w15 = schedule[index - 15];
        const auto w2 = schedule[index - 2];
        const auto s0 = rotateRight(w15, 7) ^ rotateRight(w15, 18) ^ (w15 >> 3);
        const auto s1 = rotateRight(w2, 17) ^ rotateRight(w2, 19) ^ (w2 >> 10);
        schedule[index] = schedule[index - 16] + s0 + schedule[index - 7] + s1;
    }
    // These are copies: hash keeps its old words until they are added in after the rounds.
    auto [a, b, c, d, e, f, g, h] = hash;
    for (std::size_t index = 0; index < 64; ++index) {
        const auto s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const auto choice = (e & f) ^ (~e & g);
        const auto t1 = h + s1 + choice + kRoundConstants[index] + schedule[index];
        const auto s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = s0 + majority;
        // The shift runs from h down to a, so each variable is read before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

#ifdef TESSORY_SHA256_X86
// All three features must be present, because the accelerated function is compiled for all three
// and would fault on a processor lacking one. A CPUID leaf that is not supported counts as absent.
bool detectProcessorInstructions() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool sha = (ebx & bit_SHA) != 0;
    return ssse3 && sse41 && sha;
}
#endif

using Compress = void (*)(State&, const std::uint8_t*, std::size_t) noexcept;

// The choice is made on the first call and kept in a static, so later calls cost one indirect
// call.
Compress chosenCompress() noexcept {
    static const Compress chosen =
        processorInstructionsAvailable() ? &compressWithProcessorInstructions : &compressPortable;
    return chosen;
}

} // namespace

void compressPortable(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
    for (std::size_t index = 0; index < count; ++index) compressOne(state, blocks + 64 * index);
}

bool processorInstructionsAvailable() noexcept {
#ifdef TESSORY_SHA256_X86
    static const bool available = detectProcessorInstructions();
    return available;
#else
    return false;
#endif
}

#ifdef TESSORY_SHA256_X86
// The rounds four at a time: each sha256rnds2 does two rounds on the state
// split as ABEF and CDGH; the message schedule runs in four registers,
// sha256msg1 and sha256msg2 extending it as the rounds consume it.
__attribute__((target("sha,sse4.1,ssse3"))) void
compressWithProcessorInstructions(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
    // Reverses the bytes within each 32-bit word, turning the big-endian message into native
    // words.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
    // Register names list words from the highest lane to the lowest. The shuffles give cdab and
    // efgh; joining the low half of the first to the high half of the second gives abef, and the
    // blend takes cd and gh for cdgh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (std::size_t block = 0; block < count; ++block) {
        const std::uint8_t* data = blocks + 64 * block;
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            // The four registers form a ring: group g uses words 4g to 4g+3, so group 5 reuses
            // register 1 for words 20 to 23.
            __m128i& current = words[group % 4];
            if (group < 4)
                current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
                                           byteSwap);
            __m128i message = _mm_add_epi32(
                current, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants.data() + 4 * group)));
            // The instruction returns the new ABEF, and the old ABEF serves as the new CDGH. The
            // two variables thus swap roles here and swap back in the second call, so each again
            // holds what its name says after four rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // Completes the words for the next group. At group 3 these are words 16 to 19: the
            // alignment supplies words 9 to 12, the ones 7 places back, and sha256msg2 adds the
            // part that depends on the words 2 places back.
            if (group >= 3 && group <= 14) {
                __m128i& next = words[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // Moves the upper two words down, since sha256rnds2 reads only the low two.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
            // Starts the words needed three groups later: group 1 prepares register 0 for group 4.
            // It must follow the step above, which still reads this register unchanged. After
            // group 12 no further words are needed.
            if (group >= 1 && group <= 12) {
                __m128i& previous = words[(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    // Undoes the lane order used for the rounds, so that the state is stored as a to h again.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), hgfe);
}
#else
// Keeps the function defined on other processors, with the same result.
void compressWithProcessorInstructions(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
    compressPortable(state, blocks, count);
}
#endif

void compress(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
    chosenCompress()(state, blocks, count);
}

} // namespace tessory::platform::sha256blocks

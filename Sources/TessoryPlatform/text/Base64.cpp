#include "TessoryPlatform/text/Base64.hpp"

#include "TessoryPlatform/base/CpuFeatures.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessory::platform {
namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable(const char* alphabet) {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (std::uint8_t index = 0; index < 64; ++index) {
        table[static_cast<unsigned char>(alphabet[index])] = index;
    }
    return table;
}

constexpr auto kStandardDecode = makeDecodeTable(kStandardAlphabet);
constexpr auto kUrlDecode = makeDecodeTable(kUrlAlphabet);

// For each of a group's four places, a character's six bits already where
// they land in the group's three bytes (first byte lowest), or a bit above
// them for a character outside the alphabet: a group is four look-ups and
// three ORs.
using PlacedTables = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr std::uint32_t kPlacedInvalid = 1u << 24;

constexpr PlacedTables makePlacedTables(const std::array<std::uint8_t, 256>& decode) {
    PlacedTables tables{};
    for (std::size_t character = 0; character < 256; ++character) {
        const std::uint32_t value = decode[character];
        if (value == kInvalid) {
            for (auto& table : tables) table[character] = kPlacedInvalid;
            continue;
        }
        tables[0][character] = value << 2;
        tables[1][character] = (value >> 4) | ((value & 0x0F) << 12);
        tables[2][character] = ((value >> 2) << 8) | ((value & 0x03) << 22);
        tables[3][character] = value << 16;
    }
    return tables;
}

constexpr PlacedTables kStandardPlaced = makePlacedTables(kStandardDecode);
constexpr PlacedTables kUrlPlaced = makePlacedTables(kUrlDecode);

#if defined(__x86_64__)
// Sixteen characters at a time into twelve bytes, for as many whole groups
// as lie before `groups` and leave the four bytes each store writes past its
// twelve within `room`. Stops at the first sixteen holding a character
// outside the alphabet, which the group-at-a-time loop then refuses. The
// alphabet is the letters, the digits and its two last characters.
__attribute__((target("ssse3"))) std::size_t decodeSixteens(const unsigned char* in, std::size_t groups,
                                                            std::uint8_t* to, std::size_t room, char last62,
                                                            char last63) {
    const __m128i beforeUpper = _mm_set1_epi8('A' - 1);
    const __m128i afterUpper = _mm_set1_epi8('Z' + 1);
    const __m128i beforeLower = _mm_set1_epi8('a' - 1);
    const __m128i afterLower = _mm_set1_epi8('z' + 1);
    const __m128i beforeDigit = _mm_set1_epi8('0' - 1);
    const __m128i afterDigit = _mm_set1_epi8('9' + 1);
    const __m128i character62 = _mm_set1_epi8(last62);
    const __m128i character63 = _mm_set1_epi8(last63);
    const __m128i shift62 = _mm_set1_epi8(static_cast<char>(62 - last62));
    const __m128i shift63 = _mm_set1_epi8(static_cast<char>(63 - last63));
    // Two characters' six bits into twelve, then two twelves into the group's 24 bits,
    // whose three bytes are then taken highest first.
    const __m128i pairs = _mm_set1_epi32(0x01400140);
    const __m128i quads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t done = 0;
    // Bytes of 0x80 and more are negative as signed bytes: in no range.
    for (; done + 4 <= groups && done / 4 * 12 + 16 <= room; done += 4) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done * 4));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeUpper), _mm_cmplt_epi8(chunk, afterUpper));
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeLower), _mm_cmplt_epi8(chunk, afterLower));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeDigit), _mm_cmplt_epi8(chunk, afterDigit));
        const __m128i is62 = _mm_cmpeq_epi8(chunk, character62);
        const __m128i is63 = _mm_cmpeq_epi8(chunk, character63);
        const __m128i valid = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(is62, is63)));
        if (_mm_movemask_epi8(valid) != 0xFFFF) break;
        const __m128i shift = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-'A')), _mm_and_si128(lower, _mm_set1_epi8(26 - 'a'))),
            _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(52 - '0')),
                         _mm_or_si128(_mm_and_si128(is62, shift62), _mm_and_si128(is63, shift63))));
        const __m128i sextets = _mm_add_epi8(chunk, shift);
        const __m128i bits = _mm_madd_epi16(_mm_maddubs_epi16(sextets, pairs), quads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done / 4 * 12), _mm_shuffle_epi8(bits, order));
    }
    return done;
}

#endif

std::string encode(ByteView bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[index]} << 16) | (std::uint32_t{bytes[index + 1]} << 8) | bytes[index + 2];
        out.push_back(alphabet[(group >> 18) & 0x3F]);
        out.push_back(alphabet[(group >> 12) & 0x3F]);
        out.push_back(alphabet[(group >> 6) & 0x3F]);
        out.push_back(alphabet[group & 0x3F]);
    }
    const std::size_t remaining = bytes.size() - index;
    if (remaining == 1) {
        const std::uint32_t group = std::uint32_t{bytes[index]} << 16;
        out.push_back(alphabet[(group >> 18) & 0x3F]);
        out.push_back(alphabet[(group >> 12) & 0x3F]);
        if (pad) {
            out.append("==");
        }
    } else if (remaining == 2) {
        const std::uint32_t group = (std::uint32_t{bytes[index]} << 16) | (std::uint32_t{bytes[index + 1]} << 8);
        out.push_back(alphabet[(group >> 18) & 0x3F]);
        out.push_back(alphabet[(group >> 12) & 0x3F]);
        out.push_back(alphabet[(group >> 6) & 0x3F]);
        if (pad) {
            out.push_back('=');
        }
    }
    return out;
}

// Into `out` (Bytes or std::string), resized to the bytes; false for a text refused.
template <class Out>
bool decodeInto(std::string_view text, const char* alphabet, const std::array<std::uint8_t, 256>& table,
                const PlacedTables& placed, bool padded, Out& out) {
    std::size_t dataLength = text.size();
    if (padded) {
        if (text.size() % 4 != 0) {
            return false;
        }
        if (dataLength > 0 && text[dataLength - 1] == '=') {
            --dataLength;
            if (text[dataLength - 1] == '=') {
                --dataLength;
            }
        }
    }
    // A lone character in the last group carries fewer than 8 bits.
    if (dataLength % 4 == 1) {
        return false;
    }
    // Whole groups of four characters first, then the two or three of a short last group.
    const std::size_t groups = dataLength / 4;
    const std::size_t rest = dataLength % 4;
    out.resize(groups * 3 + (rest == 0 ? 0 : rest - 1));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* to = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t group = 0;
#if defined(__x86_64__)
    if (groups > 4 && cpuHasSsse3()) {
        group = decodeSixteens(in, groups - 1, to, out.size(), alphabet[62], alphabet[63]);
        in += group * 4;
        to += group * 3;
    }
#endif
    // Every group but the last writes four bytes, the fourth overwritten by the next group.
    for (; group + 1 < groups; ++group, in += 4, to += 3) {
        const std::uint32_t bits = placed[0][in[0]] | placed[1][in[1]] | placed[2][in[2]] | placed[3][in[3]];
        if ((bits & kPlacedInvalid) != 0) {
            return false;
        }
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                                static_cast<std::uint8_t>(bits >> 16), 0};
        std::memcpy(to, bytes.data(), bytes.size());
    }
    for (std::size_t group = groups == 0 ? 0 : groups - 1; group < groups; ++group, in += 4, to += 3) {
        const std::uint32_t a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
        // kInvalid has the high bit set; no character's value has.
        if (((a | b | c | d) & 0x80) != 0) {
            return false;
        }
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        to[0] = static_cast<std::uint8_t>(bits >> 16);
        to[1] = static_cast<std::uint8_t>(bits >> 8);
        to[2] = static_cast<std::uint8_t>(bits);
    }
    if (rest != 0) {
        const std::uint32_t a = table[in[0]], b = table[in[1]], c = rest == 3 ? table[in[2]] : 0;
        if (((a | b | c) & 0x80) != 0) {
            return false;
        }
        // Left-over bits must be zero, or two texts would decode to the same bytes.
        if ((rest == 2 && (b & 0x0F) != 0) || (rest == 3 && (c & 0x03) != 0)) {
            return false;
        }
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6);
        to[0] = static_cast<std::uint8_t>(bits >> 16);
        if (rest == 3) {
            to[1] = static_cast<std::uint8_t>(bits >> 8);
        }
    }
    return true;
}

std::optional<Bytes> decode(std::string_view text, const char* alphabet, const std::array<std::uint8_t, 256>& table,
                            const PlacedTables& placed, bool padded) {
    Bytes out;
    if (!decodeInto(text, alphabet, table, placed, padded, out)) return std::nullopt;
    return out;
}

} // namespace

Base64Error::Base64Error() : std::runtime_error("Base64 text is not canonical") {}

std::string base64Encode(ByteView bytes) { return encode(bytes, kStandardAlphabet, true); }

std::optional<Bytes> tryBase64Decode(std::string_view text) {
    return decode(text, kStandardAlphabet, kStandardDecode, kStandardPlaced, true);
}

bool tryBase64DecodeInto(std::string_view text, std::string& out) {
    return decodeInto(text, kStandardAlphabet, kStandardDecode, kStandardPlaced, true, out);
}

Bytes base64Decode(std::string_view text) {
    auto bytes = tryBase64Decode(text);
    if (!bytes) {
        throw Base64Error();
    }
    return std::move(*bytes);
}

std::string base64UrlEncode(ByteView bytes, Base64Padding padding) {
    return encode(bytes, kUrlAlphabet, padding == Base64Padding::padded);
}

std::optional<Bytes> tryBase64UrlDecode(std::string_view text, Base64Padding padding) {
    return decode(text, kUrlAlphabet, kUrlDecode, kUrlPlaced, padding == Base64Padding::padded);
}

Bytes base64UrlDecode(std::string_view text, Base64Padding padding) {
    auto bytes = tryBase64UrlDecode(text, padding);
    if (!bytes) {
        throw Base64Error();
    }
    return std::move(*bytes);
}

} // namespace tessory::platform

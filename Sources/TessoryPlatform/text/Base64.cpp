#include "TessoryPlatform/text/Base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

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

std::optional<Bytes> decode(std::string_view text, const std::array<std::uint8_t, 256>& table,
                            const PlacedTables& placed, bool padded) {
    std::size_t dataLength = text.size();
    if (padded) {
        if (text.size() % 4 != 0) {
            return std::nullopt;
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
        return std::nullopt;
    }
    // Whole groups of four characters first, then the two or three of a short last group.
    const std::size_t groups = dataLength / 4;
    const std::size_t rest = dataLength % 4;
    Bytes out(groups * 3 + (rest == 0 ? 0 : rest - 1));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* to = out.data();
    // Every group but the last writes four bytes, the fourth overwritten by the next group.
    for (std::size_t group = 0; group + 1 < groups; ++group, in += 4, to += 3) {
        const std::uint32_t bits = placed[0][in[0]] | placed[1][in[1]] | placed[2][in[2]] | placed[3][in[3]];
        if ((bits & kPlacedInvalid) != 0) {
            return std::nullopt;
        }
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                                static_cast<std::uint8_t>(bits >> 16), 0};
        std::memcpy(to, bytes.data(), bytes.size());
    }
    for (std::size_t group = groups == 0 ? 0 : groups - 1; group < groups; ++group, in += 4, to += 3) {
        const std::uint32_t a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
        // kInvalid has the high bit set; no character's value has.
        if (((a | b | c | d) & 0x80) != 0) {
            return std::nullopt;
        }
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        to[0] = static_cast<std::uint8_t>(bits >> 16);
        to[1] = static_cast<std::uint8_t>(bits >> 8);
        to[2] = static_cast<std::uint8_t>(bits);
    }
    if (rest != 0) {
        const std::uint32_t a = table[in[0]], b = table[in[1]], c = rest == 3 ? table[in[2]] : 0;
        if (((a | b | c) & 0x80) != 0) {
            return std::nullopt;
        }
        // Left-over bits must be zero, or two texts would decode to the same bytes.
        if ((rest == 2 && (b & 0x0F) != 0) || (rest == 3 && (c & 0x03) != 0)) {
            return std::nullopt;
        }
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6);
        to[0] = static_cast<std::uint8_t>(bits >> 16);
        if (rest == 3) {
            to[1] = static_cast<std::uint8_t>(bits >> 8);
        }
    }
    return out;
}

} // namespace

Base64Error::Base64Error() : std::runtime_error("Base64 text is not canonical") {}

std::string base64Encode(ByteView bytes) { return encode(bytes, kStandardAlphabet, true); }

std::optional<Bytes> tryBase64Decode(std::string_view text) {
    return decode(text, kStandardDecode, kStandardPlaced, true);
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
    return decode(text, kUrlDecode, kUrlPlaced, padding == Base64Padding::padded);
}

Bytes base64UrlDecode(std::string_view text, Base64Padding padding) {
    auto bytes = tryBase64UrlDecode(text, padding);
    if (!bytes) {
        throw Base64Error();
    }
    return std::move(*bytes);
}

} // namespace tessory::platform

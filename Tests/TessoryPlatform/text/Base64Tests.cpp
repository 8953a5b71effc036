#include "TessoryPlatform/text/Base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {
namespace {

TEST(Base64Tests, Rfc4648VectorsInEveryForm) {
    struct Case {
        std::string bytes;
        std::string padded;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& testCase : cases) {
        const auto bytes = toBytes(testCase.bytes);
        std::string unpadded = testCase.padded;
        while (!unpadded.empty() && unpadded.back() == '=') {
            unpadded.pop_back();
        }
        EXPECT_EQ(base64Encode(bytes), testCase.padded);
        EXPECT_EQ(base64Decode(testCase.padded), bytes);
        EXPECT_EQ(base64UrlEncode(bytes), unpadded);
        EXPECT_EQ(base64UrlEncode(bytes, Base64Padding::padded), testCase.padded);
        EXPECT_EQ(base64UrlDecode(unpadded), bytes);
        EXPECT_EQ(base64UrlDecode(testCase.padded, Base64Padding::padded), bytes);
    }
}

TEST(Base64Tests, AlphabetsDifferOnlyInTheLastTwoCharacters) {
    const Bytes bytes = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64Encode(bytes), "+/+/");
    EXPECT_EQ(base64UrlEncode(bytes), "-_-_");
    EXPECT_FALSE(tryBase64Decode("-_-_"));
    EXPECT_FALSE(tryBase64UrlDecode("+/+/"));
    Bytes all(256);
    for (std::size_t index = 0; index < all.size(); ++index) {
        all[index] = static_cast<std::uint8_t>(index);
    }
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(all)), all);
}

TEST(Base64Tests, NonCanonicalTextIsRefused) {
    const std::vector<std::string> paddedRejects = {
        "Zg", // padding missing
        "Zg=", // padding short
        "Zg===", // padding long
        "Z===", // one data character cannot hold a byte
        "====", // padding only
        "Zh==", // unused low bits not zero
        "Zm9=", // unused low bits not zero
        "Zm=v", // padding in the middle
        "Zm9v\n", // white space
        " Zm9v",
        "Zm9v====", // a whole group of padding
        "Zm9*", // outside the alphabet
        std::string("Zm\0v", 4),
        "Zm9vYg==Zm9v", // data after padding
    };
    for (const auto& text : paddedRejects) {
        EXPECT_FALSE(tryBase64Decode(text)) << text;
        EXPECT_FALSE(tryBase64UrlDecode(text, Base64Padding::padded)) << text;
    }
    EXPECT_THROW((void)base64Decode("Zh=="), Base64Error);
    const std::vector<std::string> unpaddedRejects = {"Zg==", "Zm9=", "Z", "Zm9vY", "Zh", "Zm9", "Zm9v+", "Zm9v/"};
    for (const auto& text : unpaddedRejects) {
        EXPECT_FALSE(tryBase64UrlDecode(text)) << text;
    }
    EXPECT_THROW((void)base64UrlDecode("Zh"), Base64Error);
}

TEST(Base64Tests, ThirtyTwoByteKeysAreFortyThreeUnpaddedCharacters) {
    const Bytes key(32, 0xa5);
    const auto text = base64UrlEncode(key);
    EXPECT_EQ(text.size(), 43U);
    EXPECT_EQ(base64UrlDecode(text), key);
}

// Long texts are decoded a group at a time from tables: every length of
// every byte value comes back in both alphabets, and a character outside the
// alphabet at any place of a long text is refused.
TEST(Base64Tests, LongTextsRoundTripAndRefuseAForeignCharacterAnywhere) {
    Bytes bytes;
    for (std::size_t length = 0; length < 300; ++length) {
        bytes.push_back(static_cast<std::uint8_t>((length * 167 + 13) % 256));
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << length;
        for (const auto padding : {Base64Padding::padded, Base64Padding::unpadded}) {
            EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes, padding), padding), bytes) << length;
        }
    }
    const std::string text = base64Encode(bytes);
    for (std::size_t place = 0; place < text.size(); ++place) {
        for (const char foreign : {'-', '_', '*', '\0', '\x80', '\xff'}) {
            std::string damaged = text;
            // A pad before the end, or a character of the other alphabet, is foreign too.
            damaged[place] = foreign;
            EXPECT_FALSE(tryBase64Decode(damaged)) << place;
        }
        if (place + 2 < text.size()) {
            std::string padded = text;
            padded[place] = '=';
            EXPECT_FALSE(tryBase64Decode(padded)) << place;
        }
    }
}

// Texts are decoded sixteen characters at a time where the processor can:
// every byte value at every place of a text of several sixteens decodes as
// one character at a time would, or is refused where that would refuse it,
// in both alphabets.
TEST(Base64Tests, EveryByteAtEveryPlaceDecodesAsOneCharacterAtATime) {
    const auto reference = [](std::string_view text, std::string_view alphabet) -> std::optional<Bytes> {
        Bytes out;
        std::uint32_t bits = 0;
        int held = 0;
        for (const char character : text) {
            const auto at = alphabet.find(character);
            if (at == std::string_view::npos) return std::nullopt;
            bits = (bits << 6) | static_cast<std::uint32_t>(at);
            held += 6;
            if (held >= 8) {
                held -= 8;
                out.push_back(static_cast<std::uint8_t>(bits >> held));
                bits &= (1u << held) - 1;
            }
        }
        return out;
    };
    const std::string_view standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string_view url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    Bytes bytes;
    for (std::size_t index = 0; index < 54; ++index) bytes.push_back(static_cast<std::uint8_t>(index * 89 + 7));
    const std::string text = base64Encode(bytes);
    ASSERT_EQ(text.size(), 72U);
    for (std::size_t place = 0; place < text.size(); ++place) {
        for (int value = 0; value < 256; ++value) {
            // A pad, which the tests above place, is the one character the reference has no rule for.
            if (value == '=') continue;
            std::string changed = text;
            changed[place] = static_cast<char>(value);
            EXPECT_EQ(tryBase64Decode(changed), reference(changed, standard)) << place << " " << value;
            EXPECT_EQ(tryBase64UrlDecode(changed, Base64Padding::padded), reference(changed, url))
                << place << " " << value;
        }
    }
}

} // namespace
} // namespace tessory::platform

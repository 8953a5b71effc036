/*
 * Checks SHA-256, HMAC-SHA-256, the hex conversions and the constant-time comparison. Known
 * answers fix the digests for a few inputs; for many more lengths the one-call digest and the
 * stream are held against each other.
 */
#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tessory::platform {
namespace {

struct DigestCase {
    std::string input;
    std::string expected;
};

TEST(DigestTests, Sha256MatchesPublishedVectors) {
    const std::vector<DigestCase> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& testCase : cases) {
        // Only the first 16 characters label a failure, so the input of a million letters does not
        // flood the log.
        EXPECT_EQ(sha256Hex(testCase.input), testCase.expected) << testCase.input.substr(0, 16);
    }
}

// Small inputs are digested by the platform's own code, larger ones and
// streams by OpenSSL: both must agree at every padding boundary (55, 56 and 64
// bytes of a block) and on both sides of the size where the one hands over to
// the other.
TEST(DigestTests, Sha256OfSmallAndLargeInputsAgreesWithTheStream) {
    std::vector<std::size_t> lengths;
    // Up to 300 bytes the padding boundaries recur over several blocks, for instance at 55, 119
    // and 183.
    for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    for (const std::size_t length : {kSmallInputLimit - 1, kSmallInputLimit, kSmallInputLimit + 1, kSmallInputLimit + 64})
        lengths.push_back(length);
    for (const auto length : lengths) {
        Bytes data(length);
        // The factor is odd, so the pattern repeats only after 256 bytes: four neighbouring blocks
        // all differ, and a block skipped or taken twice changes the digest.
        for (std::size_t index = 0; index < length; ++index) data[index] = static_cast<std::uint8_t>(index * 31 + 7);
        Sha256Stream stream;
        // Uneven pieces, so that pieces straddle blocks.
        for (std::size_t offset = 0, piece = 1; offset < length; offset += piece, piece = piece * 3 % 97 + 1) {
            // The pieces run 1, 4, 13, 40, 24, 73 and so on, between 1 and 97, so the loop always
            // advances. The fifth covers bytes 58 to 81 and crosses the boundary at 64. min cuts
            // the last piece to what is left; for length 0 there is no update at all.
            stream.update(ByteView(data.data() + offset, std::min(piece, length - offset)));
        }
        EXPECT_EQ(hexLower(sha256(ByteView(data.data(), data.size()))), hexLower(stream.finish())) << length;
    }
}

TEST(DigestTests, Sha256HashesEmbeddedZeroBytes) {
    // The length must be given: built from the literal alone, the string would end at the zero and
    // equal "a".
    const std::string withZero("a\0b", 3);
    EXPECT_NE(sha256Hex(withZero), sha256Hex(std::string("a")));
}

TEST(DigestTests, HmacSha256MatchesRfc4231Vectors) {
    struct HmacCase {
        Bytes key;
        std::string data;
        std::string expected;
    };
    const std::vector<HmacCase> cases = {
        {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {toBytes("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A key longer than the block size is hashed first.
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes{}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(hmacSha256Hex(testCase.key, asBytes(testCase.data)), testCase.expected) << testCase.data;
    }
}

TEST(DigestTests, HexRoundTripsAndRefusesMalformedText) {
    const Bytes bytes = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hexLower(bytes), "000fa0ff");
    EXPECT_EQ(hexDecode("000FA0ff"), bytes);
    // Empty text is valid and decodes to no bytes, which differs from the missing result for
    // malformed text.
    EXPECT_EQ(hexDecode(""), Bytes{});
    // An odd number of digits, letters beyond f, a space and a sign: number parsers often accept
    // the last two.
    for (const auto* bad : {"0", "0g", "zz", "0 ", "-1"}) {
        EXPECT_FALSE(hexDecode(bad).has_value()) << bad;
    }
}

TEST(DigestTests, ConstantTimeEqualsComparesLengthAndContent) {
    EXPECT_TRUE(constantTimeEquals(asBytes("abc"), asBytes("abc")));
    EXPECT_FALSE(constantTimeEquals(asBytes("abc"), asBytes("abd")));
    // Comparing only the bytes both sides have would call these equal.
    EXPECT_FALSE(constantTimeEquals(asBytes("abc"), asBytes("ab")));
    EXPECT_TRUE(constantTimeEquals(asBytes(""), asBytes("")));
}

} // namespace
} // namespace tessory::platform

/*
 * Pins the text and byte formats of the wire: digests, identifiers, times, base64url, public keys,
 * counters, labels and length-prefixed frames. Most tests are tables of texts with an expected
 * outcome, run through expectCases, which calls a validator on each text and compares the error
 * case reported by refusal. Others compare exact output, because both the accepted spelling and
 * the produced bytes are part of the contract. Malformed input is expected to give invalidData,
 * and invalidKey is kept for key bytes of the right length that are no valid point.
 */
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessory::sharing {
namespace {

using tessory::testing::errorOf;
namespace Wire = SharingWire;

// Nullopt means that the operation ended without a SharingError, so tables can state acceptance
// and refusal in one column.
std::optional<SharingErrorCase> refusal(auto&& operation) {
    const auto error = errorOf<SharingError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

constexpr auto kInvalidData = SharingErrorCase::invalidData;
constexpr auto kInvalidKey = SharingErrorCase::invalidKey;

struct TextCase {
    std::string text;
    std::optional<SharingErrorCase> expected; // nothing: accepted
};

// The text is printed in quotes on failure, which makes an empty text or a stray space visible in
// the log.
void expectCases(const std::vector<TextCase>& cases, auto&& validate) {
    for (const auto& testCase : cases) {
        EXPECT_EQ(refusal([&] { validate(testCase.text); }), testCase.expected) << "\"" << testCase.text << "\"";
    }
}

TEST(SharingWireTests, ConstantsNameTheContractAndTheDevelopmentAudience) {
    // These are literal texts rather than references to other constants, so changing one on the
    // wire side fails here.
    EXPECT_EQ(Wire::contract, "QV_CHATGPT_SHARE_V1");
    EXPECT_EQ(Wire::suite, "HPKE_P256_HKDF_SHA256_AES256GCM_ECDSA_P256_V1");
    EXPECT_EQ(Wire::environment, "dev2");
    EXPECT_EQ(Wire::audience, "tessory-user-dev2-v1");
}

TEST(SharingWireTests, DigestIsLowerCaseHexadecimalSha256) {
    EXPECT_EQ(Wire::digest(platform::asBytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input still has a SHA-256 digest of 64 digits, and the project's own validator has to
    // accept what digest produces.
    EXPECT_NO_THROW(Wire::hash(Wire::digest({})));
}

TEST(SharingWireTests, HashTakesOnlySixtyFourLowerCaseDigits) {
    const std::string good = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // Dropping the first digit and adding "g" keeps the length at 64, so that entry tests the
    // alphabet alone, while the two before it test lengths of 63 and 65.
    expectCases({{good, std::nullopt},
                 {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", kInvalidData},
                 {good.substr(1), kInvalidData},
                 {good + "0", kInvalidData},
                 {good.substr(1) + "g", kInvalidData},
                 {"", kInvalidData}},
                [](const std::string& text) { Wire::hash(text); });
}

TEST(SharingWireTests, UuidTakesOnlyCanonicalLowerCaseVersionFour) {
    // The version is the first digit of the third group and the variant the first digit of the
    // fourth. The accepted texts vary only the variant, through 9, 8 and b; the refused ones
    // mostly change one property of the same identifier, so each shows a separate rule.
    expectCases({{"3f2504e0-4f89-41d3-9a0c-0305e82c3301", std::nullopt},
                 {"3f2504e0-4f89-41d3-8a0c-0305e82c3301", std::nullopt},
                 {"3f2504e0-4f89-41d3-ba0c-0305e82c3301", std::nullopt},
                 {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", kInvalidData}, // upper case
                 {"3f2504e0-4f89-41d3-9A0c-0305e82c3301", kInvalidData}, // one upper-case digit
                 {"3f2504e04f8941d39a0c0305e82c3301", kInvalidData}, // no hyphens
                 {"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", kInvalidData}, // braces
                 {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", kInvalidData}, // version 1
                 {"3f2504e0-4f89-41d3-ca0c-0305e82c3301", kInvalidData}, // variant c
                 {"3f2504e0-4f89-41d3-Ba0c-0305e82c3301", kInvalidData}, // variant B
                 {"00000000-0000-0000-0000-000000000000", kInvalidData}, // nil
                 {"3f2504e0x4f89-41d3-9a0c-0305e82c3301", kInvalidData},
                 {"", kInvalidData}},
                [](const std::string& text) { Wire::uuid(text); });
}

TEST(SharingWireTests, TimeTakesRealUtcMomentsWithMillisecondsAfterTheEpoch) {
    // 2024 is a leap year and 2023 is not, so the same day is accepted in one and refused in the
    // other. The lower bound excludes the epoch: one millisecond after it passes, the epoch itself
    // doesn't.
    expectCases({{"2024-02-29T23:59:59.999Z", std::nullopt},
                 {"1970-01-01T00:00:00.001Z", std::nullopt},
                 {"9999-12-31T23:59:59.999Z", std::nullopt},
                 {"2023-02-29T00:00:00.000Z", kInvalidData}, // no such day
                 {"2024-04-31T00:00:00.000Z", kInvalidData},
                 {"2024-13-01T00:00:00.000Z", kInvalidData},
                 {"2024-00-01T00:00:00.000Z", kInvalidData},
                 {"2024-01-00T00:00:00.000Z", kInvalidData},
                 {"2024-01-01T24:00:00.000Z", kInvalidData},
                 {"2024-01-01T00:60:00.000Z", kInvalidData},
                 {"2024-01-01T00:00:60.000Z", kInvalidData}, // no leap second
                 {"2024-01-01T00:00:00.000+00:00", kInvalidData},
                 {"2024-01-01T00:00:00Z", kInvalidData}, // no milliseconds
                 {"2024-01-01T00:00:00.00Z", kInvalidData},
                 {"2024-01-01 00:00:00.000Z", kInvalidData},
                 {"2024-01-01t00:00:00.000z", kInvalidData},
                 {"+024-01-01T00:00:00.000Z", kInvalidData},
                 {"1970-01-01T00:00:00.000Z", kInvalidData}, // the epoch itself
                 {"1969-12-31T23:59:59.999Z", kInvalidData},
                 {"0000-01-01T00:00:00.000Z", kInvalidData},
                 {"", kInvalidData}},
                [](const std::string& text) { (void)Wire::time(text); });
}

TEST(SharingWireTests, TimeGivesTheInstantItNames) {
    // This is one millisecond before 1 March 2024, whose Unix time is 1,709,251,200 seconds, so a
    // mistake about the leap day would shift the result by 86,400,000.
    EXPECT_EQ(Wire::timeMilliseconds("2024-02-29T23:59:59.999Z"), 1'709'251'199'999);
    EXPECT_EQ(Wire::timeMilliseconds("1970-01-01T00:00:00.001Z"), 1);
    EXPECT_EQ(Wire::timeMilliseconds("9999-12-31T23:59:59.999Z"), 253'402'300'799'999);
    // The seconds count from the start of 2001 in UTC, not from 1970, so one and a half seconds
    // into that year gives 1.5.
    EXPECT_DOUBLE_EQ(Wire::time("2001-01-01T00:00:01.500Z").secondsSinceReferenceDate, 1.5);
}

TEST(SharingWireTests, Base64IsUrlSafeWithoutPadding) {
    // The 24 bits split into the values 62, 63, 63 and 62, exactly the two positions where the
    // URL-safe alphabet differs from the standard one, with "-" for "+" and "_" for "/".
    EXPECT_EQ(Wire::base64(std::array<std::uint8_t, 3>{0xfb, 0xff, 0xfe}), "-__-");
    // One byte fills two characters: 63 gives "_", and the remaining two bits padded with zeros
    // give 48, which is "w". Standard base64 would add two padding signs.
    EXPECT_EQ(Wire::base64(std::array<std::uint8_t, 1>{0xff}), "_w");
    EXPECT_EQ(Wire::base64({}), "");
}

TEST(SharingWireTests, BinaryTakesOnlyTheCanonicalTextOfALengthInRange) {
    // 32 bytes are 256 bits, while 43 characters carry 258, so the last character has two spare
    // bits that must be zero.
    const std::string thirtyTwo = Wire::base64(std::vector<std::uint8_t>(32, 0x5a)); // 43 characters
    ASSERT_EQ(thirtyTwo.size(), 43u);
    std::string spareBits = thirtyTwo;
    // "o" is 40 (101000) and "p" is 41 (101001). A lenient decoder would read the same 32 bytes
    // from both, so accepting this would give one value two spellings.
    spareBits.back() = static_cast<char>(spareBits.back() + 1); // "o" to "p": a spare bit set
    // The entries with "+" and "/" replace one character and keep 43, so the alphabet is what
    // refuses them. The encodings of 31 and 33 bytes are canonical and fail on the range alone.
    expectCases({{thirtyTwo, std::nullopt},
                 {thirtyTwo + "=", kInvalidData},
                 {thirtyTwo.substr(0, 40) + "+" + thirtyTwo.substr(41), kInvalidData},
                 {thirtyTwo.substr(0, 40) + "/" + thirtyTwo.substr(41), kInvalidData},
                 {spareBits, kInvalidData},
                 {thirtyTwo + "A", kInvalidData}, // 44 characters
                 {Wire::base64(std::vector<std::uint8_t>(31, 1)), kInvalidData},
                 {Wire::base64(std::vector<std::uint8_t>(33, 1)), kInvalidData},
                 {thirtyTwo.substr(0, 41), kInvalidData}, // a length of 1 modulo 4 after a cut
                 {"", kInvalidData}},
                [](const std::string& text) { (void)Wire::binary(text, 32, 32); });
    // Empty text is refused even when the minimum length is 0.
    EXPECT_EQ(refusal([] { (void)Wire::binary("", 0, 4); }), kInvalidData);
    EXPECT_EQ(Wire::binary("-__-", 1, 3), (platform::Bytes{0xfb, 0xff, 0xfe}));
    // The length is judged before the text is decoded: a long text fails at once.
    EXPECT_EQ(refusal([] { (void)Wire::binary(std::string(1'000'000, 'A'), 16, 32784); }), kInvalidData);
}

// The generator of P-256 in uncompressed form.
constexpr std::string_view kGeneratorHex = "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                                           "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

platform::Bytes fromHex(std::string_view hex) {
    platform::Bytes bytes;
    // Two digits make one byte, and the bound index + 1 would leave out an unpaired last digit.
    // The 130 digits above give 65 bytes: the prefix 0x04, then 32 bytes for each coordinate.
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

TEST(SharingWireTests, PublicKeyTellsAMalformedTextFromOneThatIsNoPoint) {
    const auto generator = fromHex(kGeneratorHex);
    auto compressedPrefix = generator;
    // The prefixes 0x02 and 0x03 belong to compressed points of 33 bytes. Here the length stays
    // 65, so the text is well formed and the refusal is invalidKey.
    compressedPrefix[0] = 0x02;
    auto otherPrefix = generator;
    otherPrefix[0] = 0x03;
    auto offCurve = generator;
    // Flipping the lowest bit of the second coordinate leaves a well-formed encoding whose
    // coordinates no longer satisfy the curve equation.
    offCurve.back() ^= 0x01;
    auto beyondTheField = generator;
    // The prefix stays 0x04, but both coordinates become 2^256 - 1, which is larger than the field
    // prime.
    std::fill(beyondTheField.begin() + 1, beyondTheField.end(), 0xff);
    // Length and spelling are judged as text and give invalidData, as with 64 bytes or a padding
    // sign. With 65 bytes in canonical text, what remains wrong concerns the key and gives
    // invalidKey.
    const std::vector<TextCase> cases = {
        {Wire::base64(generator), std::nullopt},
        {Wire::base64(compressedPrefix), kInvalidKey},
        {Wire::base64(otherPrefix), kInvalidKey},
        {Wire::base64(offCurve), kInvalidKey},
        {Wire::base64(beyondTheField), kInvalidKey},
        {Wire::base64(std::vector<std::uint8_t>(65, 0)), kInvalidKey},
        {Wire::base64(platform::Bytes(generator.begin(), generator.end() - 1)), kInvalidData}, // 64 bytes
        {Wire::base64(generator) + "=", kInvalidData},
    };
    expectCases(cases, [](const std::string& text) { (void)Wire::publicKey(text); });
    // The result is the full uncompressed encoding, prefix included.
    EXPECT_EQ(Wire::publicKey(Wire::base64(generator)), generator);
}

TEST(SharingWireTests, CounterTakesPlainDecimalUpToTwoToTheFiftyThirdLessOne) {
    // The two long numbers around the limit both have 16 digits, so counting digits isn't enough:
    // the value has to be compared with 2^53 - 1, the largest integer up to which a double holds
    // each one exactly.
    const std::vector<TextCase> cases = {
        {"1", std::nullopt},
        {"42", std::nullopt},
        {"9007199254740991", std::nullopt},
        {"9007199254740992", kInvalidData}, // 2^53
        {"99999999999999999", kInvalidData}, // 17 digits
        {"0001", kInvalidData},
        {"+1", kInvalidData},
        {"-1", kInvalidData},
        {" 1", kInvalidData},
        {"1 ", kInvalidData},
        {"1.0", kInvalidData},
        {"", kInvalidData},
        {"0", kInvalidData},
        {"00", kInvalidData},
    };
    expectCases(cases, [](const std::string& text) { Wire::counter(text, false); });
    // The flag admits the single text "0" and nothing looser: leading zeros stay refused, and the
    // upper limit is the same.
    EXPECT_EQ(refusal([] { Wire::counter("0", true); }), std::nullopt);
    EXPECT_EQ(refusal([] { Wire::counter("00", true); }), kInvalidData);
    EXPECT_EQ(refusal([] { Wire::counter("01", true); }), kInvalidData);
    EXPECT_EQ(refusal([] { Wire::counter("9007199254740991", true); }), std::nullopt);
}

TEST(SharingWireTests, LabelIsAbsentOrShortTextWithoutControlOrFormatCharacters) {
    std::string eightyBig; // 80 characters of 4 bytes and 48 combining marks each: far over 4096 bytes
    // Each round adds 4 bytes and 48 marks of 2 bytes, 100 in all, so the text has 8,000 bytes but
    // only 80 characters as a reader sees them. It meets the character limit and is refused for
    // its size.
    for (int index = 0; index < 80; ++index) {
        eightyBig += "\xf0\x9f\x98\x80";
        for (int mark = 0; mark < 48; ++mark) eightyBig += "\xcc\x81";
    }
    // The limit counts characters as seen, not bytes or code points: 79 letters, an "e" and its
    // mark are 82 bytes and 81 code points, yet 80 characters.
    const std::vector<TextCase> cases = {
        {std::string(80, 'a'), std::nullopt},
        {std::string(81, 'a'), kInvalidData},
        {std::string(79, 'a') + "e\xcc\x81", std::nullopt}, // a combining mark joins its letter
        {" leading space", std::nullopt},
        {"\xe6\x88\x91\xe7\x9a\x84 Mac", std::nullopt},
        {"", kInvalidData},
        {"tab\there", kInvalidData},
        {"line\nfeed", kInvalidData},
        {"zero\xe2\x80\x8bwidth", kInvalidData}, // U+200B, a format character
        {"bad\xff utf8", kInvalidData},
        {eightyBig, kInvalidData},
    };
    // Absent and empty differ: no label is accepted, while a label that is present but empty is
    // refused.
    expectCases(cases, [](const std::string& text) { Wire::label(std::optional<std::string>(text), 80); });
    EXPECT_EQ(refusal([] { Wire::label(std::optional<std::string>(), 80); }), std::nullopt);
}

TEST(SharingWireTests, FrameWritesTheTagThenEachFieldWithItsLength) {
    const std::array<std::string_view, 2> fields = {"ab", ""};
    // Each length takes four bytes, highest first, and an empty field still writes its four zeros.
    // The total is 2 for the tag, 4 + 2 for "ab" and 4 for the empty field: 12.
    EXPECT_EQ(Wire::frame("T\n", fields, 64),
              (platform::Bytes{'T', '\n', 0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0}));
    // Without fields the result is the tag alone, and a limit of 0 doesn't refuse it.
    EXPECT_EQ(Wire::frame("T\n", std::span<const std::string_view>(), 0), (platform::Bytes{'T', '\n'}));
    // Exactly at the limit is accepted, one byte over refused.
    EXPECT_EQ(refusal([&] { (void)Wire::frame("T\n", fields, 12); }), std::nullopt);
    // The tag and the length bytes count towards the limit, not just the two bytes of field text.
    EXPECT_EQ(refusal([&] { (void)Wire::frame("T\n", fields, 11); }), kInvalidData);
    // The tag has to end with a line feed.
    EXPECT_EQ(refusal([] { (void)Wire::frame("T", std::span<const std::string_view>(), 64); }), kInvalidData);
    // This tag does end with a line feed, so its non-ASCII letter is what gets it refused.
    EXPECT_EQ(refusal([] { (void)Wire::frame("T\xc3\xa9\n", std::span<const std::string_view>(), 64); }),
              kInvalidData);
    const std::array<std::string, 1> large = {std::string(4097, 'x')};
    // A field has its own maximum of 4,096 bytes, which applies even though the frame limit leaves
    // ample room.
    EXPECT_EQ(refusal([&] { (void)Wire::frame("T\n", large, 1'000'000); }), kInvalidData);
    const std::array<std::string, 1> largest = {std::string(4096, 'x')};
    // 2 for the tag, 4 for the length and 4,096 for the field make 4,102, so both limits are met
    // exactly.
    EXPECT_EQ(Wire::frame("T\n", largest, 4102).size(), 4102u);
    // Moving bytes between fields changes the frame.
    const std::array<std::string_view, 2> shifted = {"a", "b"};
    // Both pairs join to "ab" and both frames have 12 bytes; only the lengths, 2 and 0 against 1
    // and 1, keep them apart.
    EXPECT_NE(Wire::frame("T\n", fields, 64), Wire::frame("T\n", shifted, 64));
}

TEST(SharingWireTests, ErrorsNameOnlyTheirCase) {
    // The message is the bare case name, without the refused value or other detail.
    EXPECT_STREQ(SharingError(SharingErrorCase::invalidKey).what(), "invalidKey");
    EXPECT_EQ(platform::fromRaw<SharingErrorCase>("invalidProof"), SharingErrorCase::invalidProof);
    EXPECT_EQ(platform::fromRaw<SharingErrorCase>("InvalidProof"), std::nullopt);
}

} // namespace
} // namespace tessory::sharing

/*
 * Runs the HPKE base mode from both ends and compares it with fixed published values, then with
 * inputs it must refuse. A sender setup yields enc and a context; the recipient setup takes that
 * enc and its private key and must arrive at the same secrets. Contexts are const here and take
 * the message sequence number as an argument, so seal and open can be called in whatever order a
 * test needs. The refusal tests start from the first published vector and alter one input at a
 * time.
 */
#include "Rfc9180Vectors.hpp"

#include "TessorySharing/primitives/Hpke.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

namespace tessory::sharing {
namespace {

using testing::rfc9180Vectors;

// Dereferences the decode result without a check, so pass it text known to be well-formed hex,
// such as the vectors' fields.
platform::Bytes hex(std::string_view text) { return *platform::hexDecode(text); }
std::string hexOf(platform::ByteView bytes) { return platform::hexLower(bytes); }

// Whatever is not the P-256 KEM is taken as P-521, which covers the two vectors; a vector with a
// third KEM needs its own branch here.
curve::Curve curveOf(const hpke::Suite& suite) {
    return suite.kem == hpke::Kem::p256Sha256 ? curve::Curve::p256 : curve::Curve::p521;
}

TEST(HpkeTest, TheSenderAndTheRecipientDeriveThePublishedKeyScheduleAndCiphertexts) {
    for (const auto& vector : rfc9180Vectors()) {
        SCOPED_TRACE(vector.name);
        const auto ephemeral = curve::PrivateKey::fromScalar(curveOf(vector.suite), hex(vector.skEm));
        const auto recipient = curve::PrivateKey::fromScalar(curveOf(vector.suite), hex(vector.skRm));
        EXPECT_EQ(hexOf(ephemeral.publicPoint()), vector.pkEm);
        EXPECT_EQ(hexOf(recipient.publicPoint()), vector.pkRm);

        // The fixed ephemeral key makes enc and everything derived from it repeatable. The
        // round-trip test uses the shorter overload, without that argument, and so compares no
        // fixed bytes.
        const auto sender = hpke::setupBaseSender(vector.suite, hex(vector.pkRm), hex(vector.info), ephemeral);
        EXPECT_EQ(hexOf(sender.enc), vector.enc);
        const auto opened = hpke::setupBaseRecipient(vector.suite, sender.enc, recipient, hex(vector.info));
        // The two sides are checked against the published values separately, so a mistake they
        // share cannot pass as agreement.
        for (const hpke::Context* context : {&sender.context, &opened}) {
            EXPECT_EQ(hexOf(context->sharedSecret()), vector.sharedSecret);
            EXPECT_EQ(hexOf(context->key()), vector.key);
            EXPECT_EQ(hexOf(context->baseNonce()), vector.baseNonce);
            EXPECT_EQ(hexOf(context->exporterSecret()), vector.exporterSecret);
            for (const auto& exported : vector.exports) {
                const auto value = context->exportSecret(hex(exported.context), 32);
                EXPECT_EQ(hexOf(value), exported.value);
            }
        }
        // The sequence is XORed into the base nonce as a big-endian number. With a base nonce
        // ending in ca59, sequence 1 ends in ca58, 255 in caa6 and 256 in cb59, so the last step
        // proves that more than the lowest byte is used.
        for (const auto& encryption : vector.encryptions) {
            SCOPED_TRACE(encryption.sequence);
            EXPECT_EQ(hexOf(sender.context.seal(encryption.sequence, hex(encryption.aad), hex(vector.plaintext))),
                      encryption.ciphertext);
            const auto plaintext = opened.open(encryption.sequence, hex(encryption.aad), hex(encryption.ciphertext));
            EXPECT_EQ(hexOf(plaintext), vector.plaintext);
        }
    }
}

TEST(HpkeTest, AnOpenRefusesAChangedTagAssociatedDataSequenceOrKey) {
    const auto& vector = rfc9180Vectors()[0];
    const auto recipient = curve::PrivateKey::fromScalar(curve::Curve::p256, hex(vector.skRm));
    const auto context = hpke::setupBaseRecipient(vector.suite, hex(vector.enc), recipient, hex(vector.info));
    const auto& first = vector.encryptions[0];
    auto flipped = hex(first.ciphertext);
    // GCM puts its 16-byte tag at the end, so the last byte belongs to the tag and the encrypted
    // text itself stays unchanged.
    flipped.back() ^= 0x01;
    EXPECT_THROW((void)context.open(0, hex(first.aad), flipped), hpke::HpkeError);
    EXPECT_THROW((void)context.open(0, platform::toBytes("Count-1"), hex(first.ciphertext)), hpke::HpkeError);
    EXPECT_THROW((void)context.open(1, hex(first.aad), hex(first.ciphertext)), hpke::HpkeError);
    // Fifteen bytes cannot hold the 16-byte tag, so this must end in the same error type and not
    // in a length that wraps below zero.
    EXPECT_THROW((void)context.open(0, hex(first.aad), platform::Bytes(15, 0)), hpke::HpkeError);
    const auto stranger = curve::PrivateKey::generate(curve::Curve::p256);
    // Setup with the wrong private key succeeds, since base mode has nothing to compare at that
    // point; the mismatch shows when the tag is checked in open.
    const auto wrong = hpke::setupBaseRecipient(vector.suite, hex(vector.enc), stranger, hex(vector.info));
    EXPECT_THROW((void)wrong.open(0, hex(first.aad), hex(first.ciphertext)), hpke::HpkeError);
}

TEST(HpkeTest, APointOffTheCurveIsRefusedOnBothSides) {
    const auto& vector = rfc9180Vectors()[0];
    auto offCurve = hex(vector.pkRm);
    // Changes y by one and keeps x. An x has just y and p - y on the curve, so the new point is on
    // neither.
    offCurve.back() ^= 0x01;
    EXPECT_THROW((void)hpke::setupBaseSender(hpke::kSharingSuite, offCurve, {}), hpke::HpkeError);
    const auto recipient = curve::PrivateKey::fromScalar(curve::Curve::p256, hex(vector.skRm));
    EXPECT_THROW((void)hpke::setupBaseRecipient(hpke::kSharingSuite, offCurve, recipient, {}), hpke::HpkeError);
    // The compressed form of a valid point is not the wire form.
    auto compressed = hex(vector.pkRm);
    // Keeps the old prefix and the 32-byte x, 33 bytes in all. The prefix 02 means an even y,
    // which fits this key, whose y ends in a0; the refusal is therefore about the form and not the
    // point.
    compressed.resize(33);
    compressed[0] = 0x02;
    EXPECT_THROW((void)hpke::setupBaseSender(hpke::kSharingSuite, compressed, {}), hpke::HpkeError);
}

TEST(HpkeTest, TheSharingSuiteRoundTripsAnEmptyAndAFullPayload) {
    const auto recipient = curve::PrivateKey::generate(curve::Curve::p256);
    // Sealing adds 16 bytes, giving 16 and 32784. These are also the shortest and longest
    // ciphertexts that the envelope record tests accept.
    for (const std::size_t size : {std::size_t{0}, std::size_t{32768}}) {
        const platform::Bytes plaintext(size, 0x5a);
        const auto sender = hpke::setupBaseSender(hpke::kSharingSuite, recipient.publicPoint(), platform::toBytes("i"));
        const auto sealed = sender.context.seal(0, platform::toBytes("aad"), plaintext);
        EXPECT_EQ(sealed.size(), size + 16);
        const auto context =
            hpke::setupBaseRecipient(hpke::kSharingSuite, sender.enc, recipient, platform::toBytes("i"));
        const auto opened = context.open(0, platform::toBytes("aad"), sealed);
        // The four-iterator form compares lengths too, so a truncated result fails.
        EXPECT_TRUE(std::equal(opened.begin(), opened.end(), plaintext.begin(), plaintext.end()));
    }
}

} // namespace
} // namespace tessory::sharing

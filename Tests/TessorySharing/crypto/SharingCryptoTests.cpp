/*
 * Tests signing, verification, registration proofs and envelope sealing in SharingCrypto against
 * the error case each failure must give. Small setup structs hold freshly generated P-256 keys, a
 * context or challenge, and a fixed time, so expiry is tested without reading a clock. Success is
 * checked by undoing the work: signatures are verified, sealed payloads opened, and the agreement
 * value computed again from the other party's key. Refusals start from a valid input and change
 * one part, which also pins down which check reports first.
 */
#include "../SharingTestKeys.hpp"

#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessorySharingWire/records/SharingLabels.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;
using Case = SharingErrorCase;

// An empty result means the operation raised no SharingError. It therefore converts to true on
// failure, which the redrawing loop further down relies on.
std::optional<Case> caseOfCrypto(const std::function<void()>& operation) {
    const auto error = tessory::testing::errorOf<SharingError>(operation);
    return error ? std::optional<Case>(error->errorCase()) : std::nullopt;
}

// The order n of P-256 is odd, so its half is rounded down to (n - 1) / 2. The last bytes show it:
// a8 doubled is 150, and adding one gives 151, which ends in 51 like kOrder.
constexpr std::string_view kHalfOrder = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8";
constexpr std::string_view kOrder = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// Joins r and s as two big-endian halves. Each argument must be valid hex, since the decoded
// result is dereferenced unchecked, and 64 digits long to make the 32 bytes a half needs.
platform::Bytes rawSignature(std::string_view r, std::string_view s) {
    auto bytes = *platform::hexDecode(r);
    const auto last = *platform::hexDecode(s);
    bytes.insert(bytes.end(), last.begin(), last.end());
    return bytes;
}

// 62 zeros and "01" make the 64 digits of a 32-byte number whose value is 1, the smallest allowed
// for r and s.
std::string one() { return std::string(62, '0') + "01"; }
std::string halfPlusOne() { return "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9"; }

// Only form and range are judged here, with no key or message involved. For a signature (r, s),
// the pair (r, n - s) verifies as well, so accepting s only up to n / 2 leaves one valid form.
// Each row but the last pairs the value under test with a harmless one in the other half.
TEST(SharingCryptoTest, SignaturesMustBeRawLowSAndInRange) {
    struct Row {
        const char* name;
        platform::Bytes signature;
        bool accepted;
    };
    const Row rows[] = {
        {"s = n / 2", rawSignature(one(), kHalfOrder), true},
        {"s = n / 2 + 1", rawSignature(one(), halfPlusOne()), false},
        {"r = 0", rawSignature(std::string(64, '0'), one()), false},
        {"r = n", rawSignature(kOrder, one()), false},
        {"s = 0", rawSignature(one(), std::string(64, '0')), false},
        {"63 bytes", platform::Bytes(63, 1), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto outcome = caseOfCrypto([&] { SharingCrypto::validateSignature(row.signature); });
        EXPECT_EQ(outcome, row.accepted ? std::nullopt : std::optional<Case>(Case::invalidProof));
    }
}

// Transcript bounds are reported as invalidData. Once the transcript is acceptable, an unusable
// key, a key that did not sign and a changed transcript all give the same invalidProof.
TEST(SharingCryptoTest, VerificationChecksTheTranscriptFirstAndRefusesEveryBadKeyAsAProof) {
    const SharingDeviceKeys keys;
    const auto server = curve::PrivateKey::generate(curve::Curve::p256);
    const auto now = wireTime("2030-01-01T00:00:00.000Z");
    const SharingChallenge challenge(challengeFor(keys, server, "0", "2030-01-01T00:05:00.000Z"));
    const auto proof =
        SharingCrypto::registrationProof(challenge, challenge.fields().actorUserID, challenge.fields().deviceID,
                                         challenge.fields().keyID, "0", keys, std::nullopt, now);
    // The values are handed to a callback as views, so they are copied into strings to be used
    // after it returns.
    const auto [agreement, signing] =
        proof.withValues([](auto a, auto s, auto) { return std::pair<std::string, std::string>(a, s); });
    // The signed bytes are a labelled frame around the base64 transcript and the agreement value.
    // The array holds views only, so this string needs a name to stay alive until the frame is
    // built.
    const std::string transcriptText = SharingWire::base64(challenge.transcript());
    const std::array<std::string_view, 2> fields = {transcriptText, agreement};
    const auto transcript = SharingWire::frame(SharingLabels::deviceSign, fields, 8192);

    EXPECT_EQ(caseOfCrypto([&] { SharingCrypto::verify(signing, transcript, keys.signingPublicKey()); }), std::nullopt);
    // An empty transcript and one of 8193 bytes lie just outside the accepted sizes; the next test
    // verifies one of 8192. The signature text is bad in both calls too, yet the answer is not
    // invalidProof.
    EXPECT_EQ(caseOfCrypto([&] { SharingCrypto::verify("!", {}, keys.signingPublicKey()); }), Case::invalidData);
    EXPECT_EQ(caseOfCrypto([&] { SharingCrypto::verify("!", platform::Bytes(8193, 1), keys.signingPublicKey()); }),
              Case::invalidData);
    EXPECT_EQ(caseOfCrypto([&] { SharingCrypto::verify(signing, transcript, "AAAA"); }), Case::invalidProof);
    // The agreement key is a well-formed public key of the same device, but it belongs to a
    // different private key.
    EXPECT_EQ(caseOfCrypto([&] { SharingCrypto::verify(signing, transcript, keys.agreementPublicKey()); }),
              Case::invalidProof);
    auto changed = transcript;
    changed.back() ^= 1;
    EXPECT_EQ(caseOfCrypto([&] { SharingCrypto::verify(signing, changed, keys.signingPublicKey()); }),
              Case::invalidProof);
}

TEST(SharingCryptoTest, ATranscriptOfTheLargestSizeVerifies) {
    const auto key = curve::PrivateKey::generate(curve::Curve::p256);
    const platform::Bytes transcript(8192, 0x41);
    // OpenSSL leaves s as it comes; keep drawing until it is the low one.
    platform::Bytes signature;
    // validateSignature raises an error for a high s, which keeps the loop going. This ends only
    // because every call to signSha256 draws a new signature for the same transcript; one that
    // repeated its result could loop forever.
    do {
        signature = key.signSha256(transcript);
    } while (caseOfCrypto([&] { SharingCrypto::validateSignature(signature); }));
    EXPECT_EQ(caseOfCrypto([&] {
                  SharingCrypto::verify(SharingWire::base64(signature), transcript,
                                        SharingWire::base64(key.publicPoint()));
              }),
              std::nullopt);
}

// Holds the device's new keys, the keys they replace, and the service's key pair for the
// challenge. Time stands still at 00:00:00.000, so a challenge's notAfter alone decides whether it
// is in its window.
struct ProofSetup {
    SharingDeviceKeys candidate;
    SharingDeviceKeys previous;
    curve::PrivateKey server = curve::PrivateKey::generate(curve::Curve::p256);
    platform::SwiftDate now = wireTime("2030-01-01T00:00:00.000Z");

    // Passes the challenge's own user, device and key IDs back as the expected ones, so those
    // always agree here. The revision and the presence of previous keys are left to the caller.
    SharingDeviceProof answer(const SharingChallenge::Fields& fields, std::string_view revision,
                              bool withPrevious) const {
        return SharingCrypto::registrationProof(SharingChallenge(fields), fields.actorUserID, fields.deviceID,
                                                fields.keyID, revision, candidate,
                                                withPrevious ? std::optional(previous) : std::nullopt, now);
    }
};

// Plays the service's part and recomputes the agreement value from the other side of the key
// exchange. Verification errors inside the callback are raised as exceptions, so the test fails if
// either signature is wrong.
TEST(SharingCryptoTest, AProofShowsPossessionOfTheAgreementKeyAndIsSignedByTheNewAndThePreviousKey) {
    const ProofSetup setup;
    const auto fields = challengeFor(setup.candidate, setup.server, "1", "2030-01-01T00:05:00.000Z");
    const auto proof = setup.answer(fields, "1", true);
    proof.withValues(
        [&](std::string_view agreement, std::string_view signing, std::optional<std::string_view> previous) {
            // Unpadded base64 carries 6 bits per character: 32 bytes are 256 bits and need 43
            // characters, and a 64-byte signature is 512 bits and needs 86.
            EXPECT_EQ(agreement.size(), 43u);
            EXPECT_EQ(signing.size(), 86u);
            if (!previous) {
                // ASSERT macros return void and cannot be used in a lambda that returns a value,
                // so the failure is recorded and the callback left by hand before previous is
                // dereferenced.
                ADD_FAILURE() << "a rotation without the previous key's signature";
                return 0;
            }
            EXPECT_EQ(previous->size(), 86u);
            // The service's side: the same agreement from its ephemeral key, HKDF and HMAC over T.
            const auto transcript = SharingChallenge(fields).transcript();
            const auto shared = setup.server.agree(SharingWire::publicKey(fields.agreementPublicKey));
            const auto salt = SharingWire::binary(fields.salt, 32, 32);
            // HKDF's extract step, keyed with the salt. The expand step follows: its first block
            // is the HMAC of info followed by the byte 1, and since one block already gives 32
            // bytes, no second is needed.
            const auto prk = platform::hmacSha256(salt, platform::ByteView(shared.data(), shared.size()));
            // A copy, because the counter byte must not end up in the transcript, which is
            // authenticated below in its original form.
            platform::Bytes info = transcript;
            info.push_back(1);
            const auto key = platform::hmacSha256(prk, info);
            EXPECT_EQ(agreement, SharingWire::base64(platform::hmacSha256(key, transcript)));

            const std::string transcriptText = SharingWire::base64(transcript);
            const std::array<std::string_view, 2> signFields = {transcriptText, agreement};
            SharingCrypto::verify(signing, SharingWire::frame(SharingLabels::deviceSign, signFields, 8192),
                                  setup.candidate.signingPublicKey());
            // The rotation frame has its own label and adds the directory revision, so the
            // previous key signs different bytes from the new one and neither signature can take
            // the other's place.
            const std::array<std::string_view, 3> rotateFields = {transcriptText, agreement, "1"};
            SharingCrypto::verify(*previous, SharingWire::frame(SharingLabels::deviceRotate, rotateFields, 8192),
                                  setup.previous.signingPublicKey());
            return 0;
        });
    const auto first =
        setup.answer(challengeFor(setup.candidate, setup.server, "0", "2030-01-01T00:05:00.000Z"), "0", false);
    first.withValues([](auto, auto, std::optional<std::string_view> previous) {
        EXPECT_FALSE(previous);
        return 0;
    });
}

// The first three rows are accepted and mark the limits: a challenge may end up to 300 seconds
// ahead, and its key epoch is not compared. At 301 seconds, or ending exactly now, it counts as
// expired.
TEST(SharingCryptoTest, AProofIsRefusedForAnotherBindingARotationMismatchOrAChallengeOutsideItsWindow) {
    const ProofSetup setup;
    const SharingDeviceKeys stranger;
    struct Row {
        const char* name;
        std::function<void(SharingChallenge::Fields&)> change;
        std::string revision;
        bool withPrevious;
        std::optional<Case> expected;
    };
    // Revision "0" is a first registration and must come without previous keys, while "1" requires
    // them. In the row without them, challenge and caller agree on "1", so the missing keys are
    // the only cause. In the next, the challenge still says "0" while "1" is asked for.
    const Row rows[] = {
        {"first registration", [](auto&) {}, "0", false, std::nullopt},
        {"a new key epoch alone", [](auto& f) { f.keyEpoch = "9"; }, "0", false, std::nullopt},
        {"300 seconds ahead", [](auto& f) { f.notAfter = "2030-01-01T00:05:00.000Z"; }, "0", false, std::nullopt},
        {"301 seconds ahead", [](auto& f) { f.notAfter = "2030-01-01T00:05:01.000Z"; }, "0", false, Case::expired},
        {"ending now", [](auto& f) { f.notAfter = "2030-01-01T00:00:00.000Z"; }, "0", false, Case::expired},
        {"revision 0 with previous keys", [](auto&) {}, "0", true, Case::invalidBinding},
        {"revision 1 without", [](auto& f) { f.expectedDirectoryRevision = "1"; }, "1", false, Case::invalidBinding},
        {"another revision asked", [](auto&) {}, "1", true, Case::invalidBinding},
        {"another device", [](auto& f) { f.deviceID = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaab"; }, "0", false,
         Case::invalidBinding},
        {"another signing key", [&](auto& f) { f.signingPublicKey = stranger.signingPublicKey(); }, "0", false,
         Case::invalidBinding},
        {"another agreement key", [&](auto& f) { f.agreementPublicKey = stranger.agreementPublicKey(); }, "0", false,
         Case::invalidBinding},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto fields = challengeFor(setup.candidate, setup.server, "0", "2030-01-01T00:04:00.000Z");
        row.change(fields);
        // The hash covers the changed fields, so it must be computed after the row's change. With
        // a stale hash the challenge would contradict itself, and the row would no longer test its
        // own change.
        fields.transcriptHash = SharingWire::digest(SharingChallenge::transcript(fields));
        const auto expectedDevice = challengeFields().deviceID;
        EXPECT_EQ(caseOfCrypto([&] {
                      (void)SharingCrypto::registrationProof(
                          SharingChallenge(fields), fields.actorUserID, expectedDevice, fields.keyID, row.revision,
                          setup.candidate, row.withPrevious ? std::optional(setup.previous) : std::nullopt, setup.now);
                  }),
                  row.expected);
    }
}

TEST(SharingCryptoTest, EverySignatureMadeIsInTheLowForm) {
    const ProofSetup setup;
    const auto fields = challengeFor(setup.candidate, setup.server, "1", "2030-01-01T00:05:00.000Z");
    // Half of OpenSSL's signatures come out high; 32 proofs make 64 signatures.
    for (int round = 0; round < 32; ++round) {
        // Revision "1" with previous keys gives two signatures per proof, so previous can be
        // dereferenced. If high values were let through, 64 low ones in a row would come up by
        // chance about once in 2^64 runs.
        setup.answer(fields, "1", true)
            .withValues([](auto, std::string_view signing, std::optional<std::string_view> previous) {
                SharingCrypto::validateSignature(SharingWire::binary(signing, 64, 64));
                SharingCrypto::validateSignature(SharingWire::binary(*previous, 64, 64));
                return 0;
            });
    }
}

struct EnvelopeSetup {
    SharingDeviceKeys sender;
    SharingDeviceKeys recipient;
    SharingContext context{contextFields()};
    platform::SwiftDate now = wireTime("2030-01-01T00:00:00.000Z");

    // Each call seals for the same context and recipient, so two envelopes from one setup differ
    // only in their payload and in what sealing itself draws at random.
    SharingEnvelope seal(platform::ByteView bytes) const {
        return SharingCrypto::seal(ProtectedSharingPayload(bytes), context, recipient.agreementPublicKey(), sender);
    }
    // Fills in the matching sender and recipient keys and leaves the context, hash and time to the
    // caller. The payload shows its bytes only inside a callback, so they are copied out for
    // comparison.
    platform::Bytes open(const SharingEnvelope& envelope, const SharingContext& expected, std::string_view hash,
                         platform::SwiftDate at) const {
        const auto payload = SharingCrypto::open(envelope, expected, hash, sender.signingPublicKey(), recipient, at);
        return payload.withValue([](platform::ByteView bytes) { return platform::Bytes(bytes.begin(), bytes.end()); });
    }
};

// The lengths follow from unpadded base64: enc is a 65-byte uncompressed point, 520 bits, and so
// takes 87 characters.
TEST(SharingCryptoTest, ASealedPayloadOpensOnceItsBindingHashExpiryAndSignatureHold) {
    const EnvelopeSetup setup;
    const auto payload = platform::toBytes(R"({"a":"token"})");
    const auto envelope = setup.seal(payload);
    EXPECT_EQ(envelope.fields().enc.size(), 87u);
    EXPECT_EQ(envelope.fields().signature.size(), 86u);
    EXPECT_EQ(setup.open(envelope, setup.context, envelope.envelopeHash(), setup.now), payload);
    // One millisecond before the context's end still opens.
    EXPECT_EQ(setup.open(envelope, setup.context, envelope.envelopeHash(), wireTime("2030-01-01T00:09:59.999Z")),
              payload);

    const auto empty = setup.seal({});
    // 22 characters hold 16 bytes, the authentication tag. An empty payload therefore still yields
    // a ciphertext, and opening it gives back an empty value, not an error.
    EXPECT_EQ(empty.fields().ciphertext.size(), 22u);
    EXPECT_TRUE(setup.open(empty, setup.context, empty.envelopeHash(), setup.now).empty());
}

// Each row fails one check while the checks before it still pass. A hash in the wrong form is bad
// data, whereas a well-formed but different hash is a binding error.
TEST(SharingCryptoTest, AnEnvelopeIsRefusedWithTheErrorOfTheFirstCheckItFails) {
    const EnvelopeSetup setup;
    const auto envelope = setup.seal(platform::toBytes("payload"));
    const auto hash = envelope.envelopeHash();
    auto otherRevision = contextFields();
    otherRevision.friendshipGeneration = "4";
    const SharingContext otherContext(otherRevision);
    auto upper = hash;
    // The cast to unsigned char is required: std::toupper has undefined behaviour for negative
    // values other than EOF, and plain char may be signed.
    for (auto& character : upper) character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    const SharingDeviceKeys stranger;
    auto changedCiphertext = envelope.fields();
    {
        // The change is made to the decoded bytes and encoded again, so the text remains valid
        // base64. The row then fails because the envelope no longer has the hash that was passed,
        // before decryption could notice.
        auto bytes = SharingWire::binary(changedCiphertext.ciphertext, 16, 32784);
        bytes[0] ^= 1;
        changedCiphertext.ciphertext = SharingWire::base64(bytes);
    }
    auto changedEnc = envelope.fields();
    changedEnc.enc = pointG();
    // Properly sealed and signed by the usual sender for the same context, and opened with its own
    // hash. Every check up to decryption holds, so the wrong recipient key shows only there, as
    // invalidData.
    const auto toStranger = SharingCrypto::seal(ProtectedSharingPayload(platform::toBytes("payload")), setup.context,
                                                stranger.agreementPublicKey(), setup.sender);

    struct Row {
        const char* name;
        std::function<void()> open;
        Case expected;
    };
    const auto openAs = [&](const SharingEnvelope& which, const SharingContext& expected, std::string_view withHash,
                            std::string_view senderKey, const SharingDeviceKeys& recipient, platform::SwiftDate at) {
        // The rows run later, after temporaries such as SharingEnvelope(changedEnc) and the
        // 64-character hash are gone, so everything passed by reference or view is copied. The
        // recipient's keys are the exception: only their address is kept, so that object must
        // outlive the table.
        return [which, expected, withHash = std::string(withHash), senderKey = std::string(senderKey),
                keys = &recipient, at] { (void)SharingCrypto::open(which, expected, withHash, senderKey, *keys, at); };
    };
    const auto& sender = setup.sender.signingPublicKey();
    const Row rows[] = {
        {"another friendship generation expected",
         openAs(envelope, otherContext, hash, sender, setup.recipient, setup.now), Case::invalidBinding},
        {"an upper-case hash", openAs(envelope, setup.context, upper, sender, setup.recipient, setup.now),
         Case::invalidData},
        {"another hash", openAs(envelope, setup.context, std::string(64, 'a'), sender, setup.recipient, setup.now),
         Case::invalidBinding},
        {"a changed ciphertext byte",
         openAs(SharingEnvelope(changedCiphertext), setup.context, hash, sender, setup.recipient, setup.now),
         Case::invalidBinding},
        {"a changed enc", openAs(SharingEnvelope(changedEnc), setup.context, hash, sender, setup.recipient, setup.now),
         Case::invalidBinding},
        {"at the context's end",
         openAs(envelope, setup.context, hash, sender, setup.recipient, wireTime("2030-01-01T00:10:00.000Z")),
         Case::expired},
        {"another sender's key",
         openAs(envelope, setup.context, hash, stranger.signingPublicKey(), setup.recipient, setup.now),
         Case::invalidProof},
        {"sealed to another device",
         openAs(toStranger, setup.context, toStranger.envelopeHash(), sender, setup.recipient, setup.now),
         Case::invalidData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(caseOfCrypto(row.open), row.expected);
    }
}

TEST(SharingCryptoTest, ASealRefusesAnInvalidContextOrRecipientKeyBeforeEncrypting) {
    const EnvelopeSetup setup;
    const ProtectedSharingPayload payload(platform::toBytes("payload"));
    // A context is valid by construction; a recipient key decides the rest.
    EXPECT_EQ(caseOfCrypto([&] { (void)SharingCrypto::seal(payload, setup.context, "AAAA", setup.sender); }),
              Case::invalidData);
    auto offCurve = SharingWire::publicKey(setup.recipient.agreementPublicKey());
    // Flipping one bit of the last byte keeps the length right but moves the point off the curve.
    // It passes as data and is refused as a key, hence invalidKey.
    offCurve.back() ^= 1;
    EXPECT_EQ(caseOfCrypto([&] {
                  (void)SharingCrypto::seal(payload, setup.context, SharingWire::base64(offCurve), setup.sender);
              }),
              Case::invalidKey);
}

} // namespace
} // namespace tessory::sharing

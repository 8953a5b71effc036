/*
 * Builds and checks the cryptographic proofs of sharing: the proof that a device holds its keys,
 * and the signed, encrypted envelope that carries a payload. registrationProof ties a tag from a
 * key agreement to signatures over a challenge. seal encrypts under a context and signs the
 * result, and open checks binding, expiry and signature before it decrypts. They share one path
 * for signatures, sign and verify, which keeps to the low form of s, and length-limited framed
 * transcripts under separate labels. Nothing is stored between calls, so the current time is
 * passed in wherever expiry matters.
 */
#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessorySharing/primitives/Hpke.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/records/SharingLabels.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <array>

namespace tessory::sharing {
namespace {

// Most significant byte first, the order in which greaterThan compares and lowSignature subtracts.
constexpr std::array<std::uint8_t, 32> kOrder = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
                                                 0xff, 0xff, 0xff, 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17,
                                                 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
// kOrder halved and rounded down: the largest s that still counts as low. It must change together
// with kOrder.
constexpr std::array<std::uint8_t, 32> kHalfOrder = {0x7f, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff,
                                                     0xff, 0xff, 0xff, 0xff, 0xff, 0xde, 0x73, 0x7d, 0x56, 0xd3, 0x8b,
                                                     0xcf, 0x42, 0x79, 0xdc, 0xe5, 0x61, 0x7e, 0x31, 0x92, 0xa8};

// Encryption adds 16 bytes to the payload, so this is the length for an empty one and the limit
// below is the largest payload plus 16.
constexpr std::size_t kShortestCiphertext = 16;
constexpr std::size_t kLongestCiphertext = ProtectedSharingPayload::kMaximumBytes + 16;

[[noreturn]] void fail(SharingErrorCase errorCase) { throw SharingError(errorCase); }

// The first differing byte decides, which is right only for big-endian numbers. It reads 32 bytes
// of number without checking, so the caller must pass at least that many.
bool greaterThan(platform::ByteView number, const std::array<std::uint8_t, 32>& bound) noexcept {
    for (std::size_t index = 0; index < 32; ++index) {
        if (number[index] != bound[index]) return number[index] > bound[index];
    }
    // Equal numbers are not greater, so an s of exactly kHalfOrder is left as it is.
    return false;
}

using Secret = curve::SecretBytes;

// The digest is copied into SecretBytes because the results serve as keys and tags.
Secret hmac(platform::ByteView key, platform::ByteView data) {
    const auto digest = platform::hmacSha256(key, data);
    return Secret(digest.begin(), digest.end());
}

// HKDF-SHA256 (RFC 5869) with one block of output: 32 bytes.
Secret hkdf32(platform::ByteView salt, platform::ByteView ikm, platform::ByteView info) {
    // The salt is the HMAC key and the shared secret the message; swapping them gives a different
    // key than the other side derives.
    const Secret prk = hmac(salt, ikm);
    Secret input(info.begin(), info.end());
    // The block counter. A first block has no earlier block to chain, so info and this byte are
    // the whole input.
    input.push_back(0x01);
    return hmac(prk, input);
}

// Must give the same bytes as the envelope's own signatureTranscript(), since open verifies
// against that one. The ciphertext enters as a digest, which keeps the transcript short whatever
// the payload size, while enc is already base64 text and is used as it stands.
platform::Bytes signatureTranscript(platform::ByteView aad, std::string_view enc, platform::ByteView ciphertext) {
    const std::array<std::string, 3> texts = {SharingWire::base64(aad), std::string(enc),
                                              SharingWire::digest(ciphertext)};
    return SharingWire::frame(SharingLabels::signature, texts, SharingCrypto::kMaximumTranscriptBytes);
}

} // namespace

// seal and open must both pass this same value, or the derived keys differ and decryption fails.
platform::ByteView SharingCrypto::info() noexcept { return platform::asBytes(SharingLabels::hpkeInfo); }

void SharingCrypto::validateSignature(platform::ByteView signature) { validateLowSSignature(signature); }

// Replaces a high s by kOrder - s, which verifies equally well for the same message and key. The
// input must be 64 bytes, r then s, with s below kOrder; r is left alone.
platform::Bytes SharingCrypto::lowSignature(platform::Bytes signature) {
    const auto s = platform::ByteView(signature).last(32);
    if (!greaterThan(s, kHalfOrder)) return signature;
    int borrow = 0;
    for (std::size_t index = 32; index-- > 0;) {
        // Subtracts from the last byte upwards, as on paper. If the last byte of s is 0x60, 0x51 -
        // 0x60 is -15, so 241 (0xf1) is stored and 1 is borrowed from the next byte.
        int difference = int{kOrder[index]} - int{signature[32 + index]} - borrow;
        borrow = difference < 0 ? 1 : 0;
        signature[32 + index] = static_cast<std::uint8_t>(difference + 256 * borrow);
    }
    return signature;
}

std::string SharingCrypto::sign(const curve::PrivateKey& key, platform::ByteView message) {
    platform::Bytes raw;
    try {
        raw = key.signSha256(message);
    } catch (const curve::EllipticCurveError&) {
        fail(SharingErrorCase::invalidKey);
    }
    // Signers may return either form of s, and verify runs the low-s check, so without this step
    // some of our own signatures would be refused.
    return SharingWire::base64(lowSignature(std::move(raw)));
}

void SharingCrypto::verify(std::string_view signature, platform::ByteView transcript,
                           std::string_view signingPublicKey) {
    // An empty transcript is refused too, so a signature over nothing can never count as a proof.
    if (transcript.empty() || transcript.size() > kMaximumTranscriptBytes) fail(SharingErrorCase::invalidData);
    const auto raw = SharingWire::binary(signature, 64, 64);
    validateSignature(raw);
    platform::Bytes point;
    try {
        point = SharingWire::publicKey(signingPublicKey);
    } catch (const SharingError&) {
        // A malformed public key is reported as a failed proof, just like a signature that does
        // not match.
        fail(SharingErrorCase::invalidProof);
    }
    if (!curve::verifySha256(point, transcript, raw)) fail(SharingErrorCase::invalidProof);
}

// Checks that the challenge is the one asked for before any private key is used. The agreement tag
// is then computed, and the signatures cover both it and the challenge transcript, so the steps
// cannot be reordered.
SharingDeviceProof SharingCrypto::registrationProof(const SharingChallenge& challenge, std::string_view actorUserID,
                                                    std::string_view deviceID, std::string_view keyID,
                                                    std::string_view expectedDirectoryRevision,
                                                    const SharingDeviceKeys& candidate,
                                                    const std::optional<SharingDeviceKeys>& previous,
                                                    platform::SwiftDate now) {
    challenge.validate();
    const auto& fields = challenge.fields();
    if (fields.actorUserID != actorUserID || fields.deviceID != deviceID || fields.keyID != keyID ||
        fields.expectedDirectoryRevision != expectedDirectoryRevision) {
        fail(SharingErrorCase::invalidBinding);
    }
    // The challenge must name the very keys held here; otherwise the proof would vouch for keys
    // the device does not own.
    if (candidate.signingPublicKey() != fields.signingPublicKey ||
        candidate.agreementPublicKey() != fields.agreementPublicKey) {
        fail(SharingErrorCase::invalidBinding);
    }
    // A previous key set must be present exactly when the revision is not "0". Revision "0" with
    // no previous keys passes; revision "7" without them, or "0" with them, makes both sides equal
    // and fails.
    if (previous.has_value() == (expectedDirectoryRevision == "0")) fail(SharingErrorCase::invalidBinding);
    const auto notAfter = SharingWire::time(fields.notAfter);
    // A challenge ending exactly now is already expired. One ending too far ahead is refused with
    // the same error, which also catches a local clock that runs well behind.
    if (!(now < notAfter) ||
        notAfter.secondsSinceReferenceDate > now.secondsSinceReferenceDate + kLongestChallengeSeconds) {
        fail(SharingErrorCase::expired);
    }

    std::string agreement;
    platform::Bytes deviceSignTranscript;
    platform::Bytes rotationTranscript;
    try {
        const auto transcript = challenge.transcript();
        const auto serverKey = SharingWire::publicKey(fields.serverEphemeralPublicKey);
        const Secret shared = candidate.agreement_.agree(serverKey);
        const auto salt = SharingWire::binary(fields.salt, 32, 32);
        // The transcript is the info of the derivation and also the message of the tag, so a tag
        // made for one challenge does not fit another.
        const Secret key = hkdf32(salt, shared, transcript);
        const Secret tag = hmac(key, transcript);
        agreement = SharingWire::base64(tag);
        const std::string transcriptText = SharingWire::base64(transcript);
        const std::array<std::string_view, 2> signFields = {transcriptText, agreement};
        deviceSignTranscript = SharingWire::frame(SharingLabels::deviceSign, signFields, kMaximumTranscriptBytes);
        if (previous) {
            // Adds the revision being replaced, so the old key's signature approves this one
            // rotation and not a later one.
            const std::array<std::string_view, 3> rotateFields = {transcriptText, agreement, expectedDirectoryRevision};
            rotationTranscript = SharingWire::frame(SharingLabels::deviceRotate, rotateFields, kMaximumTranscriptBytes);
        }
    } catch (const SharingError&) {
        throw;
    } catch (...) {
        // Anything that is not already a SharingError, such as a failed key agreement, becomes
        // invalidProof, so callers see one error type from this block.
        fail(SharingErrorCase::invalidProof);
    }
    std::optional<std::string> previousSignature;
    // The old signing key approves the change and the candidate key signs for itself; each has its
    // own transcript and label, so one signature cannot stand in for the other.
    if (previous) previousSignature = sign(previous->signing_, rotationTranscript);
    std::string signing = sign(candidate.signing_, deviceSignTranscript);
    return SharingDeviceProof(std::move(agreement), std::move(signing), std::move(previousSignature));
}

// Encrypts to the recipient's agreement key, then signs. Base-mode HPKE does not show who the
// sender is; the signature supplies that.
SharingEnvelope SharingCrypto::seal(const ProtectedSharingPayload& payload, const SharingContext& context,
                                    std::string_view recipientAgreementPublicKey, const SharingDeviceKeys& senderKeys) {
    try {
        const auto aad = context.authenticatedData();
        const auto recipient = SharingWire::publicKey(recipientAgreementPublicKey);
        const auto sender = hpke::setupBaseSender(hpke::kSharingSuite, recipient, info());
        // Sequence number 0 is right because each call sets up a fresh context and seals one
        // message with it. open uses 0 as well.
        const auto ciphertext = sender.context.seal(0, aad, payload.bytes());
        std::string enc = SharingWire::base64(sender.enc);
        std::string ciphertextText = SharingWire::base64(ciphertext);
        // Has to come before enc is moved into the envelope below.
        std::string signature = sign(senderKeys.signing_, signatureTranscript(aad, enc, ciphertext));
        // The envelope checks itself as a receiver would.
        return SharingEnvelope(
            SharingEnvelope::Fields{context, std::move(enc), std::move(ciphertextText), std::move(signature)});
    } catch (const SharingError&) {
        throw;
    } catch (...) {
        fail(SharingErrorCase::invalidData);
    }
}

// The order matters: shape first, then context, hash, expiry and signature, and the recipient's
// private key is used only once all of them have passed.
ProtectedSharingPayload SharingCrypto::open(const SharingEnvelope& envelope, const SharingContext& expectedContext,
                                            std::string_view expectedEnvelopeHash,
                                            std::string_view senderSigningPublicKey,
                                            const SharingDeviceKeys& recipientKeys, platform::SwiftDate now) {
    const auto& fields = envelope.fields();
    fields.context.validate();
    const auto enc = SharingWire::publicKey(fields.enc);
    (void)SharingWire::binary(fields.ciphertext, kShortestCiphertext, kLongestCiphertext);
    validateSignature(SharingWire::binary(fields.signature, 64, 64));
    expectedContext.validate();
    SharingWire::hash(expectedEnvelopeHash);
    // The envelope's own context is only compared. From here on the caller's expected context
    // supplies the expiry and the authenticated data.
    if (!(fields.context == expectedContext)) fail(SharingErrorCase::invalidBinding);
    const auto transcript = envelope.signatureTranscript();
    // The hash covers the transcript, not the signature, so the signature still needs its own
    // check below.
    if (SharingWire::digest(transcript) != expectedEnvelopeHash) fail(SharingErrorCase::invalidBinding);
    if (!(now < SharingWire::time(expectedContext.fields().notAfter))) fail(SharingErrorCase::expired);
    verify(fields.signature, transcript, senderSigningPublicKey);
    try {
        const auto context = hpke::setupBaseRecipient(hpke::kSharingSuite, enc, recipientKeys.agreement_, info());
        const auto ciphertext = SharingWire::binary(fields.ciphertext, kShortestCiphertext, kLongestCiphertext);
        expectedContext.validate();
        const auto aad = expectedContext.authenticatedData();
        return ProtectedSharingPayload(context.open(0, aad, ciphertext));
    } catch (...) {
        // Unlike in seal, SharingErrors are folded in too: a wrong key, altered data and a bad
        // payload all look the same to the caller.
        fail(SharingErrorCase::invalidData);
    }
}

} // namespace tessory::sharing

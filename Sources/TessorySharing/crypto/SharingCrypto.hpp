#pragma once
// Every cryptographic step of credential sharing. Signatures are ECDSA P-256
// over SHA-256 in the raw 64-byte r‖s form with s at most n / 2. A device
// registers (or rotates) its keys by answering the service's challenge with a
// possession tag and signatures. A payload is sealed with HPKE base mode
// (DHKEM(P-256, HKDF-SHA256), HKDF-SHA256, AES-256-GCM) to the recipient
// device's agreement key, the context as associated data, and the sender
// device signs the transcript; opening checks binding, hash, expiry and
// signature before it decrypts a byte.
//
// "End to end" holds against everyone between the two devices. The peers'
// public keys come from the service's device directory, so a service that
// publishes a key of its own is not detected here.
//
// Every failure is a SharingError. Pure; any thread.

#include "TessorySharing/keys/SharingDeviceKeys.hpp"
#include "TessorySharing/payload/ProtectedSharingPayload.hpp"

#include "TessorySharingWire/records/SharingChallenge.hpp"
#include "TessorySharingWire/records/SharingContext.hpp"
#include "TessorySharingWire/records/SharingEnvelope.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <optional>
#include <string_view>

namespace tessory::sharing {

class SharingCrypto {
public:
    SharingCrypto() = delete;

    static constexpr std::size_t kMaximumTranscriptBytes = 8192;
    // A challenge may stay valid for at most this long.
    static constexpr double kLongestChallengeSeconds = 300;

    // invalidProof unless 64 bytes with r in 1 ... n - 1 and s in 1 ... n / 2.
    static void validateSignature(platform::ByteView signature);
    // invalidData for an empty or longer transcript; otherwise invalidProof
    // for anything that does not verify (a malformed key text included).
    static void verify(std::string_view signature, platform::ByteView transcript, std::string_view signingPublicKey);

    static SharingDeviceProof registrationProof(const SharingChallenge& challenge, std::string_view actorUserID,
                                                std::string_view deviceID, std::string_view keyID,
                                                std::string_view expectedDirectoryRevision,
                                                const SharingDeviceKeys& candidate,
                                                const std::optional<SharingDeviceKeys>& previous,
                                                platform::SwiftDate now);

    static SharingEnvelope seal(const ProtectedSharingPayload& payload, const SharingContext& context,
                                std::string_view recipientAgreementPublicKey, const SharingDeviceKeys& senderKeys);

    static ProtectedSharingPayload open(const SharingEnvelope& envelope, const SharingContext& expectedContext,
                                        std::string_view expectedEnvelopeHash, std::string_view senderSigningPublicKey,
                                        const SharingDeviceKeys& recipientKeys, platform::SwiftDate now);

    // The 37 bytes every HPKE set-up binds.
    static platform::ByteView info() noexcept;

private:
    static platform::Bytes lowSignature(platform::Bytes signature);
    static std::string sign(const curve::PrivateKey& key, platform::ByteView message);
};

} // namespace tessory::sharing

#pragma once
// A sharing device's two P-256 private keys: the signing key that binds
// envelopes and proofs to the device, and the key-agreement key envelopes are
// sealed to. Their only byte form is the 65-byte protected representation
// (0x01, the raw signing scalar, the raw agreement scalar), lent to a function
// and wiped after it; public keys are the 87-character base64url texts of the
// uncompressed points. Prints as "<protected-sharing-device-keys>". A value;
// any thread.

#include "TessorySharing/primitives/EllipticCurve.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <iosfwd>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessory::sharing {

class SharingDeviceKeys {
public:
    static constexpr std::size_t kProtectedRepresentationBytes = 65;
    static constexpr std::uint8_t kProtectedRepresentationVersion = 0x01;

    // Two fresh keys from the system's random source.
    SharingDeviceKeys();
    // Refuses (invalidKey) a form of another length or version, a scalar
    // outside 1 ... n - 1, and the same scalar in both halves.
    explicit SharingDeviceKeys(platform::ByteView protectedRepresentation);

    // Lends the protected representation to `body`; the buffer is wiped
    // whether the body returns or throws.
    template <class Body>
    std::invoke_result_t<Body&, platform::ByteView> withProtectedRepresentation(Body&& body) const {
        curve::SecretBytes buffer = protectedRepresentation();
        const Wipe wipe{buffer};
        return body(platform::ByteView(buffer.data(), buffer.size()));
    }

    const std::string& signingPublicKey() const noexcept { return signingPublicKey_; }
    const std::string& agreementPublicKey() const noexcept { return agreementPublicKey_; }

    static constexpr std::string_view description() noexcept { return "<protected-sharing-device-keys>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingDeviceKeys& keys);

private:
    friend class SharingCrypto;

    struct Wipe {
        curve::SecretBytes& buffer;
        ~Wipe() { platform::cleanseMemory(buffer.data(), buffer.size()); }
    };

    SharingDeviceKeys(curve::PrivateKey signing, curve::PrivateKey agreement);
    explicit SharingDeviceKeys(std::pair<curve::PrivateKey, curve::PrivateKey> keys);
    curve::SecretBytes protectedRepresentation() const;

    curve::PrivateKey signing_;
    curve::PrivateKey agreement_;
    std::string signingPublicKey_;
    std::string agreementPublicKey_;
};

// The three texts of a registration or rotation proof: the possession tag (43
// characters), the candidate key's signature and, for a rotation, the previous
// key's (86 each). Prints as "<protected-sharing-device-proof>".
class SharingDeviceProof {
public:
    SharingDeviceProof(std::string agreement, std::string signing, std::optional<std::string> previous)
        : agreement_(std::move(agreement)), signing_(std::move(signing)), previous_(std::move(previous)) {}

    template <class Body>
    decltype(auto) withValues(Body&& body) const {
        return body(std::string_view(agreement_), std::string_view(signing_),
                    previous_ ? std::optional<std::string_view>(*previous_) : std::nullopt);
    }

    static constexpr std::string_view description() noexcept { return "<protected-sharing-device-proof>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingDeviceProof& proof);

private:
    std::string agreement_;
    std::string signing_;
    std::optional<std::string> previous_;
};

} // namespace tessory::sharing

#pragma once
// Elliptic-curve private keys as raw big-endian scalars with their public
// points in the uncompressed X9.63 form: Diffie-Hellman (the x coordinate of
// the shared point), and for P-256 ECDSA over SHA-256 in the raw r‖s form.
// P-521 is here only for HPKE's published vectors. Every failure, of the input
// or of OpenSSL, throws EllipticCurveError; no secret reaches its message. The
// scalar sits in a wiped buffer. Values; any thread.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tessory::sharing::curve {

using SecretBytes = std::vector<std::uint8_t, platform::WipingAllocator<std::uint8_t>>;

enum class Curve { p256, p521 };

std::size_t scalarBytes(Curve curve) noexcept; // 32, 66
std::size_t pointBytes(Curve curve) noexcept; // 65, 133

class EllipticCurveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for the uncompressed form of a point on the curve.
bool isPoint(Curve curve, platform::ByteView point) noexcept;

class PrivateKey {
public:
    // A scalar of exactly scalarBytes in 1 ... n - 1.
    static PrivateKey fromScalar(Curve curve, platform::ByteView scalar);
    // A uniform scalar from the system's random source.
    static PrivateKey generate(Curve curve);

    Curve curve() const noexcept { return curve_; }
    platform::ByteView scalar() const noexcept { return {scalar_.data(), scalar_.size()}; }
    const platform::Bytes& publicPoint() const noexcept { return publicPoint_; }

    // The x coordinate of scalar × peer, scalarBytes long; refuses a point off the curve.
    SecretBytes agree(platform::ByteView peerPoint) const;
    // P-256 only: 64 bytes of r and s, as OpenSSL makes them (s not normalised).
    platform::Bytes signSha256(platform::ByteView message) const;

private:
    PrivateKey(Curve curve, SecretBytes scalar, platform::Bytes publicPoint)
        : curve_(curve), scalar_(std::move(scalar)), publicPoint_(std::move(publicPoint)) {}

    Curve curve_;
    SecretBytes scalar_;
    platform::Bytes publicPoint_;
};

// P-256: whether the 64-byte r‖s signature verifies over SHA-256 of the message.
bool verifySha256(platform::ByteView publicPoint, platform::ByteView message, platform::ByteView signature) noexcept;

} // namespace tessory::sharing::curve

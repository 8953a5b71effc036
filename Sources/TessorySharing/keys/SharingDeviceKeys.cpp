/*
 * Builds, checks and serializes a device's key pair. Fresh keys and parsed bytes both end in the
 * constructor that takes two private keys, so the public texts and the refusal of equal keys live
 * in one place. protectedRepresentation writes the layout that readProtectedRepresentation
 * accepts, so a change to one needs the same change in the other.
 */
#include "TessorySharing/keys/SharingDeviceKeys.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <ostream>

namespace tessory::sharing {
namespace {

curve::PrivateKey fromScalarOrInvalidKey(platform::ByteView scalar) {
    try {
        return curve::PrivateKey::fromScalar(curve::Curve::p256, scalar);
    } catch (const curve::EllipticCurveError&) {
        throw SharingError(SharingErrorCase::invalidKey);
    }
}

std::pair<curve::PrivateKey, curve::PrivateKey> readProtectedRepresentation(platform::ByteView bytes) {
    // The length is tested first, so an empty view is refused before bytes[0] is read. The slices
    // below then fill the form exactly: byte 0 is the version, 1 to 32 the signing scalar, 33 to
    // 64 the agreement scalar.
    if (bytes.size() != SharingDeviceKeys::kProtectedRepresentationBytes ||
        bytes[0] != SharingDeviceKeys::kProtectedRepresentationVersion) {
        throw SharingError(SharingErrorCase::invalidKey);
    }
    return {fromScalarOrInvalidKey(bytes.subspan(1, 32)), fromScalarOrInvalidKey(bytes.subspan(33, 32))};
}

} // namespace

SharingDeviceKeys::SharingDeviceKeys()
    : SharingDeviceKeys(curve::PrivateKey::generate(curve::Curve::p256),
                        curve::PrivateKey::generate(curve::Curve::p256)) {}

// The parameters are already moved from when the texts are made, so the points are read from the
// members. The class declares the keys ahead of the texts, and that declaration order must stay,
// since it decides what is constructed first.
SharingDeviceKeys::SharingDeviceKeys(curve::PrivateKey signing, curve::PrivateKey agreement)
    : signing_(std::move(signing)), agreement_(std::move(agreement)),
      signingPublicKey_(SharingWire::base64(signing_.publicPoint())),
      agreementPublicKey_(SharingWire::base64(agreement_.publicPoint())) {
    if (signing_.publicPoint() == agreement_.publicPoint()) throw SharingError(SharingErrorCase::invalidKey);
}

SharingDeviceKeys::SharingDeviceKeys(platform::ByteView protectedRepresentation)
    : SharingDeviceKeys(readProtectedRepresentation(protectedRepresentation)) {}

SharingDeviceKeys::SharingDeviceKeys(std::pair<curve::PrivateKey, curve::PrivateKey> keys)
    : SharingDeviceKeys(std::move(keys.first), std::move(keys.second)) {}

curve::SecretBytes SharingDeviceKeys::protectedRepresentation() const {
    curve::SecretBytes buffer;
    // Reserving keeps both scalars in one allocation, the one Wipe clears; growth would move them
    // and leave the earlier block outside its reach.
    buffer.reserve(kProtectedRepresentationBytes);
    buffer.push_back(kProtectedRepresentationVersion);
    buffer.insert(buffer.end(), signing_.scalar().begin(), signing_.scalar().end());
    buffer.insert(buffer.end(), agreement_.scalar().begin(), agreement_.scalar().end());
    return buffer;
}

std::ostream& operator<<(std::ostream& stream, const SharingDeviceKeys&) {
    return stream << SharingDeviceKeys::description();
}

std::ostream& operator<<(std::ostream& stream, const SharingDeviceProof&) {
    return stream << SharingDeviceProof::description();
}

} // namespace tessory::sharing

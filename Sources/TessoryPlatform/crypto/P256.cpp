/*
 * Checks whether bytes received as a P-256 public key encode a real curve point, using one shared
 * OpenSSL group.
 */
#include "TessoryPlatform/crypto/P256.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>

namespace tessory::platform {
namespace {

// The group is built on the first call, after OpenSSL is prepared, and lives until exit. Null if
// it could not be built; the check then answers false.
const EC_GROUP* p256Group() noexcept {
    static const std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group = [] {
        prepareCryptoLibrary();
        return std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)>(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                                   &EC_GROUP_free);
    }();
    return group.get();
}

} // namespace

bool isP256UncompressedPoint(ByteView bytes) noexcept {
    // The length is tested first, so reading bytes[0] is valid even for empty input.
    if (bytes.size() != kP256UncompressedPointBytes || bytes[0] != 0x04) return false;
    const EC_GROUP* group = p256Group();
    if (group == nullptr) return false;
    // Freed on every return path below.
    const std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group), &EC_POINT_free);
    if (!point) return false;
    // oct2point checks that the coordinates are below p and that the point lies on the curve.
    if (EC_POINT_oct2point(group, point.get(), bytes.data(), bytes.size(), nullptr) != 1) return false;
    return EC_POINT_is_on_curve(group, point.get(), nullptr) == 1 && EC_POINT_is_at_infinity(group, point.get()) == 0;
}

} // namespace tessory::platform

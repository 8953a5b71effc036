/*
 * Wraps OpenSSL's curve functions so that callers see only raw bytes: each operation builds its
 * OpenSSL objects, uses them and frees them on the way out. Both ways of making a PrivateKey end
 * in fromScalar, which computes the public point from the scalar, so the two halves match.
 * Agreement and signing rebuild an OpenSSL key from those halves through keyFrom, while points
 * from outside pass isPoint first. The only shared state is the pair of curve groups, made on
 * first use and then only read.
 */
#include "TessorySharing/primitives/EllipticCurve.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>

namespace tessory::sharing::curve {
namespace {

// The free function is part of the type, so the smart pointers below store no extra function
// pointer. Numbers use BN_clear_free, which wipes them, because they may hold a private scalar.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* pointer) const noexcept { Free(pointer); }
};
using Number = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_clear_free>>;
using NumberContext = std::unique_ptr<BN_CTX, Freer<BN_CTX, BN_CTX_free>>;
using Point = std::unique_ptr<EC_POINT, Freer<EC_POINT, EC_POINT_free>>;
using Group = std::unique_ptr<EC_GROUP, Freer<EC_GROUP, EC_GROUP_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using ParameterBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Parameters = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM, OSSL_PARAM_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG, ECDSA_SIG_free>>;

// OPENSSL_free is a macro and cannot be a template argument of Freer, hence a deleter of its own.
struct OpenSslFree {
    void operator()(unsigned char* pointer) const noexcept { OPENSSL_free(pointer); }
};

[[noreturn]] void refuse(const char* what) { throw EllipticCurveError(what); }

// The function-local statics are initialised once even with several threads calling, and the
// library is prepared before either group is made. The first call makes both groups, whichever
// curve it asks for. The result is borrowed and must not be freed by the caller.
const EC_GROUP* groupOf(Curve curve) {
    static const Group p256 = [] {
        platform::prepareCryptoLibrary();
        return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    }();
    static const Group p521 = [] {
        platform::prepareCryptoLibrary();
        return Group(EC_GROUP_new_by_curve_name(NID_secp521r1));
    }();
    const EC_GROUP* group = curve == Curve::p256 ? p256.get() : p521.get();
    if (group == nullptr) refuse("the curve is unavailable");
    return group;
}

const char* groupName(Curve curve) noexcept { return curve == Curve::p256 ? "P-256" : "P-521"; }

// With a null scalar the result is a public key, otherwise a key pair. The point is not compared
// with the scalar here, so callers pass either a PrivateKey's own point or one that publicKeyFrom
// has checked.
Key keyFrom(Curve curve, const BIGNUM* scalar, platform::ByteView publicPoint) {
    const ParameterBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder) refuse("no parameter builder");
    // The builder keeps pointers to the scalar and the point, not copies, so both must stay alive
    // until OSSL_PARAM_BLD_to_param has run.
    if (OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName(curve), 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicPoint.data(),
                                         publicPoint.size()) != 1 ||
        (scalar != nullptr && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1)) {
        refuse("the key parameters were refused");
    }
    const Parameters parameters(OSSL_PARAM_BLD_to_param(builder.get()));
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!parameters || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          parameters.get()) != 1) {
        refuse("the key was refused");
    }
    return Key(key);
}

Key publicKeyFrom(Curve curve, platform::ByteView point) {
    if (!isPoint(curve, point)) refuse("not a point on the curve");
    return keyFrom(curve, nullptr, point);
}

} // namespace

std::size_t scalarBytes(Curve curve) noexcept { return curve == Curve::p256 ? 32 : 66; }
std::size_t pointBytes(Curve curve) noexcept { return 1 + 2 * scalarBytes(curve); }

bool isPoint(Curve curve, platform::ByteView point) noexcept {
    try {
        // For P-256 this demands 65 bytes: 0x04, then 32 of x and 32 of y. Compressed points,
        // which OpenSSL would decode, are refused here, as is the one-byte encoding of infinity.
        // The size test comes first, so point[0] is not read from an empty view.
        if (point.size() != pointBytes(curve) || point[0] != 0x04) return false;
        const EC_GROUP* group = groupOf(curve);
        const Point decoded(EC_POINT_new(group));
        return decoded && EC_POINT_oct2point(group, decoded.get(), point.data(), point.size(), nullptr) == 1 &&
            EC_POINT_is_on_curve(group, decoded.get(), nullptr) == 1 &&
            EC_POINT_is_at_infinity(group, decoded.get()) == 0;
    } catch (...) {
        return false;
    }
}

PrivateKey PrivateKey::fromScalar(Curve curve, platform::ByteView scalar) {
    if (scalar.size() != scalarBytes(curve)) refuse("a scalar of the wrong length");
    const EC_GROUP* group = groupOf(curve);
    const Number number(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
    if (!number) refuse("no number");
    // Asks OpenSSL for its constant-time paths where it has them, as the number is secret.
    BN_set_flags(number.get(), BN_FLG_CONSTTIME);
    // Zero would give the point at infinity, and a scalar of n or more would repeat the public
    // point of a smaller one.
    if (BN_is_zero(number.get()) || BN_cmp(number.get(), EC_GROUP_get0_order(group)) >= 0) {
        refuse("a scalar outside 1 ... n - 1");
    }
    const NumberContext numbers(BN_CTX_new());
    const Point point(EC_POINT_new(group));
    platform::Bytes publicPoint(pointBytes(curve));
    // The scalar in the third argument multiplies the curve's generator; the two null arguments
    // leave out a second point. The encoded length must match exactly, since publicPoint is used
    // at its full size from here on.
    if (!numbers || !point || EC_POINT_mul(group, point.get(), number.get(), nullptr, nullptr, numbers.get()) != 1 ||
        EC_POINT_point2oct(group, point.get(), POINT_CONVERSION_UNCOMPRESSED, publicPoint.data(), publicPoint.size(),
                           numbers.get()) != publicPoint.size()) {
        refuse("the public point was not made");
    }
    return PrivateKey(curve, SecretBytes(scalar.begin(), scalar.end()), std::move(publicPoint));
}

PrivateKey PrivateKey::generate(Curve curve) {
    SecretBytes scalar(scalarBytes(curve));
    // Rejection sampling: P-256's order is close to 2^256, so a draw is almost
    // never refused; for P-521 the top byte keeps only its lowest bit.
    for (;;) {
        platform::fillSecureRandom(scalar);
        // 66 bytes hold 528 bits but the order of P-521 has 521. Without the mask only about one
        // draw in 128 would fall below the order.
        if (curve == Curve::p521) scalar[0] &= 0x01;
        try {
            return fromScalar(curve, scalar);
        } catch (const EllipticCurveError&) {}
    }
}

SecretBytes PrivateKey::agree(platform::ByteView peerPoint) const {
    const Number number(BN_bin2bn(scalar_.data(), static_cast<int>(scalar_.size()), nullptr));
    if (!number) refuse("no number");
    const Key own = keyFrom(curve_, number.get(), publicPoint_);
    // A peer point off the curve is refused here, before the derivation uses the scalar.
    const Key peer = publicKeyFrom(curve_, peerPoint);
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    SecretBytes secret(scalarBytes(curve_));
    // The length goes in as the buffer's capacity and comes back as the bytes written. OpenSSL
    // pads the x coordinate to the field size, so even one with leading zeros fills all 32 or 66
    // bytes.
    std::size_t length = secret.size();
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size()) {
        refuse("the key agreement failed");
    }
    return secret;
}

platform::Bytes PrivateKey::signSha256(platform::ByteView message) const {
    if (curve_ != Curve::p256) refuse("signatures are P-256 only");
    const Number number(BN_bin2bn(scalar_.data(), static_cast<int>(scalar_.size()), nullptr));
    if (!number) refuse("no number");
    const Key own = keyFrom(curve_, number.get(), publicPoint_);
    const DigestContext digest(EVP_MD_CTX_new());
    // A P-256 signature in DER takes at most 72 bytes: two integers of up to 33 bytes with 2 of
    // header each, and 2 for the sequence. So 80 is enough.
    platform::Bytes der(80);
    std::size_t length = der.size();
    if (!digest || EVP_DigestSignInit(digest.get(), nullptr, EVP_sha256(), nullptr, own.get()) != 1 ||
        EVP_DigestSign(digest.get(), der.data(), &length, message.data(), message.size()) != 1) {
        refuse("the signature was not made");
    }
    const unsigned char* cursor = der.data();
    const Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
    platform::Bytes raw(64);
    // DER drops leading zeros, so each number is padded back on the left: an r of 31 bytes is
    // written as 0x00 and then those 31. That keeps s at offset 32.
    if (!signature || BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw.data(), 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw.data() + 32, 32) != 32) {
        refuse("the signature was not read");
    }
    return raw;
}

// A malformed key, a signature of the wrong size and an OpenSSL failure all give false, just as a
// signature that does not match does; the caller cannot tell them apart.
bool verifySha256(platform::ByteView publicPoint, platform::ByteView message, platform::ByteView signature) noexcept {
    try {
        if (signature.size() != 64) return false;
        const Key key = publicKeyFrom(Curve::p256, publicPoint);
        Signature parsed(ECDSA_SIG_new());
        BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
        BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
        // ECDSA_SIG_set0 takes ownership of r and s when it succeeds, so they are freed by hand
        // only on this path. BN_free accepts null.
        if (!parsed || r == nullptr || s == nullptr || ECDSA_SIG_set0(parsed.get(), r, s) != 1) {
            BN_free(r);
            BN_free(s);
            return false;
        }
        unsigned char* der = nullptr;
        // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself, and derOwner then frees
        // it. The conversion is needed because EVP verification expects DER, not the raw pair.
        const int derLength = i2d_ECDSA_SIG(parsed.get(), &der);
        if (derLength <= 0) return false;
        const std::unique_ptr<unsigned char, OpenSslFree> derOwner(der);
        const DigestContext digest(EVP_MD_CTX_new());
        // OpenSSL may return a negative value for an error, so only exactly 1 counts as verified.
        return digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
            EVP_DigestVerify(digest.get(), der, static_cast<std::size_t>(derLength), message.data(), message.size()) ==
            1;
    } catch (...) {
        return false;
    }
}

} // namespace tessory::sharing::curve

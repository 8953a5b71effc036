/*
 * Checks a device's answers with OpenSSL alone: keys, salts and signatures arrive as base64url
 * text and are decoded and length-checked before OpenSSL sees them. The possession check runs the
 * key agreement of FakeServerKey, derives a key from its secret and compares tags; the signature
 * check rebuilds the signer's key through the same point parser that the agreement uses. Malformed
 * input gives an empty result or false, while a failure to make the server's own key throws.
 */
#include "TestSupport/FakeDeviceProof.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <array>
#include <stdexcept>

namespace tessory::testing {

namespace {

// Big-endian, like the s half of a raw signature, so the two can be compared byte by byte from the
// front.
constexpr std::array<std::uint8_t, 32> kHalfOrderP256 = {
    0x7f, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xde, 0x73, 0x7d, 0x56, 0xd3, 0x8b, 0xcf, 0x42, 0x79, 0xdc, 0xe5, 0x61, 0x7e, 0x31, 0x92, 0xa8};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::optional<platform::Bytes> fromBase64Url(std::string_view text) { return platform::tryBase64UrlDecode(text); }

// A public key of the curve from its uncompressed point; none for anything else.
Pkey peerKey(std::string_view text) {
    const auto point = fromBase64Url(text);
    // An uncompressed P-256 point is the byte 0x04, then x and y of 32 bytes each: 1 + 32 + 32 =
    // 65. A 33-byte compressed point is refused here.
    if (!point || point->size() != 65 || (*point)[0] != 0x04) return nullptr;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    // The builder keeps only a reference to these octets until OSSL_PARAM_BLD_to_param copies
    // them, so `point` must outlive that call.
    OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point->data(), point->size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    if (context == nullptr || EVP_PKEY_fromdata_init(context) <= 0 ||
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) {
        // A failure becomes an empty key rather than an early return, so the frees below run on
        // both paths.
        key = nullptr;
    }
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    Pkey owned(key);
    // fromdata takes any octets; the point must lie on the curve.
    if (owned) {
        EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(owned.get(), nullptr);
        const bool onCurve = check != nullptr && EVP_PKEY_public_check(check) == 1;
        EVP_PKEY_CTX_free(check);
        if (!onCurve) return nullptr;
    }
    return owned;
}

// Copies the digest into Bytes so that one HMAC's result can be the key of the next.
platform::Bytes hmacBytes(platform::ByteView key, platform::ByteView data) {
    const auto digest = platform::hmacSha256(key, data);
    return platform::Bytes(digest.begin(), digest.end());
}

} // namespace

// Defined here so that the header needs no OpenSSL types. The destructor and moves are defaulted
// below for the same reason: unique_ptr can only delete a complete Key.
struct FakeServerKey::Key {
    Pkey key;
};

FakeServerKey::FakeServerKey() : key_(std::make_unique<Key>()) {
    key_->key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key_->key) throw std::runtime_error("P-256 key generation failed");
    std::array<unsigned char, 65> point{};
    std::size_t length = 0;
    // `length` returns the bytes written; anything but 65 would not be the uncompressed form that
    // peerKey accepts.
    if (EVP_PKEY_get_octet_string_param(key_->key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(),
                                        &length) != 1 ||
        length != point.size()) {
        throw std::runtime_error("P-256 public key unavailable");
    }
    publicKey_ = platform::base64UrlEncode(platform::ByteView(point.data(), point.size()));
}

FakeServerKey::~FakeServerKey() = default;
FakeServerKey::FakeServerKey(FakeServerKey&&) noexcept = default;
FakeServerKey& FakeServerKey::operator=(FakeServerKey&&) noexcept = default;

std::optional<platform::Bytes> FakeServerKey::agree(std::string_view peerPublicKey) const {
    const Pkey peer = peerKey(peerPublicKey);
    if (!peer) return std::nullopt;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_->key.get(), nullptr);
    platform::Bytes secret(32);
    // Both an input and an output: the buffer's size going in, the secret's length coming out.
    std::size_t length = secret.size();
    const bool derived = context != nullptr && EVP_PKEY_derive_init(context) > 0 &&
        EVP_PKEY_derive_set_peer(context, peer.get()) > 0 && EVP_PKEY_derive(context, secret.data(), &length) > 0 &&
        length == 32;
    EVP_PKEY_CTX_free(context);
    if (!derived) return std::nullopt;
    return secret;
}

namespace fakeproof {

// Tag "T" with fields "ab" and "" gives T, 00 00 00 02, a, b, 00 00 00 00. The lengths keep {"ab",
// "c"} apart from {"a", "bc"}.
platform::Bytes frame(std::string_view tag, const std::vector<std::string>& fields) {
    platform::Bytes output(tag.begin(), tag.end());
    for (const auto& field : fields) {
        const auto size = static_cast<std::uint32_t>(field.size());
        for (const int shift : {24, 16, 8, 0}) output.push_back(static_cast<std::uint8_t>(size >> shift));
        output.insert(output.end(), field.begin(), field.end());
    }
    return output;
}

bool possessionHolds(const FakeServerKey& server, std::string_view agreementPublicKey, std::string_view salt,
                     platform::ByteView transcript, std::string_view agreementProof) {
    const auto shared = server.agree(agreementPublicKey);
    const auto saltBytes = fromBase64Url(salt);
    if (!shared || !saltBytes) return false;
    // HKDF-SHA256 with one block of output.
    const platform::Bytes prk = hmacBytes(*saltBytes, *shared);
    platform::Bytes info(transcript.begin(), transcript.end());
    // The block counter of HKDF's expand step: the first block is HMAC(prk, info, 0x01), and its
    // 32 bytes are the whole key.
    info.push_back(0x01);
    const platform::Bytes key = hmacBytes(prk, info);
    // Compared as text, so the proof must be spelled exactly as base64UrlEncode writes it.
    return platform::base64UrlEncode(hmacBytes(key, transcript)) == agreementProof;
}

bool signatureHolds(std::string_view signingPublicKey, platform::ByteView message, std::string_view signature) {
    const auto raw = fromBase64Url(signature);
    if (!raw || raw->size() != 64) return false;
    // The low form only: s at most n / 2.
    for (std::size_t index = 0; index < 32; ++index) {
        // The first differing byte decides: s starting with 0x80 is refused, with 0x10 accepted.
        // If all 32 are equal, s is exactly the limit and passes.
        if ((*raw)[32 + index] != kHalfOrderP256[index]) {
            if ((*raw)[32 + index] > kHalfOrderP256[index]) return false;
            break;
        }
    }
    const Pkey key = peerKey(signingPublicKey);
    if (!key) return false;
    ECDSA_SIG* parts = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(raw->data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(raw->data() + 32, 32, nullptr);
    // The signature object takes over r and s, so freeing `parts` frees them too.
    ECDSA_SIG_set0(parts, r, s);
    unsigned char* der = nullptr;
    // EVP_DigestVerify expects the signature in DER, not raw. With a null `der`, OpenSSL allocates
    // the buffer, which OPENSSL_free releases below.
    const int derLength = i2d_ECDSA_SIG(parts, &der);
    ECDSA_SIG_free(parts);
    if (derLength <= 0) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool holds = context != nullptr &&
        EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context, der, static_cast<std::size_t>(derLength), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    OPENSSL_free(der);
    return holds;
}

} // namespace fakeproof

} // namespace tessory::testing

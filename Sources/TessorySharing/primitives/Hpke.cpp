/*
 * Implements HPKE's base mode on top of the curve keys and OpenSSL's HMAC and AES-GCM. Sender and
 * recipient each reach the same shared secret from the Diffie-Hellman value, the sender's
 * ephemeral point and the recipient's point, and ContextMaker::make turns it into a key, a base
 * nonce and an exporter secret. Sealing and opening take the sequence number from the caller, who
 * must not seal two messages under one number in the same context. Curve errors during set-up are
 * turned into HpkeError.
 */
#include "TessorySharing/primitives/Hpke.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <memory>
#include <string_view>

namespace tessory::sharing::hpke {
namespace {

[[noreturn]] void refuse(const char* what) { throw HpkeError(what); }

void append(SecretBytes& to, platform::ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
void append(SecretBytes& to, std::string_view text) { append(to, platform::asBytes(text)); }
// Writes the low width bytes, most significant first: 32 with width 2 becomes 0x00 0x20.
void appendNumber(SecretBytes& to, std::uint64_t value, std::size_t width) {
    for (std::size_t index = width; index-- > 0;) to.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

const EVP_MD* digestOf(Kdf kdf) noexcept { return kdf == Kdf::sha256 ? EVP_sha256() : EVP_sha512(); }
std::size_t digestBytes(Kdf kdf) noexcept { return kdf == Kdf::sha256 ? 32 : 64; }
Kdf kemKdf(Kem kem) noexcept { return kem == Kem::p256Sha256 ? Kdf::sha256 : Kdf::sha512; }
curve::Curve kemCurve(Kem kem) noexcept { return kem == Kem::p256Sha256 ? curve::Curve::p256 : curve::Curve::p521; }
std::size_t keyBytes(Aead aead) noexcept { return aead == Aead::aes128Gcm ? 16 : 32; }
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

SecretBytes hmac(Kdf kdf, platform::ByteView key, platform::ByteView data) {
    SecretBytes out(digestBytes(kdf));
    unsigned int length = 0;
    static constexpr std::uint8_t kEmptyKey = 0;
    // An empty view may hold a null pointer, so an empty key is passed as a real address with
    // length 0, and the byte there is not read.
    if (HMAC(digestOf(kdf), key.empty() ? &kEmptyKey : key.data(), static_cast<int>(key.size()), data.data(),
             data.size(), out.data(), &length) == nullptr ||
        length != out.size()) {
        refuse("the HMAC failed");
    }
    return out;
}

SecretBytes expand(Kdf kdf, platform::ByteView prk, platform::ByteView info, std::size_t length) {
    // The block counter is a single byte starting at 1, which allows 255 blocks: 8160 bytes with
    // SHA-256, 16320 with SHA-512.
    if (length > 255 * digestBytes(kdf)) refuse("too long an expansion");
    SecretBytes out;
    SecretBytes block;
    // Each block is the HMAC of the previous block, the info and the counter; the first has no
    // previous block. For 48 bytes with SHA-256 the loop makes two blocks, 64 bytes, and the
    // resize below cuts them to 48.
    for (std::uint8_t counter = 1; out.size() < length; ++counter) {
        SecretBytes input(block.begin(), block.end());
        append(input, info);
        input.push_back(counter);
        block = hmac(kdf, prk, input);
        append(out, block);
    }
    out.resize(length);
    return out;
}

// The identifiers that bind every derivation to one KEM or one whole suite.
SecretBytes kemSuiteID(Kem kem) {
    SecretBytes id;
    append(id, "KEM");
    appendNumber(id, static_cast<std::uint16_t>(kem), 2);
    return id;
}
SecretBytes hpkeSuiteID(const Suite& suite) {
    SecretBytes id;
    append(id, "HPKE");
    appendNumber(id, static_cast<std::uint16_t>(suite.kem), 2);
    appendNumber(id, static_cast<std::uint16_t>(suite.kdf), 2);
    appendNumber(id, static_cast<std::uint16_t>(suite.aead), 2);
    return id;
}

// The salt is the HMAC key and the input keying material comes last in the data. The version,
// suite and label in front keep derivations for different purposes apart, so changing any of them
// breaks agreement with the other side.
SecretBytes labeledExtract(Kdf kdf, platform::ByteView suiteID, platform::ByteView salt, std::string_view label,
                           platform::ByteView ikm) {
    SecretBytes input;
    append(input, "HPKE-v1");
    append(input, suiteID);
    append(input, label);
    append(input, ikm);
    return hmac(kdf, salt, input);
}

SecretBytes labeledExpand(Kdf kdf, platform::ByteView suiteID, platform::ByteView prk, std::string_view label,
                          platform::ByteView info, std::size_t length) {
    SecretBytes input;
    // The length is part of the input, so asking for 16 bytes does not give the first half of what
    // asking for 32 gives. It fits two bytes, because expand refuses anything above 16320.
    appendNumber(input, length, 2);
    append(input, "HPKE-v1");
    append(input, suiteID);
    append(input, label);
    append(input, info);
    return expand(kdf, prk, input, length);
}

// Uses the hash that belongs to the KEM, which may differ from the suite's own KDF. The shared
// secret is as long as that hash, 32 or 64 bytes.
SecretBytes extractAndExpand(Kem kem, platform::ByteView dh, platform::ByteView kemContext) {
    const SecretBytes suiteID = kemSuiteID(kem);
    const Kdf kdf = kemKdf(kem);
    const SecretBytes prk = labeledExtract(kdf, suiteID, {}, "eae_prk", dh);
    return labeledExpand(kdf, suiteID, prk, "shared_secret", kemContext, digestBytes(kdf));
}

// Both sides must join the points in this order, ephemeral first. The sender passes the
// recipient's point as it was given, the recipient its own public point.
SecretBytes kemContext(platform::ByteView enc, platform::ByteView recipientPoint) {
    SecretBytes context(enc.begin(), enc.end());
    append(context, recipientPoint);
    return context;
}

const EVP_CIPHER* cipherOf(Aead aead) noexcept {
    return aead == Aead::aes128Gcm ? EVP_aes_128_gcm() : EVP_aes_256_gcm();
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

struct ContextMaker {
    static Context make(const Suite& suite, SecretBytes sharedSecret, platform::ByteView info) {
        const SecretBytes suiteID = hpkeSuiteID(suite);
        // Base mode has no pre-shared key, but the hash of its empty identifier still enters the
        // schedule and cannot be left out.
        const SecretBytes pskIDHash = labeledExtract(suite.kdf, suiteID, {}, "psk_id_hash", {});
        const SecretBytes infoHash = labeledExtract(suite.kdf, suiteID, {}, "info_hash", info);
        SecretBytes keyScheduleContext{0x00}; // base mode
        append(keyScheduleContext, pskIDHash);
        append(keyScheduleContext, infoHash);
        // The shared secret is the salt here, and the empty pre-shared key is the input material.
        // Swapping the two would give other keys.
        const SecretBytes secret = labeledExtract(suite.kdf, suiteID, sharedSecret, "secret", {});
        Context context;
        context.suite_ = suite;
        context.key_ = labeledExpand(suite.kdf, suiteID, secret, "key", keyScheduleContext, keyBytes(suite.aead));
        context.baseNonce_ = labeledExpand(suite.kdf, suiteID, secret, "base_nonce", keyScheduleContext, kNonceBytes);
        context.exporterSecret_ =
            labeledExpand(suite.kdf, suiteID, secret, "exp", keyScheduleContext, digestBytes(suite.kdf));
        // Moved only now, as the extraction above still reads it.
        context.sharedSecret_ = std::move(sharedSecret);
        return context;
    }

    // XORs the base nonce with the sequence number, written big-endian over 12 bytes. Sequence
    // 258, 0x0102, changes byte 10 by 0x01 and byte 11 by 0x02.
    static std::array<std::uint8_t, kNonceBytes> nonce(const Context& context, std::uint64_t sequence) {
        std::array<std::uint8_t, kNonceBytes> nonce{};
        for (std::size_t index = 0; index < kNonceBytes; ++index) {
            const std::size_t shift = kNonceBytes - 1 - index;
            // The sequence has only 8 bytes, so the first 4 nonce bytes stay as they are. Without
            // the test the shift would reach 64 bits or more, which is undefined.
            const auto sequenceByte = shift < 8 ? static_cast<std::uint8_t>(sequence >> (8 * shift)) : 0;
            nonce[index] = static_cast<std::uint8_t>(context.baseNonce_[index] ^ sequenceByte);
        }
        return nonce;
    }
};

// Returns the ciphertext with the 16-byte tag behind it, so 100 bytes of plaintext give 116.
platform::Bytes Context::seal(std::uint64_t sequence, platform::ByteView aad, platform::ByteView plaintext) const {
    const auto nonce = ContextMaker::nonce(*this, sequence);
    const CipherContext cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    platform::Bytes out(plaintext.size() + kTagBytes);
    int length = 0;
    int finalLength = 0;
    // A null output pointer marks the data as additional, authenticated but not encrypted, and it
    // has to go in before the plaintext. The length it reports is overwritten by the plaintext's
    // update, so the size check counts ciphertext only. The tag can be read only after the final
    // step.
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), cipherOf(suite_.aead), nullptr, key_.data(), nonce.data()) != 1 ||
        (!aad.empty() &&
         EVP_EncryptUpdate(cipher.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) ||
        EVP_EncryptUpdate(cipher.get(), out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())) !=
            1 ||
        EVP_EncryptFinal_ex(cipher.get(), out.data() + length, &finalLength) != 1 ||
        static_cast<std::size_t>(length + finalLength) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + plaintext.size()) != 1) {
        refuse("the seal failed");
    }
    return out;
}

SecretBytes Context::open(std::uint64_t sequence, platform::ByteView aad, platform::ByteView ciphertext) const {
    // Anything shorter than a tag would make the subtraction below wrap around. The message is the
    // same as for a failed tag, so the two look alike to the caller.
    if (ciphertext.size() < kTagBytes) refuse("the open failed");
    const auto nonce = ContextMaker::nonce(*this, sequence);
    const std::size_t bodyBytes = ciphertext.size() - kTagBytes;
    const CipherContext cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    SecretBytes out(bodyBytes);
    std::array<std::uint8_t, kTagBytes> tag{};
    std::copy(ciphertext.begin() + static_cast<std::ptrdiff_t>(bodyBytes), ciphertext.end(), tag.begin());
    int length = 0;
    int finalLength = 0;
    // The tag must be set before EVP_DecryptFinal_ex, which is the step that compares it. Until
    // that succeeds, out holds plaintext that has not been authenticated.
    if (!cipher || EVP_DecryptInit_ex(cipher.get(), cipherOf(suite_.aead), nullptr, key_.data(), nonce.data()) != 1 ||
        (!aad.empty() &&
         EVP_DecryptUpdate(cipher.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) ||
        EVP_DecryptUpdate(cipher.get(), out.data(), &length, ciphertext.data(), static_cast<int>(bodyBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), out.data() + length, &finalLength) != 1) {
        // Wipes whatever was decrypted before the tag was refused, so none of it outlives the
        // failure.
        platform::cleanseMemory(out.data(), out.size());
        refuse("the open failed");
    }
    return out;
}

// Depends on neither the sequence number nor the messages, so both sides get the same bytes for
// the same context and length at any time.
SecretBytes Context::exportSecret(platform::ByteView exporterContext, std::size_t length) const {
    return labeledExpand(suite_.kdf, hpkeSuiteID(suite_), exporterSecret_, "sec", exporterContext, length);
}

Sender setupBaseSender(const Suite& suite, platform::ByteView recipientPublicPoint, platform::ByteView info,
                       const std::optional<curve::PrivateKey>& ephemeral) {
    const curve::Curve curveOfKem = kemCurve(suite.kem);
    try {
        // A supplied ephemeral key makes the result repeatable: the same key, recipient and info
        // give the same encryption key and nonces again. Without one, a new key is drawn for each
        // call.
        const curve::PrivateKey drawn = ephemeral ? *ephemeral : curve::PrivateKey::generate(curveOfKem);
        if (drawn.curve() != curveOfKem) refuse("an ephemeral key of another curve");
        const SecretBytes dh = drawn.agree(recipientPublicPoint);
        // Refers into drawn, which lives until the return statement has built the Sender.
        const platform::Bytes& enc = drawn.publicPoint();
        SecretBytes sharedSecret = extractAndExpand(suite.kem, dh, kemContext(enc, recipientPublicPoint));
        return Sender{enc, ContextMaker::make(suite, std::move(sharedSecret), info)};
    } catch (const curve::EllipticCurveError&) {
        refuse("the encapsulation failed");
    }
}

// A wrong info or recipient key is not noticed here, since the set-up has nothing to compare with;
// it shows when open refuses the tag. An enc that is not a point on the KEM's curve does fail
// here, in agree.
Context setupBaseRecipient(const Suite& suite, platform::ByteView enc, const curve::PrivateKey& recipient,
                           platform::ByteView info) {
    if (recipient.curve() != kemCurve(suite.kem)) refuse("a recipient key of another curve");
    try {
        const SecretBytes dh = recipient.agree(enc);
        SecretBytes sharedSecret = extractAndExpand(suite.kem, dh, kemContext(enc, recipient.publicPoint()));
        return ContextMaker::make(suite, std::move(sharedSecret), info);
    } catch (const curve::EllipticCurveError&) {
        refuse("the decapsulation failed");
    }
}

} // namespace tessory::sharing::hpke

/*
 * Seals a JSON value into a blob and opens a blob back into payload bytes, with the protection
 * chosen by data classification. Sealing picks a tier, encodes the value canonically and adds a
 * SHA-256 digest, an HMAC or AES-GCM encryption; opening checks tier and proof before it hands out
 * the payload, which parsePayload turns into JSON. Both directions build the bytes they bind with
 * header and framed, so a change to either stops existing blobs from opening. The state kept
 * between calls is the opener's cipher, keyed at its first encrypted blob.
 */
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace tessory::storage {

namespace {

using PersistenceProtectionServiceCode = PersistenceProtectionError::Case;
using platform::Bytes;
using platform::ByteView;

// Part of every header and so of every proof: another text here makes existing blobs fail their
// check.
constexpr std::string_view kHeaderFormat = "tessory.persistence.protection.v1";
// Fills the reference field of a header without a key, so that the header has four parts in every
// tier.
constexpr std::string_view kNoKey = "no-key";

// EVP_CIPHER_CTX_free also clears the key state held in the context, so no separate wipe is
// needed.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Fetched once: an implicit fetch on every initialisation costs more than
// sealing a small row.
const EVP_CIPHER* aes256Gcm() {
    // Initialised once, even with concurrent first calls, and kept for the life of the process. A
    // failed fetch is remembered too, and each later call then uses the built-in cipher.
    static EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return fetched != nullptr ? fetched : EVP_aes_256_gcm();
}

CipherContext newCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
    return context;
}

// OpenSSL takes lengths as int. The callers use this inside their chains of cipher calls, so an
// oversized length leaves as payloadTooLarge and not as the chain's own error.
int checkedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) throw PersistenceProtectionError(PersistenceProtectionServiceCode::payloadTooLarge);
    return static_cast<int>(size);
}

// A request can raise the tier but not lower it. With sensitiveOperational, no request gives
// encrypted and a request for authenticated throws policyViolation; with publicOperational, a
// request for encrypted is granted. The comparison needs the tiers ordered from weakest to
// strongest.
PersistenceProtectionTier resolvedTier(PersistenceDataClassification classification,
                                       std::optional<PersistenceProtectionTier> requested) {
    const auto lowest = lowestAdmittedTier(classification);
    if (!lowest) throw PersistenceProtectionError(PersistenceProtectionServiceCode::credentialMaterialProhibited);
    const auto tier = requested.value_or(*lowest);
    if (tier < *lowest) throw PersistenceProtectionError(PersistenceProtectionServiceCode::policyViolation);
    return tier;
}

Bytes canonicalEncode(const nlohmann::json& value) {
    try {
        return platform::canonicalJsonBytes(value);
    } catch (const platform::CanonicalJsonError&) {
        throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
    }
}

// Same loop as the platform's comparison: every byte is visited, no early exit.
bool constantTimeEqual(ByteView left, ByteView right) noexcept {
    // Only the lengths decide this early return, so its timing tells nothing about the content.
    if (left.size() != right.size()) return false;
    std::uint8_t accumulated = 0;
    for (std::size_t index = 0; index < left.size(); ++index) {
        // A differing bit stays set through all later steps: 0x5A against 0x5B leaves 0x01, and
        // the result can no longer be zero.
        accumulated |= static_cast<std::uint8_t>(left[index] ^ right[index]);
    }
    return accumulated == 0;
}

// Returns the caller's own context, not a copy, so the result is valid only as long as that
// context.
const PersistenceProtectionKeyContext&
requireMatchingKey(const PersistenceProtectionKeyContext* keyContext,
                   const std::optional<PersistenceProtectionKeyReference>& reference) {
    if (keyContext == nullptr) throw PersistenceProtectionError(PersistenceProtectionServiceCode::keyRequired);
    if (!reference || !(*reference == keyContext->reference())) {
        throw PersistenceProtectionError(PersistenceProtectionServiceCode::keyReferenceMismatch);
    }
    return *keyContext;
}

// GCM adds no padding, so the ciphertext is as long as the plaintext.
struct SealedBox {
    Bytes nonce;
    Bytes ciphertext;
    Bytes tag;
};

// Draws a new random nonce on every call, because GCM loses its protection when a nonce repeats
// under the same key. The associated data is authenticated but not returned; the opener has to
// rebuild the same bytes.
SealedBox aesGcmSeal(ByteView key, ByteView associatedData, ByteView plaintext) {
    SealedBox box{platform::secureRandomBytes(ProtectedPersistenceBlob::kNonceBytes), Bytes(plaintext.size()),
                  Bytes(ProtectedPersistenceBlob::kTagBytes)};
    const auto context = newCipherContext();
    // The associated data call stores a length here as well. The payload call overwrites it, so
    // the sum checked below counts ciphertext only.
    int written = 0;
    int finalWritten = 0;
    // The order is fixed: cipher, nonce length, then key and nonce, since the length must be known
    // when the nonce is read. Associated data, passed with a null output, goes before the
    // plaintext, and the tag exists only after the final step. The first failure stops the chain.
    const bool sealed = EVP_EncryptInit_ex(context.get(), aes256Gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(box.nonce.size()), nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), box.nonce.data()) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &written, associatedData.data(),
                          checkedLength(associatedData.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), box.ciphertext.data(), &written, plaintext.data(),
                          checkedLength(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), box.ciphertext.data() + written, &finalWritten) == 1 &&
        static_cast<std::size_t>(written + finalWritten) == plaintext.size() &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(box.tag.size()), box.tag.data()) == 1;
    if (!sealed) throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
    return box;
}

// Borrows the digest, so the callers keep it in a named local while they compare.
ByteView view(const platform::Sha256Digest& digest) { return {digest.data(), digest.size()}; }

} // namespace

// An empty result means that no tier will do, and both sealing and opening refuse it. A value
// outside the enumeration gets the same answer.
std::optional<PersistenceProtectionTier> lowestAdmittedTier(PersistenceDataClassification classification) noexcept {
    switch (classification) {
    case PersistenceDataClassification::publicOperational: return PersistenceProtectionTier::integrityOnly;
    case PersistenceDataClassification::privateOperational: return PersistenceProtectionTier::authenticated;
    case PersistenceDataClassification::sensitiveOperational: return PersistenceProtectionTier::encrypted;
    case PersistenceDataClassification::credentialMaterial: return std::nullopt;
    }
    return std::nullopt;
}

// Puts an 8-byte length before each part, so different splits of the same text give different
// bytes: "ab", "c" and "a", "bc" both take 19 bytes but differ in their lengths.
Bytes PersistenceProtectionService::framed(std::initializer_list<ByteView> parts) {
    std::size_t total = 0;
    for (const auto part : parts) total += 8 + part.size();
    Bytes output;
    output.reserve(total);
    for (const auto part : parts) {
        const auto length = static_cast<std::uint64_t>(part.size());
        // Most significant byte first, whatever the machine's byte order: a length of 300 becomes
        // six zero bytes, then 0x01 and 0x2C.
        for (int shift = 56; shift >= 0; shift -= 8) output.push_back(static_cast<std::uint8_t>(length >> shift));
        output.insert(output.end(), part.begin(), part.end());
    }
    return output;
}

// Binds format, schema version, tier and key reference into the proof, so a blob whose tier or
// reference was altered no longer verifies.
Bytes PersistenceProtectionService::header(PersistenceProtectionTier tier,
                                           const std::optional<PersistenceProtectionKeyReference>& keyReference) {
    const std::string schema = std::to_string(ProtectedPersistenceBlob::kSchemaVersion);
    // Views the caller's reference without copying it; framed copies the bytes before this
    // function returns.
    const std::string_view reference = keyReference ? std::string_view(keyReference->rawValue()) : kNoKey;
    return framed({platform::asBytes(kHeaderFormat), platform::asBytes(schema), platform::asBytes(toRaw(tier)),
                   platform::asBytes(reference)});
}

ProtectedPersistenceBlob PersistenceProtectionService::seal(const nlohmann::json& value,
                                                            PersistenceDataClassification classification,
                                                            std::optional<PersistenceProtectionTier> requested,
                                                            const PersistenceProtectionKeyContext* keyContext) {
    // Comes before encoding, so prohibited data or a tier that is too low is refused without the
    // value being serialised.
    const auto tier = resolvedTier(classification, requested);
    Bytes payload = canonicalEncode(value);
    // The limit applies to the encoded bytes, and a payload of exactly that size passes.
    // parsePayload reads with the same limit.
    if (payload.size() > ProtectedPersistenceBlob::kMaximumBodyBytes) {
        throw PersistenceProtectionError(PersistenceProtectionServiceCode::payloadTooLarge);
    }

    switch (tier) {
    case PersistenceProtectionTier::integrityOnly: {
        // The digest is taken before the payload is moved into the blob below. The temporary
        // header lives until the end of this statement, long enough for framed to copy it. A key
        // context passed for this tier is ignored.
        const auto digest = platform::sha256(framed({header(tier, std::nullopt), payload}));
        return ProtectedPersistenceBlob(ProtectedPersistenceBlob::kSchemaVersion, tier, std::nullopt, std::nullopt,
                                        std::move(payload), Bytes(digest.begin(), digest.end()));
    }
    case PersistenceProtectionTier::authenticated: {
        if (keyContext == nullptr) throw PersistenceProtectionError(PersistenceProtectionServiceCode::keyRequired);
        // The payload itself stays readable in the body; the key only protects it against change.
        const auto code =
            platform::hmacSha256(keyContext->key(), framed({header(tier, keyContext->reference()), payload}));
        return ProtectedPersistenceBlob(ProtectedPersistenceBlob::kSchemaVersion, tier, keyContext->reference(),
                                        std::nullopt, std::move(payload), Bytes(code.begin(), code.end()));
    }
    case PersistenceProtectionTier::encrypted: {
        if (keyContext == nullptr) throw PersistenceProtectionError(PersistenceProtectionServiceCode::keyRequired);
        // The header goes in as associated data, which ties the ciphertext to its tier and key
        // reference.
        auto box = aesGcmSeal(keyContext->key(), header(tier, keyContext->reference()), payload);
        return ProtectedPersistenceBlob(ProtectedPersistenceBlob::kSchemaVersion, tier, keyContext->reference(),
                                        std::move(box.nonce), std::move(box.ciphertext), std::move(box.tag));
    }
    }
    // Reached only with a tier value outside the enumeration.
    throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
}

// Makes an opener for this one blob, so the cipher is keyed anew on each call. A caller with many
// blobs under one key saves that by keeping an opener.
Bytes PersistenceProtectionService::openPayload(const ProtectedPersistenceBlob& blob,
                                                PersistenceDataClassification expectedClassification,
                                                const PersistenceProtectionKeyContext* keyContext) {
    return PersistenceProtectionOpener(keyContext).openPayload(blob, expectedClassification);
}

// A GCM context keyed once; each blob sets only its nonce, which starts the
// cipher afresh, so nothing of one blob carries over to the next.
struct PersistenceProtectionOpener::Cipher {
    CipherContext context = newCipherContext();
    // The same for every blob opened here, since openPayload first checks that the blob names this
    // key's reference.
    Bytes associatedData;

    explicit Cipher(const PersistenceProtectionKeyContext& keyContext)
        : associatedData(
              PersistenceProtectionService::header(PersistenceProtectionTier::encrypted, keyContext.reference())) {
        // The nonce is left null at this point: the key is set once and open supplies the nonce of
        // each blob.
        const bool keyed = EVP_DecryptInit_ex(context.get(), aes256Gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN,
                                static_cast<int>(ProtectedPersistenceBlob::kNonceBytes), nullptr) == 1 &&
            EVP_DecryptInit_ex(context.get(), nullptr, nullptr, keyContext.key().data(), nullptr) == 1;
        if (!keyed) throw PersistenceProtectionError(PersistenceProtectionServiceCode::authenticationFailed);
    }

    // Needs a blob with a nonce, which openPayload checks before the call.
    Bytes open(const ProtectedPersistenceBlob& blob) {
        const Bytes& ciphertext = blob.body();
        // A copy, because the control call below takes a pointer to non-const data.
        Bytes tag = blob.proof();
        Bytes plaintext(ciphertext.size());
        int written = 0;
        int finalWritten = 0;
        // Setting the nonce restarts the context, also after a blob that failed. The expected tag
        // must be set before the final step, which is where it is verified; until then the
        // decrypted bytes are unproven.
        const bool opened = EVP_DecryptInit_ex(context.get(), nullptr, nullptr, nullptr, blob.nonce()->data()) == 1 &&
            EVP_DecryptUpdate(context.get(), nullptr, &written, associatedData.data(),
                              checkedLength(associatedData.size())) == 1 &&
            EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(),
                              checkedLength(ciphertext.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) == 1 &&
            static_cast<std::size_t>(written + finalWritten) == ciphertext.size();
        // Throws before the plaintext is returned, so bytes that failed the check do not reach the
        // caller. A wrong key, an altered header field and altered ciphertext all end here alike.
        if (!opened) throw PersistenceProtectionError(PersistenceProtectionServiceCode::authenticationFailed);
        return plaintext;
    }
};

// Keeps only the pointer, so the context must outlive the opener. Null is accepted and is enough
// for integrityOnly blobs; the other tiers then throw keyRequired.
PersistenceProtectionOpener::PersistenceProtectionOpener(const PersistenceProtectionKeyContext* keyContext)
    : keyContext_(keyContext) {}

// Defined here, where Cipher is a complete type, as the destruction of cipher_ requires.
PersistenceProtectionOpener::~PersistenceProtectionOpener() = default;

// Changes cipher_ and the context within it without a lock, so calls on one opener must not
// overlap.
Bytes PersistenceProtectionOpener::openPayload(const ProtectedPersistenceBlob& blob,
                                               PersistenceDataClassification expectedClassification) {
    const auto lowest = lowestAdmittedTier(expectedClassification);
    if (!lowest) throw PersistenceProtectionError(PersistenceProtectionServiceCode::credentialMaterialProhibited);
    // The blob states its own tier, so it is held against what the caller expects: an
    // authenticated blob is refused where sensitiveOperational is expected, while a higher tier
    // than needed is accepted.
    if (blob.tier() < *lowest) throw PersistenceProtectionError(PersistenceProtectionServiceCode::policyViolation);

    using Service = PersistenceProtectionService;
    switch (blob.tier()) {
    case PersistenceProtectionTier::integrityOnly: {
        const auto digest =
            platform::sha256(Service::framed({Service::header(blob.tier(), std::nullopt), blob.body()}));
        // The body is returned only after this check, as it is in the tier below.
        if (!constantTimeEqual(view(digest), blob.proof())) throw PersistenceProtectionError(PersistenceProtectionServiceCode::integrityMismatch);
        return blob.body();
    }
    case PersistenceProtectionTier::authenticated: {
        const auto& context = requireMatchingKey(keyContext_, blob.keyReference());
        // Uses the context's reference, which the line above has proved equal to the blob's, so
        // the header matches the one made by sealing.
        const auto code = platform::hmacSha256(
            context.key(), Service::framed({Service::header(blob.tier(), context.reference()), blob.body()}));
        if (!constantTimeEqual(view(code), blob.proof())) {
            throw PersistenceProtectionError(PersistenceProtectionServiceCode::authenticationFailed);
        }
        return blob.body();
    }
    case PersistenceProtectionTier::encrypted: {
        const auto& context = requireMatchingKey(keyContext_, blob.keyReference());
        if (!blob.nonce()) throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
        // Built at the first encrypted blob, so openers that meet only other tiers never set up a
        // cipher. Reuse is correct because keyContext_ is the only source of its key. If
        // construction throws, cipher_ stays empty and the next call tries again.
        if (!cipher_) cipher_ = std::make_unique<Cipher>(context);
        return cipher_->open(blob);
    }
    }
    throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
}

// Takes the bytes that openPayload returned and does no proof check of its own. Reader errors are
// translated, so callers see the same error type as from opening.
nlohmann::json PersistenceProtectionService::parsePayload(const Bytes& payload) {
    try {
        return platform::parseStrictJson(platform::toString(payload),
                                         {.maximumBytes = ProtectedPersistenceBlob::kMaximumBodyBytes});
    } catch (const platform::JsonReadError&) {
        throw PersistenceProtectionError(PersistenceProtectionServiceCode::invalidEncoding);
    }
}

} // namespace tessory::storage

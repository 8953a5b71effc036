/*
 * Decodes the Base64 signature, then hands key, message and signature to OpenSSL for a one-shot
 * Ed25519 check; a step that fails answers false before the next one runs.
 */
#include "Updates/engine/UpdateSignature.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include <openssl/evp.h>

#include <memory>

namespace tessory::updates {

bool verifyUpdateSignature(platform::ByteView publicKey, platform::ByteView message, std::string_view signatureBase64) {
    if (publicKey.size() != kEd25519PublicKeyBytes) return false;
    const auto begin = signatureBase64.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return false;
    const auto end = signatureBase64.find_last_not_of(" \t\r\n");
    const auto signature = platform::tryBase64Decode(signatureBase64.substr(begin, end - begin + 1));
    if (!signature || signature->size() != kEd25519SignatureBytes) return false;

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means verified. OpenSSL reports a mismatch as 0 and may report other errors as a
    // negative number, which a plain truth test would accept.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), message.data(), message.size()) == 1;
}

} // namespace tessory::updates

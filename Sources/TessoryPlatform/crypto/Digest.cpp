#include "TessoryPlatform/crypto/Digest.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>
#include <utility>

namespace tessory::platform {

namespace {
// Before main, so that no other library's initialisation of OpenSSL comes first.
[[maybe_unused]] const bool cryptoPrepared = prepareCryptoLibrary();

// The implementation fetched once: with EVP_sha256() every digest would look
// it up again in the provider tables. OpenSSL keeps its state until the
// process is gone (see prepareCryptoLibrary), so it is never freed.
const EVP_MD* sha256Algorithm() {
    static const EVP_MD* const algorithm = [] {
        prepareCryptoLibrary();
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}
} // namespace

Sha256Digest sha256(ByteView data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, sha256Algorithm(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

std::string sha256Hex(ByteView data) { return hexLower(sha256(data)); }

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
    auto* context = static_cast<EVP_MD_CTX*>(context_);
    if (context == nullptr || EVP_DigestInit_ex(context, sha256Algorithm(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw std::runtime_error("SHA-256 failed");
    }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

Sha256Stream::Sha256Stream(Sha256Stream&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

Sha256Stream& Sha256Stream::operator=(Sha256Stream&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

void Sha256Stream::update(ByteView data) {
    if (context_ == nullptr || EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data.data(), data.size()) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
}

Sha256Digest Sha256Stream::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (context_ == nullptr || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

Sha256Digest hmacSha256(ByteView key, ByteView data) {
    Sha256Digest mac{};
    unsigned int length = 0;
    // OpenSSL wants a non-null key pointer even for an empty key.
    static const std::uint8_t emptyKey = 0;
    const void* keyPointer = key.empty() ? &emptyKey : key.data();
    if (HMAC(EVP_sha256(), keyPointer, static_cast<int>(key.size()), data.data(), data.size(), mac.data(), &length) ==
            nullptr ||
        length != mac.size()) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return mac;
}

std::string hmacSha256Hex(ByteView key, ByteView data) { return hexLower(hmacSha256(key, data)); }

std::string hexLower(ByteView data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(data.size() * 2, '\0');
    for (std::size_t index = 0; index < data.size(); ++index) {
        text[2 * index] = digits[data[index] >> 4];
        text[2 * index + 1] = digits[data[index] & 0x0F];
    }
    return text;
}

namespace {
int hexValue(char character) noexcept {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}
} // namespace

std::optional<Bytes> hexDecode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes(text.size() / 2);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const int high = hexValue(text[2 * index]);
        const int low = hexValue(text[2 * index + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[index] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return bytes;
}

bool constantTimeEquals(ByteView a, ByteView b) noexcept {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tessory::platform

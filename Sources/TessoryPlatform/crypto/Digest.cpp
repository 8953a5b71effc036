#include "TessoryPlatform/crypto/Digest.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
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

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t rotateRight(std::uint32_t value, int count) noexcept {
    return (value >> count) | (value << (32 - count));
}

void compress(std::array<std::uint32_t, 8>& hash, const std::uint8_t* block) noexcept {
    std::array<std::uint32_t, 64> schedule{};
    for (std::size_t index = 0; index < 16; ++index) {
        schedule[index] = (std::uint32_t{block[4 * index]} << 24) | (std::uint32_t{block[4 * index + 1]} << 16) |
                          (std::uint32_t{block[4 * index + 2]} << 8) | std::uint32_t{block[4 * index + 3]};
    }
    for (std::size_t index = 16; index < 64; ++index) {
        const auto w15 = schedule[index - 15];
        const auto w2 = schedule[index - 2];
        const auto s0 = rotateRight(w15, 7) ^ rotateRight(w15, 18) ^ (w15 >> 3);
        const auto s1 = rotateRight(w2, 17) ^ rotateRight(w2, 19) ^ (w2 >> 10);
        schedule[index] = schedule[index - 16] + s0 + schedule[index - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = hash;
    for (std::size_t index = 0; index < 64; ++index) {
        const auto s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const auto choice = (e & f) ^ (~e & g);
        const auto t1 = h + s1 + choice + kRoundConstants[index] + schedule[index];
        const auto s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

struct SmallState {
    std::array<std::uint32_t, 8> hash = kInitialHash;
    std::array<std::uint8_t, 64> block{};
    std::size_t blockLength = 0;
    std::uint64_t totalLength = 0;
};

void absorb(SmallState& state, ByteView data) noexcept {
    state.totalLength += data.size();
    std::size_t offset = 0;
    if (state.blockLength > 0) {
        const auto taken = std::min(data.size(), state.block.size() - state.blockLength);
        std::copy_n(data.data(), taken, state.block.data() + state.blockLength);
        state.blockLength += taken;
        offset = taken;
        if (state.blockLength < state.block.size()) return;
        compress(state.hash, state.block.data());
        state.blockLength = 0;
    }
    for (; data.size() - offset >= 64; offset += 64) compress(state.hash, data.data() + offset);
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset), data.end(), state.block.begin());
    state.blockLength = data.size() - offset;
}

Sha256Digest conclude(SmallState& state) noexcept {
    const std::uint64_t bits = state.totalLength * 8;
    state.block[state.blockLength++] = 0x80;
    if (state.blockLength > 56) {
        std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(state.blockLength), state.block.end(), 0);
        compress(state.hash, state.block.data());
        state.blockLength = 0;
    }
    std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(state.blockLength), state.block.begin() + 56, 0);
    for (int index = 0; index < 8; ++index) {
        state.block[56 + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(bits >> (56 - 8 * index));
    }
    compress(state.hash, state.block.data());
    Sha256Digest digest{};
    for (std::size_t index = 0; index < 8; ++index) {
        digest[4 * index] = static_cast<std::uint8_t>(state.hash[index] >> 24);
        digest[4 * index + 1] = static_cast<std::uint8_t>(state.hash[index] >> 16);
        digest[4 * index + 2] = static_cast<std::uint8_t>(state.hash[index] >> 8);
        digest[4 * index + 3] = static_cast<std::uint8_t>(state.hash[index]);
    }
    return digest;
}
} // namespace

// Identifiers and records are digested here; OpenSSL's implementation, which
// uses the processor's SHA instructions, takes larger inputs, whose time it
// shortens several times over, and every stream.
Sha256Digest sha256(ByteView data) {
    if (data.size() <= kSmallInputLimit) {
        SmallState state;
        absorb(state, data);
        return conclude(state);
    }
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

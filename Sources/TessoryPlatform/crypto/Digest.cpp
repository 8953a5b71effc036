/*
 * Computes SHA-256 digests and HMACs and converts bytes to and from hexadecimal. A one-shot digest
 * splits by size: small input runs through absorb and then conclude on a state held on the stack,
 * larger input goes to OpenSSL in one call. A stream owns an OpenSSL context from construction to
 * destruction, takes its data through update and gives its result in finish. The hexadecimal
 * variants pass the byte results to hexLower. A failing OpenSSL call surfaces as
 * std::runtime_error, never as a partial digest.
 */
#include "TessoryPlatform/crypto/Digest.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TessoryPlatform/crypto/Sha256Blocks.hpp"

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
    // Built on first use, because another unit's static initialiser may ask for a digest before
    // cryptoPrepared above is set. The library is therefore prepared here again, ahead of the
    // fetch.
    static const EVP_MD* const algorithm = [] {
        prepareCryptoLibrary();
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        // Without a fetched implementation the built-in handle still works, at the cost of a
        // lookup per digest.
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}

// Between calls to absorb, blockLength stays below 64: a block that fills up is compressed at
// once. totalLength counts every byte taken in, since the padding must end with the message
// length.
struct SmallState {
    sha256blocks::State hash = sha256blocks::kInitialState;
    std::array<std::uint8_t, 64> block{};
    std::size_t blockLength = 0;
    std::uint64_t totalLength = 0;
};

// Tops up a partly filled block first, then compresses whole blocks straight from the input, and
// keeps the tail for later. With 10 bytes held and 150 given, 54 complete the block, one whole
// block of 64 follows, and 32 stay buffered.
void absorb(SmallState& state, ByteView data) noexcept {
    state.totalLength += data.size();
    std::size_t offset = 0;
    if (state.blockLength > 0) {
        const auto taken = std::min(data.size(), state.block.size() - state.blockLength);
        std::copy_n(data.data(), taken, state.block.data() + state.blockLength);
        state.blockLength += taken;
        offset = taken;
        // The input ran out before the block was full, so there is nothing to compress yet.
        if (state.blockLength < state.block.size()) return;
        sha256blocks::compress(state.hash, state.block.data(), 1);
        state.blockLength = 0;
    }
    const std::size_t wholeBlocks = (data.size() - offset) / 64;
    sha256blocks::compress(state.hash, data.data() + offset, wholeBlocks);
    offset += 64 * wholeBlocks;
    // The tail is under 64 bytes and the buffer is empty at this point, so it fits at the start.
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset), data.end(), state.block.begin());
    state.blockLength = data.size() - offset;
}

// Appends the SHA-256 padding, compresses what is left and writes out the state. It changes the
// state, so the state cannot take more data or be concluded again.
Sha256Digest conclude(SmallState& state) noexcept {
    const std::uint64_t bits = state.totalLength * 8;
    // There is room for this byte because absorb leaves at most 63 bytes in the block.
    state.block[state.blockLength++] = 0x80;
    // The last 8 bytes of the final block hold the length. A 55-byte message ends at 56 with its
    // marker and still fits; a 56-byte one reaches 57, so this block is zero-filled and compressed
    // and the length goes into another.
    if (state.blockLength > 56) {
        std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(state.blockLength), state.block.end(), 0);
        sha256blocks::compress(state.hash, state.block.data(), 1);
        state.blockLength = 0;
    }
    std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(state.blockLength), state.block.begin() + 56, 0);
    // Big-endian bit count: a 3-byte message gives 24, which lands in byte 63 with zeros before
    // it.
    for (int index = 0; index < 8; ++index) {
        state.block[56 + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(bits >> (56 - 8 * index));
    }
    sha256blocks::compress(state.hash, state.block.data(), 1);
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

// Identifiers and records are digested here, with the processor's SHA
// instructions where it has them; larger inputs and every stream go to
// OpenSSL, whose set-up only pays off for them.
Sha256Digest sha256(ByteView data) {
    // The limit is inclusive: 65536 bytes are digested here, 65537 by OpenSSL.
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
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(context);
        throw std::runtime_error("SHA-256 failed");
    }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

// The source is left with a null context: destroying it or assigning to it is fine, while update
// and finish on it throw.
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
        // The high half of the byte comes first: 0xAB becomes "ab".
        text[2 * index] = digits[data[index] >> 4];
        text[2 * index + 1] = digits[data[index] & 0x0F];
    }
    return text;
}

namespace {
// Returns -1 for anything that is not a hexadecimal digit, which hexDecode tests before it
// combines two values.
int hexValue(char character) noexcept {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}
} // namespace

// Empty text gives an empty buffer, not nullopt. One bad character anywhere discards the whole
// result.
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
    // Only the contents are compared in constant time; a difference in length returns at once.
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tessory::platform

/*
 * Holds secret bytes in a heap buffer of exactly size_ bytes, with a null buffer for size zero.
 * Buffers are released through wipe, which needs the full allocated size, so buffer_ and size_
 * must change together. Copying and truncating build a new object first and then move it in, and
 * the move assignment wipes the old buffer.
 */
#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>
#include <openssl/crypto.h>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace tessory::platform {

namespace {

std::unique_ptr<std::uint8_t[]> allocate(std::size_t size) {
    if (size == 0) return nullptr;
    return std::make_unique<std::uint8_t[]>(size); // value-initialised: zeros
}

// Frees the buffer but cannot reset the caller's size, so the caller must set it afterwards unless
// the object is ending.
void wipe(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size) noexcept {
    if (buffer && size > 0) OPENSSL_cleanse(buffer.get(), size);
    buffer.reset();
}

} // namespace

KeychainSecretBytes::KeychainSecretBytes(ByteView bytes) : buffer_(allocate(bytes.size())), size_(bytes.size()) {
    if (size_ > 0) std::copy(bytes.begin(), bytes.end(), buffer_.get());
}

KeychainSecretBytes KeychainSecretBytes::zeroed(std::size_t size) {
    KeychainSecretBytes secret;
    secret.buffer_ = allocate(size);
    secret.size_ = size;
    return secret;
}

KeychainSecretBytes::KeychainSecretBytes(const KeychainSecretBytes& other) : KeychainSecretBytes(other.bytes()) {}

KeychainSecretBytes& KeychainSecretBytes::operator=(const KeychainSecretBytes& other) {
    if (this != &other) {
        // Copying first means that a failed allocation throws while the old contents are still in
        // place.
        KeychainSecretBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

KeychainSecretBytes::KeychainSecretBytes(KeychainSecretBytes&& other) noexcept
    : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0)) {}

KeychainSecretBytes& KeychainSecretBytes::operator=(KeychainSecretBytes&& other) noexcept {
    if (this != &other) {
        // Assigning to the unique_ptr alone would free the old buffer with its contents intact, so
        // it is wiped first.
        wipe(buffer_, size_);
        buffer_ = std::move(other.buffer_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

KeychainSecretBytes::~KeychainSecretBytes() { wipe(buffer_, size_); }

void KeychainSecretBytes::truncate(std::size_t size) {
    if (size > size_) throw std::length_error("KeychainSecretBytes::truncate beyond the size");
    if (size == size_) return;
    // Cutting 32 bytes to 16 copies the first 16 into a new buffer; the move then wipes all 32 old
    // ones.
    KeychainSecretBytes shorter(bytes().first(size));
    *this = std::move(shorter);
}

void KeychainSecretBytes::clear() noexcept {
    wipe(buffer_, size_);
    size_ = 0;
}

bool operator==(const KeychainSecretBytes& a, const KeychainSecretBytes& b) noexcept {
    return constantTimeEquals(a.bytes(), b.bytes());
}

std::ostream& operator<<(std::ostream& stream, const KeychainSecretBytes&) {
    return stream << "KeychainSecretBytes(redacted)";
}

} // namespace tessory::platform

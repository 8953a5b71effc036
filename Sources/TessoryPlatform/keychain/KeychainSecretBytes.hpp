#pragma once
// The data of a keychain item: bytes that are wiped when released.
//
// Guarantees: every buffer this type allocates is overwritten with zeros
// (OPENSSL_cleanse, which the compiler cannot elide) before it is freed, on
// destruction, assignment and resize. The buffer never grows in place, so no
// stale copy is left behind by a reallocation. Printing shows no content.
// Does not guarantee: that copies the caller makes elsewhere are wiped, or that
// the pages are never swapped out.
// Thread-compatible, like a std::vector.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>

namespace tessory::platform {

class KeychainSecretBytes {
public:
    KeychainSecretBytes() noexcept = default;
    explicit KeychainSecretBytes(ByteView bytes);
    explicit KeychainSecretBytes(std::string_view text) : KeychainSecretBytes(asBytes(text)) {}
    // A zero-filled buffer of the given size, to be written through mutableBytes().
    static KeychainSecretBytes zeroed(std::size_t size);

    KeychainSecretBytes(const KeychainSecretBytes& other);
    KeychainSecretBytes& operator=(const KeychainSecretBytes& other);
    KeychainSecretBytes(KeychainSecretBytes&& other) noexcept;
    KeychainSecretBytes& operator=(KeychainSecretBytes&& other) noexcept;
    ~KeychainSecretBytes();

    ByteView bytes() const noexcept { return {buffer_.get(), size_}; }
    std::span<std::uint8_t> mutableBytes() noexcept { return {buffer_.get(), size_}; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The bytes as text, for callers that store UTF-8 documents (the copy is theirs to guard).
    std::string_view view() const noexcept { return {reinterpret_cast<const char*>(buffer_.get()), size_}; }

    // Keeps the first `size` bytes (size <= size()); the old buffer is wiped.
    void truncate(std::size_t size);
    // Wipes and releases the buffer.
    void clear() noexcept;

    // Compares in time independent of where the contents differ.
    friend bool operator==(const KeychainSecretBytes& a, const KeychainSecretBytes& b) noexcept;

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t size_ = 0;
};

// Prints "KeychainSecretBytes(redacted)": never the contents.
std::ostream& operator<<(std::ostream& stream, const KeychainSecretBytes& secret);

} // namespace tessory::platform

#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace tessory::platform {

namespace {
// Before main, so that no other library's initialisation of OpenSSL comes first.
[[maybe_unused]] const bool cryptoPreparedSecureRandom = prepareCryptoLibrary();
} // namespace

void fillSecureRandom(std::span<std::uint8_t> destination) {
    std::size_t offset = 0;
    while (offset < destination.size()) {
        const std::size_t chunk = std::min<std::size_t>(destination.size() - offset, INT_MAX);
        if (RAND_bytes(destination.data() + offset, static_cast<int>(chunk)) != 1) {
            throw std::runtime_error("secure random generator failed");
        }
        offset += chunk;
    }
}

Bytes secureRandomBytes(std::size_t count) {
    Bytes bytes(count);
    fillSecureRandom(bytes);
    return bytes;
}

} // namespace tessory::platform

#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace tessory::platform {

// The kernel's generator rather than OpenSSL's: the random identifiers made
// at start-up would otherwise set up OpenSSL's generator and its providers,
// a few megabytes of its pages, for a few bytes.
void fillSecureRandom(std::span<std::uint8_t> destination) {
    std::size_t offset = 0;
    while (offset < destination.size()) {
        // Up to 256 bytes are delivered whole once the pool is seeded; more
        // may come short when a signal arrives.
        const auto got = ::getrandom(destination.data() + offset, destination.size() - offset, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("secure random generator failed");
        }
        offset += static_cast<std::size_t>(got);
    }
}

Bytes secureRandomBytes(std::size_t count) {
    Bytes bytes(count);
    fillSecureRandom(bytes);
    return bytes;
}

} // namespace tessory::platform

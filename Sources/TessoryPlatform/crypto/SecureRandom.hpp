#pragma once
// Cryptographically secure random bytes, straight from the kernel's generator
// (getrandom), which blocks only until the kernel's pool was first seeded.
// Thread-safe. Throws std::runtime_error when the generator cannot deliver,
// never returns weak bytes.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>

namespace tessory::platform {

Bytes secureRandomBytes(std::size_t count);
void fillSecureRandom(std::span<std::uint8_t> destination);

} // namespace tessory::platform

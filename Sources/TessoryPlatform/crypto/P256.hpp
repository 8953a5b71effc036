#pragma once
// NIST P-256 (prime256v1) public points, for peers that exchange them in the
// uncompressed X9.63 form: 0x04, then the 32-byte big-endian x and y.
// Thread-safe: the curve is built once and only read afterwards.

#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::platform {

inline constexpr std::size_t kP256UncompressedPointBytes = 65;

// True for 65 bytes that begin with 0x04 and name a point on the curve (the
// point at infinity has no such form). Never throws.
bool isP256UncompressedPoint(ByteView bytes) noexcept;

} // namespace tessory::platform

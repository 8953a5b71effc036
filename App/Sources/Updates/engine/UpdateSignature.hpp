#pragma once
// Ed25519 signatures of the update feed and of every archive, checked with
// OpenSSL against the build's public key. There is no way around a check: a
// missing key, a missing signature or one that does not verify all refuse.
// Pure; any thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <string_view>

namespace tessory::updates {

inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// True only for a 32-byte key, a 64-byte signature (given in Base64, blanks
// around it allowed) and a signature that verifies over `message`.
bool verifyUpdateSignature(platform::ByteView publicKey, platform::ByteView message, std::string_view signatureBase64);

} // namespace tessory::updates

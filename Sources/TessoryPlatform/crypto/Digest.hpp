#pragma once
// SHA-256 and HMAC-SHA256 over bytes, and lower-case hexadecimal. Inputs up
// to kSmallInputLimit bytes are digested here, without OpenSSL: the few made
// at start-up would otherwise set up its providers, megabytes of its pages;
// larger ones and streams by OpenSSL.
// Thread-safe: every call is independent and keeps no state.

#include "TessoryPlatform/base/Bytes.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;
inline constexpr std::size_t kSmallInputLimit = 64 * 1024;

Sha256Digest sha256(ByteView data);
inline Sha256Digest sha256(std::string_view text) { return sha256(asBytes(text)); }

// Lower-case hexadecimal of the digest, 64 characters.
std::string sha256Hex(ByteView data);
inline std::string sha256Hex(std::string_view text) { return sha256Hex(asBytes(text)); }

// SHA-256 over data handed in pieces, for callers that must stop between
// chunks (a cancellation check) or never hold the whole input at once.
// Move-only; not thread-safe.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(Sha256Stream&& other) noexcept;
    Sha256Stream& operator=(Sha256Stream&& other) noexcept;
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(ByteView data);
    // The digest of everything given so far. Requires: called once.
    Sha256Digest finish();

private:
    void* context_; // EVP_MD_CTX
};

Sha256Digest hmacSha256(ByteView key, ByteView data);
std::string hmacSha256Hex(ByteView key, ByteView data);

// Lower-case hexadecimal, two characters a byte.
std::string hexLower(ByteView data);

// Reads hexadecimal in either case; nullopt for an odd length or a non-hex character.
std::optional<Bytes> hexDecode(std::string_view text);

// Compares in time independent of where the inputs differ (for MACs and tokens).
bool constantTimeEquals(ByteView a, ByteView b) noexcept;

} // namespace tessory::platform

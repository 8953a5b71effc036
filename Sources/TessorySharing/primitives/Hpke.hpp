#pragma once
// HPKE (RFC 9180) in base mode: no pre-shared key, no sender authentication.
// Sharing seals with DHKEM(P-256, HKDF-SHA256), HKDF-SHA256 and AES-256-GCM;
// the other suites exist so the published vectors can check the same code.
// Every failure, of the input or of OpenSSL, throws HpkeError; a failed open
// says nothing about why. Keys and secrets sit in wiped buffers. Values; any
// thread.

#include "TessorySharing/primitives/EllipticCurve.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace tessory::sharing::hpke {

using curve::SecretBytes;

enum class Kem : std::uint16_t { p256Sha256 = 0x0010, p521Sha512 = 0x0012 };
enum class Kdf : std::uint16_t { sha256 = 0x0001, sha512 = 0x0003 };
enum class Aead : std::uint16_t { aes128Gcm = 0x0001, aes256Gcm = 0x0002 };

struct Suite {
    Kem kem;
    Kdf kdf;
    Aead aead;
};

inline constexpr Suite kSharingSuite{Kem::p256Sha256, Kdf::sha256, Aead::aes256Gcm};

class HpkeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Context {
public:
    // The AEAD of the message at `sequence`: the ciphertext with its 16-byte tag appended.
    platform::Bytes seal(std::uint64_t sequence, platform::ByteView aad, platform::ByteView plaintext) const;
    SecretBytes open(std::uint64_t sequence, platform::ByteView aad, platform::ByteView ciphertext) const;
    SecretBytes exportSecret(platform::ByteView exporterContext, std::size_t length) const;

    platform::ByteView key() const noexcept { return {key_.data(), key_.size()}; }
    platform::ByteView baseNonce() const noexcept { return {baseNonce_.data(), baseNonce_.size()}; }
    platform::ByteView exporterSecret() const noexcept { return {exporterSecret_.data(), exporterSecret_.size()}; }
    platform::ByteView sharedSecret() const noexcept { return {sharedSecret_.data(), sharedSecret_.size()}; }

private:
    friend struct ContextMaker;
    Suite suite_{};
    SecretBytes sharedSecret_;
    SecretBytes key_;
    SecretBytes baseNonce_;
    SecretBytes exporterSecret_;
};

struct Sender {
    platform::Bytes enc;
    Context context;
};

// Encapsulates to the recipient's public point; `ephemeral` fixes the
// ephemeral key (the vectors' skEm), else a fresh one is drawn.
Sender setupBaseSender(const Suite& suite, platform::ByteView recipientPublicPoint, platform::ByteView info,
                       const std::optional<curve::PrivateKey>& ephemeral = std::nullopt);
Context setupBaseRecipient(const Suite& suite, platform::ByteView enc, const curve::PrivateKey& recipient,
                           platform::ByteView info);

} // namespace tessory::sharing::hpke

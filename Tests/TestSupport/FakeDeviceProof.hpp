#pragma once
// The service's side of a sharing device's registration, for the fake
// account service: its ephemeral key for one challenge, the challenge's
// possession transcript, and the checks of the device's answer (the
// possession tag made from the key agreement with that ephemeral key, the
// candidate key's signature and, for a rotation, the previous key's). Written
// on OpenSSL apart from the client's code, so that the two check each other.

#include "TessoryPlatform/base/Bytes.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::testing {

class FakeServerKey {
public:
    FakeServerKey(); // a fresh P-256 key
    ~FakeServerKey();
    FakeServerKey(FakeServerKey&&) noexcept;
    FakeServerKey& operator=(FakeServerKey&&) noexcept;

    // The uncompressed point, unpadded base64url.
    const std::string& publicKey() const noexcept { return publicKey_; }
    // The 32-byte shared secret with a device's agreement key (base64url
    // point); nothing when the text is no point of the curve.
    std::optional<platform::Bytes> agree(std::string_view peerPublicKey) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
    std::string publicKey_;
};

namespace fakeproof {

// A frame of the sharing protocol: the tag, then each field as a 32-bit
// big-endian length and its bytes.
platform::Bytes frame(std::string_view tag, const std::vector<std::string>& fields);

// Whether `agreementProof` is the possession tag for `transcript`: HMAC-SHA256
// under HKDF-SHA256(salt, the shared secret, transcript), base64url.
bool possessionHolds(const FakeServerKey& server, std::string_view agreementPublicKey, std::string_view salt,
                     platform::ByteView transcript, std::string_view agreementProof);

// Whether `signature` (raw r‖s, base64url, s at most n / 2) is the key's
// ECDSA P-256 SHA-256 signature of `message`.
bool signatureHolds(std::string_view signingPublicKey, platform::ByteView message, std::string_view signature);

} // namespace fakeproof

} // namespace tessory::testing

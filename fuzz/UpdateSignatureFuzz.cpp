// Fuzzes the update signature check. The input is a 32-byte public key, one
// byte giving the length of the signature's text, that text (Base64, blanks
// allowed around it) and the signed message. The check must never crash or
// throw; a signature that verifies must stop verifying once the message
// changes, or once the key does.

#include "Updates/engine/UpdateSignature.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    if (size < updates::kEd25519PublicKeyBytes + 1) return 0;
    const platform::ByteView key(data, updates::kEd25519PublicKeyBytes);
    const std::size_t textLength = data[updates::kEd25519PublicKeyBytes];
    const std::size_t textStart = updates::kEd25519PublicKeyBytes + 1;
    if (size < textStart + textLength) return 0;
    const std::string_view signature(reinterpret_cast<const char*>(data + textStart), textLength);
    std::vector<std::uint8_t> message(data + textStart + textLength, data + size);

    if (!updates::verifyUpdateSignature(key, message, signature)) return 0;
    // Verified: the same signature over another message or key must fail.
    message.push_back(0);
    if (updates::verifyUpdateSignature(key, message, signature)) std::abort();
    message.pop_back();
    std::vector<std::uint8_t> otherKey(key.begin(), key.end());
    otherKey[0] ^= 1;
    if (updates::verifyUpdateSignature(otherKey, message, signature)) std::abort();
    // The check gives the same answer every time.
    if (!updates::verifyUpdateSignature(key, message, signature)) std::abort();
    return 0;
}

#pragma once
// The domain-separation tags of the sharing protocol's frames: upper-case
// words joined by underscores, a version word and a line feed. Every party
// (this client, the service, the peer device) must use exactly these bytes.

#include <string_view>

namespace tessory::sharing::SharingLabels {

// The associated data of a sealed envelope (the context's twenty fields): 24 bytes.
inline constexpr std::string_view authenticatedData = "QV_CHATGPT_SHARE_AAD_V1\n";
// The envelope's signed transcript: 30 bytes.
inline constexpr std::string_view signature = "QV_CHATGPT_SHARE_SIGNATURE_V1\n";
// A device's proof of possession over a challenge: 31 bytes.
inline constexpr std::string_view possessionProof = "QV_CHATGPT_SHARE_POSSESSION_V1\n";

// A candidate signing key's signature over a registration: 32 bytes.
inline constexpr std::string_view deviceSign = "QV_CHATGPT_SHARE_DEVICE_SIGN_V1\n";
// A previous signing key's signature over a key rotation: 34 bytes.
inline constexpr std::string_view deviceRotate = "QV_CHATGPT_SHARE_DEVICE_ROTATE_V1\n";
// The info input of every HPKE set-up: words and spaces, 37 bytes.
inline constexpr std::string_view hpkeInfo = "QV CHATGPT SHARE HPKE CREDENTIALS V1\n";

static_assert(authenticatedData.size() == 24 && signature.size() == 30 && possessionProof.size() == 31);
static_assert(deviceSign.size() == 32 && deviceRotate.size() == 34 && hpkeInfo.size() == 37);

} // namespace tessory::sharing::SharingLabels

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

static_assert(authenticatedData.size() == 24 && signature.size() == 30 && possessionProof.size() == 31);

} // namespace tessory::sharing::SharingLabels

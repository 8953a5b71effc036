#pragma once
// The one gate avatar images pass. validateServerPNG decides whether bytes
// from the account service are exactly the canonical PNG the service makes
// for the announced metadata: length and SHA-256 first, then the signature
// and header (8-bit RGBA, no interlace), then exactly IHDR, IDAT, IEND with
// valid CRCs, a zlib stream of stored deflate blocks of 65535 bytes (a
// shorter last one), filter None on every row and a valid Adler-32. Such a
// file is fully determined by its pixels. Throws
// ProfileAvatarNormalizationError (the first failing rule decides the case).
// Stateless: any thread.

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <cstdint>

namespace tessory::useraccounts::ProfileAvatarNormalizer {

inline constexpr std::size_t maximumSourceBytes = 5'242'880;
inline constexpr std::int64_t maximumSourceEdge = 4096;
inline constexpr std::int64_t maximumSourcePixels = 16'777'216;
inline constexpr std::int64_t maximumOutputEdge = 128;

void validateServerPNG(platform::ByteView png, const ProfileAvatarMetadata& metadata);

// Premultiplied RGBA8 to straight alpha, in place. Requires: a multiple of 4 bytes.
void restoreStraightAlpha(platform::Bytes& rgba8) noexcept;

} // namespace tessory::useraccounts::ProfileAvatarNormalizer

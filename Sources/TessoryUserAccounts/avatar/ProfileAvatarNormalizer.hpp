#pragma once
// The one gate avatar images pass; stateless, so any thread may call it.
//
// normalize turns a picked PNG or JPEG file into the only avatar form the
// system keeps, uploads and draws: at most 128 × 128 pixels, sRGB, RGBA8 with
// straight alpha, upright (the file's EXIF orientation applied), aspect ratio
// kept, never enlarged, never cropped or padded. Cheap refusals come first:
// the size, the format sniff and a structural walk of the raw bytes (one
// image only, no APNG, no Multi-Picture JPEG), then the stored dimensions
// (at most 4096 on a side and 16,777,216 pixels) and the orientation, all
// before any pixel memory is allocated. Decoding streams rows into a
// resampler (a large JPEG is decoded at a reduced scale), so a 4096 × 4096
// source never lives whole in memory, except an interlaced PNG (64 MiB). A
// progressive JPEG decoded at an eighth keeps one value a block (1.5 MiB at
// 4096 × 4096 without chroma subsampling); a smaller one (under 1024 on its
// longer edge) is held as coefficients, at most 8 MiB. An embedded
// ICC profile is converted to sRGB (relative colorimetric); without one the
// samples are taken as sRGB. Truncated or damaged pixel data fails; nothing
// is logged. Throws ProfileAvatarNormalizationError.
//
// validateServerPNG decides whether bytes from the account service are
// exactly the canonical PNG the service makes for the announced metadata:
// length and SHA-256 first, then the signature and header (8-bit RGBA, no
// interlace), then exactly IHDR, IDAT, IEND with valid CRCs, a zlib stream of
// stored deflate blocks of 65535 bytes (a shorter last one), filter None on
// every row and a valid Adler-32, and last that it normalises to the
// announced size. Such a file is fully determined by its pixels. Throws
// ProfileAvatarNormalizationError (the first failing rule decides the case).

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <cstdint>

namespace tessory::useraccounts::ProfileAvatarNormalizer {

inline constexpr std::size_t maximumSourceBytes = 5'242'880;
inline constexpr std::int64_t maximumSourceEdge = 4096;
inline constexpr std::int64_t maximumSourcePixels = 16'777'216;
inline constexpr std::int64_t maximumOutputEdge = 128;

// Requires nothing of the bytes: malformed input of any length is refused,
// never read past its end.
ProfileAvatarPixels normalize(platform::ByteView source);

void validateServerPNG(platform::ByteView png, const ProfileAvatarMetadata& metadata);

// Premultiplied RGBA8 to straight alpha, in place. Requires: a multiple of 4 bytes.
void restoreStraightAlpha(platform::Bytes& rgba8) noexcept;

} // namespace tessory::useraccounts::ProfileAvatarNormalizer

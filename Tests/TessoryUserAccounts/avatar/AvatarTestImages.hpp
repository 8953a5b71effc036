#pragma once
// Small avatar sources made in code: PNGs written with libpng, JPEGs with
// libjpeg (an EXIF APP1 segment and ICC APP2 segments inserted as cameras
// write them), EXIF blocks and ICC profiles made with lcms2.

#include "TessoryPlatform/base/Bytes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing {

struct AvatarPngOptions {
    // 6 RGBA, 2 RGB, 0 grey, 4 grey with alpha, 3 a palette of the pixels'
    // colours (at most 256) with their alpha in tRNS.
    int colourType = 6;
    int bitDepth = 8; // 16 for the colour types but the palette
    bool interlaced = false;
    platform::Bytes iccProfile{};
    platform::Bytes exif{}; // an eXIf chunk (TIFF header onwards)
    int compressionLevel = 1;
};

// `pixels` holds width × height × 4 bytes RGBA; grey types take R and A.
platform::Bytes encodeAvatarPng(std::uint32_t width, std::uint32_t height, const platform::Bytes& pixels,
                                const AvatarPngOptions& options = {});

// One scan of a progressive script: component indices, spectral band, bit positions.
struct AvatarJpegScan {
    std::vector<int> components;
    int start, end, high, low;
};

struct AvatarJpegOptions {
    bool grey = false;
    // The 4 bytes of each pixel written as C, M, Y, K (libjpeg adds the Adobe
    // marker, so readers take them as inverted: 255 = no ink).
    bool cmyk = false;
    unsigned restartRows = 0;
    int quality = 100;
    bool progressive = false;
    platform::Bytes iccProfile{};
    platform::Bytes exif{}; // after "Exif\0\0": the TIFF header onwards
    bool subsampled = false; // libjpeg's default 4:2:0 chroma, as cameras write
    // {h, v} of the first component, the others at 1 × 1 (so {2, 1} is 4:2:2);
    // {0, 0} leaves the choice to `subsampled`.
    std::array<int, 2> lumaSampling{0, 0};
    unsigned restartMcus = 0; // a restart interval counted in MCUs, ahead of restartRows
    bool rgbComponents = false; // R, G, B stored as they are (Adobe transform 0)
    bool ycck = false; // with cmyk: stored as Y, Cb, Cr, K (Adobe transform 2)
    std::vector<AvatarJpegScan> scans{}; // with progressive: in place of libjpeg's default script
};

// `pixels` holds width × height × 4 bytes RGBA (alpha ignored; grey takes R).
// Without `subsampled`, block-aligned flat areas keep their colour.
platform::Bytes encodeAvatarJpeg(std::uint32_t width, std::uint32_t height, const platform::Bytes& pixels,
                                 const AvatarJpegOptions& options = {});

// libjpeg's own decode at scale numerator / 8: RGBA pixels, or C, M, Y, K as
// stored for ink files. Throws std::runtime_error when libjpeg fails.
struct AvatarDecodedJpeg {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    platform::Bytes pixels;
};
AvatarDecodedJpeg decodeJpegWithLibjpeg(const platform::Bytes& jpeg, unsigned scaleNumerator);

// A JPEG's markers in order. A scan header is followed by its entropy-coded
// data, restart markers and stuffed bytes included, up to the next other marker.
struct AvatarJpegSegment {
    std::uint8_t marker; // the byte after FF
    platform::Bytes body; // after the length field; empty for SOI and EOI
    platform::Bytes entropyData;
};
std::vector<AvatarJpegSegment> avatarJpegSegments(const platform::Bytes& jpeg);
platform::Bytes avatarJpegOfSegments(const std::vector<AvatarJpegSegment>& segments);

struct AvatarPngChunk {
    std::string type;
    platform::Bytes data;
};
// A PNG's chunks after the signature, and a PNG made of chunks (CRCs computed).
std::vector<AvatarPngChunk> avatarPngChunks(const platform::Bytes& png);
platform::Bytes avatarPngOfChunks(const std::vector<AvatarPngChunk>& chunks);

// Pixels of seeded noise, so the entropy-coded data holds stuffed bytes.
platform::Bytes noiseAvatarPixels(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);

// A TIFF block whose first directory holds the orientation tag (SHORT,
// count 1) when `orientation` is given, in little- or big-endian order.
platform::Bytes exifWithOrientation(std::optional<std::uint16_t> orientation, bool bigEndian = false);

// An ICC profile with sRGB primaries and white but linear tone curves
// (gamma 1.0): its mid level 128 is sRGB 188. `grey` makes a grey profile.
platform::Bytes linearIccProfile(bool grey = false);
platform::Bytes srgbIccProfile();

// width × height pixels, all of one RGBA colour.
platform::Bytes flatAvatarPixels(std::uint32_t width, std::uint32_t height, std::uint8_t red, std::uint8_t green,
                                 std::uint8_t blue, std::uint8_t alpha = 255);

} // namespace tessory::testing

#pragma once
// The two decoders of picked avatars, over libpng and libjpeg-turbo (a
// progressive JPEG decoded at 1/8 goes from libjpeg's header to our own DC
// decoder). Each reads the header, hands it to a sink (which may refuse by
// throwing, before any pixel memory is allocated), then streams the decoded
// rows, 4 bytes a pixel, top to bottom in the file's stored orientation.
// Nothing is printed and nothing is kept between calls; any thread.
//
// Errors (ProfileAvatarNormalizationError): invalidContainer when the header
// cannot be read, decodeFailed when the pixels are truncated, corrupt or
// incomplete (a JPEG decoder warning counts); whatever the sink throws
// passes through unchanged.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>

namespace tessory::useraccounts::avatar {

// How the 4 bytes of a decoded pixel read.
enum class AvatarSampleLayout {
    rgba, // R, G, B and straight alpha
    cmyk, // C, M, Y, K, 0 = no ink
    invertedCmyk, // as Adobe writes it: 255 = no ink
};

struct AvatarImageHeader {
    std::uint32_t width = 0; // stored pixels per row
    std::uint32_t height = 0; // stored rows
    AvatarSampleLayout layout = AvatarSampleLayout::rgba;
    bool greyscale = false; // the file is grey: R = G = B in every decoded pixel
    platform::Bytes iccProfile; // the embedded profile, empty when there is none
};

class AvatarRowSink {
public:
    // The stored header; returns the smallest longer edge the rows must keep
    // (a JPEG decoder may then decode at a reduced scale). May throw.
    virtual std::uint32_t begin(const AvatarImageHeader& header) = 0;
    // The size of the rows that follow: exactly `height` calls of row().
    virtual void start(std::uint32_t width, std::uint32_t height) = 0;
    virtual void row(const std::uint8_t* pixels) = 0;

protected:
    ~AvatarRowSink() = default;
};

// Requires: the PNG walk accepted the data.
void decodePngAvatar(platform::ByteView png, AvatarRowSink& sink);
// Requires: the JPEG walk accepted the data.
void decodeJpegAvatar(platform::ByteView jpeg, AvatarRowSink& sink);

} // namespace tessory::useraccounts::avatar

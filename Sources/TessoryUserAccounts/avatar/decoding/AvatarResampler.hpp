#pragma once
// Our resampler for avatars: source rows stream in, one at a time, and a
// target of at most the source's size comes out; the source is never held
// whole (a few rows and the target's accumulators, a little over 256 KiB at
// 128 × 128). Not thread-safe; one per image.
//
// Downscaling runs in two separable stages, as high-quality image libraries
// do: an exact box average over whole source pixels reduces each axis by an
// integer factor to at most about twice the target, then a Catmull-Rom
// cubic, widened to the remaining scale, filters to the target. At equal
// sizes it copies (cubic weights 0, 1, 0). With `premultiply` the fourth
// byte is alpha: colours are weighted by it, and the result is premultiplied
// RGBA8 with every colour at most its alpha; otherwise the four channels are
// filtered alike (ink samples).

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <vector>

namespace tessory::useraccounts::avatar {

class AvatarResampler {
public:
    // Requires: all four sizes at least 1.
    AvatarResampler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t targetWidth,
                    std::uint32_t targetHeight, bool premultiply);

    // Requires: fewer than sourceHeight rows pushed so far; `row` holds
    // sourceWidth × 4 bytes.
    void pushRow(const std::uint8_t* row);

    std::uint32_t rowsPushed() const noexcept { return rowsPushed_; }

    // Requires: exactly sourceHeight rows pushed. targetWidth × targetHeight × 4 bytes.
    platform::Bytes finish();

private:
    struct Taps {
        std::vector<std::uint32_t> first;
        std::vector<std::uint32_t> count;
        std::vector<std::uint32_t> offset; // into weights
        std::vector<float> weights;
    };
    static Taps cubicTaps(std::uint32_t reducedSize, std::uint32_t targetSize, double reducedPerTarget);

    void pushIdentityRow(const std::uint8_t* row);
    void emitReducedRow();
    void filterReducedRow(const float* reduced);

    std::uint32_t sourceWidth_;
    std::uint32_t sourceHeight_;
    std::uint32_t targetWidth_;
    std::uint32_t targetHeight_;
    bool premultiply_;
    bool identity_;
    std::uint32_t boxX_ = 1;
    std::uint32_t boxY_ = 1;
    std::uint32_t reducedWidth_ = 0;
    std::uint32_t reducedHeight_ = 0;
    Taps horizontal_;
    Taps vertical_;
    std::vector<float> boxSums_; // reducedWidth × 4, the rows of the current vertical box
    std::uint32_t boxRows_ = 0; // rows in the current vertical box
    std::vector<float> reducedRow_; // reducedWidth × 4
    std::vector<float> filteredRow_; // targetWidth × 4
    std::vector<float> target_; // targetHeight × targetWidth × 4
    std::uint32_t reducedRowsDone_ = 0;
    std::uint32_t lowestOpenTargetRow_ = 0;
    std::uint32_t rowsPushed_ = 0;
    platform::Bytes identityOut_;
};

// The stored pixels (width × height × 4 bytes) turned upright for the EXIF
// orientation 1 … 8; 5 to 8 swap the sides. Throws
// ProfileAvatarNormalizationError(renderFailed) when the buffer does not hold
// exactly width × height × 4 bytes or the orientation is out of range.
platform::Bytes orientAvatarPixels(const platform::Bytes& stored, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t orientation);

} // namespace tessory::useraccounts::avatar

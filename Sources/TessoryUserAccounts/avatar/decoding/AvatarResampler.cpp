/*
 * Source rows stream through a box average, then a horizontal and a vertical cubic pass, and end
 * up added into a float target. The constructor works out the box factors and both weight tables.
 * pushRow sums pixels into the current box, emitReducedRow turns a full box into averages, and
 * filterReducedRow spreads these over the target rows whose windows cover them. finish rounds the
 * sums to bytes, so it has to follow the last source row. Equal source and target sizes bypass the
 * filters and gather bytes directly. A separate function turns stored pixels upright.
 */
#include "TessoryUserAccounts/avatar/decoding/AvatarResampler.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::useraccounts::avatar {
namespace {

// Catmull-Rom: the cubic with a = −0.5, support 2, interpolating (1 at 0,
// 0 at ±1 and ±2).
double catmullRom(double t) noexcept {
    constexpr double a = -0.5;
    t = std::fabs(t);
    // At t = 0.5 this gives 0.5625, and at t = 1.5 the next branch gives −0.0625, so the four
    // samples around a midpoint sum to 1. The negative outer part means a filtered value can leave
    // the range of its inputs.
    if (t < 1) return ((a + 2) * t - (a + 3)) * t * t + 1;
    if (t < 2) return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
    return 0;
}

// The clamp has to come before the cast: negative kernel weights can carry a sum below 0 or above
// 255, and converting such a float to 8 bits is undefined.
std::uint8_t toByte(float value) noexcept {
    const float rounded = std::nearbyint(value);
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

} // namespace

// Builds one axis's table: for each target sample, the run of reduced samples it reads and their
// weights, stored end to end and found through offset.
AvatarResampler::Taps AvatarResampler::cubicTaps(std::uint32_t reducedSize, std::uint32_t targetSize,
                                                 double reducedPerTarget) {
    Taps taps;
    // Shrinking stretches the kernel by the scale, so that samples between two target centres are
    // not skipped.
    const double widen = std::max(1.0, reducedPerTarget);
    const double support = 2 * widen;
    for (std::uint32_t out = 0; out < targetSize; ++out) {
        // Pixel centres sit at index + 0.5, hence both halves. At a scale of 2, target 0 has its
        // centre at 0.5 and a support of 4; the samples strictly between −3.5 and 4.5 are −3 … 4,
        // clamped to 0 … 4. The bounds are signed because they go negative at the near edge.
        const double centre = (out + 0.5) * reducedPerTarget - 0.5;
        const auto low = static_cast<std::int64_t>(std::floor(centre - support)) + 1;
        const auto high = static_cast<std::int64_t>(std::ceil(centre + support)) - 1;
        const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(low, 0, reducedSize - 1));
        const auto last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(high, first, reducedSize - 1));
        const auto offset = static_cast<std::uint32_t>(taps.weights.size());
        double total = 0;
        // Summed over the clamped window, so that dividing by it makes up for taps lost at an edge
        // and a flat area keeps its value there.
        for (std::uint32_t at = first; at <= last; ++at) total += catmullRom((at - centre) / widen);
        for (std::uint32_t at = first; at <= last; ++at) {
            // A window that lost its centre to the edge still sums to 1.
            const double weight = total != 0 ? catmullRom((at - centre) / widen) / total : (at == first ? 1 : 0);
            taps.weights.push_back(static_cast<float>(weight));
        }
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.offset.push_back(offset);
    }
    return taps;
}

AvatarResampler::AvatarResampler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t targetWidth,
                                 std::uint32_t targetHeight, bool premultiply)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), targetWidth_(targetWidth), targetHeight_(targetHeight),
      premultiply_(premultiply), identity_(sourceWidth == targetWidth && sourceHeight == targetHeight) {
    // Needs both axes equal. With one axis equal, the filters run with a box of 1 on that axis.
    if (identity_) {
        identityOut_.reserve(std::size_t{targetWidth} * targetHeight * 4);
        return;
    }
    // Box factors that leave at least twice the target on each axis.
    boxX_ = std::max<std::uint32_t>(1, sourceWidth / (2 * targetWidth));
    boxY_ = std::max<std::uint32_t>(1, sourceHeight / (2 * targetHeight));
    // Rounded up so that a shorter last box gets its own sample: 1000 source pixels for a target
    // of 128 give boxes of 3 and 334 samples, the last from one pixel.
    reducedWidth_ = (sourceWidth + boxX_ - 1) / boxX_;
    reducedHeight_ = (sourceHeight + boxY_ - 1) / boxY_;
    // The scale uses the exact quotient, not the rounded-up size: 1000 / 3 / 128 ≈ 2.604, where
    // 334 / 128 would shift the picture slightly towards one side.
    horizontal_ = cubicTaps(reducedWidth_, targetWidth, double(sourceWidth) / boxX_ / targetWidth);
    vertical_ = cubicTaps(reducedHeight_, targetHeight, double(sourceHeight) / boxY_ / targetHeight);
    boxSums_.assign(std::size_t{reducedWidth_} * 4, 0.0f);
    reducedRow_.assign(std::size_t{reducedWidth_} * 4, 0.0f);
    filteredRow_.assign(std::size_t{targetWidth} * 4, 0.0f);
    target_.assign(std::size_t{targetWidth} * targetHeight * 4, 0.0f);
}

void AvatarResampler::pushIdentityRow(const std::uint8_t* row) {
    const std::size_t bytes = std::size_t{sourceWidth_} * 4;
    if (!premultiply_) {
        identityOut_.insert(identityOut_.end(), row, row + bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes; at += 4) {
        const unsigned alpha = row[at + 3];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
            // leaves a colour unchanged, and no result exceeds its alpha.
            identityOut_.push_back(static_cast<std::uint8_t>((row[at + channel] * alpha + 127) / 255));
        }
        identityOut_.push_back(static_cast<std::uint8_t>(alpha));
    }
}

void AvatarResampler::pushRow(const std::uint8_t* row) {
    ++rowsPushed_;
    if (identity_) {
        pushIdentityRow(row);
        return;
    }
    // Whole boxes of boxX_ pixels, then the last, shorter one.
    const std::uint8_t* pixel = row;
    float* sum = boxSums_.data();
    for (std::uint32_t x = 0; x < sourceWidth_; sum += 4) {
        const std::uint32_t end = std::min(sourceWidth_, x + boxX_);
        float red = 0, green = 0, blue = 0, fourth = 0;
        for (; x < end; ++x, pixel += 4) {
            // Colours are weighted before any averaging, so that the hidden colour of transparent
            // pixels doesn't bleed into their neighbours. The fourth channel is summed unweighted.
            const float weight = premultiply_ ? pixel[3] * (1.0f / 255.0f) : 1.0f;
            red += pixel[0] * weight;
            green += pixel[1] * weight;
            blue += pixel[2] * weight;
            fourth += pixel[3];
        }
        sum[0] += red;
        sum[1] += green;
        sum[2] += blue;
        sum[3] += fourth;
    }
    // The second condition flushes a last box with fewer than boxY_ rows; without it the bottom
    // source rows would be lost.
    if (++boxRows_ == boxY_ || rowsPushed_ == sourceHeight_) emitReducedRow();
}

void AvatarResampler::emitReducedRow() {
    for (std::uint32_t x = 0; x < reducedWidth_; ++x) {
        // Divides by the pixels really summed, so the shorter boxes at the right and bottom edges
        // don't come out darker.
        const std::uint32_t columns = std::min(boxX_, sourceWidth_ - x * boxX_);
        const float scale = 1.0f / float(columns * boxRows_);
        for (std::size_t channel = 0; channel < 4; ++channel) {
            reducedRow_[std::size_t{x} * 4 + channel] = boxSums_[std::size_t{x} * 4 + channel] * scale;
        }
    }
    std::fill(boxSums_.begin(), boxSums_.end(), 0.0f);
    boxRows_ = 0;
    filterReducedRow(reducedRow_.data());
}

void AvatarResampler::filterReducedRow(const float* reduced) {
    for (std::uint32_t out = 0; out < targetWidth_; ++out) {
        const float* weights = horizontal_.weights.data() + horizontal_.offset[out];
        const float* in = reduced + std::size_t{horizontal_.first[out]} * 4;
        float sum[4] = {0, 0, 0, 0};
        for (std::uint32_t tap = 0; tap < horizontal_.count[out]; ++tap, in += 4) {
            for (int channel = 0; channel < 4; ++channel) sum[channel] += weights[tap] * in[channel];
        }
        std::copy(sum, sum + 4, filteredRow_.data() + std::size_t{out} * 4);
    }
    // The vertical pass runs the other way round: instead of gathering rows for a target row, this
    // row is added to the target rows that use it, so earlier reduced rows needn't be kept.
    const std::uint32_t row = reducedRowsDone_++;
    // Window starts and ends never decrease from one target row to the next, so rows whose window
    // has ended can be passed for good, and the loop below can stop at the first window that
    // starts later.
    while (lowestOpenTargetRow_ < targetHeight_ &&
           vertical_.first[lowestOpenTargetRow_] + vertical_.count[lowestOpenTargetRow_] <= row) {
        ++lowestOpenTargetRow_;
    }
    for (std::uint32_t out = lowestOpenTargetRow_; out < targetHeight_ && vertical_.first[out] <= row; ++out) {
        if (row >= vertical_.first[out] + vertical_.count[out]) continue;
        const float weight = vertical_.weights[vertical_.offset[out] + (row - vertical_.first[out])];
        float* into = target_.data() + std::size_t{out} * targetWidth_ * 4;
        for (std::size_t at = 0; at < std::size_t{targetWidth_} * 4; ++at) into[at] += weight * filteredRow_[at];
    }
}

platform::Bytes AvatarResampler::finish() {
    // Gives the buffer away instead of copying it, so finish is good for one call.
    if (identity_) return std::move(identityOut_);
    platform::Bytes out(target_.size());
    for (std::size_t at = 0; at < target_.size(); at += 4) {
        const std::uint8_t alpha = toByte(target_[at + 3]);
        out[at + 3] = alpha;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const std::uint8_t value = toByte(target_[at + channel]);
            // Colour and alpha overshoot and round separately, so a colour could end above its
            // alpha; the minimum restores the premultiplied rule.
            out[at + channel] = premultiply_ ? std::min(value, alpha) : value;
        }
    }
    return out;
}

platform::Bytes orientAvatarPixels(const platform::Bytes& stored, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t orientation) {
    // The size check comes before any pixel is read, as the index arithmetic below relies on it.
    if (orientation < 1 || orientation > 8 || stored.size() != std::size_t{width} * height * 4) {
        throw ProfileAvatarNormalizationError(ProfileAvatarNormalizationErrorCase::renderFailed);
    }
    if (orientation == 1) return stored;
    const bool transposed = orientation >= 5;
    const std::uint32_t outWidth = transposed ? height : width;
    const std::uint32_t outHeight = transposed ? width : height;
    platform::Bytes out(stored.size());
    // Walks the output and looks up each source pixel, so each output pixel is written exactly
    // once.
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            // Where the upright pixel (x, y) sits in the stored image.
            std::uint32_t sx = x;
            std::uint32_t sy = y;
            switch (orientation) {
            case 2: sx = width - 1 - x; break;
            case 3:
                sx = width - 1 - x;
                sy = height - 1 - y;
                break;
            case 4: sy = height - 1 - y; break;
            case 5:
                sx = y;
                sy = x;
                break;
            // For a stored 3 × 2 image the output is 2 × 3: its (0, 0) reads stored (0, 1) and its
            // (1, 0) reads (0, 0), a quarter turn clockwise.
            case 6:
                sx = y;
                sy = height - 1 - x;
                break;
            case 7:
                sx = width - 1 - y;
                sy = height - 1 - x;
                break;
            case 8:
                sx = width - 1 - y;
                sy = x;
                break;
            default: break;
            }
            const auto* from = stored.data() + (std::size_t{sy} * width + sx) * 4;
            std::copy(from, from + 4, out.data() + (std::size_t{y} * outWidth + x) * 4);
        }
    }
    return out;
}

} // namespace tessory::useraccounts::avatar

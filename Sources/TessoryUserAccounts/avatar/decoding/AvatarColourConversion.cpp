/*
 * Rewrites a buffer of four-byte pixels in place as sRGB RGBA. The colour space in the embedded
 * profile's header, compared with the pixel layout, selects one of three lcms2 transforms: RGB,
 * grey or ink. When no transform results, ink goes through a plain formula and other pixels stay
 * as they are. Only a missing context or sRGB profile is an error.
 */
#include "TessoryUserAccounts/avatar/decoding/AvatarColourConversion.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include <lcms2.h>

#include <array>
#include <memory>
#include <type_traits>

namespace tessory::useraccounts::avatar {
namespace {

[[noreturn]] void refuseRender() {
    throw ProfileAvatarNormalizationError(ProfileAvatarNormalizationErrorCase::renderFailed);
}

struct ContextRelease {
    void operator()(cmsContext context) const noexcept { cmsDeleteContext(context); }
};
struct ProfileRelease {
    void operator()(void* profile) const noexcept { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
struct TransformRelease {
    void operator()(void* transform) const noexcept { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }
};
using ContextHandle = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextRelease>;
using ProfileHandle = std::unique_ptr<void, ProfileRelease>;
using TransformHandle = std::unique_ptr<void, TransformRelease>;

// Returns an empty handle when lcms2 cannot build the transform; the caller tests for that and
// falls back.
TransformHandle makeTransform(cmsContext context, void* source, cmsUInt32Number inputFormat, void* srgb,
                              cmsUInt32Number outputFormat, cmsUInt32Number flags) {
    return TransformHandle(
        cmsCreateTransformTHR(context, source, inputFormat, srgb, outputFormat, INTENT_RELATIVE_COLORIMETRIC, flags));
}

// The colour space of the profile's header, read from its bytes: lcms2
// hands it back as an enumeration, which a damaged profile fills with a value
// no enumerator has (reading that is undefined behaviour).
std::uint32_t profileColourSpace(const platform::Bytes& profile) noexcept {
    // Zero matches none of the signatures compared below, so a profile too short for this field
    // counts as unusable.
    if (profile.size() < 20) return 0;
    return (std::uint32_t{profile[16]} << 24) | (std::uint32_t{profile[17]} << 16) |
           (std::uint32_t{profile[18]} << 8) | std::uint32_t{profile[19]};
}

// Each colour is the share of light left by its ink times the share left by black. Plain ink 55
// with black 55 leaves 200 and 200, so (200 × 200 + 127) / 255 = 157. Inverted samples already
// hold the light left and are used directly.
void convertInkPlainly(platform::Bytes& pixels, bool inverted) {
    for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
        const unsigned black = inverted ? pixels[at + 3] : 255u - pixels[at + 3];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const unsigned paper = inverted ? pixels[at + channel] : 255u - pixels[at + channel];
            pixels[at + channel] = static_cast<std::uint8_t>((paper * black + 127) / 255);
        }
        // This byte held black until now; it becomes opaque alpha.
        pixels[at + 3] = 255;
    }
}

} // namespace

void convertAvatarToSrgb(platform::Bytes& pixels, const AvatarImageHeader& header) {
    const bool ink = header.layout != AvatarSampleLayout::rgba;
    if (header.iccProfile.empty()) {
        if (ink) convertInkPlainly(pixels, header.layout == AvatarSampleLayout::invertedCmyk);
        return;
    }
    // Declared before the profiles and the transform, so it is destroyed after them; they were
    // created in this context.
    ContextHandle context(cmsCreateContext(nullptr, nullptr));
    if (!context) refuseRender();
    // May be null for a damaged profile. That makes matches false and leads to the fallback, not
    // to an error.
    ProfileHandle source(cmsOpenProfileFromMemTHR(context.get(), header.iccProfile.data(),
                                                  static_cast<cmsUInt32Number>(header.iccProfile.size())));
    const std::uint32_t space = profileColourSpace(header.iccProfile);
    // A profile of another kind would make lcms2 read the samples with the wrong channel meaning.
    // A grey profile also needs a greyscale image, because its branch reads only the first channel
    // of each pixel.
    const bool matches = source &&
        (ink ? space == cmsSigCmykData : space == cmsSigRgbData || (space == cmsSigGrayData && header.greyscale));
    ProfileHandle srgb(cmsCreate_sRGBProfileTHR(context.get()));
    if (!srgb) refuseRender();
    TransformHandle transform;
    // The flag makes lcms2 carry alpha over; by default it leaves extra channels of the output
    // unwritten.
    if (matches && space == cmsSigRgbData) {
        transform =
            makeTransform(context.get(), source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
    } else if (matches && space == cmsSigGrayData) {
        transform = makeTransform(context.get(), source.get(), TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, 0);
    } else if (matches) {
        // The reversed format tells lcms2 that 255 means no ink.
        const auto inputFormat = header.layout == AvatarSampleLayout::invertedCmyk ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        transform = makeTransform(context.get(), source.get(), inputFormat, srgb.get(), TYPE_RGB_8, 0);
    }
    if (!transform) {
        // A damaged profile, one lcms2 cannot use, or one of another kind
        // than the pixels is ignored, as a file without one.
        if (ink) convertInkPlainly(pixels, header.layout == AvatarSampleLayout::invertedCmyk);
        return;
    }
    // lcms2 counts pixels, not bytes.
    const std::size_t count = pixels.size() / 4;

    if (space == cmsSigRgbData) {
        // The output goes to its own buffer, which replaces the input once the transform is done.
        platform::Bytes converted(pixels.size());
        cmsDoTransform(transform.get(), pixels.data(), converted.data(), static_cast<cmsUInt32Number>(count));
        pixels = std::move(converted);
    } else if (space == cmsSigGrayData) {
        // Grey needs one lookup of all 256 levels.
        std::array<std::uint8_t, 256> levels{};
        // Every possible grey value goes through the transform once, so the loop below only looks
        // up results. Alpha is not written and keeps its value.
        for (std::size_t level = 0; level < levels.size(); ++level) levels[level] = static_cast<std::uint8_t>(level);
        std::array<std::uint8_t, 256 * 3> mapped{};
        cmsDoTransform(transform.get(), levels.data(), mapped.data(), 256);
        for (std::size_t at = 0; at < pixels.size(); at += 4) {
            // Copied before the inner loop, whose first write replaces the very byte it came from.
            const std::size_t level = pixels[at];
            for (std::size_t channel = 0; channel < 3; ++channel) pixels[at + channel] = mapped[level * 3 + channel];
        }
    } else {
        // The transform writes three bytes a pixel, so the result is spread back to four-byte
        // steps afterwards.
        platform::Bytes rgb(count * 3);
        cmsDoTransform(transform.get(), pixels.data(), rgb.data(), static_cast<cmsUInt32Number>(count));
        for (std::size_t index = 0; index < count; ++index) {
            for (std::size_t channel = 0; channel < 3; ++channel)
                pixels[index * 4 + channel] = rgb[index * 3 + channel];
            // Replaces the black sample, which the transform has already used, with opaque alpha.
            pixels[index * 4 + 3] = 255;
        }
    }
}

} // namespace tessory::useraccounts::avatar

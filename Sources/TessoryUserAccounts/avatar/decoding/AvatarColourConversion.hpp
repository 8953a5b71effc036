#pragma once
// The last colour step of a normalised avatar: samples in the file's own
// colour space become sRGB RGBA8 with straight alpha. An embedded ICC
// profile of the pixels' kind (RGB, grey, CMYK) is converted with lcms2,
// relative colorimetric; without a usable one, RGB and grey samples are
// taken as sRGB (as a file without a profile means) and ink samples are
// turned into RGB by the plain complement rule. Each call has its own lcms2
// context, so any thread may call it.

#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::useraccounts::avatar {

// Requires: `pixels` a multiple of 4 bytes in `header.layout`; RGBA already
// straight. Throws ProfileAvatarNormalizationError(renderFailed) when the
// conversion's context or the sRGB profile cannot be made; an embedded
// profile lcms2 cannot turn into a transform is ignored, as a file without one.
void convertAvatarToSrgb(platform::Bytes& pixels, const AvatarImageHeader& header);

} // namespace tessory::useraccounts::avatar

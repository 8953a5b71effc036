// Feeds arbitrary bytes to the avatar normaliser (the PNG and JPEG walks,
// libpng and libjpeg-turbo behind them, the EXIF reader, the resampler and
// the colour conversion) and to the EXIF reader alone. A refusal is a
// ProfileAvatarNormalizationError; anything else escapes, and the sanitizers
// watch every read. What comes out keeps the avatar form: 1 … 128 on a side,
// width × height × 4 bytes, straight alpha (a transparent pixel is all zero).

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarExifOrientation.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::useraccounts;
    const tessory::platform::ByteView bytes(data, size);
    const auto orientation = avatar::readExifOrientation(bytes);
    if (orientation.kind == avatar::AvatarExifOrientation::Kind::valid &&
        (orientation.value < 1 || orientation.value > 8)) {
        std::abort();
    }
    tessory::fuzzing::refusalsAllowed<ProfileAvatarNormalizationError>([&] {
        const auto pixels = ProfileAvatarNormalizer::normalize(bytes);
        if (pixels.width() < 1 || pixels.width() > 128 || pixels.height() < 1 || pixels.height() > 128) std::abort();
        const auto& rgba = pixels.rgba8();
        if (rgba.size() != static_cast<std::size_t>(pixels.width() * pixels.height() * 4)) std::abort();
        for (std::size_t at = 0; at < rgba.size(); at += 4) {
            if (rgba[at + 3] == 0 && (rgba[at] | rgba[at + 1] | rgba[at + 2]) != 0) std::abort();
        }
    });
    return 0;
}

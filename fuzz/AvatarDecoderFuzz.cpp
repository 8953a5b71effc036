// Feeds arbitrary bytes to the avatar normaliser (the PNG and JPEG walks,
// libpng and libjpeg-turbo behind them, the DC decoder of progressive JPEGs,
// the EXIF reader, the resampler and the colour conversion), to the EXIF
// reader alone, and to the JPEG decoder asking for one pixel: the normaliser
// decodes at 1/8 only sources of 1024 pixels or more, so this puts every small
// progressive input through the DC decoder. A refusal is a
// ProfileAvatarNormalizationError; anything else escapes, and the sanitizers
// watch every read. What comes out keeps the avatar form: 1 … 128 on a side,
// width × height × 4 bytes, straight alpha (a transparent pixel is all zero);
// the decoder's rows are exactly the 1/8 size of the header's.

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarContainerWalk.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarExifOrientation.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"

#include "FuzzRefusals.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::useraccounts;

// Takes the rows of a decode at the smallest scale; refuses what the
// normaliser refuses from the header, so no input allocates gigabytes.
class EighthScaleRows final : public avatar::AvatarRowSink {
public:
    std::uint32_t begin(const avatar::AvatarImageHeader& header) override {
        if (header.width < 1 || header.height < 1 || header.width > ProfileAvatarNormalizer::maximumSourceEdge ||
            header.height > ProfileAvatarNormalizer::maximumSourceEdge ||
            std::int64_t{header.width} * header.height > ProfileAvatarNormalizer::maximumSourcePixels) {
            throw ProfileAvatarNormalizationError(ProfileAvatarNormalizationErrorCase::invalidDimensions);
        }
        header_ = header;
        return 1;
    }
    void start(std::uint32_t width, std::uint32_t height) override {
        // An eighth of the image; one whose longer edge is under 8 pixels is
        // decoded larger, never past its own size.
        const bool eighth = width == (header_.width + 7) / 8 && height == (header_.height + 7) / 8;
        const bool small = std::max(header_.width, header_.height) < 8 && width >= 1 && height >= 1 &&
                           width <= header_.width && height <= header_.height;
        if (started_ || !(eighth || small)) std::abort();
        started_ = true;
        height_ = height;
    }
    void row(const std::uint8_t*) override {
        if (!started_ || rows_ == height_) std::abort();
        ++rows_;
    }
    void finish() const {
        if (rows_ != height_) std::abort();
    }

private:
    avatar::AvatarImageHeader header_;
    bool started_ = false;
    std::uint32_t height_ = 0;
    std::uint32_t rows_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        tessory::fuzzing::refusalsAllowed<ProfileAvatarNormalizationError>([&] {
            (void)avatar::checkJPEGContainer(bytes);
            EighthScaleRows rows;
            avatar::decodeJpegAvatar(bytes, rows);
            rows.finish();
        });
    }
    return 0;
}

/*
 * Turns picked image bytes into a small upright sRGB bitmap, and checks PNG bytes from the account
 * service against their metadata. normalize sniffs the format, walks the container and passes a
 * row sink to the matching decoder. The sink needs begin before start and start before row, since
 * each uses state the one before it set; finish then restores alpha, converts colour and orients,
 * in that order. validateServerPNG checks hash and byte layout first and ends by running normalize
 * on the same bytes. Every refusal is a throw, so later steps rely on the checks above them.
 */
#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

#include "TessoryUserAccounts/avatar/decoding/AvatarColourConversion.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarContainerWalk.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarExifOrientation.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarResampler.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace tessory::useraccounts::ProfileAvatarNormalizer {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;

[[noreturn]] void refuseAvatar(Case errorCase) { throw ProfileAvatarNormalizationError(errorCase); }

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest length a stored deflate block can state in its 16-bit field.
constexpr std::size_t kStoredBlockBytes = 65'535;

// Does no bounds check: the caller must know that four bytes remain at offset.
std::uint32_t bigEndian32(platform::ByteView data, std::size_t offset) noexcept {
    return (std::uint32_t{data[offset]} << 24) | (std::uint32_t{data[offset + 1]} << 16) |
        (std::uint32_t{data[offset + 2]} << 8) | std::uint32_t{data[offset + 3]};
}

std::uint32_t littleEndian16(platform::ByteView data, std::size_t offset) noexcept {
    return std::uint32_t{data[offset]} | (std::uint32_t{data[offset + 1]} << 8);
}

// Runs at compile time. Each entry is the CRC remainder of one byte value, shifted out low bit
// first, which is why the polynomial is in its reflected form.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

// CRC-32 as PNG defines it: the register starts as all ones and is complemented at the end.
std::uint32_t pngCrc(platform::ByteView bytes) noexcept {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const auto byte : bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The canonical layout; every length is compared with what remains before it is used.
void validateCanonicalServerChunks(platform::ByteView data, std::uint32_t width, std::uint32_t height) {
    // Throws on every call, so a failed check ends the function and the unsigned subtractions
    // further down cannot wrap.
    const auto container = [] { refuseAvatar(Case::invalidContainer); };
    constexpr std::array<const char*, 3> kTypes{"IHDR", "IDAT", "IEND"};
    std::size_t offset = kPngSignature.size();
    platform::ByteView idat;
    for (const char* type : kTypes) {
        // Twelve bytes are a chunk's length, type and CRC. Testing the total size first keeps the
        // subtraction from wrapping when the data is shorter.
        if (data.size() < 12 || offset > data.size() - 12) container();
        const std::size_t length = bigEndian32(data, offset);
        if (length > data.size() - 12 - offset) container();
        if (std::memcmp(data.data() + offset + 4, type, 4) != 0) container();
        // The CRC covers type and data but not the length field, hence the start at offset + 4.
        const auto covered = data.subspan(offset + 4, 4 + length);
        if (pngCrc(covered) != bigEndian32(data, offset + 8 + length)) container();
        if (std::strcmp(type, "IDAT") == 0) idat = data.subspan(offset + 8, length);
        if (std::strcmp(type, "IEND") == 0 && length != 0) container();
        offset += 12 + length;
    }
    // The three chunks must use up the data exactly; a byte after IEND is refused.
    if (offset != data.size()) container();

    // Eleven bytes are the least possible: two of zlib header, five of block header and four of
    // Adler-32.
    if (idat.size() < 11 || idat[0] != 0x78 || idat[1] != 0x01) container();
    // A row is its filter byte plus four bytes a pixel. At 128 × 128 that is 513 bytes a row and
    // 65664 in all, so one block of 65535 and a last one of 129.
    const std::size_t rowBytes = std::size_t{width} * 4 + 1;
    const std::size_t raw = std::size_t{height} * rowBytes;
    std::size_t collected = 0;
    std::size_t at = 2;
    // Adler-32 starts with a = 1 and b = 0 and runs over the unpacked bytes across all blocks.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (;;) {
        // Room for a block header and the checksum. The length check further down leaves at least
        // four bytes after each block, so at stays within idat.
        if (idat.size() - at < 9) container();
        const auto header = idat[at];
        if (header != 0x00 && header != 0x01) container();
        const std::size_t length = littleEndian16(idat, at + 1);
        // The second length field must be the complement of the first: 129 is 0x0081, its partner
        // 0xFF7E.
        if ((length ^ littleEndian16(idat, at + 3)) != 0xFFFF) container();
        const std::size_t remaining = raw - collected;
        // Leaves one way to split the rows: full blocks while at least 65535 bytes remain, then
        // exactly the rest. Empty blocks are refused.
        if (remaining >= kStoredBlockBytes ? length != kStoredBlockBytes : (length == 0 || length != remaining)) {
            container();
        }
        if (idat.size() - at - 5 < length + 4) container();
        for (std::size_t index = 0; index < length; ++index) {
            const auto byte = idat[at + 5 + index];
            // The position counts from the start of the unpacked data, not of the block, because a
            // row may straddle two blocks.
            if ((collected + index) % rowBytes == 0 && byte != 0) container();
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        collected += length;
        at += 5 + length;
        const bool final = header == 0x01;
        // The final flag must be set on the block that completes the rows and on no earlier one.
        if (final != (collected == raw)) container();
        if (final) break;
    }
    if (idat.size() - at != 4 || bigEndian32(idat, at) != ((b << 16) | a)) container();
}

// At most 4096 on a side and 16,777,216 pixels (the product never overflows:
// width is compared with the quotient).
bool sourceSizeAllowed(std::int64_t width, std::int64_t height) noexcept {
    // The test for height >= 1 comes before the division, so a zero height is refused instead of
    // dividing by it.
    return width >= 1 && height >= 1 && width <= maximumSourceEdge && height <= maximumSourceEdge &&
        width <= maximumSourcePixels / height;
}

struct AvatarTargetSize {
    std::uint32_t width;
    std::uint32_t height;
};

// The longer upright edge scaled to at most 128, the aspect ratio kept
// (rounded, at least 1), never enlarged.
AvatarTargetSize uprightTargetSize(std::uint32_t width, std::uint32_t height) {
    // The doubled terms round to nearest in integers: 1000 × 333 gives (333 × 256 + 1000) / 2000 =
    // 43, so 128 × 43. For 4096 × 10 the quotient is 0 and the minimum of 1 applies.
    const std::uint32_t longer = std::max(width, height);
    const std::uint32_t shorter = std::min(width, height);
    const auto limit = static_cast<std::uint32_t>(maximumOutputEdge);
    if (longer <= limit) return {width, height};
    const auto scaled = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, (std::uint64_t{shorter} * limit * 2 + longer) / (std::uint64_t{longer} * 2)));
    return width >= height ? AvatarTargetSize{limit, scaled} : AvatarTargetSize{scaled, limit};
}

// Takes the decoder's rows into the resampler, after the refusals that must
// come before any pixel memory: the stored size and the orientation.
class NormalizingRowSink final : public avatar::AvatarRowSink {
public:
    explicit NormalizingRowSink(platform::ByteView exif) : exif_(exif) {}

    std::uint32_t begin(const avatar::AvatarImageHeader& header) override {
        if (!sourceSizeAllowed(header.width, header.height)) refuseAvatar(Case::invalidDimensions);
        // Only a present but invalid orientation is refused; without one, orientation_ stays 1.
        const auto orientation = avatar::readExifOrientation(exif_);
        if (orientation.kind == avatar::AvatarExifOrientation::Kind::invalid) refuseAvatar(Case::invalidOrientation);
        if (orientation.kind == avatar::AvatarExifOrientation::Kind::valid) orientation_ = orientation.value;
        header_ = header;
        // Orientations 5 to 8 swap the axes. The target is worked out upright and swapped back,
        // because rows arrive as stored: 4000 × 3000 with orientation 6 gives 96 × 128 upright and
        // 128 × 96 in stored_.
        const bool transposed = orientation_ >= 5;
        const auto upright = transposed ? uprightTargetSize(header.height, header.width)
                                        : uprightTargetSize(header.width, header.height);
        stored_ = transposed ? AvatarTargetSize{upright.height, upright.width} : upright;
        return std::max(stored_.width, stored_.height);
    }

    void start(std::uint32_t width, std::uint32_t height) override {
        // Takes the size given here, not header_'s, as a JPEG may be decoded at a reduced scale.
        resampler_.emplace(width, height, stored_.width, stored_.height,
                           header_.layout == avatar::AvatarSampleLayout::rgba);
        rows_ = height;
    }

    void row(const std::uint8_t* pixels) override { resampler_->pushRow(pixels); }

    ProfileAvatarPixels finish() {
        // Catches a decoder that returned without calling start or that delivered fewer rows than
        // it announced.
        if (!resampler_ || resampler_->rowsPushed() != rows_) refuseAvatar(Case::decodeFailed);
        auto pixels = resampler_->finish();
        // Must precede the colour step, which expects straight alpha. In the ink layouts the
        // fourth byte is black, not alpha, so they skip this.
        if (header_.layout == avatar::AvatarSampleLayout::rgba) restoreStraightAlpha(pixels);
        avatar::convertAvatarToSrgb(pixels, header_);
        const bool transposed = orientation_ >= 5;
        auto upright = avatar::orientAvatarPixels(pixels, stored_.width, stored_.height, orientation_);
        return {transposed ? stored_.height : stored_.width, transposed ? stored_.width : stored_.height,
                std::move(upright)};
    }

private:
    // A view into the source bytes, which must outlive the sink.
    platform::ByteView exif_;
    std::uint32_t orientation_ = 1;
    avatar::AvatarImageHeader header_;
    AvatarTargetSize stored_{1, 1};
    std::optional<avatar::AvatarResampler> resampler_;
    std::uint32_t rows_ = 0;
};

} // namespace

ProfileAvatarPixels normalize(platform::ByteView source) {
    if (source.empty()) refuseAvatar(Case::emptySource);
    if (source.size() > maximumSourceBytes) refuseAvatar(Case::sourceTooLarge);
    const bool png =
        source.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), source.begin());
    const bool jpeg = !png && source.size() >= 2 && source[0] == 0xFF && source[1] == 0xD8;
    if (!png && !jpeg) refuseAvatar(Case::unsupportedFormat);
    // The walk guarantees a complete 13-byte IHDR for a PNG, so the reads of width at 16 and
    // height at 20 below stay within the source.
    const auto facts = png ? avatar::checkPNGContainer(source) : avatar::checkJPEGContainer(source);
    NormalizingRowSink sink(facts.exif);
    if (png) {
        // The walk put a 13-byte IHDR first: a bomb's size is refused before
        // libpng allocates anything (libpng's own limit would call it a bad header).
        if (!sourceSizeAllowed(bigEndian32(source, 16), bigEndian32(source, 20))) refuseAvatar(Case::invalidDimensions);
        avatar::decodePngAvatar(source, sink);
    } else {
        avatar::decodeJpegAvatar(source, sink);
    }
    return sink.finish();
}

// Returning normally is the only sign of success.
void validateServerPNG(platform::ByteView png, const ProfileAvatarMetadata& metadata) {
    // The byte length is known to be positive before the cast to an unsigned type.
    if (metadata.width < 1 || metadata.width > maximumOutputEdge || metadata.height < 1 ||
        metadata.height > maximumOutputEdge || metadata.byteLength < 1 ||
        metadata.byteLength > ProfileAvatarMetadata::kLargestByteLength ||
        png.size() != static_cast<std::size_t>(metadata.byteLength)) {
        refuseAvatar(Case::invalidContainer);
    }
    if (platform::sha256Hex(png) != metadata.sha256) refuseAvatar(Case::invalidContainer);
    // 33 bytes are the signature and the whole IHDR chunk, so the fixed-offset reads below are in
    // range.
    if (png.size() < 33 || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) {
        refuseAvatar(Case::invalidContainer);
    }
    constexpr std::array<std::uint8_t, 8> kHeaderChunk{0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods, all 0.
    constexpr std::array<std::uint8_t, 5> kHeaderForm{8, 6, 0, 0, 0};
    if (!std::equal(kHeaderChunk.begin(), kHeaderChunk.end(), png.begin() + 8) ||
        !std::equal(kHeaderForm.begin(), kHeaderForm.end(), png.begin() + 24)) {
        refuseAvatar(Case::invalidContainer);
    }
    const auto width = bigEndian32(png, 16);
    const auto height = bigEndian32(png, 20);
    // Ties the header to the limits already checked on the metadata, which keeps the row
    // arithmetic in the chunk check small.
    if (width != metadata.width || height != metadata.height) refuseAvatar(Case::invalidDimensions);
    validateCanonicalServerChunks(png, width, height);
    // The decoded pixels are used only for their size. Sides up to 128 are not scaled, so a
    // difference is a mismatch.
    const auto pixels = normalize(png);
    if (pixels.width() != metadata.width || pixels.height() != metadata.height) refuseAvatar(Case::invalidDimensions);
}

void restoreStraightAlpha(platform::Bytes& rgba8) noexcept {
    for (std::size_t at = 0; at + 3 < rgba8.size(); at += 4) {
        const unsigned alpha = rgba8[at + 3];
        // The formula would return the same colours at full alpha, so this only saves work.
        if (alpha == 255) continue;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Divides by alpha with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. A colour above its alpha, such as 130 at 128, would give 259 and is capped at
            // 255. Alpha 0 clears the colour and avoids the division.
            const unsigned colour = rgba8[at + channel];
            rgba8[at + channel] =
                alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (colour * 255 + alpha / 2) / alpha));
        }
    }
}

} // namespace tessory::useraccounts::ProfileAvatarNormalizer

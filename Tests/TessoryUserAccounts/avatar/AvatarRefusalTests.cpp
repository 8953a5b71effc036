/*
 * Feeds ProfileAvatarNormalizer files it must refuse and checks which error case each one gets,
 * alongside some unusual files it must accept. Sources are small PNG and JPEG files made in
 * memory, then damaged by chunk or by byte offset. refusalOf turns the outcome of normalize into
 * an optional case and expectRefusals compares a table of them. The tables cover size and
 * signature, container structure, pixel data, announced dimensions and EXIF orientation; the last
 * test calls the turning step directly.
 */
#include "AvatarTestImages.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarResampler.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessory::useraccounts {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;
using tessory::testing::AvatarPngChunk;
using tessory::testing::avatarPngChunks;
using tessory::testing::avatarPngOfChunks;
using tessory::testing::encodeAvatarJpeg;
using tessory::testing::encodeAvatarPng;
using tessory::testing::noiseAvatarPixels;

std::optional<Case> refusalOf(const platform::Bytes& source) {
    const auto error = tessory::testing::errorOf<ProfileAvatarNormalizationError>(
        [&] { (void)ProfileAvatarNormalizer::normalize(source); });
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

struct Refusal {
    std::string name;
    platform::Bytes source;
    // nullopt means that the source must be accepted.
    std::optional<Case> expected;
};

void expectRefusals(const std::vector<Refusal>& refusals) {
    for (const auto& refusal : refusals) {
        const auto verdict = refusalOf(refusal.source);
        // Does not stop at a mismatch, so one run reports every wrong row. The row's name is in
        // the message because all rows share this line.
        EXPECT_EQ(verdict, refusal.expected)
            << refusal.name << ": " << (verdict ? std::string(platform::toRaw(*verdict)) : std::string("accepted"));
    }
}

// Works on its own copy, so one sound file can serve many rows. An offset equal to the size
// appends, as the row with a byte after IEND does.
platform::Bytes withBytes(platform::Bytes bytes, std::size_t at, const platform::Bytes& inserted) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
    return bytes;
}

// Offset of the first segment with `code` before the scan data (its FF byte).
std::size_t jpegSegment(const platform::Bytes& jpeg, std::uint8_t code) {
    // Starts after the two bytes of the start of image. A segment's length counts its own two
    // bytes but not the marker, so a length of 16 moves on by 18. Scan data carries no length, so
    // the walk holds only up to the first 0xDA.
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[at + 1] == code) return at;
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no segment " << int(code);
    return 0;
}

platform::Bytes pngWith(const std::function<void(std::vector<AvatarPngChunk>&)>& edit) {
    // Rows rely on the order in this small PNG: IHDR is the front chunk and c[1] is IDAT. Each
    // call encodes afresh, so edits do not carry over.
    auto chunks = avatarPngChunks(encodeAvatarPng(4, 4, noiseAvatarPixels(4, 4)));
    edit(chunks);
    return avatarPngOfChunks(chunks);
}

platform::Bytes pngSized(std::uint32_t width, std::uint32_t height) {
    return pngWith([&](auto& chunks) {
        auto& header = chunks.front().data;
        for (int i = 0; i < 4; ++i) {
            // PNG stores width in bytes 0 to 3 and height in 4 to 7, high byte first: 4097 becomes
            // 00 00 10 01. The image data stays that of a 4 × 4 picture.
            header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
            header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
        }
    });
}

TEST(AvatarRefusalTests, CheapRefusalsComeFirst) {
    // At exactly the limit the answer is unsupportedFormat, which can only come after the size
    // rule has let the file through.
    platform::Bytes largest(ProfileAvatarNormalizer::maximumSourceBytes, 0);
    std::copy_n("GIF89a", 6, largest.begin());
    platform::Bytes oversized(ProfileAvatarNormalizer::maximumSourceBytes + 1, 0);
    // With a JPEG signature the format is acceptable, and the zeros after it would fail the
    // container walk. Getting sourceTooLarge shows that the size is judged before that walk.
    oversized[0] = 0xFF;
    oversized[1] = 0xD8;
    expectRefusals({
        {"empty", {}, Case::emptySource},
        {"exactly 5 MiB passes the size rule", largest, Case::unsupportedFormat},
        {"one byte more", oversized, Case::sourceTooLarge},
        {"GIF", platform::toBytes("GIF89a\x01\x00\x01\x00"), Case::unsupportedFormat},
        {"WebP", platform::toBytes("RIFF\x1a\x00\x00\x00WEBPVP8 "), Case::unsupportedFormat},
        {"text", platform::toBytes("not an image"), Case::unsupportedFormat},
        {"part of the PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, Case::unsupportedFormat},
        {"FF D8 alone", {0xFF, 0xD8}, Case::invalidContainer},
    });
}

TEST(AvatarRefusalTests, TheWalksRefuseWhatNoDecoderMaySee) {
    const auto jpeg = encodeAvatarJpeg(16, 16, noiseAvatarPixels(16, 16));
    const auto scan = jpegSegment(jpeg, 0xDA);
    // The end of image is the last two bytes, so this cut leaves the scan data whole and takes
    // only the closing marker.
    platform::Bytes noEndOfImage(jpeg.begin(), jpeg.end() - 2);
    platform::Bytes trailing = jpeg;
    trailing.push_back(0);
    // Keeps all headers up to the scan marker and closes the file properly, so the absence of a
    // scan is its only fault.
    platform::Bytes endBeforeScan(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan));
    endBeforeScan.insert(endBeforeScan.end(), {0xFF, 0xD9});
    expectRefusals({
        {"APNG control chunk", pngWith([](auto& c) {
             // The chunk announces a single frame and is refused all the same, so a file cannot
             // pass by declaring a count of 1.
             c.insert(c.begin() + 1, {"acTL", {0, 0, 0, 1, 0, 0, 0, 0}});
         }),
         Case::animatedOrMultipleImages},
        {"a byte after IEND", withBytes(pngWith([](auto&) {}), pngWith([](auto&) {}).size(), {0}),
         Case::invalidContainer},
        {"no IDAT", pngWith([](auto& c) { std::erase_if(c, [](const auto& k) { return k.type == "IDAT"; }); }),
         Case::invalidContainer},
        {"no IEND", pngWith([](auto& c) { c.pop_back(); }), Case::invalidContainer},
        {"a chunk before IHDR", pngWith([](auto& c) {
             // The chunk is valid text, keyword and value parted by a zero byte, and would be
             // allowed after IHDR; only its place is wrong.
             c.insert(c.begin(), {"tEXt", {'a', 0, 'b'}});
         }),
         Case::invalidContainer},
        {"a second IHDR", pngWith([](auto& c) { c.insert(c.begin() + 1, c.front()); }), Case::invalidContainer},
        {"a 12-byte IHDR", pngWith([](auto& c) { c.front().data.pop_back(); }), Case::invalidContainer},
        {"JPEG without end of image", noEndOfImage, Case::invalidContainer},
        {"a byte after end of image", trailing, Case::invalidContainer},
        {"end of image before any scan", endBeforeScan, Case::invalidContainer},
        {"a second start of image", withBytes(jpeg, 2, {0xFF, 0xD8}), Case::invalidContainer},
        {"a segment longer than the file", withBytes(jpeg, 2, {0xFF, 0xE0, 0xFF, 0xFF}), Case::invalidContainer},
        {"a Multi-Picture segment", withBytes(jpeg, 2, {0xFF, 0xE2, 0x00, 0x08, 'M', 'P', 'F', 0, 0, 0}),
         Case::animatedOrMultipleImages},
    });
}

TEST(AvatarRefusalTests, StuffedBytesAndRestartMarkersInScanDataAreAccepted) {
    // Noise at quality 90 makes enough scan data for 0xFF bytes to turn up, and restartRows adds a
    // restart marker between MCU rows.
    const auto jpeg = encodeAvatarJpeg(64, 64, noiseAvatarPixels(64, 64), {.restartRows = 1, .quality = 90});
    const auto scan = jpegSegment(jpeg, 0xDA);
    bool stuffed = false;
    bool restart = false;
    for (std::size_t at = scan + 2; at + 1 < jpeg.size(); ++at) {
        stuffed = stuffed || (jpeg[at] == 0xFF && jpeg[at + 1] == 0x00);
        restart = restart || (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7);
    }
    // Guards the check below: without both byte pairs in the file, a walk that mistook either for
    // the end of the scan would still pass.
    ASSERT_TRUE(stuffed && restart);
    EXPECT_EQ(ProfileAvatarNormalizer::normalize(jpeg).width(), 64);
}

TEST(AvatarRefusalTests, TruncatedOrCorruptPixelDataFailsAsADecode) {
    const auto jpeg = encodeAvatarJpeg(64, 64, noiseAvatarPixels(64, 64));
    const auto scan = jpegSegment(jpeg, 0xDA);
    // Keeps the first half of the scan, drops any 0xFF at the cut and then closes with an end of
    // image. The container walk finds nothing wrong, so the fault is left for the decoder, hence
    // decodeFailed and not invalidContainer.
    platform::Bytes cutScan(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan + (jpeg.size() - scan) / 2));
    while (cutScan.back() == 0xFF) cutScan.pop_back();
    cutScan.insert(cutScan.end(), {0xFF, 0xD9});
    auto lossless = jpeg;
    // jpegSegment gives the offset of the 0xFF byte, so + 1 is the marker's code. Changing the
    // frame type alone is enough to be refused as a container, before any decoding.
    lossless[jpegSegment(jpeg, 0xC0) + 1] = 0xC3;
    const auto png = encodeAvatarPng(64, 64, noiseAvatarPixels(64, 64));
    auto badImageCrc = png;
    // The closing IEND chunk takes 12 bytes: 4 of length, 4 of type, no data and 4 of CRC. The
    // byte before it is therefore 13 from the end.
    badImageCrc[badImageCrc.size() - 13] ^= 1; // the last byte of IDAT's CRC
    auto badHeaderCrc = png;
    // Signature 8, length 4, type 4 and IHDR's 13 data bytes make 29, the first byte of its CRC.
    // The header's CRC counts as a container fault, while IDAT's comes out as a failed decode.
    badHeaderCrc[29] ^= 1;
    expectRefusals({
        {"half the IDAT", pngWith([](auto& c) { c[1].data.resize(c[1].data.size() / 2); }), Case::decodeFailed},
        {"a damaged zlib header", pngWith([](auto& c) { c[1].data[0] = 0x00; }), Case::decodeFailed},
        {"a wrong IDAT CRC", badImageCrc, Case::decodeFailed},
        {"a wrong IHDR CRC", badHeaderCrc, Case::invalidContainer},
        {"bit depth 3", pngWith([](auto& c) { c.front().data[8] = 3; }), Case::invalidContainer},
        {"half the scan data", cutScan, Case::decodeFailed},
        {"a lossless frame libjpeg cannot read", lossless, Case::invalidContainer},
    });
}

TEST(AvatarRefusalTests, BombSizesAreRefusedFromTheHeaderBeforeAnyPixelMemory) {
    // The headers announce gigapixels over a few bytes of data; decoding would
    // allocate or take far longer than the test, so only the header can refuse them.
    auto jpeg = encodeAvatarJpeg(16, 16, noiseAvatarPixels(16, 16));
    const auto frame = jpegSegment(jpeg, 0xC0);
    // From the frame's 0xFF byte, marker, length and precision take 2 + 2 + 1 bytes, so height is
    // at + 5 and width at + 7, each two bytes with the high one first.
    for (const std::size_t at : {frame + 5, frame + 7}) {
        jpeg[at] = 0xFD;
        jpeg[at + 1] = 0xE8; // 65000
    }
    expectRefusals({
        {"PNG of 100000 × 100000", pngSized(100'000, 100'000), Case::invalidDimensions},
        {"PNG of 2^31 × 1", pngSized(0x8000'0000u, 1), Case::invalidDimensions},
        {"PNG of 4096 × 4097", pngSized(4096, 4097), Case::invalidDimensions},
        {"PNG of 0 × 4", pngSized(0, 4), Case::invalidDimensions},
        {"JPEG of 65000 × 65000", jpeg, Case::invalidDimensions},
    });
}

// A little-endian TIFF block with the given first directory entries
// (tag, type, count, value) and next-directory offset.
struct ExifEntry {
    std::uint16_t tag, type;
    // The value is written as 32 bits, low byte first, so a single SHORT of 6 becomes 06 00 00 00
    // and sits in the first two bytes, where a reader looks for it. 0x00060006 packs two SHORTs of
    // 6.
    std::uint32_t count, value;
};

platform::Bytes tiffBlock(const std::vector<ExifEntry>& entries, std::uint32_t next = 0, std::uint32_t directory = 8,
                          std::uint16_t declaredCount = 0xFFFF) {
    // Layout: 8 header bytes, 2 for the entry count, 12 for each entry and 4 for the next offset,
    // so one entry makes 26 bytes. The entries are written at offset 8 whatever directory says;
    // another value only makes the header point elsewhere.
    platform::Bytes tiff{'I', 'I', 42, 0};
    const auto put16 = [&](std::uint32_t v) { tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(directory);
    // 0xFFFF stands for the true number of entries; any other value is written as given, so a
    // block can claim more entries than it has.
    put16(declaredCount == 0xFFFF ? entries.size() : declaredCount);
    for (const auto& entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        put32(entry.count);
        put32(entry.value);
    }
    put32(next);
    return tiff;
}

TEST(AvatarRefusalTests, AnOrientationMustBeAWholeNumberFromOneToEight) {
    const auto pixels = noiseAvatarPixels(32, 16);
    const auto jpegWith = [&](const platform::Bytes& exif) { return encodeAvatarJpeg(32, 16, pixels, {.exif = exif}); };
    expectRefusals({
        {"orientation 0", jpegWith(tiffBlock({{0x0112, 3, 1, 0}})), Case::invalidOrientation},
        {"orientation 9", jpegWith(tiffBlock({{0x0112, 3, 1, 9}})), Case::invalidOrientation},
        {"an ASCII orientation", jpegWith(tiffBlock({{0x0112, 2, 2, '6'}})), Case::invalidOrientation},
        {"a rational orientation", jpegWith(tiffBlock({{0x0112, 5, 1, 8}})), Case::invalidOrientation},
        {"two orientations in one tag", jpegWith(tiffBlock({{0x0112, 3, 2, 0x0006'0006}})), Case::invalidOrientation},
        {"a LONG orientation", jpegWith(tiffBlock({{0x0112, 4, 1, 8}})), std::nullopt},
    });
    // Being accepted does not show that the value was used. Orientation 8 turns the 32 × 16
    // picture on its side, so a width of 16 proves that the LONG was read.
    EXPECT_EQ(ProfileAvatarNormalizer::normalize(jpegWith(tiffBlock({{0x0112, 4, 1, 8}}))).width(), 16);
}

TEST(AvatarRefusalTests, MalformedExifReadsAsNoOrientationAndNeverLoops) {
    const auto pixels = noiseAvatarPixels(32, 16);
    const auto widthOf = [&](const platform::Bytes& exif) {
        return ProfileAvatarNormalizer::normalize(encodeAvatarJpeg(32, 16, pixels, {.exif = exif})).width();
    };
    const ExifEntry turned{0x0112, 3, 1, 6};
    auto cut = tiffBlock({turned});
    // Six bytes end halfway through the header's 4-byte directory offset.
    cut.resize(6);
    auto unknownOrder = tiffBlock({turned});
    // Neither II nor MM, so there is no way to tell how the numbers after it are stored.
    unknownOrder[0] = unknownOrder[1] = 'X';
    struct Row {
        const char* name;
        platform::Bytes exif;
        std::int64_t width; // 16 when the orientation 6 was read, 32 when none
    };
    // A block with one entry is 26 bytes long, so a directory at 4000 and 500 entries of 12 bytes
    // both reach past its end. Bad EXIF must cost only the turning, not the picture: such files
    // are accepted at their full width of 32.
    const std::vector<Row> rows = {
        {"a directory past the end", tiffBlock({turned}, 0, 4000), 32},
        {"a directory inside the header", tiffBlock({turned}, 0, 2), 32},
        {"more entries than the block holds", tiffBlock({turned}, 0, 8, 500), 32},
        {"a cut header", cut, 32},
        {"an unknown byte order", unknownOrder, 32},
        // The next directory and the EXIF sub-directory both point back at
        // the first: a reader that followed them would never end.
        {"looping offsets", tiffBlock({{0x0112, 3, 1, 6}, {0x8769, 4, 1, 8}}, 8), 16},
        {"big-endian", tessory::testing::exifWithOrientation(6, true), 16},
    };
    for (const auto& row : rows) EXPECT_EQ(widthOf(row.exif), row.width) << row.name;
}

TEST(AvatarRefusalTests, PixelsAreNeverDrawnFromABufferOfAnotherSize) {
    // Turning reads width × height × 4 bytes: a buffer a byte short (or long)
    // is refused before any pixel is copied.
    for (const std::size_t size : {std::size_t{15}, std::size_t{17}}) {
        const auto error = tessory::testing::errorOf<ProfileAvatarNormalizationError>(
            [&] { (void)avatar::orientAvatarPixels(platform::Bytes(size, 1), 2, 2, 6); });
        ASSERT_TRUE(error) << size;
        EXPECT_EQ(error->errorCase(), Case::renderFailed);
    }
    // The same call with exactly 16 bytes goes through, so the refusals above are due to the size
    // and not to the dimensions or the orientation.
    EXPECT_EQ(avatar::orientAvatarPixels(platform::Bytes(16, 1), 2, 2, 6).size(), 16u);
}

} // namespace
} // namespace tessory::useraccounts

/*
 * Encodes small JPEG and PNG images in memory, runs them through
 * ProfileAvatarNormalizer::normalize and checks the size and pixels that come back, or the error
 * case for refused sources. The encoders take pixels four bytes at a time, and colourAt reads the
 * result in the same layout, so expected colours can be written down directly. Comparisons leave
 * room where JPEG coding, filtering or colour conversion rounds, and are exact for most PNG
 * sources. The tests share helpers and constants but no state, so their order does not matter.
 */
#include "AvatarTestImages.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

namespace tessory::useraccounts {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;
using tessory::testing::AvatarJpegOptions;
using tessory::testing::AvatarPngOptions;
using tessory::testing::encodeAvatarJpeg;
using tessory::testing::encodeAvatarPng;
using tessory::testing::exifWithOrientation;
using tessory::testing::flatAvatarPixels;

using Rgb = std::array<int, 3>;

// Returns nullopt for an accepted source, so a comparison with an error case also proves that the
// source was refused.
std::optional<Case> normalizeVerdict(const platform::Bytes& source) {
    const auto error = tessory::testing::errorOf<ProfileAvatarNormalizationError>(
        [&] { (void)ProfileAvatarNormalizer::normalize(source); });
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// Rows follow each other without padding, four bytes a pixel: in a 32-wide image (31, 15) starts
// at byte (15 × 32 + 31) × 4 = 2044. There is no range check, so callers must stay inside the
// result. Alpha is left out and checked separately where it matters.
Rgb colourAt(const ProfileAvatarPixels& pixels, std::int64_t x, std::int64_t y) {
    const auto* pixel = pixels.rgba8().data() + (y * pixels.width() + x) * 4;
    return {pixel[0], pixel[1], pixel[2]};
}

// The tolerance is per channel and inclusive: with 12, a level of 243 still passes for 255 and 242
// does not. With 0 it is an exact comparison.
bool near(const Rgb& actual, const Rgb& expected, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) return false;
    }
    return true;
}

std::string describe(const Rgb& colour) {
    return std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," + std::to_string(colour[2]);
}

// 32 × 16 stored pixels in four block-aligned quadrants: red top left,
// green top right, blue bottom left, yellow bottom right.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

// Four different colours make each of the eight orientations distinguishable by its corners alone;
// two equal quadrants would let a mirrored result pass for a turned one.
platform::Bytes quadrantPixels() {
    platform::Bytes pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Rgb& colour = y < 8 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kYellow);
            pixels.insert(pixels.end(),
                          {std::uint8_t(colour[0]), std::uint8_t(colour[1]), std::uint8_t(colour[2]), 255});
        }
    }
    return pixels;
}

TEST(AvatarNormalizerTests, EveryExifOrientationComesOutUpright) {
    struct Row {
        std::uint16_t orientation;
        std::int64_t width;
        std::int64_t height;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    // Orientations 5 to 8 swap width and height. Orientation 6, for example, is a quarter turn
    // clockwise: the stored bottom left (blue) becomes the top left and the stored top left (red)
    // the top right.
    const std::vector<Row> rows = {
        {1, 32, 16, kRed, kGreen, kBlue, kYellow}, {2, 32, 16, kGreen, kRed, kYellow, kBlue},
        {3, 32, 16, kYellow, kBlue, kGreen, kRed}, {4, 32, 16, kBlue, kYellow, kRed, kGreen},
        {5, 16, 32, kRed, kBlue, kGreen, kYellow}, {6, 16, 32, kBlue, kRed, kYellow, kGreen},
        {7, 16, 32, kYellow, kGreen, kBlue, kRed}, {8, 16, 32, kGreen, kYellow, kRed, kBlue},
    };
    const auto pixels = quadrantPixels();
    for (const auto& row : rows) {
        // EXIF data states its own byte order, so the same orientation must be read from both
        // forms.
        for (const bool bigEndian : {false, true}) {
            const auto exif = exifWithOrientation(row.orientation, bigEndian);
            const auto jpeg = encodeAvatarJpeg(32, 16, pixels, {.exif = exif});
            const auto upright = ProfileAvatarNormalizer::normalize(jpeg);
            // The size checks must stop the test on failure, because the corner reads below rely
            // on these dimensions.
            ASSERT_EQ(upright.width(), row.width) << row.orientation;
            ASSERT_EQ(upright.height(), row.height) << row.orientation;
            const auto right = upright.width() - 1;
            const auto bottom = upright.height() - 1;
            EXPECT_TRUE(near(colourAt(upright, 0, 0), row.topLeft, 12))
                << row.orientation << " top left " << describe(colourAt(upright, 0, 0));
            EXPECT_TRUE(near(colourAt(upright, right, 0), row.topRight, 12)) << row.orientation << " top right";
            EXPECT_TRUE(near(colourAt(upright, 0, bottom), row.bottomLeft, 12)) << row.orientation << " bottom left";
            EXPECT_TRUE(near(colourAt(upright, right, bottom), row.bottomRight, 12))
                << row.orientation << " bottom right";
        }
    }
    // A PNG's eXIf chunk turns it as well; a file without orientation stays as stored.
    const auto turned =
        ProfileAvatarNormalizer::normalize(encodeAvatarPng(32, 16, pixels, {.exif = exifWithOrientation(6)}));
    EXPECT_EQ(turned.width(), 16);
    // Exact, since PNG is lossless and a 32 × 16 image is turned but not scaled.
    EXPECT_EQ(colourAt(turned, 0, 0), kBlue);
    EXPECT_EQ(colourAt(turned, 15, 31), kGreen);
    const auto plain = ProfileAvatarNormalizer::normalize(
        encodeAvatarJpeg(32, 16, pixels, {.exif = exifWithOrientation(std::nullopt)}));
    EXPECT_EQ(plain.width(), 32);
    EXPECT_TRUE(near(colourAt(plain, 0, 0), kRed, 12));
}

TEST(AvatarNormalizerTests, TheLongerEdgeShrinksToAtMost128AndNothingGrows) {
    struct Row {
        std::uint32_t width, height;
        std::int64_t expectedWidth, expectedHeight;
        bool jpeg;
    };
    // 300 × 150 scales by 128/300, giving 128 × 64. For 1000 × 3 the short edge would be 0.384 and
    // for 4096 × 1 only 0.03; both are held at 1, as an image needs at least one row. 100 × 50 and
    // 1 × 1 are already small enough and keep their size.
    const std::vector<Row> rows = {
        {300, 150, 128, 64, false}, {300, 150, 128, 64, true}, {100, 50, 100, 50, false},
        {150, 300, 64, 128, true},  {1, 1, 1, 1, false},       {1000, 3, 128, 1, false},
        {129, 129, 128, 128, true}, {4096, 1, 128, 1, false},  {1, 4096, 1, 128, true},
    };
    for (const auto& row : rows) {
        const auto pixels = flatAvatarPixels(row.width, row.height, 200, 100, 50);
        const auto source =
            row.jpeg ? encodeAvatarJpeg(row.width, row.height, pixels) : encodeAvatarPng(row.width, row.height, pixels);
        const auto result = ProfileAvatarNormalizer::normalize(source);
        EXPECT_EQ(result.width(), row.expectedWidth) << row.width << "x" << row.height;
        EXPECT_EQ(result.height(), row.expectedHeight) << row.width << "x" << row.height;
        // Output has four bytes a pixel even when the source, like a JPEG, has no alpha.
        EXPECT_EQ(result.rgba8().size(), std::size_t(row.expectedWidth * row.expectedHeight * 4));
        // A flat source stays flat through the filter, edges included.
        EXPECT_TRUE(near(colourAt(result, result.width() - 1, result.height() - 1), {200, 100, 50}, row.jpeg ? 3 : 0));
    }
}

TEST(AvatarNormalizerTests, ALargestSourceIsAcceptedAndOneMorePixelIsNot) {
    // Grey keeps the 16-megapixel fixture quick to write.
    const auto pixels = flatAvatarPixels(4096, 4096, 90, 90, 90);
    // Colour type 0 is PNG's grey without alpha, so the decoder also has to expand one channel to
    // three.
    const auto largest = ProfileAvatarNormalizer::normalize(encodeAvatarPng(4096, 4096, pixels, {.colourType = 0}));
    EXPECT_EQ(largest.width(), 128);
    EXPECT_EQ(colourAt(largest, 64, 64), (Rgb{90, 90, 90}));
    // The limit applies to each edge, not to the area: 4097 × 1 is a tiny image and still refused,
    // in either direction and in both formats.
    EXPECT_EQ(normalizeVerdict(encodeAvatarPng(4097, 1, flatAvatarPixels(4097, 1, 1, 1, 1))), Case::invalidDimensions);
    EXPECT_EQ(normalizeVerdict(encodeAvatarJpeg(1, 4097, flatAvatarPixels(1, 4097, 1, 1, 1))), Case::invalidDimensions);
}

TEST(AvatarNormalizerTests, AlphaComesOutStraightAndTransparencyAsZeros) {
    // Four pixels: transparent black, transparent with leftover colour, opaque, and half
    // transparent.
    platform::Bytes pixels{0, 0, 0, 0, 77, 66, 55, 0, 10, 20, 30, 255, 200, 100, 50, 128};
    const auto result = ProfileAvatarNormalizer::normalize(encodeAvatarPng(2, 2, pixels));
    // The leftover colour under zero alpha is cleared. The 199 is rounding from multiplying by
    // alpha and back in 8 bits: 200 × 128 / 255 gives 100, and 100 × 255 / 128 gives 199. The 100
    // and 50 return to themselves.
    EXPECT_EQ(result.rgba8(), (platform::Bytes{0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 255, 199, 100, 50, 128}));
    // Downscaled, a half-transparent flat area keeps its straight colour.
    const auto scaled =
        ProfileAvatarNormalizer::normalize(encodeAvatarPng(512, 256, flatAvatarPixels(512, 256, 200, 100, 50, 128)));
    EXPECT_TRUE(near(colourAt(scaled, 5, 5), {200, 100, 50}, 1)) << describe(colourAt(scaled, 5, 5));
    // Byte 3 is the first pixel's alpha, at the very corner, so the filter must not fade the image
    // towards its edges.
    EXPECT_EQ(scaled.rgba8()[3], 128);
    // A palette with transparency, and 16-bit samples.
    const auto paletted = ProfileAvatarNormalizer::normalize(encodeAvatarPng(2, 2, pixels, {.colourType = 3}));
    // Compared with the first result rather than the source, so the rounded 199 is expected here
    // too.
    EXPECT_EQ(paletted.rgba8(), result.rgba8());
    const auto deep = ProfileAvatarNormalizer::normalize(encodeAvatarPng(2, 2, pixels, {.bitDepth = 16}));
    EXPECT_EQ(deep.rgba8(), result.rgba8());
    // Grey with alpha, an interlaced file and an RGB file without alpha.
    const auto grey = ProfileAvatarNormalizer::normalize(
        encodeAvatarPng(3, 3, flatAvatarPixels(3, 3, 70, 0, 0, 255), {.colourType = 4}));
    // The source pixels are (70, 0, 0), so the fixture takes the grey level from the first
    // channel.
    EXPECT_EQ(colourAt(grey, 1, 1), (Rgb{70, 70, 70}));
    const auto interlaced = ProfileAvatarNormalizer::normalize(
        encodeAvatarPng(300, 200, flatAvatarPixels(300, 200, 10, 20, 30), {.colourType = 2, .interlaced = true}));
    EXPECT_EQ(interlaced.width(), 128);
    // 300 × 200 becomes 128 wide and about 85 high, so (100, 50) lies inside the result.
    EXPECT_EQ(colourAt(interlaced, 100, 50), (Rgb{10, 20, 30}));
    EXPECT_EQ(interlaced.rgba8()[3], 255);
}

TEST(AvatarNormalizerTests, AnEmbeddedProfileLandsInSrgb) {
    // In a linear profile level 128 is half the light, which sRGB writes as 188.
    const auto mid = flatAvatarPixels(16, 16, 128, 128, 128);
    struct Row {
        const char* name;
        platform::Bytes source;
        int expected;
    };
    // The expected 188 comes from the sRGB curve: 128 / 255 is 0.502, 1.055 × 0.502^(1/2.4) −
    // 0.055 is 0.737, and that times 255 is 188.
    const std::vector<Row> rows = {
        {"PNG, linear RGB", encodeAvatarPng(16, 16, mid, {.iccProfile = tessory::testing::linearIccProfile()}), 188},
        {"JPEG, linear RGB", encodeAvatarJpeg(16, 16, mid, {.iccProfile = tessory::testing::linearIccProfile()}), 188},
        {"JPEG, linear grey",
         encodeAvatarJpeg(16, 16, mid, {.grey = true, .iccProfile = tessory::testing::linearIccProfile(true)}), 188},
        {"PNG, linear grey",
         encodeAvatarPng(16, 16, mid, {.colourType = 0, .iccProfile = tessory::testing::linearIccProfile(true)}), 188},
        {"PNG, sRGB", encodeAvatarPng(16, 16, mid, {.iccProfile = tessory::testing::srgbIccProfile()}), 128},
        {"PNG, none", encodeAvatarPng(16, 16, mid), 128},
        // A grey profile says nothing of RGB pixels: ignored.
        {"JPEG, RGB pixels with a grey profile",
         encodeAvatarJpeg(16, 16, mid, {.iccProfile = tessory::testing::linearIccProfile(true)}), 128},
    };
    for (const auto& row : rows) {
        const auto result = ProfileAvatarNormalizer::normalize(row.source);
        // An ignored profile would leave 128, sixty levels away from 188, so a tolerance of 2
        // cannot hide one that was not applied.
        EXPECT_TRUE(near(colourAt(result, 8, 8), {row.expected, row.expected, row.expected}, 2))
            << row.name << ": " << describe(colourAt(result, 8, 8));
    }
    // Damaged profile bytes are ignored as a missing profile: cut short, or
    // naming a colour space that does not exist.
    auto cut = tessory::testing::linearIccProfile();
    // An ICC header is 128 bytes long, so 60 bytes end inside it.
    cut.resize(60);
    auto unknownSpace = tessory::testing::linearIccProfile();
    // Bytes 16 to 19 of an ICC header name the colour space of the data.
    std::fill_n(unknownSpace.begin() + 16, 4, 0xFF);
    for (const auto& damaged : {cut, unknownSpace}) {
        const auto result = ProfileAvatarNormalizer::normalize(encodeAvatarJpeg(16, 16, mid, {.iccProfile = damaged}));
        EXPECT_TRUE(near(colourAt(result, 8, 8), {128, 128, 128}, 2));
    }
}

TEST(AvatarNormalizerTests, InkAndProgressiveJpegsDecode) {
    // Pure cyan ink written as Adobe does (255 = no ink): C 0, M, Y and K 255.
    const auto cyan = flatAvatarPixels(16, 16, 0, 255, 255, 255);
    // Here the four bytes of each pixel are C, M, Y and K instead of RGB and alpha.
    const auto ink = ProfileAvatarNormalizer::normalize(encodeAvatarJpeg(16, 16, cyan, {.cmyk = true}));
    EXPECT_TRUE(near(colourAt(ink, 8, 8), {0, 255, 255}, 3)) << describe(colourAt(ink, 8, 8));
    // Ink files carry no alpha, so the result has to be opaque.
    EXPECT_EQ(ink.rgba8()[3], 255);
    const auto progressive = ProfileAvatarNormalizer::normalize(
        encodeAvatarJpeg(300, 150, flatAvatarPixels(300, 150, 40, 80, 120), {.progressive = true}));
    EXPECT_EQ(progressive.width(), 128);
    EXPECT_EQ(progressive.height(), 64);
    EXPECT_TRUE(near(colourAt(progressive, 60, 30), {40, 80, 120}, 3));
}

TEST(AvatarNormalizerTests, ADownscaledEdgeStaysWhereItWas) {
    // Left half black, right half white, 4096 wide: after the filter the
    // columns well inside each half keep their level and the edge stays mid-image.
    platform::Bytes pixels;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 4096; ++x) {
            const std::uint8_t level = x < 2048 ? 0 : 255;
            pixels.insert(pixels.end(), {level, level, level, 255});
        }
    }
    // The scale is 1/32, so the edge at source column 2048 falls exactly between output columns 63
    // and 64, and 64 rows become 2.
    const auto result = ProfileAvatarNormalizer::normalize(encodeAvatarPng(4096, 64, pixels));
    ASSERT_EQ(result.width(), 128);
    ASSERT_EQ(result.height(), 2);
    // Column 60 is centred on source column 1936, 112 before the edge, and column 68 on 2192, 144
    // after it. Both are far enough away to keep their exact level.
    EXPECT_EQ(colourAt(result, 60, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(colourAt(result, 68, 1), (Rgb{255, 255, 255}));
    // The two columns at the edge may blend black and white, so only the side of the middle level
    // is fixed. An image shifted by one column would put one of them on the wrong side.
    EXPECT_LT(colourAt(result, 63, 0)[0], 128);
    EXPECT_GT(colourAt(result, 64, 0)[0], 128);
}

} // namespace
} // namespace tessory::useraccounts

// The shape checks of posters and videos: the slot sizes at and past their
// bounds, the JPEG and PNG header probe, and the MP4 boxes of a movie,
// rotated tracks and refused files included.

#include "Promotions/media/ImageHeaderProbe.hpp"
#include "Promotions/media/Mp4BoxParser.hpp"
#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"

#include "App/Promotions/PromotionsTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

using Media = WorkspaceAdvertisementMedia;
using testing::JpegFixture;
using testing::jpegBytes;
using testing::Mp4Fixture;
using testing::mp4Bytes;
// Builds small JPEG, PNG and MP4 byte arrays in memory and checks them layer by layer: bare
// numbers through validSize, image bytes through probeImageHeader and validPoster, movie bytes
// through readMp4Properties and validMovie. Refusals take two forms that callers must tell apart.
// An image or a readable movie of the wrong shape gives a false or empty result, while boxes that
// cannot be read make the movie functions throw Mp4FormatError. The tests share no state apart
// from the two slot constants.
constexpr auto kWide = AdvertisementSlot::wideEnglish;
constexpr auto kNarrow = AdvertisementSlot::narrowChinese;

TEST(WorkspaceAdvertisementMediaTests, SizesFitTheSlotsProportionsAndBounds) {
    // Comparisons with NaN are false, so a check that merely rejects values outside a range would
    // let it through. Both the width and the height are tried.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The wide slot wants 4:1 with some tolerance: 2048x513 is 3.99 and passes, 2048x520 is 3.94
    // and fails. The narrow slot wants 3:2, so 1920x1080 (1.78) fails. 4096x1024 and 1538x1025
    // have fitting proportions and fail for their size alone. 4x1 passes, so small sizes are
    // accepted as long as neither side is zero.
    const struct {
        double width, height;
        AdvertisementSlot slot;
        bool valid;
    } cases[] = {
        {2048, 512, kWide, true},    {2048, 513, kWide, true},    {2048, 520, kWide, false},
        {4096, 1024, kWide, false},  {1536, 1024, kNarrow, true}, {1500, 1000, kNarrow, true},
        {1920, 1080, kNarrow, false}, {1200, 1024, kNarrow, false}, {1538, 1025, kNarrow, false},
        {0, 0, kWide, false},        {4, 0, kWide, false},        {0, 1, kNarrow, false},
        {4, 1, kWide, true},         {2048, 512, kNarrow, false}, {1536, 1024, kWide, false},
        {nan, 512, kWide, false},    {2048, nan, kWide, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Media::validSize(c.width, c.height, c.slot), c.valid) << c.width << "x" << c.height;
    }
}

TEST(WorkspaceAdvertisementMediaTests, TheHeaderProbeReadsTheFrameWithoutDecoding) {
    EXPECT_EQ(probeImageHeader(jpegBytes({.width = 2048, .height = 512})),
              (ImageHeader{ImageHeader::Format::jpeg, 2048, 512}));
    // A progressive JPEG carries 0xC2 as its frame marker, and the probe has to take its size from
    // there just as from a baseline frame.
    EXPECT_EQ(probeImageHeader(jpegBytes({.width = 1536, .height = 1024, .frameMarker = 0xC2})),
              (ImageHeader{ImageHeader::Format::jpeg, 1536, 1024}));
    EXPECT_EQ(probeImageHeader(testing::pngBytes(2048, 512)), (ImageHeader{ImageHeader::Format::png, 2048, 512}));

    // The file is cut to 24 bytes and then given an end marker again. Without that marker this
    // case would merely repeat "no end marker" and would not reach the check of a segment's length
    // against the file.
    auto truncatedSegment = jpegBytes();
    truncatedSegment.resize(24);
    truncatedSegment.insert(truncatedSegment.end(), {0xFF, 0xD9});
    // Each JPEG built with an option departs from the fixture's defaults in one respect, so the
    // name of a failing case points at the rule that broke. A zero height is legal in JPEG when a
    // later segment gives the line count, yet the probe refuses it because it needs the size from
    // the frame header.
    const struct {
        const char* name;
        platform::Bytes bytes;
    } unreadable[] = {
        {"empty", {}},
        {"only the start marker", {0xFF, 0xD8}},
        {"no end marker", jpegBytes({.endMarker = false})},
        {"no scan", jpegBytes({.scan = false})},
        {"two frame headers", jpegBytes({.secondFrame = true})},
        {"a multi-picture file", jpegBytes({.multiPicture = true})},
        {"height left to a later line count", jpegBytes({.height = 0})},
        {"width zero", jpegBytes({.width = 0})},
        {"a Huffman table is no frame", jpegBytes({.frameMarker = 0xC4})},
        {"a segment running past the end", truncatedSegment},
        {"a PNG of width zero", testing::pngBytes(0, 10)},
        {"text", platform::toBytes("GIF89a not a picture")},
    };
    for (const auto& c : unreadable) EXPECT_FALSE(probeImageHeader(c.bytes)) << c.name;
}

TEST(WorkspaceAdvertisementMediaTests, PostersAreJpegsOfTheSlotsShape) {
    // The same two pictures are tried in both slots, so a refusal here comes from the pairing with
    // the slot and not from the bytes.
    EXPECT_TRUE(Media::validPoster(jpegBytes({.width = 2048, .height = 512}), kWide));
    EXPECT_FALSE(Media::validPoster(jpegBytes({.width = 2048, .height = 512}), kNarrow));
    EXPECT_TRUE(Media::validPoster(jpegBytes({.width = 1536, .height = 1024}), kNarrow));
    EXPECT_FALSE(Media::validPoster(jpegBytes({.width = 1536, .height = 1024}), kWide));
    EXPECT_FALSE(Media::validPoster(jpegBytes({.width = 4096, .height = 1024}), kWide));
    // A PNG of a fitting size is still no poster.
    EXPECT_FALSE(Media::validPoster(testing::pngBytes(2048, 512), kWide));
}

TEST(WorkspaceAdvertisementMediaTests, MoviesAreMeasuredAsShown) {
    // Options left out keep the fixture's defaults, which make a valid wide movie. The matrix
    // decides the shown shape: for 512x2048 with {0, 1, -1, 0} the shown width is 1 x 2048 and the
    // shown height 1 x 512, which fits the wide slot. The signs give the direction and do not
    // change the size, so "upside down" stays wide.
    const struct {
        const char* name;
        Mp4Fixture fixture;
        AdvertisementSlot slot;
        bool valid;
    } cases[] = {
        {"wide movie", {}, kWide, true},
        {"wide movie in the narrow slot", {}, kNarrow, false},
        {"narrow movie", {.width = 1536, .height = 1024}, kNarrow, true},
        {"portrait turned a quarter", {.width = 512, .height = 2048, .matrix = {0, 1, -1, 0}}, kWide, true},
        {"portrait turned back", {.width = 512, .height = 2048, .matrix = {0, -1, 1, 0}}, kWide, true},
        {"portrait not turned", {.width = 512, .height = 2048}, kWide, false},
        {"wide turned a quarter", {.matrix = {0, 1, -1, 0}}, kWide, false},
        {"upside down", {.matrix = {-1, 0, 0, -1}}, kWide, true},
        {"audio first, video second", {.audioTrackFirst = true}, kWide, true},
        {"64-bit box size and version 1 headers", {.largeSizeMovie = true, .headerVersion = 1}, kWide, true},
        {"no video track", {.videoTrack = false, .audioTrackFirst = true}, kWide, false},
        {"no tracks", {.videoTrack = false}, kWide, false},
        {"zero duration", {.duration = 0}, kWide, false},
        {"indefinite duration", {.duration = 0xFFFFFFFF}, kWide, false},
        {"no media data", {.mediaData = false}, kWide, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Media::validMovie(mp4Bytes(c.fixture), c.slot), c.valid) << c.name;

    const auto turned = readMp4Properties(mp4Bytes({.width = 512, .height = 2048, .matrix = {0, 1, -1, 0}}));
    // An assertion rather than an expectation, because the lines below dereference the track.
    ASSERT_TRUE(turned.firstVideoTrack);
    // The natural size stays as encoded. Code that compares it with a slot instead of the
    // displayed size would refuse turned movies.
    EXPECT_EQ(turned.firstVideoTrack->naturalWidth, 512);
    EXPECT_EQ(turned.firstVideoTrack->displayedWidth(), 2048);
    EXPECT_EQ(turned.firstVideoTrack->displayedHeight(), 512);
    EXPECT_EQ(turned.durationSeconds, 10.0);
}

TEST(WorkspaceAdvertisementMediaTests, UnreadableBoxesThrowInsteadOfAnswering) {
    const auto movie = mp4Bytes();
    // Box sizes are big-endian, so index 3 is the lowest byte of the first box's size and index 2
    // the next one up.
    auto sizeBeyondFile = movie;
    sizeBeyondFile[3] = 0xFF; // ftyp claims 255 bytes... within the file
    sizeBeyondFile[2] = 0xFF; // ...now 65535, beyond it
    auto truncated = movie;
    // The sizes written in the boxes stay as they were, so the file now ends before a box does.
    truncated.resize(movie.size() - 20);
    auto zeroTimescale = mp4Bytes({.timescale = 0});
    // A box header takes at least 8 bytes, four of size and four of type. A claimed size of 4
    // would end inside its own header, and three bytes do not even hold a size.
    const struct {
        const char* name;
        platform::Bytes bytes;
    } cases[] = {
        {"a box beyond the file", sizeBeyondFile},
        {"a truncated box", truncated},
        {"a time scale of zero", zeroTimescale},
        {"a size smaller than its header", {0, 0, 0, 4, 'f', 't', 'y', 'p'}},
        {"a half header", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The exception has to pass through validMovie. A plain false would make an unreadable
        // file look like a readable movie of the wrong shape.
        EXPECT_THROW(Media::validMovie(c.bytes, kWide), Mp4FormatError) << c.name;
    }
    // Nested containers past the depth bound are refused, not followed.
    platform::Bytes deep = platform::toBytes("");
    // Each round wraps the previous bytes in one more box, so the nesting grows from the inside
    // out and 40 levels add 320 bytes of headers.
    for (int level = 0; level < 40; ++level) {
        platform::Bytes outer{0, 0, 0, 0, 'm', 'd', 'i', 'a'};
        outer.insert(outer.end(), deep.begin(), deep.end());
        // Taken after the contents are inserted, because a box's size counts its own header as
        // well as what it holds.
        const auto size = static_cast<std::uint32_t>(outer.size());
        outer[0] = static_cast<std::uint8_t>(size >> 24);
        outer[1] = static_cast<std::uint8_t>(size >> 16);
        outer[2] = static_cast<std::uint8_t>(size >> 8);
        outer[3] = static_cast<std::uint8_t>(size);
        deep = outer;
    }
    platform::Bytes nested{0, 0, 0, 0, 'm', 'o', 'o', 'v', 0, 0, 0, 0, 't', 'r', 'a', 'k'};
    nested.insert(nested.end(), deep.begin(), deep.end());
    // Writes a big-endian number in place: 300 becomes 0, 0, 1, 44. It is used once the nested
    // boxes are appended, when the final length is known.
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int shift = 0; shift < 4; ++shift) nested[at + shift] = static_cast<std::uint8_t>(value >> (24 - 8 * shift));
    };
    put(0, static_cast<std::uint32_t>(nested.size()));
    // The inner box starts at byte 8 and runs to the end, so its size is the whole length less the
    // outer header. With consistent sizes throughout, no length check refuses this file before the
    // depth is reached.
    put(8, static_cast<std::uint32_t>(nested.size() - 8));
    EXPECT_THROW(readMp4Properties(nested), Mp4FormatError);
}

} // namespace
} // namespace tessory::app

/*
 * Holds the decoder that builds an eighth-scale picture from a progressive JPEG's DC scans to
 * libjpeg's own 1/8 output, and to a table of damaged files it must refuse with decodeFailed.
 * Sources are encoded in memory from photoPixels; the damage tests split them into segments, edit
 * those and join them again. KeptRows collects whatever a decoder emits, so two results can be
 * compared byte for byte or through differenceOf. dcVerdict calls the DC decoder directly and
 * turns its outcome into an optional error case, where nullopt means the file decoded.
 */
#include "AvatarTestImages.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarProgressiveDcDecoder.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace tessory::useraccounts {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;
using avatar::AvatarJpegColourSpace;
using tessory::testing::avatarJpegOfSegments;
using tessory::testing::AvatarJpegOptions;
using tessory::testing::AvatarJpegScan;
using tessory::testing::AvatarJpegSegment;
using tessory::testing::avatarJpegSegments;
using tessory::testing::encodeAvatarJpeg;

// Keeps every row; begin asks for so few pixels that libjpeg's scale would be 1/8.
class KeptRows final : public avatar::AvatarRowSink {
public:
    std::uint32_t begin(const avatar::AvatarImageHeader&) override { return 1; }
    void start(std::uint32_t width, std::uint32_t height) override {
        width_ = width;
        height_ = height;
    }
    // Copies width_ * 4 bytes, so start must have run before the first row; the pointer is not
    // kept after the call.
    void row(const std::uint8_t* pixels) override { pixels_.insert(pixels_.end(), pixels, pixels + width_ * 4); }

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    platform::Bytes pixels_;
};

// Smooth colour with a fine texture, as photographs have: every scan codes
// something, and chroma varies slowly, as it does in the files cameras subsample.
platform::Bytes photoPixels(std::uint32_t width, std::uint32_t height) {
    platform::Bytes pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The same texture goes into red, green and blue, so it lands in luma and leaves
            // chroma to the slow gradients. At an amplitude of 18 the three channels stay between
            // 22 and 238, so the clamp never cuts a value here.
            const double texture = 18 * std::sin(x * 0.9) * std::cos(y * 0.7);
            auto* pixel = pixels.data() + (std::size_t{y} * width + x) * 4;
            const auto level = [](double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); };
            pixel[0] = level(40 + 170.0 * x / width + texture);
            pixel[1] = level(220 - 160.0 * y / height + texture);
            pixel[2] = level(60 + 90.0 * (x + y) / (width + height) + texture);
            pixel[3] = 255;
        }
    }
    return pixels;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Walks the length of left and indexes right with the same position, so right must be at least as
// long. All four channels count: {10, 20} against {12, 20} gives a largest difference of 2 and a
// mean of 1. An empty left gives 0 and avoids dividing by zero.
Difference differenceOf(const platform::Bytes& left, const platform::Bytes& right) {
    Difference difference;
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < left.size(); ++at) {
        const int each = std::abs(int{left[at]} - int{right[at]});
        difference.largest = std::max(difference.largest, each);
        total += static_cast<std::uint64_t>(each);
    }
    difference.mean = left.empty() ? 0 : double(total) / double(left.size());
    return difference;
}

// Goes through the general JPEG entry point, which picks the decoding path itself; the tests that
// want the DC path alone call decodeProgressiveJpegAtEighth instead.
KeptRows decodedAtAnEighth(const platform::Bytes& jpeg) {
    KeptRows rows;
    avatar::decodeJpegAvatar(jpeg, rows);
    return rows;
}

// Each entry gives the components, the first and last coefficient, then the high and low
// approximation bits. Both bits are 0 throughout, so every coefficient arrives whole in one scan
// and nothing is refined. The two chroma components share a DC scan, but AC scans carry one
// component each, as progressive JPEG requires.
const std::vector<AvatarJpegScan> kScansWithoutApproximation = {
    {{0}, 0, 0, 0, 0}, {{1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};

TEST(AvatarProgressiveDcTests, AnEighthIsLibjpegsOwn) {
    // Equal within rounding, but where libjpeg decodes chroma of half width
    // and height at a larger scale, with some of its AC detail, and the DC
    // path repeats the block's mean (as libjpeg itself does for 4:2:2 at 1/8).
    constexpr int kEqual = 1;
    constexpr double kEqualMean = 0.05;
    struct Row {
        const char* name;
        std::uint32_t width, height;
        AvatarJpegOptions options;
        // Rows that name no limits keep the strict pair. Only the rows with chroma halved in both
        // directions loosen them, to 10 and 3.0, or to 16 and 5.5 for YCCK.
        int largest = kEqual;
        double mean = kEqualMean;
    };
    // All sizes but 64 × 48 leave blocks at the right and bottom edges only partly covered, which
    // is where a wrong block count would show. The restart rows check that DC prediction starts
    // afresh at each interval, both where intervals follow MCU rows and where they end in the
    // middle of one.
    const std::vector<Row> rows = {
        {"4:4:4", 131, 77, {.quality = 90}},
        {"4:4:4, restarts every 3 MCUs", 131, 77, {.quality = 90, .restartMcus = 3}},
        {"4:4:4, DC without successive approximation", 64, 48, {.quality = 90, .scans = kScansWithoutApproximation}},
        {"grey", 97, 65, {.grey = true, .quality = 80}},
        {"grey, restarts every row", 97, 65, {.grey = true, .restartRows = 1, .quality = 80}},
        {"RGB", 70, 45, {.quality = 85, .rgbComponents = true}},
        {"CMYK", 70, 45, {.cmyk = true, .quality = 85}},
        {"YCCK", 70, 45, {.cmyk = true, .quality = 85, .ycck = true}},
        {"4:2:0", 203, 117, {.quality = 90, .subsampled = true}, 10, 3.0},
        {"4:2:0, restarts every MCU row", 203, 117, {.restartRows = 1, .quality = 90, .subsampled = true}, 10, 3.0},
        {"4:2:0, restarts every 5 MCUs", 203, 117, {.quality = 90, .subsampled = true, .restartMcus = 5}, 10, 3.0},
        {"4:2:2", 150, 90, {.quality = 90, .lumaSampling = {2, 1}}},
        {"4:4:0", 150, 90, {.quality = 90, .lumaSampling = {1, 2}}},
        {"4:1:1", 150, 90, {.quality = 90, .lumaSampling = {4, 1}}},
        {"grey sampled 2 × 2 alone", 97, 65, {.grey = true, .quality = 80, .lumaSampling = {2, 2}}},
        {"YCCK 4:2:0", 90, 60, {.cmyk = true, .quality = 90, .subsampled = true, .ycck = true}, 16, 5.5},
    };
    for (const auto& row : rows) {
        // The copy lets progressive be set in one place, so a row cannot forget it and quietly
        // test the baseline path.
        auto options = row.options;
        options.progressive = true;
        const auto jpeg = encodeAvatarJpeg(row.width, row.height, photoPixels(row.width, row.height), options);
        const auto ours = decodedAtAnEighth(jpeg);
        const auto theirs = tessory::testing::decodeJpegWithLibjpeg(jpeg, 1);
        // A partly covered block still yields a pixel, so sizes round up: 131 × 77 becomes 17 ×
        // 10. These four checks must stop the test on failure, because differenceOf relies on
        // buffers of equal length.
        ASSERT_EQ(ours.width_, (row.width + 7) / 8) << row.name;
        ASSERT_EQ(ours.height_, (row.height + 7) / 8) << row.name;
        ASSERT_EQ(theirs.width, ours.width_) << row.name;
        ASSERT_EQ(theirs.height, ours.height_) << row.name;
        const auto difference = differenceOf(ours.pixels_, theirs.pixels);
        EXPECT_LE(difference.largest, row.largest) << row.name;
        EXPECT_LE(difference.mean, row.mean) << row.name;
    }
}

TEST(AvatarProgressiveDcTests, TheDcPathTakesOnlyProgressiveFilesAtAnEighth) {
    // Subsampled chroma tells the two apart: the DC path repeats it, libjpeg does not.
    const auto pixels = photoPixels(203, 117);
    const auto progressive = encodeAvatarJpeg(203, 117, pixels, {.progressive = true, .subsampled = true});
    KeptRows direct;
    avatar::decodeProgressiveJpegAtEighth(progressive, AvatarJpegColourSpace::yCbCr, direct);
    EXPECT_EQ(decodedAtAnEighth(progressive).pixels_, direct.pixels_);
    // Without this inequality the check above would prove little: if both paths agreed on this
    // picture, either of them could have produced the decoder's output.
    EXPECT_NE(tessory::testing::decodeJpegWithLibjpeg(progressive, 1).pixels, direct.pixels_);
    // The same pixels without progressive must match libjpeg to the byte, which shows that a
    // baseline file does not take the DC path.
    const auto baseline = encodeAvatarJpeg(203, 117, pixels, {.subsampled = true});
    EXPECT_EQ(decodedAtAnEighth(baseline).pixels_, tessory::testing::decodeJpegWithLibjpeg(baseline, 1).pixels);
    // Its refusals come out as the decoder's: the last scan names a component the frame lacks.
    auto segments = avatarJpegSegments(progressive);
    auto last = std::find_if(segments.rbegin(), segments.rend(), [](const auto& each) { return each.marker == 0xDA; });
    // Byte 0 of a scan header is the component count and byte 1 the first component's identifier.
    // The segment keeps its length and shape, so only the lookup of component 9 can fail, and it
    // does so after the earlier scans have been read.
    last->body[1] = 9;
    KeptRows rows;
    const auto error = tessory::testing::errorOf<ProfileAvatarNormalizationError>(
        [&] { avatar::decodeJpegAvatar(avatarJpegOfSegments(segments), rows); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::decodeFailed);
}

TEST(AvatarProgressiveDcTests, ALargeProgressivePhotoNormalisesAsItsBaselineFile) {
    const auto pixels = photoPixels(1536, 1024);
    // An eighth of 1536 × 1024 is 192 × 128, still larger than the 128 × 85 result, so an
    // eighth-scale decode has enough pixels to shrink from. Subsampled files get wider limits
    // because there the DC path repeats chroma that libjpeg may decode with more detail.
    for (const bool subsampled : {false, true}) {
        const auto baseline =
            ProfileAvatarNormalizer::normalize(encodeAvatarJpeg(1536, 1024, pixels, {.subsampled = subsampled}));
        const auto progressive = ProfileAvatarNormalizer::normalize(
            encodeAvatarJpeg(1536, 1024, pixels, {.progressive = true, .subsampled = subsampled}));
        // The longer side comes down from 1536 to 128, a factor of 12; 1024 / 12 is 85.33 and
        // comes out as 85.
        ASSERT_EQ(progressive.width(), 128);
        ASSERT_EQ(progressive.height(), 85);
        const auto difference = differenceOf(progressive.rgba8(), baseline.rgba8());
        EXPECT_LE(difference.largest, subsampled ? 8 : 1) << subsampled;
        EXPECT_LE(difference.mean, subsampled ? 1.0 : 0.05) << subsampled;
    }
}

// A grey file whose scans are, in order: DC first (Al 1), AC 1-5 first, AC
// 6-63 first, DC refinement; restarts every 2 MCUs; 64 × 24 pixels in 8 × 3 blocks.
const std::vector<AvatarJpegScan> kGreyScript = {
    {{0}, 0, 0, 0, 1}, {{0}, 1, 5, 0, 0}, {{0}, 6, 63, 0, 0}, {{0}, 0, 0, 1, 0}};

platform::Bytes greyProgressive(unsigned restartMcus = 0) {
    // A restartMcus of 0 gives a file without restart intervals. Otherwise it counts blocks, since
    // an MCU in a scan of one component is a single block: 2 splits the 24 blocks into 12
    // intervals.
    return encodeAvatarJpeg(
        64, 24, photoPixels(64, 24),
        {.grey = true, .quality = 80, .progressive = true, .restartMcus = restartMcus, .scans = kGreyScript});
}

std::size_t indexOf(const std::vector<AvatarJpegSegment>& segments, std::uint8_t marker, int occurrence = 0) {
    for (std::size_t index = 0; index < segments.size(); ++index) {
        // occurrence counts from 0 and drops only on a matching marker, because && skips the
        // decrement otherwise. With occurrence 3 and marker 0xDA the fourth scan is returned.
        if (segments[index].marker == marker && occurrence-- == 0) return index;
    }
    // ADD_FAILURE marks the test as failed but does not leave it, so 0 is returned to let the
    // caller go on with an index that is valid in a non-empty list.
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

platform::Bytes editedGrey(const std::function<void(std::vector<AvatarJpegSegment>&)>& edit, unsigned restarts = 0) {
    // The edit works on a fresh list for each call, so rows cannot affect one another. It may
    // insert or erase segments, after which earlier indexes and references into the list no longer
    // hold and must be looked up again.
    auto segments = avatarJpegSegments(greyProgressive(restarts));
    edit(segments);
    return avatarJpegOfSegments(segments);
}

// The scan header's fields: [0] count, then identifier and tables per
// component, then Ss, Se, Ah << 4 | Al.
platform::Bytes& scanHeader(std::vector<AvatarJpegSegment>& segments, int scan) {
    return segments[indexOf(segments, 0xDA, scan)].body;
}

platform::Bytes cutAfter(const platform::Bytes& jpeg, std::size_t length) {
    return platform::Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length));
}

// The offset of the n-th scan's entropy data in the file.
std::size_t scanDataOffset(const platform::Bytes& jpeg, int scan) {
    const auto segments = avatarJpegSegments(jpeg);
    std::size_t at = 0;
    for (const auto& segment : segments) {
        at += 2;
        // Start and end of image are two bare bytes; other segments add two length bytes and their
        // body. A grey scan with its 6-byte header thus moves the offset by 2 + 2 + 6 = 10.
        if (segment.marker != 0xD8 && segment.marker != 0xD9) at += 2 + segment.body.size();
        // Returns before the entropy data is added, so the offset is that of the scan's first data
        // byte. Callers add a few bytes to it to cut inside the scan.
        if (segment.marker == 0xDA && scan-- == 0) return at;
        at += segment.entropyData.size();
    }
    ADD_FAILURE() << "no such scan";
    return 0;
}

// Where the codes of the restart markers in entropy data are.
std::vector<std::size_t> restartCodes(const platform::Bytes& data) {
    std::vector<std::size_t> codes;
    for (std::size_t at = 0; at + 1 < data.size(); ++at) {
        // A stuffed 0xFF is followed by 0x00, outside D0 to D7, so only real restart markers
        // match. The stored position is that of the second byte, the one that carries the marker's
        // number.
        if (data[at] == 0xFF && data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7) codes.push_back(at + 1);
    }
    return codes;
}

// Calls the DC decoder without the checks normalize makes beforehand, so a refusal seen here is
// the decoder's own.
std::optional<Case> dcVerdict(const platform::Bytes& jpeg, AvatarJpegColourSpace space = AvatarJpegColourSpace::grey) {
    KeptRows rows;
    const auto error = tessory::testing::errorOf<ProfileAvatarNormalizationError>(
        [&] { avatar::decodeProgressiveJpegAtEighth(jpeg, space, rows); });
    if (!error) {
        // The files expected to decode are 24 pixels high, which makes 3 rows at an eighth; a
        // decode that stopped early without an error would show up here.
        EXPECT_EQ(rows.height_, 3u);
    }
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(AvatarProgressiveDcTests, AComponentKeepsTheQuantisationTableOfItsFirstScan) {
    // A table redefined after the first DC scan leaves that component's scale
    // alone, in libjpeg as here; a decoder that took the new one would halve it.
    const auto jpeg = encodeAvatarJpeg(64, 24, photoPixels(64, 24), {.grey = true, .progressive = true});
    auto segments = avatarJpegSegments(jpeg);
    // The counter lives in the lambda and rises only at scan markers, so the match is the second
    // scan, after the first DC scan has already used its table.
    const auto second = std::find_if(segments.begin(), segments.end(), [seen = 0](const auto& each) mutable {
        return each.marker == 0xDA && seen++ == 1;
    });
    auto table = segments[indexOf(segments, 0xDB)];
    // A first byte of 0 means 8-bit entries for slot 0, so body[1] is the whole DC divisor. With
    // 16-bit entries it would be only the high half, and halving it would not test the same thing.
    ASSERT_EQ(table.body[0], 0x00);
    table.body[1] = static_cast<std::uint8_t>(table.body[1] / 2);
    // table is a copy, so the original definition stays in front of the first scan and the halved
    // one comes after it. The insertion invalidates second, which is not used again.
    segments.insert(second, table);
    const auto redefined = avatarJpegOfSegments(segments);
    const auto ours = decodedAtAnEighth(redefined);
    // The first check shows that the redefinition changed nothing, the second that libjpeg reads
    // the edited file the same way.
    EXPECT_EQ(ours.pixels_, decodedAtAnEighth(jpeg).pixels_);
    EXPECT_EQ(ours.pixels_, tessory::testing::decodeJpegWithLibjpeg(redefined, 1).pixels);
}

TEST(AvatarProgressiveDcTests, DamagedFilesFailToDecode) {
    const auto sound = greyProgressive();
    const auto withRestarts = greyProgressive(2);
    const auto restartsIn = [&](int scan) {
        const auto segments = avatarJpegSegments(withRestarts);
        return restartCodes(segments[indexOf(segments, 0xDA, scan)].entropyData).size();
    };
    ASSERT_EQ(restartsIn(0), 11u); // 24 blocks in intervals of 2
    // An AC scan has as many markers as a DC scan: a run of empty blocks may not cross a restart,
    // so every interval ends in the data. Twelve intervals have eleven gaps between them.
    ASSERT_EQ(restartsIn(1), 11u);
    const auto restartsSwapped = [&](int scan) {
        return editedGrey(
            [&](auto& segments) {
                auto& data = segments[indexOf(segments, 0xDA, scan)].entropyData;
                const auto codes = restartCodes(data);
                // Only the numbers of the first two markers trade places, so the sequence starts
                // 1, 0 where 0, 1 is due. The data's length and all coded blocks stay as they
                // were.
                std::swap(data[codes[0]], data[codes[1]]);
            },
            2);
    };
    const auto withScanByte = [&](int scan, std::size_t field, std::uint8_t value) {
        // With one component the header is count, identifier, tables, first and last coefficient,
        // then the approximation bits, at 0 to 5. Field 2 holds the DC slot in its high half and
        // the AC slot in its low half. Writing 0x21 to field 5 of scan 3 claims to refine from bit
        // 2 to bit 1, although the first scan stopped at bit 1.
        return editedGrey([&](auto& segments) { scanHeader(segments, scan)[field] = value; });
    };
    const auto frameByte = [&](std::size_t field, std::uint8_t value) {
        // The frame's body is precision at 0, height at 1 and 2, width at 3 and 4, the component
        // count at 5, then identifier, sampling and quantisation slot for each component, so the
        // grey component's are at 6, 7 and 8.
        return editedGrey([&](auto& segments) { segments[indexOf(segments, 0xC2)].body[field] = value; });
    };
    const auto withSegmentBefore = [&](std::uint8_t before, AvatarJpegSegment inserted) {
        return editedGrey([&](auto& segments) {
            segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(indexOf(segments, before)), inserted);
        });
    };
    // A DC table of one 1-bit code.
    const auto dcTableOf = [](std::uint8_t symbol) {
        // The body is one byte for class and slot, sixteen counts for code lengths 1 to 16, then
        // the symbols. Byte 0 stays 0, a DC table for slot 0. DC categories of 8-bit JPEG end at
        // 11, so the rows with symbols 12 and 16 lie past them.
        platform::Bytes table(17, 0);
        table[1] = 1;
        table.push_back(symbol);
        return table;
    };
    // Puts the table directly in front of the first scan, so no other definition can replace it
    // before that scan uses it.
    const auto dcTableInUse = [&](platform::Bytes table) {
        return editedGrey([&](auto& segments) {
            // The DC scan's entropy data then begins with the 1-bit code, 0.
            segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(indexOf(segments, 0xDA)),
                            AvatarJpegSegment{0xC4, table, {}});
            segments[indexOf(segments, 0xDA)].entropyData = {0x00, 0x00};
        });
    };
    struct Row {
        std::string name;
        platform::Bytes jpeg;
        // The component count has to suit the colour space. The rows built from three-component
        // files therefore name yCbCr; with grey they would be refused for that and not for the
        // damage they describe.
        AvatarJpegColourSpace space = AvatarJpegColourSpace::grey;
    };
    const std::vector<Row> rows = {
        {"cut inside the DC first scan", cutAfter(sound, scanDataOffset(sound, 0) + 3)},
        {"cut inside an AC scan", cutAfter(sound, scanDataOffset(sound, 1) + 3)},
        {"cut inside the DC refinement scan", cutAfter(sound, scanDataOffset(sound, 3) + 1)},
        {"cut before the end of image", cutAfter(sound, sound.size() - 2)},
        {"cut inside a segment's length", cutAfter(sound, 3)},
        {"the DC first scan cut short and mended with an end of image", editedGrey([](auto& segments) {
             auto& data = segments[indexOf(segments, 0xDA)].entropyData;
             data.resize(2);
             // A 0xFF left at the cut would run into the marker that follows, so it is dropped.
             if (data.back() == 0xFF) data.pop_back();
             // Removes everything between the shortened scan and the final segment. The file then
             // ends as a well-formed one does, and only the count of decoded blocks, fewer than
             // 24, can give the damage away.
             segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(indexOf(segments, 0xDA) + 1),
                            segments.end() - 1);
         })},
        {"no end of image", editedGrey([](auto& segments) { segments.pop_back(); })},
        {"a byte after the end of image",
         [&] {
             auto jpeg = sound;
             jpeg.push_back(0);
             return jpeg;
         }()},
        {"a segment longer than the file",
         [&] {
             auto jpeg = sound;
             // A comment segment right after the start of image that claims 0xFFF0, or 65520,
             // bytes, far more than this small file holds.
             jpeg.insert(jpeg.begin() + 2, {0xFF, 0xFE, 0xFF, 0xF0});
             return jpeg;
         }()},
        {"an undefined DC table", withScanByte(0, 2, 0x30)},
        {"a DC table slot past 3", withScanByte(0, 2, 0x40)},
        {"an undefined AC table", withScanByte(1, 2, 0x03)},
        {"an undefined quantisation table", frameByte(8, 3)},
        {"a component not in the frame", withScanByte(2, 1, 9)},
        {"a component twice in one scan", editedGrey([](auto& segments) {
             auto& header = scanHeader(segments, 0);
             // Same component, same tables, listed twice, with band 0 to 0 and low bit 1 as in the
             // original. The braces copy the old bytes before the assignment replaces them, so
             // header can be read on the right.
             header = {2, header[1], header[2], header[1], header[2], 0, 0, 0x01};
         })},
        {"refinement before the first scan", editedGrey([](auto& segments) {
             // Scan 3 refines from bit 1 to bit 0; moved to the front, it finds no DC values to
             // refine.
             std::swap(segments[indexOf(segments, 0xDA, 0)], segments[indexOf(segments, 0xDA, 3)]);
         })},
        {"refinement of another bit", withScanByte(3, 5, 0x21)},
        {"AC before DC", editedGrey([](auto& segments) {
             std::swap(segments[indexOf(segments, 0xDA, 0)], segments[indexOf(segments, 0xDA, 1)]);
         })},
        {"a first scan twice at bit 1", editedGrey([](auto& segments) {
             // The repeated scan stops at bit 1, and that makes it an error. A first scan at bit 0
             // may be repeated, as the scan-count test below does.
             segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(indexOf(segments, 0xDA, 1)),
                             segments[indexOf(segments, 0xDA, 0)]);
         })},
        {"a DC band past coefficient 0", withScanByte(0, 4, 5)},
        {"an AC band past 63", withScanByte(2, 4, 64)},
        {"an AC band ending before it starts", withScanByte(2, 4, 5)},
        {"a point transform of 14", withScanByte(0, 5, 0x0E)},
        {"restart markers out of order in a DC scan", restartsSwapped(0)},
        {"restart markers out of order in an AC scan", restartsSwapped(1)},
        {"a restart marker missing from an AC scan",
         editedGrey(
             [](auto& segments) {
                 auto& data = segments[indexOf(segments, 0xDA, 2)].entropyData;
                 const auto last = static_cast<std::ptrdiff_t>(restartCodes(data).back());
                 // last is the position of the marker's second byte, so the range from one before
                 // to one after it covers exactly the two bytes. The last two intervals then run
                 // together where a marker is due.
                 data.erase(data.begin() + last - 1, data.begin() + last + 1);
             },
             2)},
        {"a restart marker in a scan without an interval", editedGrey([](auto& segments) {
             auto& data = segments[indexOf(segments, 0xDA, 1)].entropyData;
             // This file defines no restart interval, so no marker is due at any block and even a
             // correctly numbered first one has no place.
             data.insert(data.begin() + 1, {0xFF, 0xD0});
         })},
        {"bytes between a DC scan's data and its marker", editedGrey([](auto& segments) {
             auto& data = segments[indexOf(segments, 0xDA, 0)].entropyData;
             // All 24 blocks decode before these bytes are reached, so the decoder has to check
             // that a marker follows the last block directly.
             data.insert(data.end(), {0x12, 0x34});
         })},
        {"a Huffman code that stands for nothing", editedGrey([](auto& segments) {
             // Each FF 00 pair is a stuffed 0xFF, so the decoder sees 24 one-bits. JPEG assigns no
             // symbol to a code made only of ones, and 24 bits exceed the longest code of 16.
             segments[indexOf(segments, 0xDA)].entropyData = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
         })},
        {"a DC difference of category 12", dcTableInUse(dcTableOf(12))},
        {"a DC table symbol of 16", dcTableInUse(dcTableOf(16))},
        {"three 1-bit codes", dcTableInUse([] {
             platform::Bytes table(17, 0);
             // One bit has room for only two codes, 0 and 1, so a third overflows the code space.
             table[1] = 3;
             table.insert(table.end(), {0, 1, 2});
             return table;
         }())},
        {"a table of 257 symbols", dcTableInUse([] {
             platform::Bytes table(17, 0);
             table[16] = 255;
             table[15] = 2;
             // The counts 2 and 255 add up to 257, one more than a byte has values. The symbols
             // are supplied in full so that the total is at fault and not the segment's length.
             table.resize(17 + 257, 0);
             return table;
         }())},
        {"a Huffman table of class 2", dcTableInUse([&] {
             auto table = dcTableOf(0);
             // The high half of the first byte is the class: 0 for DC and 1 for AC, so 2 names
             // neither.
             table[0] = 0x20;
             return table;
         }())},
        {"a 12-bit frame", frameByte(0, 12)},
        {"a frame of height 0", frameByte(2, 0)},
        {"three components for a grey file", editedGrey([](auto& segments) {
             auto& frame = segments[indexOf(segments, 0xC2)].body;
             frame[5] = 3;
             // Two more components of three bytes each bring the frame in line with its new count,
             // so it is well formed and only disagrees with the grey colour space.
             frame.insert(frame.end(), {2, 0x11, 0, 3, 0x11, 0});
         })},
        {"a second frame", withSegmentBefore(0xDA, {0xC2, platform::Bytes{8, 0, 8, 0, 8, 1, 1, 0x11, 0}, {}})},
        {"a baseline frame", editedGrey([](auto& segments) { segments[indexOf(segments, 0xC2)].marker = 0xC0; })},
        {"a line count", withSegmentBefore(0xD9, {0xDC, platform::Bytes{0, 24}, {}})},
        {"arithmetic conditioning", withSegmentBefore(0xDA, {0xCC, platform::Bytes{0x00, 0x10}, {}})},
        {"a sampling factor of 5", frameByte(7, 0x51)},
        {"sampling factors of 3 and 2",
         [] {
             // One block a component, each in a scan of its own: the data fits either frame.
             const std::vector<AvatarJpegScan> separate = {{{0}, 0, 0, 0, 0},  {{1}, 0, 0, 0, 0},  {{2}, 0, 0, 0, 0},
                                                           {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};
             auto segments = avatarJpegSegments(
                 encodeAvatarJpeg(8, 8, photoPixels(8, 8), {.progressive = true, .scans = separate}));
             auto& frame = segments[indexOf(segments, 0xC2)].body;
             // The horizontal factors become 3, 2 and 1. The 8 × 8 picture then has components 8,
             // 6 and 3 samples wide, each still one block, so the scans keep their length. What is
             // left to refuse is the ratio: 3 is no whole multiple of 2.
             frame[7] = 0x31;
             frame[10] = 0x21;
             return avatarJpegOfSegments(segments);
         }(),
         AvatarJpegColourSpace::yCbCr},
        {"interleaved MCUs of 12 blocks",
         [] {
             auto segments = avatarJpegSegments(encodeAvatarJpeg(
                 64, 32, photoPixels(64, 32), {.progressive = true, .scans = kScansWithoutApproximation}));
             auto& frame = segments[indexOf(segments, 0xC2)].body;
             for (const std::size_t field : {7u, 10u, 13u}) frame[field] = 0x22;
             auto& second = scanHeader(segments, 1);
             // The second scan now names all three components at 2 × 2, or 4 + 4 + 4 = 12 blocks
             // an MCU, where JPEG allows 10. The first scan has one component, so it keeps its 32
             // blocks, and a luma DC scan repeated at bit 0 is no error in itself.
             second = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 0, 0};
             return avatarJpegOfSegments(segments);
         }(),
         AvatarJpegColourSpace::yCbCr},
        {"a quantisation table of precision 2",
         withSegmentBefore(0xC2,
                           {0xDB,
                            [] {
                                platform::Bytes table(1 + 64, 1);
                                // The high half is the entry size: 0 for 8 bits and 1 for 16. The
                                // 64 entries of 1 are valid divisors, so only the 2 is wrong.
                                table[0] = 0x20;
                                return table;
                            }(),
                            {}})},
        {"a short quantisation table", withSegmentBefore(0xC2, {0xDB, platform::Bytes(1 + 63, 1), {}})},
        {"a restart interval field of 3 bytes", withSegmentBefore(0xDA, {0xDD, platform::Bytes{0, 0, 2}, {}})},
        {"an unknown marker", withSegmentBefore(0xDA, {0xF0, platform::Bytes{1}, {}})},
    };
    // The unedited files must decode first; if they were refused, every row below would pass
    // without proving anything.
    ASSERT_EQ(dcVerdict(sound), std::nullopt);
    ASSERT_EQ(dcVerdict(withRestarts), std::nullopt);
    for (const auto& row : rows) EXPECT_EQ(dcVerdict(row.jpeg, row.space), Case::decodeFailed) << row.name;
}

TEST(AvatarProgressiveDcTests, OneHundredScansDecodeAndOneMoreDoesNot) {
    // A first DC scan at bit 0 may come again; each copy decodes the same values.
    const auto withScans = [](int count) {
        return editedGrey([&](auto& segments) {
            const auto first = indexOf(segments, 0xDA);
            auto script = segments[first];
            // The entropy data is unchanged and parses as before; only the scale of its values
            // changes. At bit 0 nothing is left to refine, which is why the refinement scan has to
            // go as well.
            script.body.back() = 0x00; // first scan, point transform 0
            segments[first] = script;
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(indexOf(segments, 0xDA, 3)));
            // Three scans remain once the refinement is gone, so the loop adds count - 3 copies:
            // 97 for a count of 100. script is a copy of its own, so inserting cannot disturb the
            // source.
            for (int extra = 3; extra < count; ++extra) {
                segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(first), script);
            }
        });
    };
    EXPECT_EQ(dcVerdict(withScans(100)), std::nullopt);
    EXPECT_EQ(dcVerdict(withScans(101)), Case::decodeFailed);
}

} // namespace
} // namespace tessory::useraccounts

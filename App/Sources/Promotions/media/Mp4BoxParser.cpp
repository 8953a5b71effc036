/*
 * Walks the box tree over views of the caller's bytes and collects a few header fields. BoxWalk
 * splits one container into boxes, Walk gathers one track's facts from the nested containers, and
 * readMp4Properties combines the tracks with the movie header. All walkers draw on a single box
 * budget held by Walk, so splitting boxes among many containers does not raise the limit. Unknown
 * boxes are stepped over, but their sizes must still fit.
 */
#include "Promotions/media/Mp4BoxParser.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace tessory::app {

Mp4FormatError::Mp4FormatError() : std::runtime_error("the movie's boxes cannot be read") {}

double Mp4VideoTrack::displayedWidth() const noexcept {
    // Summing absolute values gives the extent of the bounding rectangle, and the translation does
    // not matter. For a quarter turn (0, 1, -1, 0), a 1920 by 1080 picture is shown 1080 wide and
    // 1920 high.
    return std::fabs(transform[0] * naturalWidth) + std::fabs(transform[2] * naturalHeight);
}

double Mp4VideoTrack::displayedHeight() const noexcept {
    return std::fabs(transform[1] * naturalWidth) + std::fabs(transform[3] * naturalHeight);
}

namespace {

std::uint32_t read32(const std::uint8_t* at) noexcept {
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
           (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

std::uint64_t read64(const std::uint8_t* at) noexcept {
    return (static_cast<std::uint64_t>(read32(at)) << 32) | read32(at + 4);
}

std::uint16_t read16(const std::uint8_t* at) noexcept { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

struct Box {
    char type[4];
    // A view into the file's bytes, valid only as long as the caller's buffer.
    platform::ByteView body;
    // The name must have at least four characters, since four are compared whatever its length.
    bool is(std::string_view name) const noexcept { return std::memcmp(type, name.data(), 4) == 0; }
};

// The boxes of one container, each checked against the container's end.
class BoxWalk {
public:
    BoxWalk(platform::ByteView container, int& boxesLeft) : rest_(container), boxesLeft_(boxesLeft) {}

    std::optional<Box> next() {
        if (rest_.empty()) return std::nullopt;
        // The count drops before the test, so 4096 boxes pass and the next one throws. One to
        // seven leftover bytes cannot form a header and throw as well.
        if (--boxesLeft_ < 0 || rest_.size() < 8) throw Mp4FormatError();
        std::uint64_t size = read32(rest_.data());
        std::size_t header = 8;
        if (size == 1) {
            if (rest_.size() < 16) throw Mp4FormatError();
            size = read64(rest_.data() + 8);
            header = 16;
        } else if (size == 0) {
            size = rest_.size();
        }
        // A size below the header length would make the body length wrap. The comparison is made
        // in 64 bits, before the casts below narrow the value.
        if (size < header || size > rest_.size()) throw Mp4FormatError();
        Box box;
        std::memcpy(box.type, rest_.data() + 4, 4);
        box.body = rest_.subspan(header, static_cast<std::size_t>(size) - header);
        rest_ = rest_.subspan(static_cast<std::size_t>(size));
        return box;
    }

private:
    platform::ByteView rest_;
    int& boxesLeft_;
};

// A full box: version and flags first. Requires the body to hold `v0` bytes
// after them for version 0 and `v1` for version 1.
std::pair<int, platform::ByteView> fullBox(const Box& box, std::size_t v0, std::size_t v1) {
    if (box.body.size() < 4) throw Mp4FormatError();
    // The top byte is the version; the three flag bytes after it are skipped unread.
    const int version = box.body[0];
    const auto rest = box.body.subspan(4);
    if (version > 1 || rest.size() < (version == 1 ? v1 : v0)) throw Mp4FormatError();
    return {version, rest};
}

// The cast to signed matters for rotated or mirrored tracks: 0xFFFF0000 reads as -1.0, and
// 0x00018000 as 1.5.
double fixed16(const std::uint8_t* at) noexcept { return static_cast<std::int32_t>(read32(at)) / 65536.0; }

struct Track {
    bool video = false;
    bool describesSamples = false;
    // Filled from the length of the sample entry alone, so a track that is not video may carry
    // meaningless numbers here. Use it only when video is set.
    std::optional<std::pair<double, double>> sampleSize;
    Mp4VideoTrack header;
};

struct Walk {
    int boxesLeft = Mp4MovieProperties::kMaximumBoxes;

    void readTrackHeader(const Box& box, Track& track) {
        // Times and identifiers, then reserved (8), layer, group, volume,
        // reserved (8 in all), the matrix (36) and the size (8).
        const auto [version, body] = fullBox(box, 20 + 60, 32 + 60);
        // In version 0 the matrix starts at 20 + 16 = 36 and the size at 72, ending exactly at the
        // 80 bytes required above. Version 1 has wider times, which shift everything by 12.
        const std::uint8_t* at = body.data() + (version == 1 ? 32 : 20) + 16;
        // Stored as a, b, u, c, d, v, x, y, w: a b c d x y are 16.16.
        track.header.transform = {fixed16(at), fixed16(at + 4), fixed16(at + 12),
                                  fixed16(at + 16), fixed16(at + 24), fixed16(at + 28)};
        track.header.naturalWidth = fixed16(at + 36);
        track.header.naturalHeight = fixed16(at + 40);
    }

    void readSampleDescriptions(const Box& box, Track& track) {
        const auto [version, body] = fullBox(box, 4, 4);
        (void)version;
        if (read32(body.data()) == 0) return;
        // The declared count is used only for the zero test; the entry itself must still be found
        // in the bytes.
        BoxWalk entries(body.subspan(4), boxesLeft);
        const auto first = entries.next();
        if (!first) return;
        track.describesSamples = true;
        // A visual sample entry: reserved (6), data reference (2), pre-defined
        // and reserved (16), then width and height.
        if (first->body.size() >= 28) {
            // These are whole pixels in 16 bits, unlike the 16.16 values of the track header.
            track.sampleSize = std::pair<double, double>{read16(first->body.data() + 24), read16(first->body.data() + 26)};
        }
    }

    // `media`: the container is the track's "mdia", whose handler names the
    // track's kind (the one inside "minf" names how data is referenced).
    void readContainer(platform::ByteView body, Track& track, int depth, bool media) {
        // Limits the recursion, as a file may nest "minf" in "minf" again and again. The usual
        // path from "trak" at 2 reaches "stbl" at 5.
        if (depth > Mp4MovieProperties::kMaximumDepth) throw Mp4FormatError();
        BoxWalk walk(body, boxesLeft);
        while (const auto box = walk.next()) {
            if (box->is("tkhd")) {
                readTrackHeader(*box, track);
            } else if (media && box->is("hdlr")) {
                // Pre-defined (4), then the handler type.
                const auto [version, rest] = fullBox(*box, 8, 8);
                (void)version;
                track.video = std::memcmp(rest.data() + 4, "vide", 4) == 0;
            } else if (box->is("stsd")) {
                readSampleDescriptions(*box, track);
            } else if (box->is("mdia") || box->is("minf") || box->is("stbl")) {
                // The flag holds for the direct children of "mdia" only, so a handler inside
                // "minf" cannot change the track's kind.
                readContainer(box->body, track, depth + 1, box->is("mdia"));
            }
        }
    }
};

} // namespace

Mp4MovieProperties readMp4Properties(platform::ByteView bytes) {
    Walk walk;
    Mp4MovieProperties properties;
    bool sawMovie = false, sawMediaData = false, anyTrackDescribed = false;
    BoxWalk top(bytes, walk.boxesLeft);
    while (const auto box = top.next()) {
        if (box->is("mdat")) sawMediaData = true;
        // Only the first "moov" counts, but the loop goes on because "mdat" may come before or
        // after it.
        if (!box->is("moov") || sawMovie) continue;
        sawMovie = true;
        BoxWalk movie(box->body, walk.boxesLeft);
        while (const auto child = movie.next()) {
            if (child->is("mvhd")) {
                const auto [version, body] = fullBox(*child, 16, 28);
                // Skips the creation and modification times, 4 bytes each in version 0 and 8 in
                // version 1.
                const std::uint8_t* at = body.data() + (version == 1 ? 16 : 8);
                const std::uint32_t timescale = read32(at);
                if (timescale == 0) throw Mp4FormatError();
                // A duration of 4500 at a time scale of 600 gives 7.5 seconds.
                const std::uint64_t duration = version == 1 ? read64(at + 4) : read32(at + 4);
                // All ones: the duration is not known.
                properties.durationSeconds = (version == 1 ? duration == UINT64_MAX : duration == UINT32_MAX)
                                                 ? std::numeric_limits<double>::infinity()
                                                 : static_cast<double>(duration) / timescale;
            } else if (child->is("trak")) {
                Track track;
                walk.readContainer(child->body, track, 2, false);
                anyTrackDescribed = anyTrackDescribed || track.describesSamples;
                // Decided only after the whole track is read, because the handler, track header
                // and sample descriptions may come in any order.
                if (track.video && !properties.firstVideoTrack) {
                    Mp4VideoTrack video = track.header;
                    if (track.sampleSize) {
                        video.naturalWidth = track.sampleSize->first;
                        video.naturalHeight = track.sampleSize->second;
                    }
                    properties.firstVideoTrack = video;
                }
            }
        }
    }
    // Any track with a sample entry is enough here, even a sound track; the caller must check
    // firstVideoTrack separately.
    properties.playable = sawMovie && sawMediaData && anyTrackDescribed;
    return properties;
}

} // namespace tessory::app

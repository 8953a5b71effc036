#pragma once
// What a movie check needs of an MP4 (ISO base media) file, read from its
// boxes without decoding a frame: whether it can be played, the first video
// track's size and transform, and the movie's duration.
//
// The walk: the top-level boxes; inside "moov", "mvhd" (time scale and
// duration) and each "trak"; inside a track, "tkhd" (width, height and the
// transform matrix), "mdia" with "hdlr" (the handler "vide" marks video) and
// "minf" / "stbl" / "stsd" (the first sample entry, whose width and height are
// the track's natural size; without one the track header's size stands in).
// A file counts as playable when it has a "moov" with at least one track that
// describes its samples (an "stsd" with an entry) and a media-data box
// ("mdat") holds the samples.
//
// Bounds: boxes nest at most kMaximumDepth deep and at most kMaximumBoxes are
// visited; every size is checked against its parent before it is used (a size
// of 1 reads the 64-bit size that follows, 0 runs to the parent's end).
// Malformed structure (a size beyond its parent, a truncated header, a header
// box too short for its version, a time scale of 0) throws Mp4FormatError: the
// file's properties cannot be read at all. Pure; thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace tessory::app {

class Mp4FormatError : public std::runtime_error {
public:
    Mp4FormatError();
};

struct Mp4VideoTrack {
    double naturalWidth = 0;
    double naturalHeight = 0;
    // The affine transform (a, b, c, d, tx, ty): a point (x, y) is shown at
    // (a·x + c·y + tx, b·x + d·y + ty).
    std::array<double, 6> transform{1, 0, 0, 1, 0, 0};

    // The natural rectangle mapped through the transform, as shown.
    double displayedWidth() const noexcept;
    double displayedHeight() const noexcept;
};

struct Mp4MovieProperties {
    static constexpr int kMaximumDepth = 12;
    static constexpr int kMaximumBoxes = 4096;

    bool playable = false;
    // Seconds; nothing when the file declares no movie header.
    std::optional<double> durationSeconds;
    std::optional<Mp4VideoTrack> firstVideoTrack;
};

// Throws Mp4FormatError.
Mp4MovieProperties readMp4Properties(platform::ByteView bytes);

} // namespace tessory::app

#pragma once
// The kind and pixel size of a picture, read from its header alone: nothing is
// decoded, so a poster's shape is known without building its image.
//
// JPEG: the bytes open with SOI; the marker segments are walked (each length
// checked against what remains) to the first frame header (SOF0 to SOF15 but
// DHT, JPG and DAC), whose height and width are the stored pixel size (no
// orientation applied); a scan (SOS) must follow the frame header, and the
// bytes must close with EOI. A second frame header before the scan, a frame
// height of 0 (its lines left to a later DNL) or a width of 0 makes the
// picture unreadable, and so does a multi-picture index (APP2 "MPF"), which
// makes the file more than one image. PNG: the signature, then IHDR as the first chunk with
// its 13 bytes; width and height as stored. Any other bytes are `other`.
//
// Bounded: one pass over the marker segments before the scan, each step
// moving forward by at least two bytes; no allocation. Pure; thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <optional>

namespace tessory::app {

struct ImageHeader {
    enum class Format { jpeg, png };
    Format format = Format::jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

// Nothing for bytes that hold no readable JPEG or PNG header.
std::optional<ImageHeader> probeImageHeader(platform::ByteView bytes) noexcept;

} // namespace tessory::app

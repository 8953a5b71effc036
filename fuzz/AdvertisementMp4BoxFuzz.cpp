// Reads arbitrary bytes as an MP4 file: only Mp4FormatError may escape, the
// walk stays inside the bytes and its bounds, and a movie the check accepts
// has a video track shown at a size that fits its slot.

#include "Promotions/media/Mp4BoxParser.hpp"
#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    const platform::ByteView bytes(data, size);
    app::Mp4MovieProperties movie;
    try {
        movie = app::readMp4Properties(bytes);
    } catch (const app::Mp4FormatError&) {
        return 0;
    }
    for (const auto slot : platform::allCases<app::AdvertisementSlot>()) {
        if (!app::WorkspaceAdvertisementMedia::validMovie(bytes, slot)) continue;
        if (!movie.playable || !movie.firstVideoTrack || !movie.durationSeconds) std::abort();
        const double width = movie.firstVideoTrack->displayedWidth();
        const double height = movie.firstVideoTrack->displayedHeight();
        if (!(width >= 1 && width <= 2048 && height >= 1 && height <= 1024)) std::abort();
    }
    return 0;
}

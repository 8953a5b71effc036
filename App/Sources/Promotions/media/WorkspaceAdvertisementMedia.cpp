/*
 * Accepts a poster or movie for a slot by its header facts alone, with both kinds passing through
 * the same size and shape test.
 */
#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"

#include "Promotions/media/ImageHeaderProbe.hpp"
#include "Promotions/media/Mp4BoxParser.hpp"

#include <cmath>

namespace tessory::app {

bool WorkspaceAdvertisementMedia::validSize(double width, double height, AdvertisementSlot slot) noexcept {
    // Written so that a NaN fails every comparison.
    if (!(width >= 1 && width <= 2048 && height >= 1 && height <= 1024)) return false;
    const double target = widthKey(slot) == "wide" ? 4.0 : 1.5;
    // The tolerance is absolute: for a wide slot, 1604 by 400 (4.01) passes and 1620 by 400 (4.05)
    // does not.
    return std::fabs(width / height - target) < 0.02;
}

bool WorkspaceAdvertisementMedia::validPoster(platform::ByteView bytes, AdvertisementSlot slot) noexcept {
    const auto header = probeImageHeader(bytes);
    if (!header || header->format != ImageHeader::Format::jpeg) return false;
    return validSize(header->width, header->height, slot);
}

bool WorkspaceAdvertisementMedia::validMovie(platform::ByteView bytes, AdvertisementSlot slot) {
    // Unreadable boxes throw Mp4FormatError through this method, so callers must handle that
    // besides false.
    const auto movie = readMp4Properties(bytes);
    if (!movie.playable || !movie.firstVideoTrack) return false;
    // An unknown duration arrives as infinity and is refused here.
    if (!movie.durationSeconds || !std::isfinite(*movie.durationSeconds) || !(*movie.durationSeconds > 0)) return false;
    return validSize(movie.firstVideoTrack->displayedWidth(), movie.firstVideoTrack->displayedHeight(), slot);
}

} // namespace tessory::app

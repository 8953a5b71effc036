#pragma once
// The shape checks a poster or a video passes before it is cached or shown:
// only a picture or movie of the slot's proportions reaches the views.
//
// Wide slots take 4:1, narrow slots 3:2, each within less than 0.02, at most
// 2048 wide and 1024 high (so 2048 x 512 and 1536 x 1024 are the largest).
// A poster must be a JPEG read from its header (ImageHeaderProbe); a video's
// first video track is measured as shown, through its transform, from the
// MP4 boxes (Mp4BoxParser). They complement the record and digest checks of
// the catalogue, which callers apply first. Pure; thread-safe.

#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::app {

struct WorkspaceAdvertisementMedia {
    static bool validSize(double width, double height, AdvertisementSlot slot) noexcept;
    // A single JPEG whose stored pixel size fits the slot.
    static bool validPoster(platform::ByteView bytes, AdvertisementSlot slot) noexcept;
    // Playable, with a video track, a finite positive duration and a shown
    // size that fits the slot. Throws Mp4FormatError when the boxes cannot
    // be read (the caller rejects the video then too).
    static bool validMovie(platform::ByteView bytes, AdvertisementSlot slot);
};

} // namespace tessory::app

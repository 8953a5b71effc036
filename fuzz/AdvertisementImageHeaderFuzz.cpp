// Reads arbitrary bytes through the JPEG and PNG header probe: it never
// throws and never reads past the bytes (the sanitizers watch), and what it
// reports is a non-empty size of the format the bytes begin with.

#include "Promotions/media/ImageHeaderProbe.hpp"
#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    const platform::ByteView bytes(data, size);
    const auto header = app::probeImageHeader(bytes);
    if (header) {
        if (header->width == 0 || header->height == 0) std::abort();
        const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
        if (jpeg != (header->format == app::ImageHeader::Format::jpeg)) std::abort();
    }
    for (const auto slot : platform::allCases<app::AdvertisementSlot>()) {
        const bool valid = app::WorkspaceAdvertisementMedia::validPoster(bytes, slot);
        if (valid && (!header || header->format != app::ImageHeader::Format::jpeg)) std::abort();
    }
    return 0;
}

// Reads arbitrary bytes as an advertisement catalogue. Only JsonReadError may
// escape the decoding; a catalogue that passes its check must keep every rule
// the store relies on: at most 20 campaigns with distinct ids, a variant for
// every slot, and assets whose paths name their own digests.

#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

// True when a segment of the path is "." or "..": the one way a relative
// path leaves the folder it is resolved in. Dots inside a name are fine.
bool climbs(std::string_view path) {
    for (std::size_t start = 0;;) {
        const auto end = path.find('/', start);
        const auto segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "." || segment == "..") return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    app::WorkspaceAdvertisementCatalog catalog;
    try {
        catalog = app::WorkspaceAdvertisementCatalog::decode(platform::ByteView(data, size));
    } catch (const platform::JsonReadError&) {
        return 0;
    }
    if (!catalog.isValid()) return 0;
    if (catalog.campaigns.size() > 20 || size > app::WorkspaceAdvertisementCatalog::kMaximumDocumentBytes) std::abort();
    std::set<std::string> ids;
    for (const auto& campaign : catalog.campaigns) {
        if (!ids.insert(campaign.id).second) std::abort();
        for (const auto slot : platform::allCases<app::AdvertisementSlot>()) {
            const auto variant = campaign.variant(slot);
            if (!variant) std::abort();
            const auto& poster = variant->poster;
            if (poster.path.find("/" + poster.sha256 + "-") != 6 || climbs(poster.path)) {
                std::abort();
            }
            if (poster.bytes < 1 || app::assetExtension(poster.contentType) != "jpg") std::abort();
            if (variant->video && app::assetExtension(variant->video->contentType) != "mp4") std::abort();
        }
    }
    return 0;
}

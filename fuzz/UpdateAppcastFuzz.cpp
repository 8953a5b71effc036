// Reads arbitrary bytes as the update feed. Nothing but the engine's
// feed_malformed may escape; whatever is read keeps the reader's bounds (at
// most 256 items, each with a build, texts of at most 8 KiB), and the item
// offered for an installed build is one of them, newer than that build and
// not older than any other item.

#include "Updates/engine/UpdateAppcast.hpp"
#include "Updates/engine/UpdateEngineError.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::updates;
    std::vector<UpdateFeedItem> items;
    try {
        items = parseAppcast(tessory::platform::ByteView(data, size));
    } catch (const UpdateEngineError& error) {
        if (error.errorCase() != UpdateEngineError::Case::feedMalformed) std::abort();
        return 0;
    }
    if (items.size() > kMaximumAppcastItems) std::abort();
    for (const auto& item : items) {
        if (item.version.empty() || item.displayVersion.empty()) std::abort();
        for (const auto* text : {&item.title, &item.version, &item.displayVersion}) {
            if (text->size() > kMaximumAppcastTextBytes) std::abort();
        }
    }
    for (const char* installed : {"0", "100", "2.5.1"}) {
        const auto offered = newestUpdate(items, installed);
        if (!offered) continue;
        if (compareBuilds(offered->version, installed) != 1) std::abort();
        for (const auto& item : items) {
            if (compareBuilds(item.version, offered->version) == 1) std::abort();
        }
    }
    return 0;
}

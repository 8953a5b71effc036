// Reads arbitrary bytes as the promotion cache's files: a slot's snapshot and
// the authority list. Readers never throw; a snapshot that reads back is
// written again by the cache and reads back the same, and an authority list
// holds only texts.

#include "FuzzScratchFolder.hpp"
#include "Promotions/cache/WorkspaceAdvertisementCache.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    static const fuzzing::ScratchFolder folder("tessory-fuzz-advertisement-cache");
    const auto read = folder.path() / "read";
    const auto written = folder.path() / "written";
    std::filesystem::remove_all(read);
    std::filesystem::remove_all(written);
    std::filesystem::create_directories(read);
    const auto slot = platform::allCases<app::AdvertisementSlot>().front();
    for (const auto* name : {"wide.json", "wide-previous.json", "narrow.json", app::WorkspaceAdvertisementCache::kAuthorityFileName}) {
        std::ofstream(read / name, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const app::WorkspaceAdvertisementCache cache(read);
    const auto snapshot = cache.snapshot(slot, false);
    if (cache.snapshot(slot, true) != snapshot) std::abort(); // the same bytes read the same
    (void)cache.allowedCampaigns();
    if (!snapshot) return 0;
    app::WorkspaceAdvertisementCache again(written);
    again.save(*snapshot, slot);
    if (again.snapshot(slot, false) != snapshot) std::abort();
    return 0;
}

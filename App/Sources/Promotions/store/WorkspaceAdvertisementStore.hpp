#pragma once
// The one store that decides what a promotion slot shows.
//
// `cached` answers at once from the disk: a verified poster (and video) of
// the slot's current or previous snapshot whose campaign the authority list
// allows, the built-in promotion, or nothing. `load` may fetch the catalogue
// (unless one was accepted less than 120 seconds ago on the continuous
// clock), accept it, choose a campaign by rotation, download and verify its
// media into the cache and record the slot's snapshot; every failure ends in
// the answer `cached` would give. `prepareOtherSlots` readies the same
// campaign for the three other slot forms.
//
// Ordering: every `load` takes a new generation; work whose generation is no
// longer current (a newer load started) or whose stop token was signalled
// stops before its next write and answers the fallback. Only current work
// prunes unreferenced media.
//
// Thread-safe: operations are serialised by one lock, which is released while
// a file is downloaded and while `onAcceptedCatalog` runs, so other
// operations may run in between (the generation checks after each of those
// waits keep them apart). Blocking: callers run it off the GUI thread.
// `onAcceptedCatalog` runs on the calling thread; a host that needs it on
// its GUI thread posts it there itself. Nothing here throws.

#include "Promotions/cache/WorkspaceAdvertisementCache.hpp"
#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tessory::app {

// A download that does not match its asset's length and digest, or a poster
// or movie not of the slot's shape: never stored.
class WorkspaceAdvertisementMediaRefused : public std::runtime_error {
public:
    WorkspaceAdvertisementMediaRefused();
};

// (path, media type, byte limit, stop) to the body; throws on any failure.
using AdvertisementFetch =
    std::function<platform::Bytes(const std::string& path, const std::string& type, std::int64_t limit, std::stop_token)>;

class WorkspaceAdvertisementStore {
public:
    static constexpr auto kFreshness = std::chrono::seconds(120);
    static constexpr const char* kCatalogPath = "/ads/v1/catalog.json";

    struct Presentation {
        enum class Kind { media, bundled, hidden };
        Kind kind = Kind::bundled;
        std::string campaignID;
        std::filesystem::path poster;
        std::optional<std::filesystem::path> video;

        static Presentation media(std::string campaignID, std::filesystem::path poster,
                                  std::optional<std::filesystem::path> video) {
            return {Kind::media, std::move(campaignID), std::move(poster), std::move(video)};
        }
        static Presentation bundled() { return {Kind::bundled, {}, {}, {}}; }
        static Presentation hidden() { return {Kind::hidden, {}, {}, {}}; }

        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    struct LoadRequest {
        AdvertisementSlot slot = AdvertisementSlot::wideChinese;
        bool animate = false;
        bool advanceCampaign = false;
        bool revalidate = false;
        // The eligible campaign ids of the catalogue in use, once per load.
        std::function<void(const std::set<std::string>&)> onAcceptedCatalog;
    };

    // Requires: `clock` outlives the store. Touches no file.
    WorkspaceAdvertisementStore(std::filesystem::path directory, AdvertisementFetch fetch, const platform::Clock& clock);

    Presentation cached(AdvertisementSlot slot, bool animate) const;
    Presentation load(const LoadRequest& request, std::stop_token stop = {});
    void prepareOtherSlots(AdvertisementSlot except, bool animate, std::stop_token stop = {});

    const std::filesystem::path& directory() const noexcept { return cache_.directory(); }

private:
    struct Prefetch {
        std::string revision;
        std::string campaignID;
        bool animate = false;
        friend bool operator==(const Prefetch&, const Prefetch&) = default;
    };
    using Lock = std::unique_lock<std::mutex>;

    Presentation fallback(AdvertisementSlot slot, bool animate) const;
    Presentation loadLocked(Lock& lock, const LoadRequest& request, std::int64_t generation, std::stop_token stop);
    // Throws CancellationError when the work is stale or cancelled.
    void checkCurrent(std::int64_t generation, const std::stop_token& stop) const;
    bool isCurrent(std::int64_t generation, const std::stop_token& stop) const;
    // The verified cached file, downloading it first when needed; throws.
    std::filesystem::path materialize(Lock& lock, const WorkspaceAdvertisementCatalog::Asset& asset,
                                      AdvertisementSlot slot, std::int64_t generation, const std::stop_token& stop);
    std::optional<WorkspaceAdvertisementCatalog::Campaign> currentCampaign() const;

    AdvertisementFetch fetch_;
    const platform::Clock& clock_;
    mutable std::mutex mutex_;
    WorkspaceAdvertisementCache cache_;
    std::optional<WorkspaceAdvertisementCatalog> catalog_;
    std::optional<std::chrono::nanoseconds> checkedAt_;
    std::int64_t currentCampaignIndex_ = 0;
    std::int64_t loadGeneration_ = 0;
    std::optional<Prefetch> prefetched_;
};

} // namespace tessory::app

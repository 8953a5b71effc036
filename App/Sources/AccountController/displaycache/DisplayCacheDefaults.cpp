/*
 * Carries the display cache between the user defaults and the controller's snapshots. restore
 * reads the bytes, has readStoredDisplayCache judge them and hands an accepted record to
 * restoredDisplaySnapshots; persist goes the other way through displayCacheEntriesToWrite and
 * encodeDisplayCache. Both use the key given at construction, while the shown seat has a fixed key
 * of its own.
 */
#include "AccountController/displaycache/DisplayCacheDefaults.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

DisplayCacheDefaults::DisplayCacheDefaults(platform::UserDefaults& defaults, std::string cacheKey)
    : defaults_(defaults), cacheKey_(std::move(cacheKey)) {}

std::optional<std::string> DisplayCacheDefaults::storedBytes() const {
    const auto data = defaults_.data(cacheKey_);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::optional<DisplaySnapshotsBySeat> DisplayCacheDefaults::restore(const DisplayCacheContext& context,
                                                                    const CachedFactsCheck& valid, bool persist) const {
    const auto stored = storedBytes();
    // The view points into `stored`, which therefore has to stay alive while the bytes are read.
    const StoredDisplayCache reading =
        readStoredDisplayCache(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
    switch (reading.kind) {
    case StoredDisplayCache::Kind::absent: return std::nullopt;
    case StoredDisplayCache::Kind::refused:
        // Without `persist` the refused value stays where it is, and the next restore judges it
        // again.
        if (persist) defaults_.removeObject(cacheKey_);
        return std::nullopt;
    case StoredDisplayCache::Kind::accepted: break;
    }
    // An accepted cache whose entries are all dropped gives an empty map rather than nullopt, so
    // the caller can tell it from an absent or refused one.
    return restoredDisplaySnapshots(*reading.cache, context, valid);
}

bool DisplayCacheDefaults::persist(const DisplaySnapshotsBySeat& snapshots, const DisplayCacheContext& context,
                                   const CachedFactsCheck& valid) const {
    const auto bytes = encodeDisplayCache(displayCacheEntriesToWrite(snapshots, context, valid));
    if (!bytes) return false;
    // An absent stored value does not equal encoded bytes, so the first write goes through.
    if (storedBytes() == bytes) return false;
    defaults_.set(cacheKey_, platform::UserDefaultsValue::data(platform::toBytes(*bytes)));
    return true;
}

void DisplayCacheDefaults::storeDisplaySeat(const std::optional<std::string>& seatID) const {
    if (seatID) {
        defaults_.set(kDisplaySeatKey, platform::UserDefaultsValue::string(*seatID));
    } else {
        defaults_.removeObject(kDisplaySeatKey);
    }
}

} // namespace tessory::app

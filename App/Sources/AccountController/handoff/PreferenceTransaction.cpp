#include "AccountController/handoff/PreferenceTransaction.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

namespace {

void apply(platform::UserDefaults& preferences, const PreferenceChange& change) {
    if (change.value)
        preferences.set(change.key, *change.value);
    else
        preferences.removeObject(change.key);
}

} // namespace

std::vector<PreferenceChange> restoringChanges(const std::vector<KeptPreference>& kept) {
    std::vector<PreferenceChange> changes;
    changes.reserve(kept.size());
    for (const auto& entry : kept) changes.push_back({entry.key, entry.previous});
    return changes;
}

std::vector<KeptPreference> commitPreferenceChanges(platform::UserDefaults& preferences,
                                                    const std::vector<PreferenceChange>& changes,
                                                    const std::function<bool()>& flush) {
    std::vector<KeptPreference> kept;
    kept.reserve(changes.size());
    for (const auto& change : changes) kept.push_back({change.key, preferences.object(change.key)});

    try {
        for (const auto& change : changes) apply(preferences, change);
    } catch (...) {
        // A refused value leaves the keys written so far changed; put them back
        // before the error goes on.
        for (const auto& change : restoringChanges(kept)) apply(preferences, change);
        throw;
    }
    if (flush && flush()) return kept;

    for (const auto& change : restoringChanges(kept)) apply(preferences, change);
    throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::storage);
}

} // namespace tessory::app

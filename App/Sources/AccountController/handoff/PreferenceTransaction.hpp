#pragma once
// Changes several user-defaults keys as one step: the keys' current objects
// are read first, in the order of the changes; then every key is set or
// removed, in that order; then the defaults are flushed. When the flush
// fails, every key gets its earlier object back (a key that held nothing is
// removed again) and the step throws DesktopSwitchError(storage).
//
// Guarantees: after a failed flush the defaults read as before the step, as
// far as this process can see (the put-back objects may themselves stay
// pending until a later flush succeeds). A change to the same key by another
// process between the read and the write is not detected; the controller
// relies on refusing a second instance instead.
// Does not flush again after putting the objects back.
//
// Main thread only, like the controller.

#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

// One key's new object; absent removes the key.
struct PreferenceChange {
    std::string key;
    std::optional<platform::UserDefaultsValue> value;

    friend bool operator==(const PreferenceChange&, const PreferenceChange&) = default;
};

// What a key held before a transaction changed it; absent: nothing.
struct KeptPreference {
    std::string key;
    std::optional<platform::UserDefaultsValue> previous;

    friend bool operator==(const KeptPreference&, const KeptPreference&) = default;
};

// The changes that put kept objects back, in the order they were kept.
std::vector<PreferenceChange> restoringChanges(const std::vector<KeptPreference>& kept);

// Applies `changes` as one transaction and returns what each key held before,
// in the order of `changes`. `flush` answers whether the defaults reached the
// disk. Throws DesktopSwitchError(storage) after putting the objects back.
std::vector<KeptPreference> commitPreferenceChanges(platform::UserDefaults& preferences,
                                                    const std::vector<PreferenceChange>& changes,
                                                    const std::function<bool()>& flush);

} // namespace tessory::app

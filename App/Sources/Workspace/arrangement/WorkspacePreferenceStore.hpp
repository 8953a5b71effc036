#pragma once
// Where the arrangement keeps its stored order: the user's defaults, behind a
// two-call seam so tests can stand in a store that answers a write with
// something else on read-back. Main thread.

#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

class WorkspacePreferenceStore {
public:
    virtual ~WorkspacePreferenceStore() = default;
    virtual std::optional<platform::UserDefaultsValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, platform::UserDefaultsValue value) = 0;
};

// The user's defaults themselves; every read sees what another process wrote.
class UserDefaultsPreferenceStore final : public WorkspacePreferenceStore {
public:
    explicit UserDefaultsPreferenceStore(platform::UserDefaults& defaults) : defaults_(defaults) {}
    std::optional<platform::UserDefaultsValue> object(std::string_view key) const override { return defaults_.object(key); }
    void set(std::string_view key, platform::UserDefaultsValue value) override { defaults_.set(key, std::move(value)); }

private:
    platform::UserDefaults& defaults_;
};

} // namespace tessory::app

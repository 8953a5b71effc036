#pragma once
// Where the workspace keeps its stored order and module switches: the user's
// defaults, behind a small seam so tests can stand in a store that answers a
// write with something else on read-back, and a store in memory for a panel
// without defaults. Reads see what another process wrote last (the defaults'
// own guarantee). Main thread.

#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessory::foundation {

class WorkspacePreferenceStore {
public:
    virtual ~WorkspacePreferenceStore() = default;
    virtual std::optional<platform::UserDefaultsValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, platform::UserDefaultsValue value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Whether every write so far reached its lasting place. The defaults keep a
    // write that failed to reach the disk in memory, where it reads back as
    // written; this is how a writer learns it would not survive a restart.
    virtual bool flush() { return true; }
    // Stores a list of texts, the form of every value the workspace writes.
    void setTexts(std::string_view key, const std::vector<std::string>& texts) {
        set(key, platform::UserDefaultsValue::stringArray(texts));
    }
    void setBoolean(std::string_view key, bool value) { set(key, platform::UserDefaultsValue::boolean(value)); }
};

class WorkspaceDefaultsPreferenceStore final : public WorkspacePreferenceStore {
public:
    // Requires: `defaults` is not null.
    explicit WorkspaceDefaultsPreferenceStore(std::shared_ptr<platform::UserDefaults> defaults)
        : defaults_(std::move(defaults)) {}
    std::optional<platform::UserDefaultsValue> object(std::string_view key) const override { return defaults_->object(key); }
    void set(std::string_view key, platform::UserDefaultsValue value) override { defaults_->set(key, std::move(value)); }
    void remove(std::string_view key) override { defaults_->removeObject(key); }
    bool flush() override { return defaults_->synchronize(); }

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

class WorkspaceMemoryPreferenceStore final : public WorkspacePreferenceStore {
public:
    std::optional<platform::UserDefaultsValue> object(std::string_view key) const override {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void set(std::string_view key, platform::UserDefaultsValue value) override {
        values_.insert_or_assign(std::string(key), std::move(value));
    }
    void remove(std::string_view key) override {
        if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
    }

private:
    std::map<std::string, platform::UserDefaultsValue, std::less<>> values_;
};

} // namespace tessory::foundation

#pragma once
// Fixtures of the workspace arrangement's tests: a preference store in memory
// that can answer a write with another value, a window with its hosting root,
// monitor and notices, and measured geometry equal to the grid's projection.

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"
#include "Workspace/placement/WorkspaceModuleGridPlacement.hpp"

#include <map>

namespace tessory::app::testing {

class MemoryPreferenceStore final : public WorkspacePreferenceStore {
public:
    std::optional<platform::UserDefaultsValue> object(std::string_view key) const override {
        ++reads;
        const auto found = values.find(std::string(key));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void set(std::string_view key, platform::UserDefaultsValue value) override {
        ++writes;
        values.insert_or_assign(std::string(key), replaceWrites ? *replaceWrites : std::move(value));
    }
    void remove(std::string_view key) override {
        ++writes;
        values.erase(std::string(key));
    }
    void store(std::vector<std::string> order) {
        values.insert_or_assign(std::string(WorkspaceModuleArrangement::preferenceKey),
                                platform::UserDefaultsValue::stringArray(order));
    }
    std::optional<std::vector<std::string>> stored() const {
        const auto value = object(WorkspaceModuleArrangement::preferenceKey);
        if (!value) return std::nullopt;
        return value->asStringArray();
    }

    std::map<std::string, platform::UserDefaultsValue> values;
    // Stands in for defaults that keep something else than what was written.
    std::optional<platform::UserDefaultsValue> replaceWrites;
    mutable int reads = 0;
    int writes = 0;
};

class FixtureWindow final : public WorkspacePointerWindow {
public:
    const void* identity() const override { return this; }
    bool isVisible() const override { return visible; }
    std::optional<HostingRoot> hostingRoot() const override { return root; }
    foundation::WorkspacePoint toRoot(foundation::WorkspacePoint windowLocation) const override { return windowLocation; }
    bool startMonitor(EventHandler next) override {
        if (!monitorAvailable) return false;
        handler = std::move(next);
        ++monitorsStarted;
        return true;
    }
    void stopMonitor() override { handler = nullptr; }
    void startObserving(std::function<void(Notice)> next) override { observer = std::move(next); }
    void stopObserving() override { observer = nullptr; }

    WorkspacePointerEvent event(WorkspacePointerEvent::Kind kind, double x, double y) const {
        return {kind, {x, y}, false, this};
    }
    // Delivers through the monitor as the window would; true when it passed on.
    bool deliver(const WorkspacePointerEvent& next) {
        if (!handler) return true;
        auto copy = handler;
        return copy(next);
    }
    void notify(Notice notice) {
        if (observer) {
            auto copy = observer;
            copy(notice);
        }
    }

    bool visible = true;
    bool monitorAvailable = true;
    std::optional<HostingRoot> root = HostingRoot{{0, 0, 1200, 600}, true};
    EventHandler handler;
    std::function<void(Notice)> observer;
    int monitorsStarted = 0;
};

// Content 1200, five columns of 230.4: the default order lays out as
// user, weather, music, files, clipboard over apps, plugins, accounts (two
// columns), notes.
inline foundation::WorkspaceLayout gridLayout(bool pinsNotes = false) {
    return foundation::WorkspaceLayout(1224, 1224, false, {}, pinsNotes);
}

inline WorkspaceModuleGeometry measuredGrid(const foundation::WorkspaceModuleOrder& order,
                                            const foundation::WorkspaceLayout& layout = gridLayout()) {
    WorkspaceModuleGeometry geometry;
    const WorkspaceModuleGridPlacement placement(layout, order);
    for (auto module : placement.frames().keys().members()) geometry.frames.set(module, {*placement.frames().find(module)});
    geometry.viewport = {0, 0, 1200, 600};
    geometry.root = {0, 0, 1200, 600};
    geometry.canvas = {0, 0, 1200, 372};
    geometry.layoutOrder = order;
    geometry.layout = layout;
    geometry.enabledModules = foundation::WorkspaceModuleSet::all();
    return geometry;
}

} // namespace tessory::app::testing

#pragma once
// The real panel window's coordinator and the panel model over its surface
// model, made (after the child's Qt application, with the shell's own view
// types registered for the window) in the order they need each other, and
// ended as the application ends them: the panel closed, then the panel
// model, before the coordinator and the surface model it owns.

#include "App/Surface/support/RealPanel.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessory::app::testing {

// The preferences kept in `config`, in the application's own defaults.
inline std::shared_ptr<product::ProductPreferenceStore> preferencesIn(const std::filesystem::path& config) {
    return std::make_shared<product::ProductPreferenceStore>(
        std::make_shared<platform::UserDefaults>(config, "tessory.mac.stable"));
}

struct RealPanelSession {
    // No preferences: they keep their defaults and nothing is stored.
    // `furnish` adds what the test's panel model holds beyond them (a notes
    // controller, a service stand-in).
    explicit RealPanelSession(std::shared_ptr<product::ProductPreferenceStore> preferences = nullptr,
                              const std::function<void(PanelModel::Actions&)>& furnish = {})
        : coordinator(dependenciesWith(preferences)) {
        PanelModel::Actions actions;
        actions.settings.preferences = std::move(preferences);
        // As the application asks: the surface's stage actions come from an
        // assistive technology.
        actions.requestStage = [this](boundary::SurfaceRequest request) {
            stageRequests.push_back(request);
            coordinator.request(request, coordinator.surfaceModel().motionPreference(),
                                boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
        };
        if (furnish) furnish(actions);
        panelModel = std::make_unique<PanelModel>(coordinator.surfaceModel(), std::move(actions));
    }
    ~RealPanelSession() {
        coordinator.closePanel();
        panelModel.reset();
    }
    RealPanelSession(const RealPanelSession&) = delete;
    RealPanelSession& operator=(const RealPanelSession&) = delete;

    PreviewSurfaceModel& model() { return coordinator.surfaceModel(); }

    // Presence at once (reduced motion), the scheduler run past the window's
    // making; false when no window was made.
    bool openPresence() {
        coordinator.prepareInitialSurface();
        coordinator.request(boundary::SurfaceRequest::showPresence(), boundary::SurfaceMotionPreference::reduceMotion,
                            boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
        world.scheduler.advance(std::chrono::seconds(1));
        return window != nullptr;
    }

    // The control centre opened at once, then waited for (pumping `pump`)
    // until the server shows it; false, a failure, when no window was made.
    bool showControlCenter(const std::function<void()>& pump = {}) {
        if (!openControlCenter(world, coordinator, window)) {
            tessory::testing::expect(false, "the panel exists");
            return false;
        }
        tessory::testing::waitUntil([this] { return window->isExposed(); }, "the panel is shown", pump);
        return true;
    }

    // The executor run dry and the scheduler 20 ms on: one round of a wait.
    void advance() {
        world.executor.runUntilIdle();
        world.scheduler.advance(std::chrono::milliseconds(20));
    }

    // Waits as waitUntil does, the world advancing meanwhile.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] { advance(); });
    }

    // The control centre shown, then on the home page; false as
    // showControlCenter.
    bool showHome() {
        if (!showControlCenter([this] { advance(); })) return false;
        coordinator.openProductPage("home");
        world.scheduler.advance(std::chrono::seconds(1));
        return true;
    }

    CoordinatorWorld world;
    // Every stage the panel model asked for, in order.
    std::vector<boundary::SurfaceRequest> stageRequests;
    std::unique_ptr<PanelModel> panelModel;
    // Made when the coordinator first needs it.
    PreviewSurfacePanel* window = nullptr;
    PreviewPanelCoordinator coordinator;

private:
    PreviewPanelCoordinator::Dependencies
    dependenciesWith(std::shared_ptr<product::ProductPreferenceStore> preferences) {
        SurfaceShellShapeItem::registerType();
        auto dependencies = realPanelDependencies(world, panelModel, window);
        dependencies.preferences = std::move(preferences);
        return dependencies;
    }
};

// A child's whole run on the real panel: a home of its own inside `folder`,
// the Qt application `name`, the control centre shown; then `drive`, and the
// child's failures.
inline int driveTheControlCenter(const std::filesystem::path& folder, const std::string& name,
                                 const std::function<void(RealPanelSession&)>& drive) {
    tessory::testing::usePrivateHome(folder);
    const tessory::testing::ChildGuiApplication application(name);
    RealPanelSession session;
    if (!session.showControlCenter()) return 1;
    drive(session);
    return tessory::testing::xvfbChildFailures();
}

} // namespace tessory::app::testing

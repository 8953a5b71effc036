#pragma once

// A coordinator on one 1280 × 800 screen whose panel is the real window,
// over the panel model the test makes once the coordinator exists: the
// window is made when the coordinator first needs it and left in `window`.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace tessory::app::testing {

inline PreviewPanelCoordinator::Dependencies realPanelDependencies(
    CoordinatorWorld& world, std::unique_ptr<PanelModel>& panelModel, PreviewSurfacePanel*& window,
    std::function<void(PreviewSurfacePanel&)> made = {}) {
    world.displays.records = {FakeDisplays::screen(1, 0, 1280, 800)};
    PreviewPanelCoordinator::Dependencies dependencies;
    dependencies.scheduler = &world.scheduler;
    dependencies.displays = &world.displays;
    dependencies.makePanel = [&panelModel, &window, made = std::move(made)](PreviewPanelCoordinator& coordinator) {
        auto panel = std::make_unique<PreviewSurfacePanel>(coordinator, *panelModel);
        if (made) made(*panel);
        window = panel.get();
        return panel;
    };
    return dependencies;
}

// Opens the control centre at once (reduced motion) and runs the scheduler
// past the window's making; false when no window was made.
inline bool openControlCenter(CoordinatorWorld& world, PreviewPanelCoordinator& coordinator,
                              PreviewSurfacePanel* const& window) {
    coordinator.prepareInitialSurface();
    coordinator.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                        boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    world.scheduler.advance(std::chrono::seconds(1));
    return window != nullptr;
}

} // namespace tessory::app::testing

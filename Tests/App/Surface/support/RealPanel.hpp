#pragma once

// A coordinator on one 1280 × 800 screen whose panel is the real window,
// over the panel model the test makes once the coordinator exists: the
// window is made when the coordinator first needs it and left in `window`.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "Surface/model/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"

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

} // namespace tessory::app::testing

#pragma once
// A surface model whose panel stands open in the control centre and on
// screen, with the icon environment read from it: the views' buttons then
// move under the pointer as they do in the running panel. GUI thread only.

#include "Surface/model/IconEnvironmentModel.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

namespace tessory::app::testing {

struct PanelOnScreen {
    PanelOnScreen() {
        boundary::SurfaceRenderedMotionValue open;
        open.targetStage = boundary::SurfaceStage::controlCenter;
        open.isVisible = true;
        open.expansion = 1;
        model.renderedMotion().update(open);
        model.setProductSurfaceVisible(true);
        icons.refresh();
    }

    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    IconEnvironmentModel icons{model, nullptr};
};

} // namespace tessory::app::testing

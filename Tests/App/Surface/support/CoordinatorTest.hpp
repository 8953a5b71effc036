#pragma once
// A test fixture over the coordinator world: the coordinator is made before
// each test, and the surface comes up as the application brings it up. The
// request vocabulary is named here for the tests built on it.

#include "App/Surface/support/SurfaceFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tessory::app::testing {

class CoordinatorTest : public ::testing::Test, protected CoordinatorWorld {
protected:
    using PreviewSurfaceInteractionOrigin = boundary::PreviewSurfaceInteractionOrigin;
    using SurfaceMotionPreference = boundary::SurfaceMotionPreference;
    using SurfaceRequest = boundary::SurfaceRequest;
    using SurfaceStage = boundary::SurfaceStage;

    // On the strip at the top centre of the 1280 by 800 screen, and well
    // below anything the surface covers.
    static constexpr boundary::SurfaceDisplayPoint kOnTheStrip{640, 795};
    static constexpr boundary::SurfaceDisplayPoint kBelowTheSurface{640, 40};

    void SetUp() override { makeCoordinator(); }

    PreviewSurfaceModel& model() { return coordinator->surfaceModel(); }

    // The delegate's launch: the initial surface, then presence.
    void launch(SurfaceMotionPreference motion = SurfaceMotionPreference::standard) {
        coordinator->prepareInitialSurface();
        coordinator->request(SurfaceRequest::showPresence(), motion, PreviewSurfaceInteractionOrigin::passiveUpdate);
        scheduler.advance(std::chrono::seconds(1));
    }

    // Launched, then the control centre on the home page, opened by a click
    // with the pointer on the strip (where it stays).
    void openControlCenter() {
        launch();
        displays.mouse = kOnTheStrip;
        coordinator->handleShellClickCandidate(1);
        scheduler.advance(std::chrono::seconds(1));
        ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    }
};

} // namespace tessory::app::testing

#pragma once
// The panel's strip as its tests start it: the surface settled at presence
// with the pointer away from it and, for a screen test, the root view shown
// as the strip, 1280 by 60.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "App/Surface/support/XvfbChild.hpp"

#include <QQuickView>
#include <QUrl>

#include <chrono>

namespace tessory::app::testing {

inline void settleAtPresence(CoordinatorWorld& world) {
    world.coordinator->prepareInitialSurface();
    world.displays.mouse = {10, 10};
    world.coordinator->request(boundary::SurfaceRequest::showPresence(), boundary::SurfaceMotionPreference::standard,
                               boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    world.scheduler.advance(std::chrono::seconds(1));
}

inline void showPresenceStrip(CoordinatorWorld& world, QQuickView& view, QObject* panelModel) {
    settleAtPresence(world);
    ::tessory::testing::showPage(view, panelModel, QUrl("qrc:/tessory/Views/PreviewRootView.qml"), 1280, 60);
}

} // namespace tessory::app::testing

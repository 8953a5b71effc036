#pragma once
// How the termination handshake meets the surface: the workspace's guards may
// refuse (the notch is then shown with reduced motion and home opens), the
// coordinator prepares the panel, and the caller seals the diagnostics and
// answers. The application and its tests build the handshake here, so both
// run the same wiring.
//
// Main thread only; the coordinator and the scheduler must outlive the
// handshake.

#include "Surface/application/ApplicationTermination.hpp"

#include <functional>

namespace tessory::app {

class PreviewPanelCoordinator;

struct SurfaceTerminationSeal {
    std::function<void()> recordSealingEvent;
    // Finishes the diagnostics session, then calls the completion (any thread).
    std::function<void(std::function<void()> completion)> finishDiagnostics;
};

ApplicationTermination::Dependencies surfaceTerminationDependencies(PreviewPanelCoordinator& coordinator,
                                                                    platform::Scheduler& scheduler,
                                                                    SurfaceTerminationSeal seal,
                                                                    std::function<void()> reply);

} // namespace tessory::app

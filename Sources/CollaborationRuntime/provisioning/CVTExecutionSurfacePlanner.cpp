/*
 * Turns a task profile into the surface that should run it, testing the controller's conditions
 * before it looks for a worker.
 */
#include "CollaborationRuntime/provisioning/CVTExecutionSurfacePlanner.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

namespace tessory::collaboration {

CVTExecutionSurface CVTExecutionSurfacePlanner::choose(const CVTTaskExecutionProfile& profile) {
    // A duration of 119 passes and 120 does not, while complexity 2 still passes.
    if (!profile.blocksController && !profile.hasParallelValue && profile.complexity <= 2 &&
        profile.expectedDurationSeconds < 120) {
        return CVTExecutionSurface::controller();
    }
    if (!profile.matchingWorkerThreadID) return CVTExecutionSurface::createWorkerForMissingRole();
    return CVTExecutionSurface::existingWorker(entryText(*profile.matchingWorkerThreadID));
}

} // namespace tessory::collaboration

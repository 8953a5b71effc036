/*
 * Checks the choice of where a task runs: in the controller, on an existing worker or on a worker
 * yet to be created.
 */
#include "CollaborationRuntime/provisioning/CVTExecutionSurfacePlanner.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::cvtExecutionSurfacePlannerTests {
namespace {

using Surface = CVTExecutionSurface;
using std::nullopt;

// The controller keeps a task only if it takes under 120 seconds, has complexity 2 at most, does
// not block the controller and gains nothing from running in parallel. Breaking one limit is
// enough: 10 seconds with complexity 3 goes to a worker. Only then does the worker thread matter,
// and an empty thread name still counts as an existing worker.
TEST(CVTExecutionSurfacePlannerTest, SmallSerialWorkStaysInTheControllerAndTheRestGoesToAWorker) {
    const struct {
        const char* name;
        CVTTaskExecutionProfile profile;
        Surface expected;
    } cases[]{
        {"119 s, simple, with a worker", {119, 2, false, false, "w"}, Surface::controller()},
        {"119 s, simple, no worker", {119, 2, false, false, nullopt}, Surface::controller()},
        {"negative numbers are small", {-5, -1, false, false, "w"}, Surface::controller()},
        {"120 s, with a worker", {120, 2, false, false, "w"}, Surface::existingWorker("w")},
        {"120 s, no worker", {120, 2, false, false, nullopt}, Surface::createWorkerForMissingRole()},
        {"complexity 3", {10, 3, false, false, "w"}, Surface::existingWorker("w")},
        {"blocks the controller", {0, 0, true, false, nullopt}, Surface::createWorkerForMissingRole()},
        {"parallel value", {0, 0, false, true, "w"}, Surface::existingWorker("w")},
        {"an empty worker thread counts", {0, 0, true, false, ""}, Surface::existingWorker("")},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CVTExecutionSurfacePlanner::choose(testCase.profile), testCase.expected) << testCase.name;
    }
    // The thread is part of equality, so the table also proves that the right worker was chosen.
    EXPECT_NE(Surface::existingWorker("a"), Surface::existingWorker("b"));
}

} // namespace
} // namespace tessory::collaboration::cvtExecutionSurfacePlannerTests

#pragma once
// Where a task runs: small, short, serial work that does not hold the
// controller up stays in the controller; everything else goes to the
// existing worker of its role, or to a worker yet to be created for it. The
// worker's callback readiness is not looked at here. Values and a pure
// function; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::collaboration {

struct CVTTaskExecutionProfile {
    std::int64_t expectedDurationSeconds = 0;
    // On the caller's scale; 2 and below count as simple.
    std::int64_t complexity = 0;
    bool blocksController = false;
    bool hasParallelValue = false;
    // An existing worker whose role matches; an empty identifier counts.
    std::optional<std::string> matchingWorkerThreadID;

    friend bool operator==(const CVTTaskExecutionProfile&, const CVTTaskExecutionProfile&) = default;
};

struct CVTExecutionSurface {
    enum class Kind { existingWorker, controller, createWorkerForMissingRole };

    Kind kind = Kind::controller;
    // Only for existingWorker.
    std::string threadID;

    static CVTExecutionSurface existingWorker(std::string threadID) { return {Kind::existingWorker, std::move(threadID)}; }
    static CVTExecutionSurface controller() { return {Kind::controller, {}}; }
    static CVTExecutionSurface createWorkerForMissingRole() { return {Kind::createWorkerForMissingRole, {}}; }

    friend bool operator==(const CVTExecutionSurface&, const CVTExecutionSurface&) = default;
};

namespace CVTExecutionSurfacePlanner {

// The controller when the task neither blocks it nor gains from running in
// parallel, has complexity 2 or less and lasts under 120 seconds (zero and
// negative numbers count as small), even with a matching worker.
CVTExecutionSurface choose(const CVTTaskExecutionProfile& profile);

} // namespace CVTExecutionSurfacePlanner

} // namespace tessory::collaboration

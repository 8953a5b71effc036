/*
 * Builds the fixed times, target and plan that the tests edit, with the controller, batch and
 * times of plan, target and capabilities chosen to agree.
 */
#pragma once
// A plan the validator accepts at kNow, with whole-second times, for the
// host-integration tests.

#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"

#include <chrono>

namespace tessory::collaboration::hostplantest {

inline HostTime at(double unixSeconds) {
    return HostTime{} + std::chrono::duration_cast<HostTime::duration>(std::chrono::duration<double>(unixSeconds));
}

// 2026-01-01T00:00:00Z
inline const HostTime kPlanned = at(1'767'225'600);
// One minute after planning, hence before the capabilities expire at 120 seconds and the plan at
// 300.
inline const HostTime kNow = at(1'767'225'660);

inline HostTargetSnapshot workerSnapshot() {
    return {"t-1",  "Build fixes", "cwd:ab12", HostTargetRole::worker, HostTargetStatus::active,
            "ctl-1", "b-7",        false,      false,                  kPlanned};
}

// The fields are filled by position, so their order in the struct matters. Controller and batch
// repeat the target's; a controller that differs is reported as drift.
inline HostActionPlan validPlan() {
    auto capabilities = HostCapabilitySnapshot::fixture(HostCapabilityAvailability::available, kPlanned);
    return {"host-action-plan.v1",
            "act-9",
            "idem-9",
            "task-9",
            "b-7",
            "ctl-1",
            workerSnapshot(),
            capabilities,
            {HostCapabilityKind::postMessage},
            "Please rebase",
            kPlanned,
            kPlanned + std::chrono::seconds(300),
            true,
            "host-action-redaction.v1"};
}

} // namespace tessory::collaboration::hostplantest

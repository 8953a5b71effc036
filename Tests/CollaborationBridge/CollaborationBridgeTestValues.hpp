/*
 * Holds values whose ids agree, so that a test can change one field and get exactly one mismatch.
 */
#pragma once
// An action against an active worker thread that passes every check, and the
// times the bridge tests use.

#include "CollaborationBridge/bridge/CollaborationBridgeRecords.hpp"

#include <chrono>

namespace tessory::collaboration::bridgetest {

// The cast cuts fractions finer than the clock's tick, and the seconds must fit its range.
inline BridgeTime at(double seconds) {
    return BridgeTime{} + std::chrono::duration_cast<BridgeTime::duration>(std::chrono::duration<double>(seconds));
}

inline CollaborationBridgeTarget workerTarget() {
    return {"t1", "Worker A", "repo", CollaborationBridgeTargetRole::worker, CollaborationBridgeTargetStatus::active,
            "c1", "b1",      at(1'700'000'000)};
}

// Repeats the ids of workerTarget(); change both together.
inline CollaborationBridgeExpectedTarget expectedWorker() { return {"t1", "Worker A", "repo", CollaborationBridgeTargetRole::worker, "c1", "b1"}; }

// The two times lie 3600 seconds apart, and the message is the one part a caller can choose.
inline CollaborationBridgeAction cleanAction(std::string message = "Report ready") {
    return {"a1",
            CollaborationBridgeActionKind::sendShortReport,
            "task-1",
            "b1",
            "c1",
            workerTarget(),
            std::move(message),
            CollaborationIdempotencyKey("k1"),
            CollaborationTaskStatus::completed,
            CollaborationShortReportDeliveryState::pending,
            at(1'700'000'000),
            at(1'700'003'600)};
}

} // namespace tessory::collaboration::bridgetest

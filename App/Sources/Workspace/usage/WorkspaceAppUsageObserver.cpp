#include "Workspace/usage/WorkspaceAppUsageObserver.hpp"

namespace tessory::app {

void WorkspaceAppScanGenerations::advance() {
    if (generation_ < std::numeric_limits<std::uint64_t>::max()) ++generation_;
}

std::optional<std::uint64_t> WorkspaceAppScanGenerations::begin() {
    if (running_) cancel();
    if (generation_ == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    ++generation_;
    running_ = true;
    return generation_;
}

void WorkspaceAppScanGenerations::cancel() {
    if (!running_) return;
    running_ = false;
    advance();
}

bool WorkspaceAppScanGenerations::finish(std::uint64_t generation) {
    if (!running_ || generation != generation_) return false;
    running_ = false;
    return true;
}

void WorkspaceAppUsageObserver::record(const WorkspaceRunningApplication& application, bool count) {
    const auto now = host_.now();
    const auto outcome = tracker_.recordActivation(application, count, host_.entries(), now);
    if (outcome == WorkspaceAppUsageTracker::Outcome::counted) host_.saveUsage(tracker_.usage);
    if (outcome != WorkspaceAppUsageTracker::Outcome::ignored) host_.refreshRanking(now);
}

void WorkspaceAppUsageObserver::setUsageObservationEnabled(bool enabled) {
    if (enabled) {
        if (observing_) return;
        if (!host_.subscribe([this](const WorkspaceRunningApplication& application) { record(application, true); }))
            return;
        observing_ = true;
        // In front already when observation began: seen, not counted.
        if (const auto front = host_.frontmost()) record(*front, false);
        if (!host_.scanned() && !host_.loading()) host_.startScan();
        return;
    }
    if (!observing_) return;
    host_.unsubscribe();
    observing_ = false;
    tracker_.forgetFrontmost();
    host_.cancelScan();
}

} // namespace tessory::app

#pragma once
// Watching which application comes to the front, for the usage ranking:
// starting and stopping the observation, and the generations of the picker's
// rescans, so a scan superseded by a later one (or cancelled) never reaches
// the published state.
//
// Enabling subscribes to activation notices (each one is recorded with
// counting on), records the application in front at that moment without
// counting it, and starts a first scan when none completed and none runs.
// Disabling unsubscribes, forgets the front application and cancels a running
// scan. Main thread only.

#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <cstdint>
#include <functional>
#include <limits>

namespace tessory::app {

// The scans' generation counter: each scan carries the generation it started
// with; its result counts only while that is still the current one. The
// counter never advances past its largest value: no scan starts then.
class WorkspaceAppScanGenerations {
public:
    // Cancels any running scan; the new scan's generation, or nothing at the end.
    std::optional<std::uint64_t> begin();
    // A running scan no longer counts.
    void cancel();
    // The scan that started with `generation` finished; true when its result counts.
    bool finish(std::uint64_t generation);
    bool running() const noexcept { return running_; }
    std::uint64_t current() const noexcept { return generation_; }
    // Tests start near the end of the counter.
    void startAtForTesting(std::uint64_t generation) { generation_ = generation; }

private:
    void advance();
    std::uint64_t generation_ = 0;
    bool running_ = false;
};

class WorkspaceAppUsageObserver {
public:
    class Host {
    public:
        virtual ~Host() = default;
        // Starts passing each application that comes to the front; false when
        // no notices can be had (the observation then stays off).
        virtual bool subscribe(std::function<void(const WorkspaceRunningApplication&)> activated) = 0;
        virtual void unsubscribe() = 0;
        virtual std::optional<WorkspaceRunningApplication> frontmost() const = 0;
        virtual const std::vector<WorkspaceAppCandidate>& entries() const = 0;
        virtual platform::SwiftDate now() const = 0;
        virtual void saveUsage(const WorkspaceAppUsageRecord& usage) = 0;
        virtual void refreshRanking(platform::SwiftDate now) = 0;
        // Starts a rescan (the picker's own) and cancels one.
        virtual void startScan() = 0;
        virtual void cancelScan() = 0;
        virtual bool scanned() const = 0;
        virtual bool loading() const = 0;
    };

    WorkspaceAppUsageObserver(WorkspaceAppUsageTracker& tracker, Host& host) : tracker_(tracker), host_(host) {}

    void setUsageObservationEnabled(bool enabled);
    bool observing() const noexcept { return observing_; }

private:
    void record(const WorkspaceRunningApplication& application, bool count);

    WorkspaceAppUsageTracker& tracker_;
    Host& host_;
    bool observing_ = false;
};

} // namespace tessory::app

#pragma once
// The desktop application's launches and ends, from the host's census of its
// running copies. The host has no push notice of a launch or an exit, so the
// census is compared each time takeCensus() is called: by the application
// when the controller's observation runs, and by ControllerLifecycleSources
// before each activation or wake it delivers. A launch or end between two
// censuses is reported at the second one; a launch and end both between them
// go unseen, as the controller then finds the host as it left it.
//
// A running copy is known by its process identifier and launch date, so a
// copy that ended and another that started with a recycled identifier are an
// end and a launch. The first census only records what runs: what already ran
// when the controller was built is no launch.
//
// Main thread only.

#include "AccountController/core/ControllerLifecycle.hpp"
#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tessory::app {

// A running copy's identity in the census: process identifier and launch date.
using DesktopHostCopy = std::pair<pid_t, std::optional<platform::WallTime>>;

// The copies that run (terminated ones are left out).
std::set<DesktopHostCopy> desktopHostCensus(const std::vector<ChatGPTRunningApplication>& running);

// The events between two censuses: an end when a copy is gone, then a launch
// when a copy is new; each at most once.
std::vector<ControllerLifecycleEvent> desktopHostLifecycleEvents(const std::set<DesktopHostCopy>& previous,
                                                                 const std::set<DesktopHostCopy>& current);

class DesktopHostLaunchCensus {
public:
    using RunningCopies = std::function<std::vector<ChatGPTRunningApplication>()>;
    using Deliver = std::function<void(ControllerLifecycleEvent)>;

    DesktopHostLaunchCensus(RunningCopies runningCopies, Deliver deliver)
        : runningCopies_(std::move(runningCopies)), deliver_(std::move(deliver)) {}

    // Takes a census and delivers the launches and ends since the last one.
    void takeCensus();

private:
    RunningCopies runningCopies_;
    Deliver deliver_;
    std::optional<std::set<DesktopHostCopy>> last_;
};

} // namespace tessory::app

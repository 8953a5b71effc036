#pragma once
// The production sources of the account controller's lifecycle events, wired
// into one hub:
//
// - the application became active: reported by the window system's layer
//   through applicationActivated();
// - the computer woke: reported through computerWoke() by the application,
//   which follows the login manager's sleep signal once for everything that
//   needs it (platform::LogindWakeMonitor);
// - the desktop application launched or ended: the host has no push notice,
//   so its running copies are compared on a repeating timer, and before each
//   activation or wake is delivered.
//
// The hub is what the controller observes (notifications()). Events reach the
// controller's handlers on the main executor.
//
// Main thread only.

#include "AccountController/lifecycle/ControllerLifecycleHub.hpp"
#include "AccountController/lifecycle/DesktopHostLaunchCensus.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <chrono>
#include <memory>
#include <optional>

namespace tessory::app {

class ChatGPTDesktopHostAccess;

class ControllerLifecycleSources {
public:
    // Often enough that a launch or an end is noticed before the user looks
    // at the panel again; one census reads the process table once.
    static constexpr std::chrono::seconds kCensusInterval{2};

    struct Options {
        // Where the desktop application's running copies are read; absent: no
        // launches or ends are reported.
        std::shared_ptr<ChatGPTDesktopHostAccess> host;
        // Runs the census timer; absent: a census runs only before an
        // activation or a wake, and when takeHostCensus() is called.
        // Requires: outlives the sources.
        platform::Scheduler* scheduler = nullptr;
    };

    explicit ControllerLifecycleSources(Options options);
    ControllerLifecycleSources(const ControllerLifecycleSources&) = delete;
    ControllerLifecycleSources& operator=(const ControllerLifecycleSources&) = delete;

    std::shared_ptr<ControllerLifecycleNotifications> notifications() const { return hub_; }

    void applicationActivated();
    void computerWoke();
    void takeHostCensus();

private:
    void deliverAfterCensus(ControllerLifecycleEvent event);

    std::shared_ptr<ControllerLifecycleHub> hub_ = std::make_shared<ControllerLifecycleHub>();
    std::optional<DesktopHostLaunchCensus> census_;
    // Destroyed first: its callback reads the census.
    platform::TimerHandle censusTimer_;
};

} // namespace tessory::app

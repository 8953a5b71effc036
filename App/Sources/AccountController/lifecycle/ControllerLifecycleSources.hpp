#pragma once
// The production sources of the account controller's lifecycle events, wired
// into one hub:
//
// - the application became active: reported by the window system's layer
//   through applicationActivated();
// - the computer woke: the login manager's resume signal on the system bus
//   (platform::LogindWakeMonitor), carried to the main executor;
// - the desktop application launched or ended: the host has no push notice,
//   so its running copies are compared whenever takeHostCensus() is called,
//   which the application does each time the controller's observation runs,
//   and before each activation or wake is delivered.
//
// The hub is what the controller observes (notifications()). Events reach the
// controller's handlers on the main executor.
//
// Main thread only; the wake monitor's thread only posts to the main executor.
// A wake posted before the sources were destroyed is dropped after it.

#include "AccountController/lifecycle/ControllerLifecycleHub.hpp"
#include "AccountController/lifecycle/DesktopHostLaunchCensus.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tessory::platform {
class Executor;
class LogindWakeMonitor;
} // namespace tessory::platform

namespace tessory::app {

class ChatGPTDesktopHostAccess;

class ControllerLifecycleSources {
public:
    struct Options {
        // Requires: outlives the sources and every job they posted.
        platform::Executor* mainExecutor = nullptr;
        // Where the desktop application's running copies are read; absent: no
        // launches or ends are reported.
        std::shared_ptr<ChatGPTDesktopHostAccess> host;
        // The bus of the login manager; absent: the system bus. Wakes are not
        // followed at all without a main executor.
        std::optional<std::string> loginBusAddress;
    };

    explicit ControllerLifecycleSources(Options options);
    ~ControllerLifecycleSources();

    ControllerLifecycleSources(const ControllerLifecycleSources&) = delete;
    ControllerLifecycleSources& operator=(const ControllerLifecycleSources&) = delete;

    std::shared_ptr<ControllerLifecycleNotifications> notifications() const { return hub_; }

    void applicationActivated();
    void takeHostCensus();
    // The login manager's signal is followed.
    bool followsWakes() const noexcept;

private:
    void deliverAfterCensus(ControllerLifecycleEvent event);

    std::shared_ptr<ControllerLifecycleHub> hub_ = std::make_shared<ControllerLifecycleHub>();
    std::optional<DesktopHostLaunchCensus> census_;
    std::unique_ptr<platform::LogindWakeMonitor> wakes_;
    // Lets a posted wake find out whether the sources still exist.
    std::shared_ptr<ControllerLifecycleSources*> self_;
};

} // namespace tessory::app

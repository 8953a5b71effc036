#pragma once
// The application's one source of the account controller's lifecycle events.
// Each system source reports into it: the window system's activation (the Qt
// layer), the login manager's wake (platform::LogindWakeMonitor), and the
// desktop application's launches and ends (DesktopHostLaunchCensus, which
// compares the host's running copies each time it is asked to look).
//
// Guarantees:
// - deliver() runs the handlers observing that event, in the order they were
//   registered, on the calling thread.
// - A handler whose token was dropped never runs again, even when the drop
//   happens during a delivery (by that handler or another one).
// - A handler may register or drop observers while it runs; one registered
//   during a delivery first runs for the next event.
//
// Not guaranteed: an event reported while nobody observes it is not kept.
//
// Main thread only: sources on other threads post to the main executor first.

#include "AccountController/core/ControllerLifecycle.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tessory::app {

class ControllerLifecycleHub final : public ControllerLifecycleNotifications {
public:
    Token observe(ControllerLifecycleEvent event, std::function<void()> handler) override;

    void deliver(ControllerLifecycleEvent event);

    // Observers registered now (tests and diagnostics).
    std::size_t observerCount() const noexcept { return registry_->handlers.size(); }

private:
    struct Registration {
        ControllerLifecycleEvent event;
        std::shared_ptr<std::function<void()>> handler;
    };
    // Shared with the tokens, which may outlive the hub.
    struct Registry {
        std::uint64_t nextID = 0;
        std::map<std::uint64_t, Registration> handlers;
    };

    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

} // namespace tessory::app

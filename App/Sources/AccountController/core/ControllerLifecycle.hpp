#pragma once
// The four system events the account controller follows: the application
// became active, the computer woke, and the desktop application was launched
// or ended. On Linux the application's window system reports activation, the
// login manager reports a wake, and the desktop host reports launches and
// ends; each source implements this interface.
//
// Handlers are called on the main executor. Dropping the token an observe()
// call returned removes that observer; no handler runs after that.

#include <functional>
#include <memory>

namespace tessory::app {

enum class ControllerLifecycleEvent {
    applicationDidBecomeActive,
    systemDidWake,
    applicationDidLaunch,
    applicationDidTerminate,
};

class ControllerLifecycleNotifications {
public:
    using Token = std::shared_ptr<void>;

    virtual ~ControllerLifecycleNotifications() = default;
    virtual Token observe(ControllerLifecycleEvent event, std::function<void()> handler) = 0;
};

} // namespace tessory::app

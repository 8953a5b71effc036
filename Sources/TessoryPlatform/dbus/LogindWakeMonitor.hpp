#pragma once
// The computer woke from sleep, as the login manager reports it: systemd-logind
// emits org.freedesktop.login1.Manager.PrepareForSleep(false) on the system bus
// when the system has resumed. This is the Linux stand-in for the workspace's
// did-wake notification.
//
// Guarantees:
// - Only the signal sent by the owner of "org.freedesktop.login1" from its
//   manager object counts; the same signal from anyone else is ignored.
//   PrepareForSleep(true) (going to sleep) is reported only to `onSleep`.
// - Once the constructor returns, the subscription is in place at the bus: a
//   signal sent after that is seen.
// - Each wake posts `onWake` once, and each announced sleep `onSleep` (when
//   given) once, to the executor given, in the order the bus sent them; they
//   never run on the monitor's own thread.
// - A wake the bus sent before the destructor began is posted before the
//   destructor returns.
//
// Not guaranteed: a wake while no bus is reachable (no system bus, a sandbox)
// is never reported; connected() then says false and nothing else happens.
// A bus that goes away later silently ends the reports.
//
// Threads: the monitor owns one thread that runs its own main context; the
// constructor and destructor may be called from any one thread. The destructor
// joins that thread (after one round trip to the bus); a wake already posted
// may still run after it.

#include "TessoryPlatform/runtime/Executor.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::platform {

class LogindWakeMonitor {
public:
    struct Options {
        // The bus to listen on; absent: the system bus.
        std::optional<std::string> busAddress;
        // Called when the computer is about to sleep; absent: not followed.
        std::function<void()> onSleep;
    };

    // Requires: `executor` outlives the monitor and every job it posted.
    LogindWakeMonitor(Options options, Executor& executor, std::function<void()> onWake);
    ~LogindWakeMonitor();

    LogindWakeMonitor(const LogindWakeMonitor&) = delete;
    LogindWakeMonitor& operator=(const LogindWakeMonitor&) = delete;

    // The subscription is in place.
    bool connected() const noexcept;

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace tessory::platform

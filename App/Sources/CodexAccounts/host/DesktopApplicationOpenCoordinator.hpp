#pragma once
// Opens the one qualified desktop application when the user asks, or brings
// its running copy to the front, and confirms that exactly the expected
// instance came up. An open whose outcome is not confirmed stays recorded as
// the pending attempt: the host refuses qualifications and preflight while it
// exists, and the next openOrReconcile() settles it before anything else. It
// never quits or relaunches anything.
//
// Written against eight functions so that it runs without the system. Main
// thread only; the `waiting` flag (not a lock) keeps a second call out while
// the first is suspended. The open's completion may run on any thread and
// touches only its receipt, under the receipt's lock; the first report wins.

#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessory::app {

class DesktopApplicationOpenCoordinator {
public:
    using Instance = storage::DesktopAccessHostInstance;
    using Completion = std::function<void(std::optional<Instance>)>;

    struct Functions {
        std::function<platform::Task<DesktopApplicationResolver::Identity>()> resolve;
        std::function<void(const DesktopApplicationResolver::Identity&)> validate;
        std::function<std::vector<Instance>()> instances;
        std::function<bool(const Instance&)> isReady;
        std::function<bool(const Instance&)> activate;
        std::function<void(const std::filesystem::path&, Completion)> requestOpen;
        // Seconds on a monotonic clock; the system uptime by default.
        std::function<double()> clock;
        // One polling interval; 100 ms of uptime by default, throwing when cancelled.
        std::function<platform::Task<void>()> pause;
    };

    explicit DesktopApplicationOpenCoordinator(Functions functions);

    platform::Task<void> openOrReconcile();
    bool hasPendingAttempt() const { return pending_.has_value(); }

private:
    struct Receipt {
        std::mutex lock;
        bool complete = false;
        std::optional<Instance> instance;
        void finish(std::optional<Instance> reported);
    };
    struct Attempt {
        DesktopApplicationResolver::Identity identity;
        std::shared_ptr<Receipt> receipt;
        double startedAt = 0;
    };

    void reconcile();
    platform::Task<void> run();

    Functions functions_;
    std::optional<Attempt> pending_;
    bool waiting_ = false;
};

} // namespace tessory::app

#pragma once
// What the daily news digest runs with in the application: one worker for
// its network reads and parsing, the task runtime over the application's
// executor and scheduler, and the factory that builds the controller from
// this session's environment (the user's keychain, the standard user
// defaults, the system clock and time zone, the public feed and API hosts
// over HTTPS). Nothing in the environment can point it at other hosts.
//
// The application owns one, made before the panel model (which calls the
// factory at its first use of the digest) and destroyed after it: the
// controller's tasks hold the worker.
//
// Main thread only.

#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <memory>

namespace tessory::platform {
class Keychain;
class MainExecutor;
class Scheduler;
class UserDefaults;
} // namespace tessory::platform

namespace tessory::app {

class WorkspaceDailyNews;

class PreviewNewsRuntime {
public:
    // Requires: `executor` and `scheduler` outlive the runtime; `scheduler`
    // runs on `executor`. `preferences` may be null: no controller is built.
    PreviewNewsRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler,
                       std::shared_ptr<platform::UserDefaults> preferences);
    ~PreviewNewsRuntime();
    PreviewNewsRuntime(const PreviewNewsRuntime&) = delete;
    PreviewNewsRuntime& operator=(const PreviewNewsRuntime&) = delete;

    // Null, with the reason logged, without preferences or a keychain.
    std::shared_ptr<WorkspaceDailyNews> makeController();

private:
    std::shared_ptr<platform::UserDefaults> preferences_;
    platform::ThreadWorkerPool workers_;
    platform::TaskRuntime runtime_;
    std::shared_ptr<platform::Keychain> keychain_;
};

} // namespace tessory::app

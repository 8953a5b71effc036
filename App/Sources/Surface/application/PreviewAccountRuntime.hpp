#pragma once
// What the account controller runs with in the application: the worker pool
// and task runtime of its asynchronous flows, the sources of its lifecycle
// events, and the factory that builds it from this session's environment
// (the user's keychain, the Codex home, the application data folder, the
// standard user defaults, the system clock, the network).
//
// The application owns one, made before the panel model (whose construction
// calls the factory) and destroyed after it: the controller's tasks hold the
// worker pool.
//
// Main thread only.

#include "CodexAccounts/host/DesktopAccountHost.hpp"
#include "Surface/application/AccountServiceEndpoints.hpp"
#include "Surface/model/PreviewRuntimeDependencies.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <memory>

namespace tessory::platform {
class MainExecutor;
class Scheduler;
class UserDefaults;
} // namespace tessory::platform

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::app {

class ChatGPTDesktopHostAccess;
class ControllerLifecycleSources;

class PreviewAccountRuntime {
public:
    // Requires: `executor` and `scheduler` outlive the runtime; `scheduler`
    // runs on `executor`. `preferences` may be null: no controller is built.
    // `endpoints` are the services the controller talks to (the fixed ones
    // by default).
    PreviewAccountRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler,
                          std::shared_ptr<platform::UserDefaults> preferences,
                          std::shared_ptr<storage::ProductDiagnostics> diagnostics,
                          AccountServiceEndpoints endpoints = {});
    ~PreviewAccountRuntime();
    PreviewAccountRuntime(const PreviewAccountRuntime&) = delete;
    PreviewAccountRuntime& operator=(const PreviewAccountRuntime&) = delete;

    // What the panel model is built with: the factory of the controller.
    PreviewRuntimeDependencies dependencies();

    // Where blocking file work of the panel runs too (the seat pool's reads).
    platform::WorkerPool& workers() noexcept { return workers_; }

    // The host account switches run over, chosen at start: the panel shows it.
    DesktopHostKind desktopHostKind() const { return desktopHostKind_; }

    // Lifecycle events the application observes and the controller follows.
    void applicationActivated();
    void computerWoke();

private:
    // Null, with the reason logged, when the session offers no keychain, no
    // Codex home or no preferences.
    std::shared_ptr<ZudoRerazAccountController> makeController();

    std::shared_ptr<platform::UserDefaults> preferences_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    AccountServiceEndpoints endpoints_;
    platform::ThreadWorkerPool workers_;
    platform::TaskRuntime runtime_;
    std::shared_ptr<ChatGPTDesktopHostAccess> hostAccess_;
    std::unique_ptr<ControllerLifecycleSources> lifecycle_;
    DesktopHostKind desktopHostKind_ = DesktopHostKind::commandLine;
};

} // namespace tessory::app

#pragma once
// What software updates run with in the application: one worker for the
// engine's blocking steps, the task runtime over the application's executor
// and scheduler, an HTTPS client, and the installation this executable runs
// from (~/.local/lib/tessory/current/bin/tessory). A copy run from anywhere
// else (a build tree) has no installation to replace, and a build without
// the update key has no configuration: updates then stay disabled.
//
// The application owns one, made before the panel model and destroyed after
// it. Main thread only.

#include "Surface/updates/UpdatesModel.hpp"

#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <memory>

namespace tessory::platform {
class HttpClient;
class UserDefaults;
} // namespace tessory::platform

namespace tessory::app {

class PreviewUpdatesRuntime {
public:
    // `defaults` may be null, and `isolated` set, for the clipboard-only
    // runtime: no coordinator is made then.
    PreviewUpdatesRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler,
                          std::shared_ptr<platform::UserDefaults> defaults,
                          std::shared_ptr<storage::ProductDiagnostics> diagnostics, bool isolated);
    ~PreviewUpdatesRuntime();
    PreviewUpdatesRuntime(const PreviewUpdatesRuntime&) = delete;
    PreviewUpdatesRuntime& operator=(const PreviewUpdatesRuntime&) = delete;

    UpdatesModel::Dependencies dependencies();

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    bool isolated_;
    platform::ThreadWorkerPool workers_;
    platform::TaskRuntime runtime_;
    std::shared_ptr<platform::HttpClient> http_;
};

} // namespace tessory::app

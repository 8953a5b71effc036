#pragma once
// What the plugin catalogue and the Codex command-line row run with in the
// application: one worker for their child processes, file checks and network
// reads, the task runtime over the application's executor and scheduler, and
// the factories that build both models from this session's environment (the
// Codex home, the Application Support folder, the desktop application's
// installation folders, the system clock).
//
// The desktop application's release pins are a setting this build does not
// carry yet, so no installation qualifies: the catalogue shows the Codex
// application as unavailable and runs nothing, and the command-line row
// lists the standalone installations only.
//
// The application owns one, made before the panel model and destroyed after
// it. Main thread only.

#include "Surface/plugins/PluginsModel.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

namespace tessory::platform {
class MainExecutor;
class Scheduler;
} // namespace tessory::platform

namespace tessory::app {

class PreviewPluginsRuntime {
public:
    // Requires: `executor` and `scheduler` outlive the runtime.
    PreviewPluginsRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler);
    PreviewPluginsRuntime(const PreviewPluginsRuntime&) = delete;
    PreviewPluginsRuntime& operator=(const PreviewPluginsRuntime&) = delete;

    PluginsModel::Dependencies dependencies();

private:
    platform::SystemClock clock_;
    platform::ThreadWorkerPool workers_{1};
    platform::TaskRuntime runtime_;
};

} // namespace tessory::app

#pragma once
// What the AI page runs with in the application: one worker for the offer
// catalogue's reads and the notification calls, the task runtime over the
// application's executor and scheduler, the free-offer store over the
// standard user defaults with the maker's catalogue (its snapshot below the
// user's Application Support folder) and OpenRouter's public list over HTTPS,
// and the controller with the freedesktop notification service of the
// session bus. Nothing in the environment can point it at other hosts.
//
// The application owns one, made before the panel model and destroyed after
// it: the controller's tasks hold the worker.
//
// Main thread only.

#include "Surface/ai/AIWorkspaceModel.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <functional>
#include <memory>

namespace tessory::platform {
class MainExecutor;
class Scheduler;
class UserDefaults;
} // namespace tessory::platform

namespace tessory::app {

class PreviewAIRuntime {
public:
    struct Options {
        std::shared_ptr<platform::UserDefaults> preferences;
        // The isolated run posts no notifications.
        bool allowsSystemNotifications = true;
        product::ProductLanguage language = product::ProductLanguage::system;
        std::function<void(bool)> credentialEditorActive;
    };

    // Requires: `executor` and `scheduler` outlive the runtime.
    PreviewAIRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler, Options options);
    ~PreviewAIRuntime();
    PreviewAIRuntime(const PreviewAIRuntime&) = delete;
    PreviewAIRuntime& operator=(const PreviewAIRuntime&) = delete;

    // The model's dependencies; no controller without preferences.
    AIWorkspaceModel::Dependencies dependencies(std::function<void()> back);
    // Installs the reveal and starts the notifications (after launch).
    void start(std::function<bool()> reveal);
    const std::shared_ptr<WorkspaceAI>& controller() const noexcept { return controller_; }

private:
    platform::MainExecutor& executor_;
    platform::ThreadWorkerPool workers_;
    platform::TaskRuntime runtime_;
    std::shared_ptr<WorkspaceAI> controller_;
};

} // namespace tessory::app

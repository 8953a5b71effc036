#pragma once
// The production wiring of the dashboard's native modules: the pinned
// applications on the product's defaults with the system opener (made at
// start: the launcher dock's size reads them), and, made only when the
// workspace first needs them, the music controller over the session bus's
// media players and the weather controller over the keyless forecast
// service, all on the application's main executor and scheduler with a
// worker pool of their own, whose threads start with the first task.
//
// Destroy it after the panel model that shows it: the model lets go of the
// controllers' change callbacks in its destructor. GUI thread only.

#include "Surface/modules/NativeModulesModel.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <memory>

namespace tessory::platform {
class MainExecutor;
class Scheduler;
class ThreadWorkerPool;
} // namespace tessory::platform

namespace tessory::product {
class ProductPreferenceStore;
}

namespace tessory::app {

class NativeModulesRuntime {
public:
    struct Options {
        std::shared_ptr<product::ProductPreferenceStore> preferences; // may be null: no pinned list, no stored city
        platform::MainExecutor* main = nullptr;
        platform::Scheduler* scheduler = nullptr;
    };

    explicit NativeModulesRuntime(Options options);
    ~NativeModulesRuntime();

    NativeModulesModel::Dependencies dependencies();

private:
    platform::TaskRuntime& runtime();
    std::shared_ptr<WorkspaceMusicController> makeMusic();
    std::shared_ptr<WorkspaceWeatherController> makeWeather();

    Options options_;
    std::unique_ptr<platform::ThreadWorkerPool> workers_;
    std::unique_ptr<platform::TaskRuntime> runtime_;
    std::shared_ptr<WorkspacePinnedAppsController> apps_;
};

} // namespace tessory::app

/*
 * Builds the music and weather controllers on one shared task runtime and the pinned-apps
 * controller beside them, then hands them out through dependencies(). The runtime joins the main
 * and scheduler objects from the options with a worker pool owned here.
 */
#include "Surface/model/NativeModulesRuntime.hpp"

#include "NativeModules/pinned/WorkspaceAppOpening.hpp"
#include "NativeModules/weather/WorkspaceOpenMeteoWeatherProvider.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"

#include <QDBusConnection>

namespace tessory::app {
// options.main and options.scheduler are dereferenced at once, so both must be set; preferences
// may be null.
NativeModulesRuntime::NativeModulesRuntime(Options options)
    : options_(std::move(options)), workers_(std::make_unique<platform::ThreadWorkerPool>(2)),
      runtime_(std::make_unique<platform::TaskRuntime>(
          platform::TaskRuntime{*options_.main, *options_.scheduler, *workers_})) {
    const auto capabilities = WorkspaceNativeCapabilities::platformDefault();
    const auto now = [] { return platform::SystemClock::shared().wallNow(); };
    // Shared with the controller's tasks, which may outlive the controller.
    auto musicProvider = std::make_shared<MprisMusicProvider>(QDBusConnection::sessionBus(), capabilities);
    music_ = WorkspaceMusicController::create(musicProvider, *runtime_);
    auto* defaults = options_.preferences ? &options_.preferences->defaults() : nullptr;
    auto environment = WorkspaceDesktopEnvironment::current();
    // Without preferences no pinned-apps controller is created, while the weather controller still
    // is and gets a null store.
    if (defaults != nullptr) {
        apps_ = WorkspacePinnedAppsController::create(
            *defaults, std::make_shared<WorkspaceSystemAppOpener>(environment.launchEnvironment), environment);
    }
    weather_ = WorkspaceWeatherController::create(
        std::make_shared<WorkspaceOpenMeteoWeatherProvider>(std::make_shared<platform::HttpCurlClient>(), now,
                                                            WorkspaceOpenMeteoWeatherProvider::Options{}),
        defaults, now, *runtime_);
}

NativeModulesRuntime::~NativeModulesRuntime() {
    // Work still on the workers finishes before the controllers go.
    workers_.reset();
}

NativeModulesModel::Dependencies NativeModulesRuntime::dependencies() const {
    NativeModulesModel::Dependencies dependencies;
    dependencies.apps = apps_;
    dependencies.music = music_;
    dependencies.weather = weather_;
    // The function holds a plain pointer to the runtime, so it must not be called once this object
    // is gone. The task runs detached, and its handle is dropped here.
    dependencies.run = [runtime = runtime_.get()](platform::Task<> task) {
        (void)platform::spawnDetached(*runtime, std::move(task));
    };
    return dependencies;
}

} // namespace tessory::app

/*
 * Makes the pinned applications controller at construction and the music and weather controllers
 * on demand, through factories handed to the panel model. Those factories and both task starters
 * capture this object and go through one lazily made task runtime, so the two controllers and the
 * tasks the model starts share the same two workers. Handing out the dependencies starts no thread
 * by itself.
 */
#include "Surface/modules/NativeModulesRuntime.hpp"

#include "NativeModules/pinned/WorkspaceAppOpening.hpp"
#include "NativeModules/weather/WorkspaceOpenMeteoWeatherProvider.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"

#include <QDBusConnection>

namespace tessory::app {
NativeModulesRuntime::NativeModulesRuntime(Options options) : options_(std::move(options)) {
    // Without preferences apps_ stays null, and dependencies() passes that null on as the absent
    // controller.
    if (options_.preferences == nullptr) return;
    auto environment = WorkspaceDesktopEnvironment::current();
    apps_ = WorkspacePinnedAppsController::create(
        options_.preferences->defaults(), std::make_shared<WorkspaceSystemAppOpener>(environment.launchEnvironment),
        environment);
}

NativeModulesRuntime::~NativeModulesRuntime() {
    // Work still on the workers finishes before the controllers go.
    workers_.reset();
}

platform::TaskRuntime& NativeModulesRuntime::runtime() {
    // The pool comes first because the runtime is built from a reference to it. Main executor and
    // scheduler are dereferenced here unchecked, so both must be set before the first factory call
    // or task.
    if (!runtime_) {
        workers_ = std::make_unique<platform::ThreadWorkerPool>(2);
        runtime_ = std::make_unique<platform::TaskRuntime>(
            platform::TaskRuntime{*options_.main, *options_.scheduler, *workers_});
    }
    return *runtime_;
}

std::shared_ptr<WorkspaceMusicController> NativeModulesRuntime::makeMusic() {
    // Shared with the controller's tasks, which may outlive the controller.
    auto provider = std::make_shared<MprisMusicProvider>(QDBusConnection::sessionBus(),
                                                         WorkspaceNativeCapabilities::platformDefault());
    return WorkspaceMusicController::create(std::move(provider), runtime());
}

std::shared_ptr<WorkspaceWeatherController> NativeModulesRuntime::makeWeather() {
    const auto now = [] { return platform::SystemClock::shared().wallNow(); };
    // Points into the preference store, which options_ keeps alive as long as this object; null
    // when there is no store.
    auto* defaults = options_.preferences ? &options_.preferences->defaults() : nullptr;
    return WorkspaceWeatherController::create(
        std::make_shared<WorkspaceOpenMeteoWeatherProvider>(std::make_shared<platform::HttpCurlClient>(), now,
                                                            WorkspaceOpenMeteoWeatherProvider::Options{}),
        defaults, now, runtime());
}

NativeModulesModel::Dependencies NativeModulesRuntime::dependencies() {
    // The factories and the task runner reach the runtime, which the model
    // that holds them never outlives.
    NativeModulesModel::Dependencies dependencies;
    dependencies.apps = apps_;
    // The music and weather pointers stay null, so the model falls back on these factories.
    dependencies.makeMusic = [this] { return makeMusic(); };
    dependencies.makeWeather = [this] { return makeWeather(); };
    dependencies.run = [this](platform::Task<> task) { (void)platform::spawnDetached(runtime(), std::move(task)); };
    dependencies.runCancellable = [this](platform::Task<> task, std::stop_source stop) {
        (void)platform::spawnDetached(runtime(), std::move(task), std::move(stop));
    };
    return dependencies;
}

} // namespace tessory::app

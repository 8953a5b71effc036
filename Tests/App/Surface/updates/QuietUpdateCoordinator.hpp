#pragma once
// The update coordinator the panel's update tests give the updates model: the
// product's built-in configuration with a stand-in public key, over a
// framework that starts nothing and only counts the checks it is asked for.

#include "Updates/coordinator/TessoryUpdateCoordinator.hpp"
#include "Updates/engine/UpdateFramework.hpp"
#include "Updates/state/ProductUpdateConfiguration.hpp"

#include "Surface/updates/UpdatesModel.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tessory::app::testing {

struct QuietUpdateFramework final : updates::UpdateFramework {
    void start() override {}
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    std::optional<platform::WallTime> lastUpdateCheckDate() const override { return std::nullopt; }
    bool canCheckForUpdates() const override { return true; }
    bool sessionInProgress() const override { return false; }
    void observeSessionInProgress(std::function<void(bool)>) override {}
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override {}
    int checks = 0;
};

// `framework`, when given, is pointed at the framework the coordinator makes.
inline std::unique_ptr<updates::TessoryUpdateCoordinator> makeQuietUpdateCoordinator(
    platform::TaskRuntime& runtime, platform::UserDefaults& defaults, QuietUpdateFramework** framework = nullptr) {
    auto bundle = updates::ProductUpdateConfiguration::builtInBundle("tessory.mac.stable");
    bundle.infoDictionary.insert_or_assign(
        std::string(updates::ProductUpdateInformationKeys::publicKey),
        platform::UserDefaultsValue::string(platform::base64Encode(platform::Bytes(32, 5))));
    return std::make_unique<updates::TessoryUpdateCoordinator>(updates::TessoryUpdateCoordinator::Dependencies{
        .runtime = runtime,
        .defaults = defaults,
        .bundle = bundle,
        .makeFramework = [framework](updates::UpdateFrameworkDriver&, const updates::ProductUpdateConfiguration&)
            -> std::unique_ptr<updates::UpdateFramework> {
            auto made = std::make_unique<QuietUpdateFramework>();
            if (framework != nullptr) *framework = made.get();
            return made;
        },
        .diagnostics = nullptr,
        .synchronize = {},
    });
}

// What a view test of the panel's updates stands on: a manual runtime, defaults
// in a folder of its own, and the updates model's dependencies, which make the
// quiet coordinator; `coordinator` points at it once the model has made it.
struct QuietUpdateWorld {
    explicit QuietUpdateWorld(const char* folderName)
        : folder{folderName}, defaults{folder.path(), "tessory.mac.stable"} {}
    QuietUpdateWorld(const QuietUpdateWorld&) = delete;
    QuietUpdateWorld& operator=(const QuietUpdateWorld&) = delete;

    UpdatesModel::Dependencies dependencies() {
        UpdatesModel::Dependencies made;
        made.makeCoordinator = [this] {
            auto coordinatorMade = makeQuietUpdateCoordinator(rt.runtime, defaults);
            coordinator = coordinatorMade.get();
            return coordinatorMade;
        };
        return made;
    }

    platform::ManualTaskRuntime rt;
    tessory::testing::TemporaryDirectory folder;
    platform::UserDefaults defaults;
    updates::TessoryUpdateCoordinator* coordinator = nullptr;
};

} // namespace tessory::app::testing

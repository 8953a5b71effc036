#pragma once
// What the account controller is built with: the parameters a caller passes,
// the environment the production defaults are made from, and the dependencies
// the controller keeps once construction has chosen them.
//
// Main thread only, like the controller.

#include "AccountController/core/ControllerLifecycle.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::platform {
class Keychain;
class UserDefaults;
struct TaskRuntime;
} // namespace tessory::platform

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::app {

class ChatGPTAccountDisplayObserving;
class ChatGPTDesktopBridging;
class ChatGPTDesktopHostAccess;
class CodexCLIAccountMetadataReading;
class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;
class ZudoRerazOAuthAuthorizing;
class ZudoRerazTransporting;

// The scope of a second local runtime: its owner, namespace and preferences.
// Absent in production.
struct ZudoRerazRuntimeScope {
    std::string owner;
    std::string namespace_;
    std::shared_ptr<platform::UserDefaults> preferences;
    std::function<bool()> isCurrent;
};

// Refuses every read and commit: the queue storage when none can be built.
class UnavailableAccountQueueSettingsStorage final : public foundation::AccountQueueSettingsDataStorage {
public:
    std::optional<platform::Bytes> read() override;
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override;
};

// What a caller passes. Only `transport` and `preferences` are required; every
// other member left empty takes the production default. (Bindings of a
// development runtime are not supported, so there is no way to pass one.)
struct ZudoRerazAccountControllerParameters {
    std::shared_ptr<ZudoRerazTransporting> transport;
    std::shared_ptr<ZudoRerazAccountStoring> store;
    std::shared_ptr<ZudoRerazImportStoring> importStore;
    std::shared_ptr<platform::UserDefaults> preferences;
    std::function<platform::WallTime()> now;
    std::shared_ptr<ChatGPTDesktopBridging> desktop;
    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> queueStorage;
    std::function<bool()> preferenceCommit;
    std::optional<ZudoRerazRuntimeScope> runtimeScope;
    std::shared_ptr<ZudoRerazOAuthAuthorizing> oauth;
    std::shared_ptr<ChatGPTAccountDisplayObserving> guiDisplayObserver;
    std::shared_ptr<CodexCLIAccountMetadataReading> cliMetadataReader;
    std::function<UptimeSeconds()> monotonicNow;
    std::function<bool(const std::string& url)> openAuthorization;
};

// What the production defaults are made from, and the platform the
// controller's tasks and timers run on.
struct ZudoRerazAccountControllerEnvironment {
    // Requires: outlives the controller.
    platform::TaskRuntime* runtime = nullptr;
    // Requires: outlives the controller. Timers follow its uptime.
    const platform::Clock* clock = nullptr;
    // The user's keychain, for the default account and import stores.
    std::shared_ptr<platform::Keychain> keychain;
    // The user's application data folder; absent when none is known.
    std::optional<std::filesystem::path> applicationSupport;
    // This build's identifier ("tessory.mac.stable" for the stable channel).
    std::optional<std::string> bundleIdentifier;
    // What the default desktop bridge is built with.
    ChatGPTDesktopProcessOptions desktopOptions;
    // Which host the default bridge runs over; absent: chosen from the
    // options' search folders (desktopHostKindFor).
    std::optional<DesktopHostKind> desktopHostKind;
    // Where the desktop application's running copies and display are read
    // from; absent: nothing runs and no display is shared.
    std::shared_ptr<ChatGPTDesktopHostAccess> hostAccess;
    // ProductDiagnostics::shared() when null.
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    // Where the application's activation, wakes and the desktop application's
    // launches and ends are reported; absent: no lifecycle observers.
    std::shared_ptr<ControllerLifecycleNotifications> lifecycle;
    // Opens a URL in the user's browser (the default `openAuthorization`).
    std::function<bool(const std::string& url)> openURL;
};

// The dependencies the controller keeps, as construction chose them.
struct ControllerDependencies {
    std::shared_ptr<ZudoRerazTransporting> transport;
    std::shared_ptr<ZudoRerazAccountStoring> store;
    std::shared_ptr<ZudoRerazImportStoring> importStore;
    std::shared_ptr<ZudoRerazOAuthAuthorizing> oauth;
    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> queueStorage;
    std::optional<ZudoRerazRuntimeScope> runtimeScope;
    std::shared_ptr<platform::UserDefaults> preferences;
    std::function<bool()> synchronizePreferences;
    std::function<platform::WallTime()> now;
    std::function<UptimeSeconds()> monotonicNow;
    std::function<bool(const std::string& url)> openAuthorization;
    std::shared_ptr<ChatGPTDesktopBridging> desktop;
    std::shared_ptr<CodexCLIAccountMetadataReading> cliMetadataReader;
    std::shared_ptr<ChatGPTAccountDisplayObserving> guiDisplayObserver;
    std::shared_ptr<ChatGPTDesktopHostAccess> hostAccess;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    std::shared_ptr<ControllerLifecycleNotifications> lifecycle;
    platform::TaskRuntime* runtime = nullptr;
    const platform::Clock* clock = nullptr;
    std::optional<std::string> bundleIdentifier;
};

} // namespace tessory::app

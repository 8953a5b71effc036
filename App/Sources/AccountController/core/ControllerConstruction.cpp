#include "AccountController/core/ControllerConstruction.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/ResettableQueueStorage.hpp"

#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/readers/CodexDefaultCLILocalIdentityReader.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryFoundation/queue/AccountQueueNamespacedStorage.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <chrono>
#include <stdexcept>

namespace tessory::app {

namespace {

constexpr std::string_view kStableOwner = "tessory.mac.stable";
constexpr std::string_view kDevelopmentOwner = "tessory.mac";

std::shared_ptr<foundation::AccountQueueSettingsDataStorage>
defaultQueueStorage(const ZudoRerazAccountControllerEnvironment& environment) {
    if (!environment.applicationSupport) return std::make_shared<UnavailableAccountQueueSettingsStorage>();
    try {
        auto store = std::make_shared<foundation::AccountQueueNamespacedStorage>(
            *environment.applicationSupport, foundation::AccountQueueBuildChannel::stable, environment.bundleIdentifier);
        return std::make_shared<ResettableQueueStorage>(store, [store] { store->resetQueueStore(); });
    } catch (const std::exception&) {
        // The controller still starts; only the queue is unavailable.
        return std::make_shared<UnavailableAccountQueueSettingsStorage>();
    }
}

} // namespace

std::optional<platform::Bytes> UnavailableAccountQueueSettingsStorage::read() {
    throw foundation::AccountQueueSettingsPersistenceError(
        foundation::AccountQueueSettingsPersistenceErrorCase::unavailable);
}

void UnavailableAccountQueueSettingsStorage::commit(const platform::Bytes&, const std::optional<platform::Bytes>&) {
    throw foundation::AccountQueueSettingsPersistenceError(
        foundation::AccountQueueSettingsPersistenceErrorCase::unavailable);
}

std::optional<platform::Uuid> storeReconnectNamespace(const platform::UserDefaults& preferences) {
    const auto text = preferences.string(kReconnectNamespaceKey);
    if (!text) return std::nullopt;
    return platform::Uuid::parse(*text);
}

std::string updateNamespace(const ControllerDependencies& dependencies) {
    if (dependencies.runtimeScope) return dependencies.runtimeScope->namespace_;
    if (auto text = dependencies.preferences->string(kReconnectNamespaceKey)) return *text;
    return "primary";
}

std::string replacementOwner(const ControllerDependencies& dependencies) {
    if (dependencies.runtimeScope) return dependencies.runtimeScope->owner;
    if (dependencies.bundleIdentifier == kStableOwner) return std::string(kStableOwner);
    return std::string(kDevelopmentOwner);
}

ControllerDependencies resolveControllerDependencies(ZudoRerazAccountControllerParameters parameters,
                                                     ZudoRerazAccountControllerEnvironment environment) {
    if (!parameters.transport) throw std::invalid_argument("account controller needs a transport");
    if (!parameters.preferences) throw std::invalid_argument("account controller needs preferences");
    if (!environment.runtime || !environment.clock)
        throw std::invalid_argument("account controller needs a task runtime and a clock");

    ControllerDependencies result;
    result.runtime = environment.runtime;
    result.clock = environment.clock;
    result.bundleIdentifier = environment.bundleIdentifier;
    result.hostAccess = environment.hostAccess;
    result.lifecycle = environment.lifecycle;
    result.diagnostics = environment.diagnostics ? environment.diagnostics : storage::ProductDiagnostics::shared();

    result.runtimeScope = std::move(parameters.runtimeScope);
    result.transport = std::move(parameters.transport);
    result.preferences = std::move(parameters.preferences);

    const bool desktopPassed = static_cast<bool>(parameters.desktop);
    const bool storePassed = static_cast<bool>(parameters.store);
    if (desktopPassed) {
        result.desktop = std::move(parameters.desktop);
    } else {
        const auto kind = environment.desktopHostKind.value_or(desktopHostKindFor(environment.desktopOptions.search));
        result.desktop = std::make_shared<ChatGPTDesktopAccountBridge>(
            makeDesktopAccountHost(environment.desktopOptions, kind), environment.desktopOptions, environment.runtime);
    }

    auto now = parameters.now;
    if (!now) {
        const platform::Clock* clock = environment.clock;
        now = [clock] { return clock->wallNow(); };
    }

    // The default reader reads the command line's login through the bridge;
    // with an injected bridge or store there is no reader unless one is passed.
    if (parameters.cliMetadataReader) {
        result.cliMetadataReader = std::move(parameters.cliMetadataReader);
    } else if (!desktopPassed && !storePassed) {
        result.cliMetadataReader = CodexDefaultCLILocalIdentityReader::overBridge(result.desktop, now);
    }
    // A default identity reader replaces the desktop display observation.
    if (!dynamic_cast<CodexDefaultCLIIdentityReading*>(result.cliMetadataReader.get()))
        result.guiDisplayObserver = std::move(parameters.guiDisplayObserver);

    if (parameters.preferenceCommit) {
        result.synchronizePreferences = std::move(parameters.preferenceCommit);
    } else {
        std::weak_ptr<platform::UserDefaults> preferences = result.preferences;
        result.synchronizePreferences = [preferences] {
            auto strong = preferences.lock();
            return strong && strong->synchronize();
        };
    }

    if (parameters.queueStorage)
        result.queueStorage = std::move(parameters.queueStorage);
    else if (storePassed)
        result.queueStorage = std::make_shared<UnavailableAccountQueueSettingsStorage>();
    else
        result.queueStorage = defaultQueueStorage(environment);

    result.openAuthorization =
        parameters.openAuthorization ? std::move(parameters.openAuthorization) : environment.openURL;
    if (!result.openAuthorization) result.openAuthorization = [](const std::string&) { return false; };

    result.oauth = parameters.oauth ? std::move(parameters.oauth) : std::make_shared<ZudoRerazOAuthAuthorizer>();

    const auto reconnect = storeReconnectNamespace(*result.preferences);
    if (storePassed) {
        result.store = std::move(parameters.store);
    } else {
        if (!environment.keychain) throw std::invalid_argument("account controller needs a keychain");
        result.store = std::make_shared<ZudoRerazAccountStore>(environment.keychain, std::nullopt, reconnect);
    }

    if (parameters.importStore) {
        result.importStore = std::move(parameters.importStore);
    } else if (!storePassed || dynamic_cast<ZudoRerazAccountStore*>(result.store.get())) {
        if (!environment.keychain) throw std::invalid_argument("account controller needs a keychain");
        result.importStore = std::make_shared<ZudoRerazImportStore>(environment.keychain, reconnect);
    } else {
        // Any other store keeps its ledger in memory only.
        result.importStore = std::make_shared<ZudoRerazMemoryImportStore>();
    }

    result.now = std::move(now);
    if (parameters.monotonicNow) {
        result.monotonicNow = std::move(parameters.monotonicNow);
    } else {
        const platform::Clock* clock = environment.clock;
        result.monotonicNow = [clock] { return std::chrono::duration<double>(clock->uptime()).count(); };
    }
    return result;
}

} // namespace tessory::app

#include "App/AccountController/support/HarnessController.hpp"

namespace tessory::testing {

std::shared_ptr<app::ZudoRerazAccountController>
makeHarnessController(ControllerHarness& harness, std::shared_ptr<app::ControllerLifecycleNotifications> lifecycle) {
    app::ZudoRerazAccountControllerParameters parameters;
    parameters.transport = harness.transport;
    parameters.store = harness.accounts;
    parameters.importStore = harness.imports;
    parameters.preferences = harness.preferences.defaults();
    parameters.now = harness.runtime.wallNow();
    parameters.desktop = harness.desktop;
    parameters.queueStorage = harness.queue;
    parameters.preferenceCommit = harness.preferences.commit();
    parameters.oauth = harness.signIn;
    parameters.guiDisplayObserver = harness.displayObserver;
    parameters.cliMetadataReader = harness.cliReader;
    parameters.monotonicNow = harness.runtime.monotonicNow();
    parameters.openAuthorization = harness.openAuthorization();

    app::ZudoRerazAccountControllerEnvironment environment;
    environment.runtime = &harness.runtime.runtime;
    environment.clock = &harness.runtime.clock;
    environment.bundleIdentifier = "tessory.mac.stable";
    environment.lifecycle = std::move(lifecycle);
    return app::ZudoRerazAccountController::make(std::move(parameters), std::move(environment));
}

} // namespace tessory::testing

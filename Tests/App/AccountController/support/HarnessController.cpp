/*
 * Builds an account controller from the parts of a ControllerHarness, putting an option in place
 * of the matching part wherever the test gave one. The dependencies are gathered into a parameters
 * and an environment object, which are then moved into the controller's make().
 */
#include "App/AccountController/support/HarnessController.hpp"

namespace tessory::testing {

std::shared_ptr<app::ZudoRerazAccountController> makeHarnessController(ControllerHarness& harness,
                                                                       HarnessControllerOptions options) {
    app::ZudoRerazAccountControllerParameters parameters;
    parameters.transport = options.transport ? options.transport : harness.transport;
    // Left empty over a keychain, so the controller builds its default stores on it.
    if (!options.keychain) {
        // With a keychain given, both stores stay empty together, so accounts and ledger never end
        // up on different storage.
        parameters.store = harness.accounts;
        parameters.importStore = harness.imports;
    }
    parameters.preferences = harness.preferences.defaults();
    parameters.now = harness.runtime.wallNow();
    parameters.desktop = options.desktop ? options.desktop : harness.desktop;
    // The explicit conversion gives both arms of the conditional the same pointer type.
    parameters.queueStorage = options.queueStorage ? options.queueStorage
                                                   : std::shared_ptr<foundation::AccountQueueSettingsDataStorage>(harness.queue);
    parameters.preferenceCommit = harness.preferences.commit();
    parameters.oauth = options.oauth ? options.oauth : harness.signIn;
    parameters.guiDisplayObserver = harness.displayObserver;
    parameters.cliMetadataReader = options.cliReader ? options.cliReader : harness.cliReader;
    parameters.monotonicNow = harness.runtime.monotonicNow();
    // The test for an empty function comes before the move, so the option is still intact when it
    // is chosen.
    parameters.openAuthorization =
        options.openAuthorization ? std::move(options.openAuthorization) : harness.openAuthorization();

    app::ZudoRerazAccountControllerEnvironment environment;
    // Plain addresses into the harness, not shared ownership: the harness has to outlive the
    // controller.
    environment.runtime = &harness.runtime.runtime;
    environment.clock = &harness.runtime.clock;
    environment.keychain = std::move(options.keychain);
    environment.bundleIdentifier = "tessory.mac.stable";
    environment.lifecycle = std::move(options.lifecycle);
    environment.diagnostics = std::move(options.diagnostics);
    return app::ZudoRerazAccountController::make(std::move(parameters), std::move(environment));
}

std::shared_ptr<app::ZudoRerazAccountController>
makeHarnessController(ControllerHarness& harness, std::shared_ptr<app::ControllerLifecycleNotifications> lifecycle) {
    // Other options stay empty, so the harness supplies the rest; a null lifecycle is passed on as
    // it is.
    return makeHarnessController(harness, HarnessControllerOptions{.lifecycle = std::move(lifecycle)});
}

} // namespace tessory::testing

#pragma once
// A whole account controller over a ControllerHarness: every dependency the
// harness offers is passed, so nothing reaches the real home folder, keychain,
// desktop application or network. Lifecycle events come from `lifecycle`
// (a hub the test delivers to) when given.
//
// Kept apart from the harness so that tests of single groups link without
// the controller.

#include "App/AccountController/support/ControllerHarness.hpp"
#include "AccountController/ZudoRerazAccountController.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tessory::testing {

// What a test may put in place of the harness's own parts.
struct HarnessControllerOptions {
    std::shared_ptr<app::ControllerLifecycleNotifications> lifecycle = {};
    // The account and ledger stores are the application's own over this
    // keychain (a private one) instead of the harness's memory stores.
    std::shared_ptr<platform::Keychain> keychain = {};
    // A real transport and sign-in (against a local server) instead of the
    // scripted ones.
    std::shared_ptr<app::ZudoRerazTransporting> transport = {};
    std::shared_ptr<app::ZudoRerazOAuthAuthorizing> oauth = {};
    // A browser that follows the authorization URL, instead of the harness's logging opener.
    std::function<bool(const std::string&)> openAuthorization = {};
    // The real desktop bridge (over a fixture application) instead of the fake.
    std::shared_ptr<app::ChatGPTDesktopBridging> desktop = {};
    std::shared_ptr<storage::ProductDiagnostics> diagnostics = {};
    // Another reader of the command line's login instead of the harness's.
    std::shared_ptr<app::CodexCLIAccountMetadataReading> cliReader = {};
    // Another storage of the account queue instead of the harness's.
    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> queueStorage = {};
};

std::shared_ptr<app::ZudoRerazAccountController> makeHarnessController(ControllerHarness& harness,
                                                                       HarnessControllerOptions options);

std::shared_ptr<app::ZudoRerazAccountController>
makeHarnessController(ControllerHarness& harness,
                      std::shared_ptr<app::ControllerLifecycleNotifications> lifecycle = nullptr);

} // namespace tessory::testing

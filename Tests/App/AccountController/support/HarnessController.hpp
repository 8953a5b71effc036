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

#include <memory>

namespace tessory::testing {

std::shared_ptr<app::ZudoRerazAccountController>
makeHarnessController(ControllerHarness& harness,
                      std::shared_ptr<app::ControllerLifecycleNotifications> lifecycle = nullptr);

} // namespace tessory::testing

#pragma once
// The tests' way to the controller's steps that neither the views nor the
// application call: one publication pass, and the account-recovery review run
// on its own. Header only; the application never defines this seam.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

struct ZudoRerazAccountController::TestSeam {
    static void publish(ZudoRerazAccountController& controller, bool maintainingState) {
        controller.publish(maintainingState);
    }
    static platform::Task<UpdateAccountRecoveryReview> reviewUpdateAccountRecovery(ZudoRerazAccountController& controller) {
        return controller.reviewUpdateAccountRecovery();
    }
};

} // namespace tessory::app

namespace tessory::testing {
using ControllerTestSeam = app::ZudoRerazAccountController::TestSeam;
}

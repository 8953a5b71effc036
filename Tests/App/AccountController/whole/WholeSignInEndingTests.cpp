// A browser sign-in that ends without an account, seen through the whole
// controller: stopped with the stop control, stopped by turning the account
// feature off, or expired in the authorizer. Each leaves the controller idle
// with its task slot free, says why, keeps the saved accounts, and lets the
// next add start.

#include "App/AccountController/whole/WholeTestSupport.hpp"
#include "AccountController/adding/BrowserSignIn.hpp"
#include "AccountController/updategate/CancelDecisions.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using app::ZudoRerazError;
using Phase = app::ZudoRerazSurfaceState::Phase;

TEST(WholeSignInEndingTests, AStoppedOrExpiredSignInEndsIdleAndTheNextAddSignsIn) {
    struct Case {
        const char* name;
        // Ends the sign-in that waits in the code exchange.
        std::function<void(app::ZudoRerazAccountController&, ControllerHarness&)> end;
        std::string notice;
    };
    const Case cases[] = {
        {"the stop control",
         [](app::ZudoRerazAccountController& controller, ControllerHarness&) { controller.cancelAdd(); },
         std::string(app::kSignInStoppedNotice)},
        {"the feature turned off and on",
         [](app::ZudoRerazAccountController& controller, ControllerHarness& harness) {
             controller.setEnabled(false);
             harness.drain();
             controller.setEnabled(true);
         },
         std::string(app::kSignInStoppedNotice)},
        {"the authorizer's time limit",
         [](app::ZudoRerazAccountController&, ControllerHarness& harness) {
             harness.transport->release(TransportCall::exchange,
                                        TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::expired)));
         },
         std::string(ZudoRerazError(ZudoRerazError::Case::expired).message())},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ControllerHarness harness;
        harness.seedAccounts({savedAccount(2)});
        const auto controller = startController(harness);
        const auto storedBefore = storedSeats(harness);

        controller->beginAdd(std::nullopt);
        harness.drain();
        harness.transport->waitForCall(TransportCall::exchange);
        ASSERT_EQ(controller->state().phase, Phase::authorizing);

        testCase.end(*controller, harness);
        answerReads(harness);

        const auto& state = controller->state();
        EXPECT_EQ(state.phase, Phase::idle);
        EXPECT_EQ(state.notice, testCase.notice);
        EXPECT_NE(state.notice, std::optional<std::string>(app::kSignInStoppingNotice));
        EXPECT_EQ(storedSeats(harness), storedBefore);
        EXPECT_EQ(controller->updateInstallationGate().updateInstallationBlockReason(), std::nullopt);

        // The slot is free: the next add opens the browser and saves its account.
        const auto opened = harness.signIn->openedURLs().size();
        controller->beginAdd(std::nullopt);
        harness.drain();
        ASSERT_EQ(harness.signIn->openedURLs().size(), opened + 1);
        EXPECT_EQ(controller->state().phase, Phase::authorizing);
        harness.transport->waitForCall(TransportCall::exchange);
        harness.transport->release(TransportCall::exchange, TransportAnswer::account(savedAccount(1)));
        answerReads(harness);
        EXPECT_EQ(controller->state().phase, Phase::idle);
        EXPECT_EQ(controller->state().notice, std::nullopt);
        EXPECT_EQ(cardSeats(*controller),
                  (std::vector<std::string>{std::min(savedAccount(1).seatID(), savedAccount(2).seatID()),
                                            std::max(savedAccount(1).seatID(), savedAccount(2).seatID())}));
    }
}

} // namespace
} // namespace tessory::testing

// The panel over the application's own account: with a controller the
// user card offers the e-mail sign-in and holds the account form, a
// confirmed session counts as authenticated (the strip lights its ring and
// shows the user's initials where no portrait stands), and leaving the
// account page cancels a sign-in in progress. Without one the card says the
// service is paused.

#include "Surface/panel/PanelModel.hpp"

#include "App/UserAccounts/UserAccountControllerTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace useraccounts;
using namespace useraccounts::controllertesting;

// Each test builds its own panel, because what a new panel tells the model depends on the
// controller it is given and on how far that controller's sign-in has gone by then.
class PanelModelOwnAccountTests : public ::testing::Test {
protected:
    // The body runs after every member initializer, so service, controller and model already exist
    // here. The service is scripted before any test calls start or verify, and the language is
    // fixed because the tests compare English texts.
    PanelModelOwnAccountTests() {
        signsInAda(*service, clock);
        model.setProductLanguage(product::ProductLanguage::english);
    }

    // Passing nullptr gives a panel with no account controller. The panel works on the fixture's
    // model, and the tests hold it in a local, so it goes before that model does.
    std::unique_ptr<PanelModel> panelWith(std::shared_ptr<UserAccountController> account) {
        PanelModel::Actions actions;
        actions.userAccounts = std::move(account);
        return std::make_unique<PanelModel>(model, std::move(actions));
    }

    // Declaration order matters from here on: the controller's initializer takes both service and
    // clock, so they must come first.
    platform::ManualClock clock;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<UserAccountController> controller = std::make_shared<UserAccountController>(
        service, std::make_shared<FaultyVault>(), AccountEnvironment::dev2(), platform::Uuid::random(), clock);
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, PreviewRuntimeDependencies{}};
};

TEST_F(PanelModelOwnAccountTests, WithAControllerTheCardOffersTheSignInAndHoldsTheForm) {
    auto panel = panelWith(controller);
    // The model was not told of the account by the test; building the panel was enough to publish
    // it. A controller that has not signed in is present but not authenticated.
    EXPECT_TRUE(model.workspaceProfileFacts().userAccountsPresent);
    EXPECT_FALSE(model.workspaceProfileFacts().profilePresentationAuthenticated);
    auto* card = panel->dashboard()->userCard();
    EXPECT_EQ(card->summary(300, 140).value("buttonLabel").toString(), QStringLiteral("Sign in with email"));
    const auto detail = card->detail();
    EXPECT_EQ(detail.value("title").toString(), QStringLiteral("Sign in with email"));
    EXPECT_TRUE(detail.value("showsAccountForm").toBool());
    EXPECT_TRUE(detail.value("compactLogin").toBool());
    EXPECT_TRUE(detail.value("servicePaused").toString().isEmpty()) << "nothing is paused";
}

TEST_F(PanelModelOwnAccountTests, AConfirmedSessionIsAuthenticatedAndShowsTheUsersInitials) {
    controller->start("ada@example.com", "Desk");
    controller->verify("12345678");
    // The scripted service takes the code at once, so the phase has moved from awaitingCode to
    // signedIn with no waiting. The assertion stops the test here, since what follows means
    // nothing without a session.
    ASSERT_EQ(controller->state().phase, AccountPhase::signedIn);
    // The panel comes after the sign-in on purpose: it must pick up the state the controller is
    // already in, not just later changes.
    auto panel = panelWith(controller);
    const auto facts = model.workspaceProfileFacts();
    EXPECT_TRUE(facts.userAccountsPresent);
    EXPECT_TRUE(facts.profilePresentationAuthenticated);
    const auto presentation = model.workspaceUserPresentation();
    EXPECT_TRUE(presentation.isAuthenticated);
    EXPECT_FALSE(presentation.isGuest);
    auto* card = panel->dashboard()->userCard();
    EXPECT_EQ(card->summary(300, 140).value("buttonLabel").toString(), QStringLiteral("Profile"));
    // Initials are two letters in upper case, so a one-word name gives its first two: "ada"
    // becomes "AD".
    EXPECT_EQ(card->summary(300, 140).value("initials").toString(), QStringLiteral("AD")) << "of the name ada";
    EXPECT_FALSE(card->detail().value("compactLogin").toBool());
}

TEST_F(PanelModelOwnAccountTests, LeavingTheAccountPageCancelsTheSignInInProgress) {
    controller->start("ada@example.com", "Desk");
    ASSERT_EQ(controller->state().phase, AccountPhase::awaitingCode);
    auto panel = panelWith(controller);
    // The account page has to be the current page before the cancel call, as leaving it is what
    // ends the sign-in.
    model.setProductPage("myTessory");
    ASSERT_EQ(model.productPage(), "myTessory");
    EXPECT_TRUE(model.cancelAccountFoundationTextEntryIfPresented());
    EXPECT_EQ(model.productPage(), "home");
    EXPECT_EQ(controller->state().phase, AccountPhase::signedOut);
    // The phase alone would not show that the pending sign-in was dropped; the flow kept for the
    // code step must be gone too.
    EXPECT_FALSE(controller->state().flow);
}

// No controller takes part. The facts are written into the model by hand, which reaches the
// pending state without playing through a cancelled sign-in.
TEST_F(PanelModelOwnAccountTests, APendingSignInCleanupIsWhatTheSummarySaysAndOffers) {
    auto panel = panelWith(nullptr);
    UserAccountStateFacts facts;
    facts.present = true;
    facts.loginCleanupPending = true;
    model.setUserAccountState(facts);
    const auto summary = panel->dashboard()->userCard()->summary(300, 140);
    EXPECT_EQ(summary.value("status").toString(), QStringLiteral("Sign-in cleanup pending"));
    EXPECT_EQ(summary.value("buttonLabel").toString(), QStringLiteral("Finish cancellation"));
}

TEST_F(PanelModelOwnAccountTests, WithoutAControllerTheCardSaysTheServiceIsPaused) {
    auto panel = panelWith(nullptr);
    EXPECT_FALSE(model.workspaceProfileFacts().userAccountsPresent);
    auto* card = panel->dashboard()->userCard();
    // The button reads "Profile" here just as it does for a signed-in user, so it is the detail
    // that tells the two cases apart.
    EXPECT_EQ(card->summary(300, 140).value("buttonLabel").toString(), QStringLiteral("Profile"));
    const auto detail = card->detail();
    EXPECT_FALSE(detail.value("showsAccountForm").toBool());
    EXPECT_EQ(detail.value("servicePaused").toString(), QStringLiteral("Tessory account service is paused"));
    model.setProductPage("myTessory");
    // The result is true although there is no sign-in to cancel: it follows the page being left,
    // and the way back to home must work without a controller as well.
    EXPECT_TRUE(model.cancelAccountFoundationTextEntryIfPresented());
    EXPECT_EQ(model.productPage(), "home");
}

} // namespace
} // namespace tessory::app

// The panel model builds the account controller at start and shows what it
// publishes: the saved accounts come back when the account feature was left
// enabled, and nothing starts when it was not.

#include "App/AccountController/support/ControllerTestSeam.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using tessory::testing::ControllerHarness;

class PreviewSurfaceModelAccountTests : public ::testing::Test {
protected:
    ControllerHarness harness;
    int controllersMade = 0;

    std::unique_ptr<PreviewSurfaceModel> make(bool isolatedClipboard = false) {
        PreviewRuntimeDependencies runtime;
        runtime.makeZudoReraz = [this] {
            ++controllersMade;
            return tessory::testing::makeHarnessController(harness);
        };
        runtime.isolatedClipboard = isolatedClipboard;
        runtime.scheduler = &harness.runtime.scheduler;
        runtime.tasks = &harness.runtime.runtime;
        return std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                     std::move(runtime));
    }

    void enableAccounts() {
        harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
    }
};

TEST_F(PreviewSurfaceModelAccountTests, AnEnabledFeatureRestoresTheSavedAccountsIntoThePanel) {
    harness.seedAccounts(tessory::testing::savedAccounts(2));
    enableAccounts();
    auto model = make();
    int changes = 0;
    model->onProductFactsChanged = [&] { ++changes; };
    harness.drain();

    EXPECT_EQ(controllersMade, 1);
    ASSERT_NE(model->zudoReraz(), nullptr);
    EXPECT_EQ(model->codexAccountPoolPluginState(), CodexAccountPoolPluginInstallState::enabled);
    EXPECT_TRUE(model->zudoRerazState().loaded);
    EXPECT_EQ(model->zudoRerazState().accounts.size(), 2u);
    EXPECT_EQ(model->codexAccountsDisplay().savedAccounts().size(), 2u);
    EXPECT_GT(changes, 0);
    // No account shows a quota reading and the desktop application does not
    // run: nothing in the strip ages, so no refresh waits.
    EXPECT_TRUE(model->compactFacts().empty());
    EXPECT_FALSE(model->compactRefreshScheduled());
}

// While the desktop application runs and no saved account is matched to its
// login, the strip's one fact says so in the language shown.
TEST_F(PreviewSurfaceModelAccountTests, TheUnconfirmedDesktopAccountFactIsInTheLanguageShown) {
    harness.seedAccounts(tessory::testing::savedAccounts(2));
    harness.desktop->script.isRunning.returns(true);
    enableAccounts();
    auto model = make();
    harness.drain();
    const struct {
        product::ProductLanguage language;
        const char* text;
    } cases[] = {{product::ProductLanguage::simplifiedChinese, "桌面账号待确认"},
                 {product::ProductLanguage::english, "Desktop account unconfirmed"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        model->setProductLanguage(row.language);
        const auto facts = model->compactFacts();
        ASSERT_EQ(facts.size(), 1u);
        EXPECT_EQ(facts[0].id, "account");
        EXPECT_EQ(facts[0].value, row.text);
        EXPECT_EQ(facts[0].detail, row.text);
    }
}

TEST_F(PreviewSurfaceModelAccountTests, ADisabledOrIsolatedFeatureBuildsTheControllerButStartsNothing) {
    harness.seedAccounts(tessory::testing::savedAccounts(1));
    for (const bool isolated : {false, true}) {
        if (isolated) enableAccounts();
        auto model = make(isolated);
        harness.drain();
        ASSERT_NE(model->zudoReraz(), nullptr) << isolated;
        EXPECT_EQ(model->codexAccountPoolPluginState(), CodexAccountPoolPluginInstallState::installedDisabled)
            << isolated;
        EXPECT_FALSE(model->zudoRerazState().loaded) << isolated;
        EXPECT_TRUE(model->codexAccountsDisplay().savedAccounts().empty()) << isolated;
    }
}

// The OAuth simulation's six operations step the shell only while the
// account pool is enabled, each raising the content revision once; a retry
// prepares again on the endpoints of the request it retries.
TEST_F(PreviewSurfaceModelAccountTests, TheOAuthSimulationStepsOnlyWhileTheAccountPoolIsEnabled) {
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        if (enabled) enableAccounts();
        auto model = make();
        harness.drain();
        const auto start = model->codexOAuthShell();
        EXPECT_EQ(start, CodexOAuthShellModel::localPreview(start.authorization.createdAt));
        auto revision = model->productContentRevision();
        const auto stepped = [&](const char* step) {
            const auto now = model->productContentRevision();
            EXPECT_EQ(now, revision + (enabled ? 1 : 0)) << step;
            revision = now;
        };
        model->prepareCodexOAuthAddAccount(CodexOAuthEndpointMode::official);
        stepped("prepare");
        model->confirmCodexOAuthAddAccount();
        stepped("confirm");
        model->simulateCodexOAuthAddAccount(CodexOAuthAddAccountOutcome::timeout);
        stepped("callback");
        model->retryCodexOAuthAddAccount();
        stepped("retry");
        model->simulateCodexOAuth(CodexOAuthSimulationOutcome::success, "oauth-seat-a");
        stepped("seat event");
        model->removeCodexOAuthSeat("oauth-seat-b");
        stepped("removal");
        const auto& shell = model->codexOAuthShell();
        if (!enabled) {
            EXPECT_EQ(shell, start);
            continue;
        }
        EXPECT_EQ(shell.addAccountStatus, CodexOAuthAddAccountStatus::awaitingConfirmation);
        EXPECT_EQ(shell.authorization.endpointConfiguration.mode, CodexOAuthEndpointMode::official);
        EXPECT_FALSE(shell.addAccountOutcome);
        ASSERT_EQ(shell.seats.size(), 1u);
        EXPECT_EQ(shell.seats[0].status, CodexOAuthSeatStatus::authorized);
        // The manual clock stood still between the retry and the seat event.
        EXPECT_EQ(shell.seats[0].usage.resetAt,
                  platform::SwiftDate{shell.authorization.createdAt.secondsSinceReferenceDate + 3600});
    }
}

TEST_F(PreviewSurfaceModelAccountTests, AControllerThatOutlivesTheModelPublishesIntoNothing) {
    harness.seedAccounts(tessory::testing::savedAccounts(1));
    enableAccounts();
    auto model = make();
    std::shared_ptr<ZudoRerazAccountController> kept;
    // Keep the controller past the model, as a task still holding it would.
    auto* controller = model->zudoReraz();
    ASSERT_NE(controller, nullptr);
    kept = controller->shared_from_this();
    model.reset();
    harness.drain();
    ZudoRerazAccountController::TestSeam::publish(*kept, false);
    SUCCEED();
}

TEST_F(PreviewSurfaceModelAccountTests, TheRecoveryReviewRunsOnlyWhenNothingHoldsThePanelAndShowsItsOutcome) {
    enableAccounts();
    auto model = make();
    harness.drain();
    // Nothing waits for recovery: only the diagnostics page may ask.
    EXPECT_FALSE(model->reviewUpdateAccountRecovery(false));

    const struct {
        const char* name;
        std::function<void(PreviewSurfaceModel&)> hold;
        std::function<void(PreviewSurfaceModel&)> release;
    } holds[] = {
        {"the quit confirmation", [](auto& m) { m.setUserQuitConfirmation({UserQuitConfirmation::State::confirming}); },
         [](auto& m) { m.setUserQuitConfirmation({}); }},
        {"an update installing", [](auto& m) { m.setUpdateInstallationLocked(true); },
         [](auto& m) { m.setUpdateInstallationLocked(false); }},
    };
    for (const auto& row : holds) {
        row.hold(*model);
        EXPECT_FALSE(model->reviewUpdateAccountRecovery(true)) << row.name;
        row.release(*model);
    }

    const auto revision = model->productContentRevision();
    ASSERT_TRUE(model->reviewUpdateAccountRecovery(true));
    EXPECT_FALSE(model->updateAccountRecoveryReview()) << "the outcome waits for the review";
    harness.drain();
    ASSERT_TRUE(model->updateAccountRecoveryReview());
    EXPECT_EQ(model->updateAccountRecoveryReview()->kind(), UpdateAccountRecoveryReview::Kind::noHold);
    EXPECT_GT(model->productContentRevision(), revision);
}

// Every review that ran tells whoever shows the diagnostics status to read it
// again; one refused by its guards tells nobody.
TEST_F(PreviewSurfaceModelAccountTests, AFinishedReviewHasTheDiagnosticsStatusReadAgain) {
    enableAccounts();
    auto model = make();
    harness.drain();
    int reviewed = 0;
    model->onAccountRecoveryReviewed = [&] { ++reviewed; };
    EXPECT_FALSE(model->reviewUpdateAccountRecovery(false));
    harness.drain();
    EXPECT_EQ(reviewed, 0) << "a refused review";
    ASSERT_TRUE(model->reviewUpdateAccountRecovery(true));
    EXPECT_EQ(reviewed, 0) << "not before the review ends";
    harness.drain();
    EXPECT_EQ(reviewed, 1);
}

// An update that waited for account recovery keeps the review offered until
// a review finds nothing held (or closes the operation).
TEST_F(PreviewSurfaceModelAccountTests, AReviewThatFindsNothingHeldEndsTheOfferOfAWaitingUpdate) {
    enableAccounts();
    auto model = make();
    harness.drain();
    EXPECT_FALSE(model->showsUpdateAccountRecoveryReview());
    model->noteUpdateWaitedForAccountRecovery();
    EXPECT_TRUE(model->showsUpdateAccountRecoveryReview());
    ASSERT_TRUE(model->reviewUpdateAccountRecovery(false)) << "the waiting update's own review";
    harness.drain();
    ASSERT_TRUE(model->updateAccountRecoveryReview());
    EXPECT_EQ(model->updateAccountRecoveryReview()->kind(), UpdateAccountRecoveryReview::Kind::noHold);
    EXPECT_FALSE(model->updateAccountRecoveryWaitingObserved());
    EXPECT_FALSE(model->showsUpdateAccountRecoveryReview());
    EXPECT_FALSE(model->reviewUpdateAccountRecovery(false)) << "nothing waits any more";

    auto isolated = make(true);
    harness.drain();
    isolated->noteUpdateWaitedForAccountRecovery();
    EXPECT_FALSE(isolated->showsUpdateAccountRecoveryReview()) << "never in the clipboard-only run";
}

TEST_F(PreviewSurfaceModelAccountTests, AReviewIsNotStartedWithoutATaskRuntimeOrInTheClipboardOnlyRun) {
    enableAccounts();
    auto isolated = make(true);
    harness.drain();
    EXPECT_FALSE(isolated->reviewUpdateAccountRecovery(true));
    PreviewRuntimeDependencies runtime;
    runtime.makeZudoReraz = [this] { return tessory::testing::makeHarnessController(harness); };
    PreviewSurfaceModel withoutTasks(boundary::PreviewSurfaceState::initial(), nullptr, nullptr, std::move(runtime));
    EXPECT_FALSE(withoutTasks.reviewUpdateAccountRecovery(true));
}

} // namespace
} // namespace tessory::app

// The application's own account, end to end: the test build of the
// application on a private virtual screen, driven with xdotool, against the
// stateful fake of the account service over HTTPS, with the session in a
// real Secret Service. From the home's user card a user signs in with the
// code the fake "mailed" (read from its outbox); after a restart the user is
// still signed in; a sign-out while the service is down leaves the server
// revocation pending, and once the service is back it reaches the fake.
// Signed in, the card's business card opens the profile form, where a
// rename reaches the service and shows on the card, and a new e-mail
// address takes a code mailed to the old address and then one to the new;
// killed once the service committed it unheard, the application shows the
// change as needing a check at the next start, and the check keeps it.
// A screenshot of each step lands in "own-account-flows-artifacts/<test>/".

#include "App/Surface/flows/AccountFlowsFixture.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TestSupport/FakeAccountService.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <thread>

namespace tessory::testing::flows {
namespace {

using namespace application;
using namespace std::chrono_literals;

class OwnAccountFlowsEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    OwnAccountFlowsEndToEndTests() : ApplicationOnVirtualScreenTest("own-account-flows-artifacts") {}

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        std::string reason;
        secrets_ = platform::testing::PrivateSecretServiceSession::shared(reason);
        ASSERT_NE(secrets_, nullptr) << "a private D-Bus session with gnome-keyring is part of the test machine: "
                                     << reason;
        ASSERT_TRUE(secrets_->removeAllKeychainItems());
        std::filesystem::remove_all(artifacts / ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    void TearDown() override {
        stop();
        ApplicationOnVirtualScreenTest::TearDown();
    }

    // Starts the application in `language` ("en" or "zh_CN") and opens the
    // panel on the home, where the user card shows.
    void start(const std::string& language) {
        const auto folder = home_.path().string();
        const bool english = language == "en";
        // Qt's runtime folder inside the test's home, not a shared one in /tmp.
        const auto runtime = home_.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        application = spawn(
            {TESSORY_E2E_EXECUTABLE},
            {"DISPLAY=" + display, "QT_QUICK_BACKEND=software", english ? "LANG=en_US.UTF-8" : "LANG=zh_CN.UTF-8",
             "LANGUAGE=" + language, "LC_ALL=", "LC_MESSAGES=", "HOME=" + folder,
             "XDG_DATA_HOME=" + folder + "/.local/share", "XDG_CONFIG_HOME=" + folder + "/.config",
             "XDG_CACHE_HOME=" + folder + "/.cache", "XDG_STATE_HOME=" + folder + "/.local/state",
             "XDG_RUNTIME_DIR=" + runtime.string(), "DBUS_SESSION_BUS_ADDRESS=" + secrets_->busAddress(),
             "TESSORY_E2E_AUTHORIZATION_ORIGIN=" + issuer_.origin(), "TESSORY_E2E_BACKEND_ORIGIN=" + issuer_.origin(),
             "TESSORY_E2E_TRUST_ANCHOR=" + issuer_.caCertificatePath().string(),
             "TESSORY_E2E_LOOPBACK_PORTS=" + std::to_string(ports_[0]) + "," + std::to_string(ports_[1]),
             "TESSORY_E2E_BROWSER=" TESSORY_TEST_SOURCE_DIR "/flows/test-browser.py",
             "TESSORY_E2E_USER_ACCOUNT_ORIGIN=https://127.0.0.1:" + std::to_string(fake_.server().port()),
             "TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR=" + fake_.server().caCertificatePath().string(),
             "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR "/support/ApplicationLeaks.supp"},
            true);
        log = std::make_unique<ApplicationLog>(application.output);
        ASSERT_TRUE(log->waitForLine("stage presence settled")) << log->seen();
        clickAt(640, 12);
        ASSERT_TRUE(log->waitForLine("stage controlCenter settled")) << log->seen();
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.top-open"); })) << log->seen();
    }

    // Ended as the desktop session ends it; it must leave cleanly.
    void stop() {
        if (application.pid <= 0) return;
        ::kill(application.pid, SIGTERM);
        const int status = waitFor(application.pid);
        application.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (log ? log->seen() : "");
        if (application.output >= 0) ::close(application.output);
        application.output = -1;
    }

    bool shown(const std::string& name) const {
        const auto* item = log->view(name);
        return item && item->visible;
    }
    std::string textOf(const std::string& name) const {
        const auto* item = log->view(name);
        return item ? item->text : std::string();
    }

    // Clicks the control once it is on screen and has stayed put for two passes of the probe.
    void click(const std::string& name) {
        const ViewItem* item = nullptr;
        ASSERT_TRUE(log->waitUntil([&] {
            item = log->view(name);
            return item && item->visible && item->enabled && log->passes() >= item->since + 2;
        })) << name << " never showed\n"
            << log->seen();
        clickAt(item->x, item->y);
    }
    // A wheel turn scrolls the form on for a while after the turn: where the
    // control lies is read once it has stayed put for two passes of the probe.
    void waitUntilStill(const std::string& name) {
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* item = log->view(name);
            return item && log->passes() >= item->since + 2;
        })) << name << " never held still\n"
            << log->seen();
    }
    // Scrolls the user card's form, as a user does with the wheel, until the
    // control lies within the card.
    void reveal(const std::string& name) {
        for (int turn = 0; turn < 12; ++turn) {
            ASSERT_NO_FATAL_FAILURE(waitUntilStill(name));
            const auto* card = log->view("tessory.user.workspace-card");
            const auto* item = log->view(name);
            ASSERT_TRUE(card && item) << name << "\n" << log->seen();
            if (item->y <= card->y + 50) return;
            run({"xdotool", "mousemove", std::to_string(card->x), std::to_string(card->y), "click", "5"},
                {"DISPLAY=" + display});
            const auto seen = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= seen + 3; })) << log->seen();
        }
        FAIL() << name << " stays below the card\n" << log->seen();
    }
    // Scrolls the user card's form until the control lies about the card's middle.
    void bringIntoCard(const std::string& name) {
        // A wheel turn can carry the control past the band it is wanted in;
        // each time it does, the band widens a little, so the turns end.
        int slack = 0;
        std::optional<bool> lastDown;
        for (int turn = 0; turn < 12; ++turn) {
            ASSERT_NO_FATAL_FAILURE(waitUntilStill(name));
            const auto* card = log->view("tessory.user.workspace-card");
            const auto* item = log->view(name);
            ASSERT_TRUE(card && item) << name << "\n" << log->seen();
            // The form scrolls under the detail's title row, in the card's lower part.
            if (item->y <= card->y + 40 + slack && item->y >= card->y - 20 - slack) return;
            const bool down = item->y > card->y + 40 + slack;
            if (lastDown && *lastDown != down) slack += 8;
            lastDown = down;
            run({"xdotool", "mousemove", std::to_string(card->x), std::to_string(card->y + 30), "click", down ? "5" : "4"},
                {"DISPLAY=" + display});
            const auto seen = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= seen + 3; })) << log->seen();
        }
        FAIL() << name << " never came into the card\n" << log->seen();
    }
    // Signs in from the home's user card with the code the fake mailed.
    void signIn(const std::string& email) {
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.email"); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.email"));
        type(email);
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.start"));
        std::optional<std::string> code;
        ASSERT_TRUE(log->waitUntil([&] {
            code = fake_.latestCode(email);
            return code && shown("tessory.user.code");
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.code"));
        type(*code);
        key("Return");
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card"); })) << "not signed in\n"
                                                                                            << log->seen();
    }
    void clickAt(int x, int y) {
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, {"DISPLAY=" + display});
    }
    void type(const std::string& text) {
        run({"xdotool", "type", "--delay", "20", text}, {"DISPLAY=" + display});
    }
    void key(const std::string& keys) { run({"xdotool", "key", keys}, {"DISPLAY=" + display}); }
    void screenshot(const std::string& name) {
        // What the application drew for the last step is on screen after its next frame.
        std::this_thread::sleep_for(300ms);
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++step_);
        const auto folder = artifacts / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(captureScreen(display, folder / (number + name + ".png"))) << name;
    }

    // Types into a field of the card form until it shows `text` (a busy
    // machine can lose the click that focuses it).
    void fill(const std::string& field, const std::string& text) {
        for (int attempt = 0; attempt < 3 && textOf(field) != text; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(bringIntoCard(field));
            ASSERT_NO_FATAL_FAILURE(click(field));
            key("ctrl+a");
            key("BackSpace");
            type(text);
            const auto typed = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return textOf(field) == text || log->passes() >= typed + 20; }))
                << log->seen();
        }
        ASSERT_EQ(textOf(field), text) << log->seen();
    }
    // Presses a control of the card form until `done` holds; a click a busy
    // machine lost leaves the control live, and the user presses again.
    void pressUntil(const std::string& control, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
            const auto* item = log->view(control);
            if (attempt > 0 && !(item && item->visible && item->enabled)) break;
            ASSERT_NO_FATAL_FAILURE(bringIntoCard(control));
            ASSERT_NO_FATAL_FAILURE(click(control));
            const auto clicked = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return done() || log->passes() >= clicked + 20; })) << log->seen();
        }
        ASSERT_TRUE(log->waitUntil(done)) << control << " did not take\n" << log->seen();
    }
    // Back from the profile form to the business card. The back button takes
    // no press while the editor loads the saved profile again, which can begin
    // between the probe's look and the click, so the user presses again.
    void backToTheCard() {
        for (int attempt = 0; attempt < 5 && !shown("tessory.user.business-card"); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.card-back"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.user.card-back"));
            const auto clicked = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") || log->passes() >= clicked + 10; }))
                << log->seen();
        }
    }
    std::size_t codesMailedTo(const std::string& address) const {
        std::size_t count = 0;
        for (const auto& sent : fake_.outbox()) count += sent.email == address ? 1 : 0;
        return count;
    }
    // The card fits the address to its width, breaking it where it must.
    bool cardShowsEmail(const std::string& address) const {
        auto fitted = textOf("tessory.user.card-email");
        std::erase_if(fitted, [](char c) { return c == ' ' || c == '\n'; });
        return shown("tessory.user.business-card") && fitted == address;
    }
    // The card's edit button opens the profile form in the card, editing; it
    // takes a press once the editor has loaded the profile. Waits for `field`.
    void openProfileForm(const std::string& field) {
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.edit-profile"); })) << log->seen();
        for (int attempt = 0; attempt < 5 && !shown("tessory.user.card-back"); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.edit-profile"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.user.edit-profile"));
            const auto clicked = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.card-back") || log->passes() >= clicked + 10; }));
        }
        ASSERT_TRUE(log->waitUntil([&] { return shown(field) && shown("tessory.user.card-back"); }))
            << "the card did not open the profile form\n"
            << log->seen();
    }
    // Signed in, asks from the card's profile form for `newEmail` and confirms
    // the code mailed to the current address, up to the code field for the
    // one mailed to the new address.
    void changeEmailUpToTheNewCode(const std::string& email, const std::string& newEmail) {
        ASSERT_NO_FATAL_FAILURE(openProfileForm("tessory.user.profile-email"));
        ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-email", newEmail));
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.save-profile"));
        ASSERT_NO_FATAL_FAILURE(screenshot("profile-form-new-email-en"));
        // Saving mails a code to the current address first.
        const auto signInCodes = codesMailedTo(email);
        ASSERT_NO_FATAL_FAILURE(
            pressUntil("tessory.user.save-profile", [&] { return codesMailedTo(email) > signInCodes; }));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.profile-code"); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.profile-code"));
        ASSERT_NO_FATAL_FAILURE(screenshot("confirm-current-email-en"));
        // Return in the code field confirms it.
        ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-code", fake_.latestCode(email).value_or("")));
        key("Return");
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.send-new-code"); }))
            << "the current address was not confirmed\n"
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.send-new-code"));
        ASSERT_NO_FATAL_FAILURE(screenshot("current-email-confirmed-en"));
        // Then one to the new address.
        ASSERT_NO_FATAL_FAILURE(pressUntil("tessory.user.send-new-code", [&] { return codesMailedTo(newEmail) > 0; }));
        ASSERT_TRUE(log->waitUntil(
            [&] { return shown("tessory.user.profile-code") && !shown("tessory.user.send-new-code"); }))
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.profile-code"));
        ASSERT_NO_FATAL_FAILURE(screenshot("confirm-new-email-en"));
    }

    FakeAccountService fake_;
    std::unique_ptr<ApplicationLog> log;

private:
    TemporaryDirectory home_{"tessory-own-flows", Backing::privateChain};
    TestHttpsServer issuer_;
    std::array<std::uint16_t, 2> ports_ = freePorts();
    platform::testing::PrivateSecretServiceSession* secrets_ = nullptr;
    int step_ = 0;
};

TEST_F(OwnAccountFlowsEndToEndTests, SignsInWithTheMailedCodeStaysSignedInAndRevokesOnceTheServiceIsBack) {
    const std::string email = "ada@example.com";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(screenshot("home-guest-en"));

    // The card's profile face holds the compact sign-in.
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.email"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("sign-in-form-en"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.email"));
    type(email);
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.start"));
    std::optional<std::string> code;
    ASSERT_TRUE(log->waitUntil([&] {
        code = fake_.latestCode(email);
        return code && shown("tessory.user.code");
    })) << "no code was sent\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("code-sent-en"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.code"));
    // Return in the field sends the code, as the verify button does.
    type(*code);
    key("Return");
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card"); })) << "not signed in\n" << log->seen();
    EXPECT_EQ(fake_.activeSessionCount(), 1u);
    ASSERT_NO_FATAL_FAILURE(screenshot("signed-in-en"));

    // A new start, in Chinese this time, finds the user signed in.
    stop();
    ASSERT_NO_FATAL_FAILURE(start("zh_CN"));
    ASSERT_TRUE(log->waitUntil([&] { return textOf("tessory.user.workspace-name") == "ada"; }))
        << "the restart did not restore the session\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("restored-zh"));

    // Signing out with the service down ends the session here at once and
    // leaves the server's revocation pending.
    fake_.setDown(true);
    // The business card's account button opens the account page, whose sign-out asks first.
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.account-settings"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-settings"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.card-back"); })) << log->seen();
    if (!shown("tessory.user.logout")) {
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.account-page"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-page"));
    }
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.logout"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.logout"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.logout"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.confirm-logout"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.confirm-logout"));
    ASSERT_NO_FATAL_FAILURE(screenshot("sign-out-confirmation-zh"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.confirm-logout"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.action.retryRevocations"); }))
        << "no pending revocation shown\n"
        << log->seen();
    EXPECT_EQ(fake_.activeSessionCount(), 1u) << "the service still holds the session";
    ASSERT_NO_FATAL_FAILURE(screenshot("revocation-pending-zh"));

    // Once the service is back the retry reaches it. A click while the
    // sign-out's own attempt still runs is not taken, so the user clicks
    // again while the button is still there.
    fake_.setDown(false);
    bool revoked = false;
    for (int attempt = 0; attempt < 10 && !revoked; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(reveal("tessory.user.action.retryRevocations"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.action.retryRevocations"));
        const auto clicked = log->passes();
        ASSERT_TRUE(log->waitUntil([&] {
            revoked = fake_.activeSessionCount() == 0;
            return revoked || log->passes() >= clicked + 20;
        })) << log->seen();
    }
    ASSERT_TRUE(revoked) << "the revocation never reached the service\n" << log->seen();
    EXPECT_EQ(fake_.revokedTokens().size(), 1u);
    ASSERT_TRUE(log->waitUntil([&] { return !shown("tessory.user.action.retryRevocations"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("signed-out-zh"));
}

TEST_F(OwnAccountFlowsEndToEndTests, RenamesFromTheHomeBusinessCardAndTheCardShowsTheNewName) {
    const std::string email = "grace@example.com";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") && textOf("tessory.user.card-name") == "grace"; }))
        << "no business card for the signed-in user\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("business-card-en"));

    ASSERT_NO_FATAL_FAILURE(openProfileForm("tessory.user.display-name"));
    // A busy machine can lose the click that puts the field in focus before
    // the keys arrive: the user sees the field unchanged and types again.
    for (int attempt = 0; attempt < 3 && textOf("tessory.user.display-name") != "Grace Hopper"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.display-name"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.display-name"));
        key("ctrl+a");
        type("Grace Hopper");
        const auto typed = log->passes();
        ASSERT_TRUE(log->waitUntil(
            [&] { return textOf("tessory.user.display-name") == "Grace Hopper" || log->passes() >= typed + 20; }))
            << log->seen();
    }
    ASSERT_EQ(textOf("tessory.user.display-name"), "Grace Hopper") << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.save-profile"));
    ASSERT_NO_FATAL_FAILURE(screenshot("profile-form-rename-en"));
    ASSERT_NO_FATAL_FAILURE(pressUntil("tessory.user.save-profile", [&] {
        const auto profile = fake_.profileOf(email);
        return profile && profile->displayName == "Grace Hopper";
    }));

    // Back on the card, the new name shows.
    ASSERT_NO_FATAL_FAILURE(backToTheCard());
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") && textOf("tessory.user.card-name") == "Grace Hopper"; }))
        << "the card does not show the new name\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.card-name"));
    ASSERT_NO_FATAL_FAILURE(screenshot("business-card-renamed-en"));
}

TEST_F(OwnAccountFlowsEndToEndTests, ChangesTheEmailWithACodeToEachAddressAndTheCardShowsTheNewOne) {
    const std::string email = "hedy@example.com";
    const std::string newEmail = "hedy.lamarr@example.org";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    ASSERT_NO_FATAL_FAILURE(changeEmailUpToTheNewCode(email, newEmail));
    ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-code", fake_.latestCode(newEmail).value_or("")));
    key("Return");
    ASSERT_TRUE(log->waitUntil([&] { return fake_.profileOf(newEmail).has_value(); }))
        << "the service never took the new address\n"
        << log->seen();
    EXPECT_FALSE(fake_.profileOf(email).has_value());

    ASSERT_NO_FATAL_FAILURE(backToTheCard());
    ASSERT_TRUE(log->waitUntil([&] { return cardShowsEmail(newEmail); })) << "the card does not show the new address\n"
                                                                          << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.card-email"));
    ASSERT_NO_FATAL_FAILURE(screenshot("business-card-new-email-en"));
}

TEST_F(OwnAccountFlowsEndToEndTests, AnEmailChangeKilledAfterItsCommitIsCheckedAfterTheRestartAndKept) {
    const std::string email = "lise@example.com";
    const std::string newEmail = "lise.meitner@example.org";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    ASSERT_NO_FATAL_FAILURE(changeEmailUpToTheNewCode(email, newEmail));

    // The service commits the change but its replies never arrive, and the
    // application is killed before it hears how the commit ended.
    const auto flow = fake_.outbox().back().flowID;
    for (int lost = 0; lost < 8; ++lost)
        fake_.failNext("/v1/profile/changes/" + flow + "/commit", FakeAccountFault::loseReplyAfterCommit);
    ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-code", fake_.latestCode(newEmail).value_or("")));
    key("Return");
    ASSERT_TRUE(log->waitUntil([&] { return fake_.profileOf(newEmail).has_value(); }))
        << "the service never committed the new address\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("commit-reply-lost-en"));
    ::kill(application.pid, SIGKILL);
    waitFor(application.pid);
    application.pid = -1;
    ::close(application.output);
    application.output = -1;

    // The next start shows the change as needing a check, whose reconcile
    // finds it committed.
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") && shown("tessory.user.profile-recover"); }))
        << "the restart did not show the change as needing a check\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.profile-recover"));
    ASSERT_NO_FATAL_FAILURE(screenshot("change-needs-check-en"));
    ASSERT_NO_FATAL_FAILURE(
        pressUntil("tessory.user.profile-recover", [&] { return !shown("tessory.user.profile-recover"); }));
    ASSERT_TRUE(log->waitUntil([&] { return cardShowsEmail(newEmail); }))
        << "the card does not show the committed address\n"
        << log->seen();
    EXPECT_FALSE(fake_.profileOf(email).has_value());
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.card-email"));
    ASSERT_NO_FATAL_FAILURE(screenshot("change-checked-en"));
}

} // namespace
} // namespace tessory::testing::flows

// The application's own account, end to end: the test build of the
// application on a private virtual screen, driven with xdotool, against the
// stateful fake of the account service over HTTPS, with the session in a
// real Secret Service. From the home's user card a user signs in with the
// code the fake "mailed" (read from its outbox); after a restart the user is
// still signed in; a sign-out while the service is down leaves the server
// revocation pending, and once the service is back it reaches the fake.
// Signed in, the home's card is the business card, whose buttons open the
// profile over the home, on the page each names: its Edit the profile form,
// where a rename reaches the service and shows on the card, and a new e-mail
// address takes a code mailed to the old address and then one to the new;
// killed once the service committed it unheard, the application shows the
// change as needing a check at the next start, and the check keeps it. A PNG
// and then a JPEG turned by its EXIF orientation, dragged from another
// program onto the home card's avatar, open the form on them and reach the
// service upright, and the card then shows each.
// With the machine's clock two hours ahead of the service's, and two hours
// behind it, the same sign-in asks for a code, asks again once the service's
// wait is over, keeps the code's form through a restart, takes the code and
// stays signed in through another, also when the service's sessions live
// shorter than the distance between the clocks.
// A screenshot of each step lands in "own-account-flows-artifacts/<test>/".

#include "App/Surface/flows/AccountFlowsFixture.hpp"
#include "Surface/shell/ScrollCueRules.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TestSupport/FakeAccountService.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace tessory::testing::flows {
namespace {

using namespace application;
using namespace std::chrono_literals;

// The language guide's "Got it".
constexpr const char* kGuideAcknowledge = "tessory.workspace.language-guide.acknowledge";

class OwnAccountFlowsEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    explicit OwnAccountFlowsEndToEndTests(const std::string& screenSize = "1280x800x24")
        : ApplicationOnVirtualScreenTest("own-account-flows-artifacts", screenSize),
          // The strip stands at the top centre of the screen.
          stripX_(std::stoi(screenSize) / 2) {}

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(emptiedSessionKeyring(secrets_));
        std::filesystem::remove_all(artifacts / ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    void TearDown() override {
        stop();
        ApplicationOnVirtualScreenTest::TearDown();
    }

    // Starts the application in `language` ("en" or "zh_CN") and opens the
    // panel on the home, where the user card shows: its profile button, or
    // the business card once signed in.
    void start(const std::string& language) {
        application = spawn(
            {TESSORY_E2E_EXECUTABLE},
            desktopEnvironment(
                {display, home_.path(), language, secrets_->busAddress(), &issuer_, ports_,
                 TESSORY_TEST_SOURCE_DIR "/flows/test-browser.py"},
                {"TESSORY_E2E_USER_ACCOUNT_ORIGIN=https://127.0.0.1:" + std::to_string(fake_.server().port()),
                 "TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR=" + fake_.server().caCertificatePath().string()}),
            true);
        log = std::make_unique<ApplicationLog>(application.output);
        ASSERT_TRUE(log->waitForLine("stage presence settled", kStartBudget)) << log->seen();
        clickAt(stripX_, 12);
        ASSERT_TRUE(log->waitForLine("stage controlCenter settled")) << log->seen();
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.top-open") || shown("tessory.user.business-card"); }))
            << log->seen();
    }

    // Ended as the desktop session ends it; it must leave cleanly.
    void stop() {
        if (application.pid <= 0) return;
        const int status = endAsTheSessionEnds(application, log.get());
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

    // Clicks the control once it is on screen and has stayed put for two passes of the probe, no card gliding.
    void click(const std::string& name) {
        const ViewItem* item = nullptr;
        ASSERT_TRUE(log->waitUntil([&] {
            item = log->view(name);
            return item && log->clickable(*item);
        })) << name << " never showed\n"
            << log->seen();
        clickAt(item->x, item->y);
    }
    // A wheel turn scrolls the form on for a while after the turn: where the
    // control lies is read once it has stayed put for two passes of the probe.
    void waitUntilStill(const std::string& name) {
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* item = log->view(name);
            return item && log->settled(*item);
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
            // The form takes the card's whole height (about 135 points) beside its back button.
            if (item->y <= card->y + 58 + slack && item->y >= card->y - 58 - slack) return;
            const bool down = item->y > card->y + 58 + slack;
            if (lastDown && *lastDown != down) slack += 8;
            lastDown = down;
            run({"xdotool", "mousemove", std::to_string(card->x), std::to_string(card->y + 30), "click", down ? "5" : "4"},
                {"DISPLAY=" + display});
            const auto seen = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= seen + 3; })) << log->seen();
        }
        FAIL() << name << " never came into the card\n" << log->seen();
    }
    // Signed in, the open profile's form is the profile page itself, in the
    // card's form: no second business card, no back to one.
    bool signedInPageShown() const {
        return shown("tessory.user.workspace-profile") && !shown("tessory.user.card-back") &&
            !shown("tessory.user.stable-profile");
    }
    // The home's card, closed, is the business card: no profile stands over it.
    bool onTheHomeCard() const { return shown("tessory.user.business-card") && !shown("tessory.user.profile-back"); }
    // Closes the profile with its back button, back to the home's card.
    void toTheHomeCard() {
        for (int attempt = 0; attempt < 5 && !onTheHomeCard(); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(click("tessory.user.profile-back"));
            const auto clicked = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return onTheHomeCard() || log->passes() >= clicked + 10; })) << log->seen();
        }
        ASSERT_TRUE(onTheHomeCard()) << "the home's card is not the business card\n" << log->seen();
        // The profile's page leaves after the business card shows: until it
        // has gone, the card's Edit would find the page still open.
        ASSERT_TRUE(log->waitUntil([&] { return onTheHomeCard() && !shown("tessory.user.workspace-profile"); }))
            << "the profile's page stayed over the home's card\n"
            << log->seen();
    }
    // Signs in from the home's user card with the code the fake mailed, and
    // closes the profile, where the home's card is then the business card;
    // with `pictures`, a screenshot of the card's sign-in form and of its
    // code form.
    void signIn(const std::string& email, const std::string& pictures = {}) {
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.email"); })) << log->seen();
        if (!pictures.empty()) ASSERT_NO_FATAL_FAILURE(screenshot("sign-in-form-" + pictures));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.email"));
        type(email);
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.start"));
        std::optional<std::string> code;
        ASSERT_TRUE(log->waitUntil([&] {
            code = fake_.latestCode(email);
            return code && shown("tessory.user.code");
        })) << log->seen();
        if (!pictures.empty()) ASSERT_NO_FATAL_FAILURE(screenshot("code-form-" + pictures));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.code"));
        type(*code);
        key("Return");
        ASSERT_TRUE(log->waitUntil([&] { return signedInPageShown(); })) << "not signed in\n" << log->seen();
        ASSERT_NO_FATAL_FAILURE(toTheHomeCard());
    }
    // Drags `file` as a user does from a small window of another program,
    // placed at `from` within the panel, onto the control, and waits until
    // `done` holds (the program serves the drop's data until then); false
    // when the drop was refused or `done` never held. Each step waits for
    // the drag to get there: the pointer is let go once the control took it.
    // `overTarget`, when given, runs while the control holds the drag, before it is let go.
    bool dragOnto(const std::filesystem::path& file, std::pair<int, int> from, const std::string& name,
                  const std::function<bool()>& done, const std::function<void()>& overTarget = {}) {
        auto source = spawn({TESSORY_FILE_DRAG_SOURCE, std::to_string(from.first - 20), std::to_string(from.second - 20),
                             file.string()},
                            {"DISPLAY=" + display}, true);
        ApplicationLog said(source.output);
        const auto pointer = [&](const std::vector<std::string>& steps) {
            std::vector<std::string> command{"xdotool"};
            command.insert(command.end(), steps.begin(), steps.end());
            run(command, {"DISPLAY=" + display});
        };
        const auto to = [](int x, int y) { return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)}; };
        const auto accepted = [&] {
            const auto at = said.seen().rfind("accepted ");
            return at != std::string::npos && said.seen().compare(at, 10, "accepted 0") != 0;
        };
        bool taken = false;
        const auto* item = log->view(name);
        if (said.waitForLine("ready") && item) {
            pointer(to(from.first, from.second));
            pointer({"mousedown", "1"});
            if (said.waitForLine("dragging")) {
                // Across the panel to the control, then a pixel to and fro over
                // it until it takes the drag.
                for (int step = 1; step <= 4; ++step) {
                    pointer(to(from.first + (item->x - from.first) * step / 4,
                               from.second + (item->y - from.second) * step / 4));
                    const auto moved = said.passes();
                    said.waitUntil([&] { return said.passes() >= moved + 2; });
                }
                for (int nudge = 0; nudge < 10 && !accepted(); ++nudge) {
                    pointer(to(item->x + nudge % 2, item->y));
                    const auto moved = said.passes();
                    said.waitUntil([&] { return accepted() || said.passes() >= moved + 4; });
                }
                if (accepted() && overTarget) overTarget();
            }
            pointer({"mouseup", "1"});
            taken = said.waitForLine("dropped") && said.seen().find("dropped 1") != std::string::npos &&
                    log->waitUntil(done);
        }
        ::kill(source.pid, SIGTERM);
        waitFor(source.pid);
        ::close(source.output);
        return taken;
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

    // Rests the pointer on a control until the help it shows is `help`, then
    // takes the step's screenshot. Every control holds a tip of that name; the
    // one shown says it. The pointer comes to rest where the control is drawn
    // now (again, from beside it, should the card still have moved under it).
    // The language guide, which comes up on the home once the panel has stood
    // open a moment, is read alone: no tip opens beside it, so a user closes
    // it ("Got it") first.
    void restForHelp(const std::string& control, const std::string& help, const std::string& picture,
                     bool scrolled = true) {
        if (scrolled) ASSERT_NO_FATAL_FAILURE(bringIntoCard(control));
        ASSERT_NO_FATAL_FAILURE(waitUntilStill(control));
        const auto rest = [&] {
            if (const ViewItem* guide = log->view(kGuideAcknowledge); guide && log->inView(kGuideAcknowledge))
                clickAt(guide->x, guide->y);
            const ViewItem* item = log->view(control);
            if (!item) return;
            run({"xdotool", "mousemove", std::to_string(item->x + 40), std::to_string(item->y)}, {"DISPLAY=" + display});
            run({"xdotool", "mousemove", std::to_string(item->x), std::to_string(item->y)}, {"DISPLAY=" + display});
        };
        rest();
        std::uint64_t restedAt = log->passes();
        const auto shownHelp = [&] {
            if (log->passes() >= restedAt + 20) {
                rest();
                restedAt = log->passes();
            }
            for (int index = 0;; ++index) {
                const auto* tip =
                    log->view(index == 0 ? "tessory.help-tip" : "tessory.help-tip#" + std::to_string(index));
                if (!tip) return false;
                if (tip->visible && tip->text == help) return true;
            }
        };
        ASSERT_TRUE(log->waitUntil(shownHelp)) << "no help \"" << help << "\" under " << control << "\n" << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot(picture));
    }

    // Scrolls the control into the card, then takes the step's screenshot.
    void screenshotWith(const std::string& control, const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(bringIntoCard(control));
        ASSERT_NO_FATAL_FAILURE(screenshot(name));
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
    // From the profile page, once it shows the profile's tabs again (the
    // save's reply heard), back to the home's business card.
    void backToTheCard() {
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.profile-page") && !shown("tessory.user.save-profile"); }))
            << "the profile page did not return to its tabs\n"
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(toTheHomeCard());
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
    // The card's edit button opens the profile page over the home, editing, at
    // its first press (from the home's card: the profile opens over the home on it): never the profile's view in the form's place (the
    // profile the card loads as it appears may still be loading then). It
    // takes a press once the editor has loaded the profile; a press a busy
    // machine lost leaves the card as it was, and the user presses again.
    // Waits for `field`.
    void openProfileForm(const std::string& field) {
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.edit-profile"); })) << log->seen();
        for (int attempt = 0; attempt < 3 && !signedInPageShown(); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.edit-profile"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.user.edit-profile"));
            const auto clicked = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return signedInPageShown() || log->passes() >= clicked + 20; }));
        }
        ASSERT_TRUE(signedInPageShown()) << "the card's Edit never took a press\n" << log->seen();
        ASSERT_NO_FATAL_FAILURE(formOpens(field));
    }
    // The edit form opens, with `field` and its Save, and stays open: the
    // profile's view (its tabs) does not take its place.
    void formOpens(const std::string& field) {
        ASSERT_TRUE(log->waitUntil([&] {
            return shown(field) && shown("tessory.user.save-profile") && signedInPageShown();
        })) << "Edit opened the profile's view, not its edit form\n"
            << log->seen();
        const auto opened = log->passes();
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= opened + 5; })) << log->seen();
        EXPECT_TRUE(shown(field) && shown("tessory.user.save-profile") && !shown("tessory.user.profile-page"))
            << "the edit form gave way to the profile's view\n"
            << log->seen();
    }
    // Starts, signs in as `email`, asks from the card's profile form for
    // `newEmail` and confirms the code mailed to the current address, up to
    // the code field for the one mailed to the new address.
    void signInAndChangeEmailUpToTheNewCode(const std::string& email, const std::string& newEmail) {
        ASSERT_NO_FATAL_FAILURE(start("en"));
        ASSERT_NO_FATAL_FAILURE(signIn(email));
        ASSERT_NO_FATAL_FAILURE(openProfileForm("tessory.user.profile-email"));
        ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-email", newEmail));
        ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.save-profile", "profile-form-new-email-en"));
        // Saving mails a code to the current address first.
        const auto signInCodes = codesMailedTo(email);
        ASSERT_NO_FATAL_FAILURE(
            pressUntil("tessory.user.save-profile", [&] { return codesMailedTo(email) > signInCodes; }));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.profile-code"); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.profile-code", "confirm-current-email-en"));
        // Return in the code field confirms it.
        ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-code", fake_.latestCode(email).value_or("")));
        key("Return");
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.send-new-code"); }))
            << "the current address was not confirmed\n"
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.send-new-code", "current-email-confirmed-en"));
        // Then one to the new address.
        ASSERT_NO_FATAL_FAILURE(pressUntil("tessory.user.send-new-code", [&] { return codesMailedTo(newEmail) > 0; }));
        ASSERT_TRUE(log->waitUntil(
            [&] { return shown("tessory.user.profile-code") && !shown("tessory.user.send-new-code"); }))
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.profile-code", "confirm-new-email-en"));
    }

    // The whole e-mail sign-in while the service's clock stands `serviceOffset`
    // from the machine's (the application's own clock is the machine's).
    void signsInWithTheServicesClockOff(std::chrono::milliseconds serviceOffset, const std::string& label) {
        const std::string email = "ada@example.com";
        fake_.offsetClock(serviceOffset);
        fake_.setResendDelay(3s);
        ASSERT_NO_FATAL_FAILURE(start("en"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.email"); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.email"));
        type(email);
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.start"));
        ASSERT_TRUE(log->waitUntil([&] { return codesMailedTo(email) == 1 && shown("tessory.user.code"); }))
            << "no code was asked for\n"
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("code-sent-" + label));

        // The service's wait for another code is counted on this machine's
        // clock: seconds, not the hours between the clocks, so the resend
        // becomes possible, and the service sends another code.
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* item = log->view("tessory.user.resend");
            return item && item->visible && item->enabled;
        })) << "the resend never became possible\n"
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(pressUntil("tessory.user.resend", [&] { return codesMailedTo(email) == 2; }));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.code"); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("code-sent-again-" + label));

        // A restart while the code waits keeps the code's form.
        stop();
        ASSERT_NO_FATAL_FAILURE(start("en"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.top-open"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.code") || shown("tessory.user.email"); }))
            << log->seen();
        ASSERT_TRUE(shown("tessory.user.code")) << "the restart dropped the code's form\n" << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("code-restored-" + label));

        // The code mailed last signs in.
        ASSERT_NO_FATAL_FAILURE(fill("tessory.user.code", fake_.latestCode(email).value_or("")));
        key("Return");
        ASSERT_TRUE(log->waitUntil([&] { return signedInPageShown(); })) << "not signed in\n" << log->seen();
        EXPECT_EQ(fake_.activeSessionCount(), 1u);
        ASSERT_NO_FATAL_FAILURE(screenshot("signed-in-" + label));

        // And a restart finds the user signed in.
        stop();
        ASSERT_NO_FATAL_FAILURE(start("en"));
        ASSERT_TRUE(log->waitUntil([&] { return onTheHomeCard() && textOf("tessory.user.card-name") == "ada"; }))
            << "the restart did not restore the session\n"
            << log->seen();
        EXPECT_EQ(fake_.activeSessionCount(), 1u);
        ASSERT_NO_FATAL_FAILURE(screenshot("restored-" + label));
    }

    FakeAccountService fake_;
    std::unique_ptr<ApplicationLog> log;

    TemporaryDirectory home_{"tessory-own-flows", Backing::privateChain};

private:
    TestHttpsServer issuer_;
    std::array<std::uint16_t, 2> ports_ = freePorts();
    platform::testing::PrivateSecretServiceSession* secrets_ = nullptr;
    int step_ = 0;
    int stripX_ = 640;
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
    ASSERT_TRUE(log->waitUntil([&] { return signedInPageShown(); })) << "not signed in\n" << log->seen();
    EXPECT_EQ(fake_.activeSessionCount(), 1u);
    ASSERT_NO_FATAL_FAILURE(screenshot("signed-in-en"));

    // A new start, in Chinese this time, finds the user signed in.
    stop();
    ASSERT_NO_FATAL_FAILURE(start("zh_CN"));
    ASSERT_TRUE(log->waitUntil([&] { return onTheHomeCard() && textOf("tessory.user.card-name") == "ada"; }))
        << "the restart did not restore the session\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("restored-zh"));

    // Signing out with the service down ends the session here at once and
    // leaves the server's revocation pending.
    fake_.setDown(true);
    // The home's business card's account button opens the profile over the
    // home on its account page, whose sign-out asks first.
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-settings"));
    ASSERT_TRUE(log->waitUntil([&] { return signedInPageShown(); })) << log->seen();
    // The page reads the profile as it appears; with the service down its
    // notice comes when the read fails and moves the page's lines (the pass
    // after it shows), so the clicks wait for it to hold still.
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.profile-error"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(waitUntilStill("tessory.user.profile-error"));
    if (!shown("tessory.user.logout")) {
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.account-page"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-page"));
    }
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.logout"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.logout"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.logout"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.confirm-logout"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.confirm-logout", "sign-out-confirmation-zh"));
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

TEST_F(OwnAccountFlowsEndToEndTests, SignsInWithTheMachinesClockTwoHoursAheadOfTheService) {
    signsInWithTheServicesClockOff(-std::chrono::hours(2), "clock-ahead-en");
}

// A session living one hour, on a machine two hours ahead: the session's
// expiries, too, are judged on the machine's clock once moved onto it.
TEST_F(OwnAccountFlowsEndToEndTests, StaysSignedInWithTheMachinesClockAheadByMoreThanTheSessionsLife) {
    fake_.setSessionLifetime(std::chrono::hours(1));
    signsInWithTheServicesClockOff(-std::chrono::hours(2), "clock-ahead-past-session-en");
}

TEST_F(OwnAccountFlowsEndToEndTests, SignsInWithTheMachinesClockTwoHoursBehindTheService) {
    signsInWithTheServicesClockOff(std::chrono::hours(2), "clock-behind-en");
}

TEST_F(OwnAccountFlowsEndToEndTests, RenamesFromTheHomeBusinessCardAndTheCardShowsTheNewName) {
    const std::string email = "grace@example.com";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") && textOf("tessory.user.card-name") == "grace"; }))
        << "no business card for the signed-in user\n"
        << log->seen();
    // With no avatar stored the card's avatar is the guest picture, never
    // initials or an empty circle, and the camera badge offers a new one.
    ASSERT_TRUE(log->waitUntil([&] {
        return shown("tessory.user.card-guest-avatar") && shown("tessory.user.card-avatar-badge") &&
            !shown("tessory.user.card-avatar-image") && !shown("tessory.user.avatar-initials");
    })) << "the card does not show the guest picture with its badge\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("business-card-en"));
    // The card's whole row of actions shows without scrolling: the business
    // card fills the home's card, which cuts nothing of it.
    {
        const auto drawn = log->passes();
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= drawn + 3; })) << log->seen();
        const auto* card = log->view("tessory.user.workspace-card");
        ASSERT_TRUE(card) << log->seen();
        const int bottom = card->y + card->height / 2;
        for (const char* action : {"tessory.user.edit-profile", "tessory.user.account-settings"}) {
            const auto* item = log->view(action);
            ASSERT_TRUE(item && item->visible) << action << "\n" << log->seen();
            EXPECT_LE(item->y + 8, bottom) << action << " is cut by the card's bottom";
        }
    }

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
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.save-profile", "profile-form-rename-en"));
    ASSERT_NO_FATAL_FAILURE(pressUntil("tessory.user.save-profile", [&] {
        const auto profile = fake_.profileOf(email);
        return profile && profile->displayName == "Grace Hopper";
    }));

    // Back on the card, the new name shows.
    ASSERT_NO_FATAL_FAILURE(backToTheCard());
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") && textOf("tessory.user.card-name") == "Grace Hopper"; }))
        << "the card does not show the new name\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.card-name", "business-card-renamed-en"));
}

// The home's business card of a signed-in user on each screen, in each
// language: the personal ID whole on its line with its mark and copy button,
// the address below it; the help of each of the card's controls, of the
// Account tab's sign-out and edit and of the form's Save under the resting
// pointer, in the panel's language.
class OwnAccountCardOnScreens : public OwnAccountFlowsEndToEndTests,
                                public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    OwnAccountCardOnScreens() : OwnAccountFlowsEndToEndTests(GetParam().first) {}
};

TEST_P(OwnAccountCardOnScreens, TheBusinessCardShowsThePersonalIDAndTheAddressWhole) {
    const auto [size, language] = GetParam();
    const std::string email = "ada@example.com";
    const std::string screen = std::string(language) + "-" + std::string(size).substr(0, std::string(size).rfind('x'));
    ASSERT_NO_FATAL_FAILURE(start(language));
    ASSERT_NO_FATAL_FAILURE(signIn(email, screen));
    ASSERT_TRUE(log->waitUntil([&] {
        return shown("tessory.user.business-card") && shown("tessory.user.card-friend-code") &&
            textOf("tessory.user.card-friend-code").size() == 8 && shown("tessory.user.copy-friend-code");
    })) << "no personal ID on the card\n"
        << log->seen();
    EXPECT_EQ(textOf("tessory.user.card-email"), email) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("business-card-" + screen));
    // The avatar's glow (7 points round it) lies inside the home's card that clips it.
    {
        const ViewItem* form = log->view("tessory.user.workspace-card");
        const ViewItem* glow = log->view("tessory.user.card-avatar-shadow");
        ASSERT_TRUE(form && glow) << log->seen();
        EXPECT_GE(glow->x - glow->width / 2.0 - 7, form->x - form->width / 2.0 - 0.5) << "the glow is cut at the left";
        EXPECT_GE(glow->y - glow->height / 2.0 - 7, form->y - form->height / 2.0 - 0.5) << "the glow is cut at the top";
    }
    const bool english = std::string(language) == "en";
    // Each control's help under the resting pointer, in the panel's language.
    // The business card stands whole in the home's card: nothing scrolls for it.
    ASSERT_NO_FATAL_FAILURE(restForHelp("tessory.user.copy-friend-code", english ? "Copy personal ID" : "复制个人 ID",
                                        "business-card-copy-help-" + screen, false));
    const struct {
        const char* control;
        const char* english;
        const char* chinese;
        const char* picture;
    } cardHelp[] = {
        {"tessory.user.activity-level", "View activity level", "查看活跃等级", "level"},
        {"tessory.user.card-choose-avatar", "Choose avatar", "选择头像", "avatar"},
        {"tessory.user.card-name", "ada", "ada", "name"},
        {"tessory.user.edit-profile", "Edit profile", "编辑资料", "edit"},
        {"tessory.user.account-settings", "Account settings", "账号设置", "account"},
    };
    for (const auto& help : cardHelp)
        ASSERT_NO_FATAL_FAILURE(restForHelp(help.control, english ? help.english : help.chinese,
                                            "business-card-" + std::string(help.picture) + "-help-" + screen, false));
    // The card's Account opens the profile over the home on the account
    // page's Account tab: the address, the personal ID and the sign-out with
    // its door and arrow before its label.
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-settings"));
    ASSERT_TRUE(log->waitUntil([&] { return signedInPageShown(); })) << log->seen();
    if (!shown("tessory.user.logout")) {
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.account-page"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-page"));
    }
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.logout") && shown("tessory.user.logout.symbol"); }))
        << "no sign-out with its symbol\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.logout"));
    // Its rows fit the card: the form neither scrolls nor draws its fade, a
    // dark band over the empty room under the sign-out.
    ASSERT_TRUE(log->waitUntil([&] { return !shown("tessory.user.workspace-form.scroll-cue"); }))
        << "the Account tab fits the card yet scrolls\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.logout", "account-tab-" + screen));
    {
        // The address stands on one line beside its title.
        const ViewItem* address = log->view("tessory.user.profile-email");
        ASSERT_TRUE(address);
        EXPECT_LE(address->height, 20) << "the Account tab's address takes " << address->height << " points";
    }
    ASSERT_NO_FATAL_FAILURE(restForHelp("tessory.user.logout", english ? "Sign out of this device" : "退出当前设备",
                                        "account-tab-sign-out-help-" + screen));
    ASSERT_NO_FATAL_FAILURE(restForHelp("tessory.user.edit-profile", english ? "Edit profile" : "编辑资料",
                                        "account-tab-edit-help-" + screen));
    // The card's edit form (the pages' pencil, beside the tabs), at the
    // pencil's first press: each field of its Details page after its symbol.
    ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.edit-profile"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.edit-profile"));
    ASSERT_NO_FATAL_FAILURE(formOpens("tessory.user.display-name"));
    ASSERT_TRUE(log->waitUntil([&] {
        return shown("tessory.user.display-name.symbol") && shown("tessory.user.profile-email.symbol");
    })) << "the form's fields without their symbols\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.save-profile", "card-form-details-" + screen));
    {
        // Save stands clear of the form's scroll bar (3 wide, 1 in from its edge).
        const ViewItem* save = log->view("tessory.user.save-profile");
        const ViewItem* form = log->view("tessory.user.workspace-form");
        ASSERT_TRUE(save && form);
        EXPECT_LE(save->x + save->width / 2.0, form->x + form->width / 2.0 - 4)
            << "Save ends at " << save->x + save->width / 2.0 << ", the form at " << form->x + form->width / 2.0;
    }
    ASSERT_NO_FATAL_FAILURE(restForHelp("tessory.user.save-profile", english ? "Save" : "保存",
                                        "card-form-save-help-" + screen));
}

INSTANTIATE_TEST_SUITE_P(Screens, OwnAccountCardOnScreens,
                         ::testing::Values(std::pair{"1280x800x24", "en"}, std::pair{"1280x800x24", "zh"},
                                           std::pair{"1920x1080x24", "en"}, std::pair{"1920x1080x24", "zh"}),
                         [](const auto& info) {
                             const std::string size = info.param.first;
                             return "At" + size.substr(0, size.rfind('x')) + "In" + info.param.second;
                         });

// The card's back stands beside the profile page's edit form too, and
// closing the card leaves the editor's page: the typed name is dropped, never
// saved, and the next edit starts from the stored name.
TEST_F(OwnAccountFlowsEndToEndTests, ClosingTheCardWhileItEditsLeavesTheEditAndItsDraft) {
    const std::string email = "ada@example.com";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.user.business-card") && textOf("tessory.user.card-name") == "ada"; }))
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(openProfileForm("tessory.user.display-name"));
    for (int attempt = 0; attempt < 3 && textOf("tessory.user.display-name") != "Draft Name"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(bringIntoCard("tessory.user.display-name"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.user.display-name"));
        key("ctrl+a");
        type("Draft Name");
        const auto typed = log->passes();
        ASSERT_TRUE(log->waitUntil(
            [&] { return textOf("tessory.user.display-name") == "Draft Name" || log->passes() >= typed + 20; }))
            << log->seen();
    }
    ASSERT_EQ(textOf("tessory.user.display-name"), "Draft Name") << log->seen();
    EXPECT_TRUE(shown("tessory.user.profile-back")) << "no back beside the edit form\n" << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.profile-back", "profile-form-with-back-en"));
    ASSERT_NO_FATAL_FAILURE(toTheHomeCard());

    ASSERT_NO_FATAL_FAILURE(openProfileForm("tessory.user.display-name"));
    EXPECT_EQ(textOf("tessory.user.display-name"), "ada") << "the draft outlived the card\n" << log->seen();
    const auto profile = fake_.profileOf(email);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->displayName, "ada") << "nothing was saved";
}

TEST_F(OwnAccountFlowsEndToEndTests, ChangesTheEmailWithACodeToEachAddressAndTheCardShowsTheNewOne) {
    const std::string email = "hedy@example.com";
    const std::string newEmail = "hedy.lamarr@example.org";
    ASSERT_NO_FATAL_FAILURE(signInAndChangeEmailUpToTheNewCode(email, newEmail));
    ASSERT_NO_FATAL_FAILURE(fill("tessory.user.profile-code", fake_.latestCode(newEmail).value_or("")));
    key("Return");
    ASSERT_TRUE(log->waitUntil([&] { return fake_.profileOf(newEmail).has_value(); }))
        << "the service never took the new address\n"
        << log->seen();
    EXPECT_FALSE(fake_.profileOf(email).has_value());

    ASSERT_NO_FATAL_FAILURE(backToTheCard());
    ASSERT_TRUE(log->waitUntil([&] { return cardShowsEmail(newEmail); })) << "the card does not show the new address\n"
                                                                          << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.card-email", "business-card-new-email-en"));
}

TEST_F(OwnAccountFlowsEndToEndTests, AnEmailChangeKilledAfterItsCommitIsCheckedAfterTheRestartAndKept) {
    const std::string email = "lise@example.com";
    const std::string newEmail = "lise.meitner@example.org";
    ASSERT_NO_FATAL_FAILURE(signInAndChangeEmailUpToTheNewCode(email, newEmail));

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
    // The message the code's form gains under its buttons comes into view
    // whole in the card's form, and, where the form is taller than the card
    // and shows that it scrolls, clear of the fade over the card's bottom (the
    // form keeps room below its last row, so a fade stands there): it was
    // left cut at the card's bottom.
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* form = log->view("tessory.user.workspace-form");
        const auto* message = log->view("tessory.user.profile-error");
        const double fade = shown("tessory.user.workspace-form.scroll-cue") ? tessory::app::ScrollCueRules::kBelowFade : 0;
        return form && message && message->visible && message->text.starts_with("The save result is unconfirmed") &&
            message->y - message->height / 2 >= form->y - form->height / 2 - 1 &&
            message->y + message->height / 2 <= form->y + form->height / 2 - fade + 1;
    })) << "the save's message not whole in the card's form, clear of its fade\n"
        << log->seen();
    // One scroll at most: the form scrolls under its header row, the card's
    // body around it does not (it scrolled too, the form's title out of
    // sight under two scroll bars).
    EXPECT_FALSE(shown("tessory.workspace.card-cue.user")) << "the card's body scrolls around its scrolling form\n"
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
    // The home's card is the business card; its Account opens the profile
    // page over the home on the save to check, in the place of the profile's
    // tabs: its Check says under the resting pointer what it does (checks,
    // and goes on).
    ASSERT_TRUE(log->waitUntil([&] { return onTheHomeCard(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-settings"));
    ASSERT_TRUE(log->waitUntil([&] {
        return signedInPageShown() && shown("tessory.user.profile-recover") && shown("tessory.user.cancel-profile");
    })) << "the restart did not show the change as needing a check\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(restForHelp("tessory.user.profile-recover", "Check and continue", "change-needs-check-help-en"));
    // The page's pending title and its Check both lie in the form as it
    // opens, nothing scrolled.
    ASSERT_NO_FATAL_FAILURE(waitUntilStill("tessory.user.profile-recover"));
    {
        const auto* form = log->view("tessory.user.workspace-form");
        const auto* page = log->view("tessory.user.workspace-profile");
        const auto* check = log->view("tessory.user.profile-recover");
        ASSERT_TRUE(form && page && check) << log->seen();
        EXPECT_GE(page->y - page->height / 2, form->y - form->height / 2 - 1) << "the page is scrolled away\n"
                                                                                << log->seen();
        EXPECT_LE(check->y + check->height / 2, form->y + form->height / 2 + 1) << "the Check lies below the form\n"
                                                                                 << log->seen();
    }
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.profile-recover", "change-needs-check-en"));
    // Closed and opened again, the form is on the save to check again, whose Check checks.
    ASSERT_NO_FATAL_FAILURE(toTheHomeCard());
    // Its Account opens the form on the save to check again, whose Check checks.
    ASSERT_NO_FATAL_FAILURE(click("tessory.user.account-settings"));
    ASSERT_TRUE(log->waitUntil([&] {
        return signedInPageShown() && shown("tessory.user.profile-recover") && shown("tessory.user.cancel-profile");
    })) << "the card's form does not show the save to check\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(
        pressUntil("tessory.user.profile-recover", [&] { return !shown("tessory.user.profile-recover"); }));
    ASSERT_NO_FATAL_FAILURE(backToTheCard());
    ASSERT_TRUE(log->waitUntil([&] { return cardShowsEmail(newEmail); }))
        << "the card does not show the committed address\n"
        << log->seen();
    EXPECT_FALSE(fake_.profileOf(email).has_value());
    ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.card-email", "change-checked-en"));
}

// The avatar files the drop test drags, each seen blue on its left half
// and red on its right: a PNG stored so, and a JPEG stored red over blue
// whose EXIF orientation 6 says it is seen turned a quarter clockwise.
std::string avatarFile(bool turnedJpeg) {
    const QColor red(220, 30, 30), blue(30, 30, 220);
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, (turnedJpeg ? y < 32 : x >= 32) ? red : blue);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, turnedJpeg ? "JPEG" : "PNG", 95);
    std::string bytes(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    if (turnedJpeg) {
        // An APP1 segment after the start marker with one big-endian IFD
        // entry: orientation (0x0112), SHORT, 6.
        static const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A,
                                             0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00,
                                             0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        bytes.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
    }
    return bytes;
}

// Blue at the left and red at the right of `image` at three heights;
// `at(x, y)` reads it at fractions of its sides.
bool blueLeftRedRight(const std::function<QColor(double, double)>& at) {
    for (const double height : {0.3, 0.5, 0.7}) {
        const QColor left = at(0.25, height), right = at(0.75, height);
        if (!(left.blue() > 150 && left.red() < 100 && right.red() > 150 && right.blue() < 100)) return false;
    }
    return true;
}

TEST_F(OwnAccountFlowsEndToEndTests, APngAndATurnedJpegDroppedOnTheHomeCardsAvatarAreStoredUpright) {
    const std::string email = "ada@example.com";
    ASSERT_NO_FATAL_FAILURE(start("en"));
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    const auto pictures = home_.path() / "Pictures";
    std::filesystem::create_directories(pictures);
    const struct {
        const char* file;
        bool turnedJpeg;
    } drops[] = {{"portrait.png", false}, {"turned.jpg", true}};
    std::optional<std::string> before;
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.file);
        {
            std::ofstream out(pictures / drop.file, std::ios::binary);
            out << avatarFile(drop.turnedJpeg);
        }
        // Back on the home's card, the business card, whose avatar takes the drop.
        ASSERT_NO_FATAL_FAILURE(toTheHomeCard());
        ASSERT_NO_FATAL_FAILURE(waitUntilStill("tessory.user.card-choose-avatar"));
        const auto* avatar = log->view("tessory.user.card-choose-avatar");
        bool lit = false;
        int blackWhereTheDragBegan = 0;
        const std::pair<int, int> from{avatar->x + 90, avatar->y};
        ASSERT_TRUE(dragOnto(
            pictures / drop.file, from, "tessory.user.card-choose-avatar",
            [&] { return signedInPageShown() && shown("tessory.user.save-profile"); },
            [&] {
                // The avatar the image would land on stands lit while the drag is over it.
                lit = log->waitUntil([&] { return shown("tessory.user.card-avatar.drop-target"); });
                if (lit && !drop.turnedJpeg) screenshot("avatar-drop-target-en");
                // The card under the place the drag began is drawn whole: the
                // other program's window is out of the picture.
                const auto shot = home_.path() / "drag.png";
                ASSERT_TRUE(captureScreen(display, shot));
                const QImage screen(QString::fromStdString(shot.string()));
                for (int y = from.second - 16; y < from.second + 16; ++y)
                    for (int x = from.first - 16; x < from.first + 16; ++x)
                        if (screen.pixel(x, y) == qRgb(0, 0, 0)) ++blackWhereTheDragBegan;
            }))
            << "the drop did not open the profile form\n"
            << log->seen();
        EXPECT_TRUE(lit) << log->seen();
        EXPECT_LT(blackWhereTheDragBegan, 100) << "a window covers the card during the drag";
        EXPECT_TRUE(log->waitUntil([&] { return !shown("tessory.user.card-avatar.drop-target"); }))
            << "the light outlasted the drag";
        const std::string kind = drop.turnedJpeg ? "jpeg" : "png";
        ASSERT_NO_FATAL_FAILURE(screenshotWith("tessory.user.save-profile", "dropped-" + kind + "-en"));
        // The edit form's header fits the card: its tabs give way before Save is cut.
        {
            const ViewItem* form = log->view("tessory.user.workspace-form");
            const ViewItem* save = log->view("tessory.user.save-profile");
            ASSERT_TRUE(form && save) << log->seen();
            EXPECT_LE(save->x + save->width / 2.0, form->x + form->width / 2.0 + 0.5) << "Save is cut at the card's edge";
        }
        // The save takes a press once the dropped file is read into the draft.
        std::optional<std::string> stored;
        ASSERT_NO_FATAL_FAILURE(pressUntil("tessory.user.save-profile", [&] {
            const auto profile = fake_.profileOf(email);
            stored = profile ? profile->avatarPng : std::nullopt;
            return stored && stored != before;
        }));
        before = stored;
        const QImage saved = QImage::fromData(reinterpret_cast<const uchar*>(stored->data()),
                                              static_cast<int>(stored->size()), "PNG");
        ASSERT_FALSE(saved.isNull());
        EXPECT_TRUE(blueLeftRedRight([&](double x, double y) {
            return saved.pixelColor(static_cast<int>(x * (saved.width() - 1)), static_cast<int>(y * (saved.height() - 1)));
        })) << "the stored avatar is not upright";

        // Back on the card, which draws the new avatar, upright too.
        ASSERT_NO_FATAL_FAILURE(backToTheCard());
        ASSERT_TRUE(log->waitUntil([&] {
            return shown("tessory.user.card-avatar-image") && !shown("tessory.user.card-guest-avatar");
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(waitUntilStill("tessory.user.card-avatar-image"));
        const auto shot = home_.path() / "screen.png";
        const auto* picture = log->view("tessory.user.card-avatar-image");
        const int radius = 12;
        ASSERT_TRUE(log->waitUntil([&] {
            if (!captureScreen(display, shot)) return false;
            const QImage screen(QString::fromStdString(shot.string()));
            return !screen.isNull() && blueLeftRedRight([&](double x, double y) {
                return screen.pixelColor(picture->x + static_cast<int>((x - 0.5) * 2 * radius),
                                         picture->y + static_cast<int>((y - 0.5) * 2 * radius));
            });
        })) << "the card does not draw the new avatar upright\n"
            << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("card-avatar-" + kind + "-en"));
    }
}

} // namespace
} // namespace tessory::testing::flows

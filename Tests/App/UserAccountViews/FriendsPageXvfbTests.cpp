// The development channel's friends page under Xvfb, driven by xdotool, over
// two real controllers, the real client and the stateful fake service over
// HTTPS: Ada sends a request by Grace's friend code, Grace accepts it on her
// page, Ada blocks her and lifts the block. A removal asks first. English
// shows no Chinese. The stable environment gets no friends page.

#include "UserAccountViews/model/FriendsPageModel.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "App/Surface/support/XvfbChild.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>

namespace tessory::app {
namespace {

using namespace tessory::useraccounts;
using tessory::testing::expect;
using tessory::testing::FakeAccountService;

// Drives the friends page in a real window with mouse and key input, then checks the drawn items,
// the controller's state and the fake service's own records. The scenario runs in a child under
// its own X display, reports through expect, and returns its failures to the test that started it.
// One helper shows one controller's page at a time, while the controllers and the service live on,
// so Ada and Grace take turns on the same data. The steps build on each other: a request must
// exist before it is accepted, and a friendship before it is blocked. Input arrives
// asynchronously, so a step waits for its effect before the next begins.
std::shared_ptr<UserAccountController> controllerFor(FakeAccountService& fake, AccountEnvironment environment) {
    auto client = tessory::testing::accountClientOver(fake, environment);
    auto vault = std::make_shared<AtomicProtectedSessionVault>(
        environment, std::make_shared<MemoryProtectedBlobStorage>(), std::make_shared<MemoryQuarantineStorage>());
    return std::make_shared<UserAccountController>(client, vault, environment, platform::Uuid::random(),
                                                   platform::SystemClock::shared());
}

// The view is declared after the page, so it is destroyed first: its QML uses the friends model
// that the page owns.
struct FriendsPageUnderX {
    std::optional<DevelopmentFriendsPage> page;
    std::unique_ptr<QQuickView> view;

    void show(std::shared_ptr<UserAccountController> controller) {
        // The old view goes before the models it shows, the same order as on destruction. The
        // controller is shared, so an account stays signed in when its page is replaced.
        view.reset();
        page.reset();
        page = DevelopmentFriendsPage::make(std::move(controller), platform::SystemClock::shared());
        expect(page.has_value(), "the development builder makes the page");
        if (!page) return;
        page->friends->setEnglish(true);
        view = std::make_unique<QQuickView>();
        // Initial properties count only when set before the QML is loaded, which happens in
        // showPage. The cast makes the variant hold a QObject pointer.
        view->setInitialProperties({{"friends", QVariant::fromValue(static_cast<QObject*>(page->friends.get()))}});
        tessory::testing::showPage(*view, nullptr, QUrl("qrc:/tessory/Views/UserFriendsPage.qml"), 460, 560);
        // Typed keys go to the window with the focus, so the page has to be the active one.
        view->requestActivate();
        waitFor([&] { return view->isExposed(); }, "the page is shown");
    }

    // The callers here ignore the result and go on after a failed wait, so code that then reads a
    // list's first entry should check that it exists.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what);
    }
    // The page as drawn, when pictures are asked for.
    void save(const std::string& name) {
        // With the variable unset or empty nothing is drawn or written, so an ordinary run leaves
        // no pictures.
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0' || !view) return;
        QCoreApplication::processEvents();
        view->grabWindow().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
    QQuickItem* item(const QString& name, QQuickItem* below = nullptr) {
        return tessory::testing::findItem(below ? below : view->rootObject(), name);
    }
    // The row of that key (a record's id or a blocked user's public id).
    QQuickItem* row(const std::string& key) { return item(QString::fromStdString("tessory.user.friends.row." + key)); }

    // Takes a way to find the item, not the item, because rows can be rebuilt while the wait runs
    // and a kept pointer could dangle. An item is ready when it is visible and its "live"
    // property, if it has one, is true.
    void click(const std::function<QQuickItem*()>& find, const std::string& what) {
        QQuickItem* target = nullptr;
        waitFor(
            [&] {
                target = find();
                const QVariant live = target ? target->property("live") : QVariant();
                return target && target->isVisible() && (!live.isValid() || live.toBool());
            },
            "ready: " + what);
        if (!target) return;
        // Grabbing the window renders a frame, so pending layout is done before the position is
        // read. The item is then looked up again in case it was replaced meanwhile.
        view->grabWindow();
        target = find();
        if (!target) return;
        // The tool needs screen coordinates, so the centre goes from item to scene to screen. An
        // item of 100 by 40 at (20, 60) in a window at (10, 0) has its centre at (70, 80) in the
        // scene and is clicked at (80, 80).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint global = view->mapToGlobal(centre.toPoint());
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
        // Exit code 0 tells that the tool ran, not that the page reacted; the caller waits for
        // that.
        expect(std::system(command.c_str()) == 0, "xdotool clicked " + what);
        QCoreApplication::processEvents();
    }
    void click(const QString& name) {
        click([this, name] { return item(name); }, name.toStdString());
    }
    // Rows share their button names, so the button is searched for below the row of the key. Both
    // are looked up anew on each try, and a missing row counts as not ready yet.
    void clickIn(const std::string& key, const char* button) {
        click(
            [this, key, button] {
                QQuickItem* found = row(key);
                return found ? item(button, found) : nullptr;
            },
            key + " " + button);
    }
    // The text stands in single quotes in a shell command, so it must not contain one itself. The
    // keys reach whatever has the focus: click the field first, and wait for the text afterwards.
    void type(const std::string& text) {
        expect(std::system(("xdotool type --delay 1 '" + text + "'").c_str()) == 0, "xdotool typed " + text);
    }
    // The state can show a change before the work around it has ended, and the buttons are
    // disabled while a write runs. Waiting for both models keeps the next click from meeting a
    // disabled button.
    bool idle() { return !page->friends->working() && !page->account->working(); }
    const UserAccountState& state() { return page->account->state(); }

    // Every text the page draws.
    QStringList texts() {
        // Walks the visual children and takes any visible item with a "text" property. Visibility
        // in Qt Quick includes the parents', so texts inside a hidden part are left out.
        QStringList found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* node) {
            const QVariant text = node->property("text");
            if (node->isVisible() && text.isValid()) found.push_back(text.toString());
            for (QQuickItem* child : node->childItems()) walk(child);
        };
        walk(view->rootObject());
        return found;
    }
};

void signIn(FakeAccountService& fake, UserAccountController& controller, const std::string& email) {
    controller.start(email, "Desk");
    // Without a code an empty one is tried, so a failure shows in the check below instead of as an
    // access to an empty optional.
    controller.verify(fake.latestCode(email).value_or(""));
    expect(controller.state().phase == AccountPhase::signedIn, email + " is signed in");
}

int driveFriends(const std::filesystem::path&) {
    // QGuiApplication keeps referring to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "friends-page";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        // The inner block ends before the application does, so windows and models are gone while
        // it still exists. The service comes first in the block and is therefore destroyed last,
        // after the controllers that talk to it.
        FakeAccountService fake;
        auto ada = controllerFor(fake, AccountEnvironment::dev2());
        auto grace = controllerFor(fake, AccountEnvironment::dev2());
        signIn(fake, *ada, "ada@example.com");
        signIn(fake, *grace, "grace@example.com");
        const std::string code = fake.profileOf("grace@example.com")->friendCode;
        const std::string graceID = grace->state().profile()->publicID;

        FriendsPageUnderX page;
        // Signed out, the page is the account page's sign-in form.
        page.show(controllerFor(fake, AccountEnvironment::dev2()));
        page.waitFor([&] { return page.item("tessory.user.email") != nullptr; }, "signed out: the sign-in form");
        expect(page.item("tessory.user.friend-id") == nullptr || !page.item("tessory.user.friends")->isVisible(),
               "no friends content while signed out");
        page.show(ada);
        page.waitFor(
            [&] { return page.item("tessory.user.friends") && page.item("tessory.user.friends")->isVisible(); },
            "the friends content is shown");
        for (const QString& text : page.texts()) {
            expect(!text.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")),
                   "English shows no Chinese: " + text.toStdString());
        }
        expect(page.item("tessory.user.friends.send")->property("live") == false, "nothing typed: nothing to send");
        page.click("tessory.user.friend-id");
        // Types characters 3 to 6 and 8 to 11 of the code between two spaces: a code pq-abcd-2345
        // would be typed as abcd2345. The request must reach Grace without the first three
        // characters, the one in the middle, or a trimmed field.
        page.type(" " + code.substr(3, 4) + code.substr(8, 4) + " ");
        // Sending before the last key has arrived would use a shortened code, hence the wait for
        // all eight characters.
        page.waitFor([&] { return page.page->friends->targetID().trimmed().size() == 8; }, "the code is typed");
        page.click("tessory.user.friends.send");
        page.waitFor([&] { return page.state().social.outgoing.size() == 1; }, "the request is sent");
        expect(page.state().social.outgoing[0].peer.publicID == graceID, "to Grace");
        // The state changes first and the row is drawn later, so the row gets a wait of its own.
        page.waitFor([&] { return page.row(page.state().social.outgoing[0].id) != nullptr; },
                     "the outgoing row is drawn");

        page.show(grace);
        // Grace signed in before the request was sent, so it can appear here only if her data is
        // loaded again.
        page.waitFor([&] { return page.state().social.incoming.size() == 1; }, "Grace's page reloads her requests");
        // If the wait failed there is no first entry; the empty id then matches no row and the
        // click is reported as not ready.
        const std::string requestID = page.state().social.incoming.empty() ? "" : page.state().social.incoming[0].id;
        page.clickIn(requestID, "tessory.user.friends.accept");
        page.waitFor([&] { return page.state().social.friends.size() == 1 && page.idle(); }, "Grace accepted");
        expect(page.state().social.incoming.empty(), "the request is answered");

        page.show(ada);
        page.waitFor([&] { return page.state().social.friends.size() == 1 && page.idle(); },
                     "Ada's page shows her friend");
        const std::string relationship = page.state().social.friends.empty() ? "" : page.state().social.friends[0].id;
        // Remove alone only asks; cancelling keeps the friend.
        page.clickIn(relationship, "tessory.user.friends.remove");
        page.waitFor(
            [&] {
                return page.item("tessory.user.friends.removal") &&
                    page.item("tessory.user.friends.removal")->isVisible();
            },
            "the removal is asked");
        expect(page.item("tessory.user.friends.removal")->isVisible(), "a question, not a removal");
        page.click("tessory.user.friends.cancel-removal");
        page.waitFor([&] { return !page.item("tessory.user.friends.removal")->isVisible(); }, "the question closes");
        expect(page.state().social.friends.size() == 1, "still friends");

        page.clickIn(relationship, "tessory.user.friends.block");
        page.waitFor([&] { return page.state().social.blocked.size() == 1 && page.idle(); }, "Grace is blocked");
        expect(page.state().social.friends.empty(), "the friendship ended with the block");
        // Asks the service itself, since Grace's controller has not loaded anything since the
        // block.
        expect(fake.socialOf("grace@example.com")["friends"].empty(), "for Grace too");
        // The blocked row goes by Grace's public ID; the relationship's id went with the
        // friendship.
        page.clickIn(graceID, "tessory.user.friends.unblock");
        page.waitFor([&] { return page.state().social.blocked.empty() && page.idle(); }, "the block is lifted");
        expect(!page.state().error.has_value(), "no error shown");

        // Friends again (at the service): the refresh button shows it, and a
        // confirmed removal ends the friendship for both.
        fake.befriend("ada@example.com", "grace@example.com");
        {
            auto* symbol = page.item("tessory.user.friends.refresh.symbol");
            // An item can be visible and have the right size yet draw nothing, so its strokes are
            // checked too.
            expect(symbol != nullptr && symbol->isVisible() && !symbol->property("strokes").toList().isEmpty() &&
                       symbol->width() == 14,
                   "the refresh button draws the catalogue's arrows at 14");
        }
        page.save("friends-page-en");
        page.click("tessory.user.friends.refresh");
        page.waitFor([&] { return page.state().social.friends.size() == 1 && page.idle(); },
                     "the refresh shows the friend");
        // This is a new friendship, so its id is read again instead of reusing the one that the
        // block ended.
        const std::string again = page.state().social.friends.empty() ? "" : page.state().social.friends[0].id;
        page.clickIn(again, "tessory.user.friends.remove");
        // The question is not part of the row, so its button is searched for from the root. The
        // click itself waits until it is visible.
        page.click("tessory.user.friends.confirm-removal");
        page.waitFor([&] { return page.state().social.friends.empty() && page.idle(); }, "the confirmed removal");
        expect(fake.socialOf("grace@example.com")["friends"].empty(), "ended for Grace too");

        page.page->friends->setEnglish(false);
        // The list must contain the whole text, here the section's title; the longer label 添加好友
        // would not satisfy it.
        page.waitFor([&] { return page.texts().contains(QStringLiteral("好友")); }, "Chinese mode draws Chinese");
        page.save("friends-page-zh");

        // An ID typed while the session is checked again (its idle expiry passed
        // on this machine's clock, not at the service) is still there after the
        // check, which keeps the same session and authority.
        {
            // Starts at the present time, so that Lin's clock can later be moved ahead without
            // touching the other controllers.
            platform::ManualClock clock(platform::SystemClock::shared().wallNow());
            auto client = tessory::testing::accountClientOver(fake, AccountEnvironment::dev2());
            auto vault = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(),
                                                                       std::make_shared<MemoryProtectedBlobStorage>(),
                                                                       std::make_shared<MemoryQuarantineStorage>());
            auto lin = std::make_shared<UserAccountController>(client, vault, AccountEnvironment::dev2(),
                                                               platform::Uuid::random(), clock);
            signIn(fake, *lin, "lin@example.com");
            // The page's models alone: the content they decide, not drawn.
            auto bare = DevelopmentFriendsPage::make(lin, platform::SystemClock::shared());
            expect(bare.has_value(), "the development builder makes Lin's page");
            if (bare) {
                bare->friends->setTargetID(QString::fromStdString(graceID));
                // Taken before the clocks move, to compare with the authority after the check.
                const auto authority = lin->currentProfileEditAuthority();
                fake.advanceClock(std::chrono::hours(24 * 6));
                // Lin's clock moves 8 days and the service's 6, so the idle limit has passed here
                // but not there.
                clock.advance(std::chrono::hours(24 * 8));
                lin->refresh();
                // The models take the published states in order: the check's, then the confirmed one.
                for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
                // The session was signed in before the check as well, so without the event turns
                // above this wait could pass on the old state. The page object still shows Ada;
                // just its waiting is used.
                page.waitFor([&] { return bare->account->state().phase == AccountPhase::signedIn &&
                                          bare->account->state().profile().has_value(); },
                             "the check confirms the session");
                expect(lin->currentProfileEditAuthority() == authority, "under the same authority");
                expect(bare->friends->targetID().toStdString() == graceID, "the typed ID outlives the check");
            }
            // Drawn, the page gives way to the account content while the session is
            // checked and comes back after it, without a binding loop.
            page.show(lin);
            page.waitFor([&] { return page.item("tessory.user.friends") && page.idle(); }, "Lin's page is drawn");
            // Moves the clocks apart once more, now 12 days at the service and 16 on Lin's clock
            // since the sign-in, this time with the page drawn.
            fake.advanceClock(std::chrono::hours(24 * 6));
            clock.advance(std::chrono::hours(24 * 8));
            lin->refresh();
            for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
            page.waitFor(
                [&] {
                    return page.state().phase == AccountPhase::signedIn && page.item("tessory.user.friends") &&
                        page.item("tessory.user.friends")->isVisible() && page.idle();
                },
                "the friends content is back after the check");
            // The page object outlives this block, but Lin's controller was given the clock that
            // ends with it. The view and then the models are dropped here so that they no longer
            // hold that controller.
            page.view.reset();
            page.page.reset();
        }
    }
    // Read after the block has ended, so failures recorded while the page is torn down count too.
    return tessory::testing::xvfbChildFailures();
}

TEST(FriendsPageXvfbTests, ARequestIsSentAcceptedOnTheSecondAccountThenBlockedAndUnblocked) {
    // Without the tool no click would arrive and the waits would fail one after another; this
    // names the cause at once.
    ASSERT_TRUE(tessory::testing::onPath("xdotool"));
    tessory::testing::TemporaryDirectory folder("friends-page-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveFriends, folder.path())) << "see the failures above";
}

TEST(FriendsPageXvfbTests, TheStableEnvironmentGetsNoFriendsPage) {
    // The controller touches nothing until it is used.
    auto stable = std::make_shared<UserAccountController>(nullptr, nullptr, AccountEnvironment::production(),
                                                          platform::Uuid::random(), platform::SystemClock::shared());
    EXPECT_FALSE(DevelopmentFriendsPage::make(stable, platform::SystemClock::shared()).has_value());
    // A missing controller gives no page either, instead of being dereferenced.
    EXPECT_FALSE(DevelopmentFriendsPage::make(nullptr, platform::SystemClock::shared()).has_value());
}

} // namespace
} // namespace tessory::app

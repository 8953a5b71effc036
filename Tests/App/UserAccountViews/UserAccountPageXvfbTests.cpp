// The account page under Xvfb, driven by xdotool, over a real controller, the
// real client and the stateful fake service over HTTPS, with the real vault:
// a wrong code is refused, the code from the fake's outbox signs in, a
// restart restores the session, and a sign-out while the service is down is
// revoked once it is up. Without a service the page says so and offers
// nothing; while the stack could not be built it says so and offers a retry,
// which brings the sign-in once the stack is built. Signed out after an
// e-mail change that ended the session, the page says so above its sign-in,
// and leaving the page leaves the profile editor's page too. The running
// sign-in's address fills an empty e-mail field when the page appears only.

#include "UserAccountViews/model/ProfilePageSource.hpp"
#include "UserAccountViews/model/UserAccountPageModel.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "AccessibleFieldReading.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFont>
#include <QQmlComponent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace tessory::app {
namespace {

using namespace tessory::useraccounts;
using tessory::testing::expect;
using tessory::testing::FakeAccountService;
using namespace std::chrono_literals;

// The profile editor as the page sees it: its last notice, and the page
// operations counted.
class NoticeSource final : public profileviews::ProfilePageSource {
public:
    // The notice is written without the lock, since no other thread can reach the object while it
    // is being built. The rest of the snapshot keeps its defaults, and nothing in the class
    // changes it afterwards.
    explicit NoticeSource(std::optional<profileviews::EditorNotice> notice) { snapshot_.editor.notice = notice; }
    // Returns a copy. It is made while the guard is still held, so the caller can read it without
    // the lock.
    profileviews::ProfilePageSnapshot snapshot() const override {
        std::lock_guard guard(mutex_);
        return snapshot_;
    }
    // The observer is dropped, so this source never announces a change. A drive must give the
    // notice to the constructor; there is no way to bring one in later.
    void setObserver(const void*, std::function<void()>) override {}
    void appear() override { ++appeared; }
    void beginEdit() override {}
    void setDraftDisplayName(std::string) override {}
    void setDraftEmail(std::string) override {}
    void selectAvatar(platform::Bytes, platform::Uuid) override {}
    void removeAvatar() override {}
    void save() override {}
    void confirmCurrent(std::string) override {}
    void confirmNew(std::string) override {}
    void sendNewCode() override {}
    void checkPending() override {}
    void cancel() override {}
    void leavePage() override { ++left; }
    void synchronizeIdentity() override {}
    // The press handed out answers true each time it is asked, whatever the flag was, so nothing
    // started through it is held back by this source.
    Press capturePress(bool) const override {
        return [] { return true; };
    }
    // No authority counts as current here, so a caller that asks before acting on an edit is told
    // no.
    bool isCurrent(const ProfileEditAuthority&) const override { return false; }
    void refreshAccount() override {}
    void logout() override {}
    void updateProfileActivity(bool, const ProfileEditAuthority&, bool, std::stop_token) override {}

    // The counters are atomic because a drive polls them from its wait while the page calls in,
    // and neither side takes the mutex for them.
    std::atomic<int> appeared{0};
    std::atomic<int> left{0};

private:
    // Mutable so that the const snapshot() can lock it.
    mutable std::mutex mutex_;
    profileviews::ProfilePageSnapshot snapshot_;
};

// One application under test: the service, the device's stores, and the model and window of the
// current run. Members are destroyed in reverse order, so the view goes before the model its page
// points at, and the service goes last. The frame counter's connection captures this, so an
// instance has to stay where it was built.
struct AccountPageUnderX {
    FakeAccountService fake;
    // The harness holds both stores itself, so they outlive each controller. What a restarted
    // controller finds is what the previous one left in them.
    std::shared_ptr<MemoryProtectedBlobStorage> blobs = std::make_shared<MemoryProtectedBlobStorage>();
    std::shared_ptr<MemoryQuarantineStorage> fences = std::make_shared<MemoryQuarantineStorage>();
    // Drawn once per harness, so a restarted controller comes back as the same device and not as a
    // new one.
    platform::Uuid deviceID = platform::Uuid::random();
    std::unique_ptr<UserAccountPageModel> model;
    std::unique_ptr<QQuickView> view;
    int frames = 0;

    // A new controller over the same stores: an application start.
    void start() {
        // The view goes first because its page reaches the model through a plain object pointer.
        // Both are gone before the next controller is made, so two runs never share the window or
        // the model.
        view.reset();
        model.reset();
        auto controller = makeController();
        // Asked for before the page is built. The drives still wait for the phase they expect,
        // since the restore need not have ended when the page shows. On a first start the stores
        // are empty and the page comes up signed out.
        controller->restore();
        show(std::move(controller));
    }

    // Client and vault are new on each call; the service, the two stores and the device ID are
    // shared. Whatever a second controller knows therefore came from the stores or the service,
    // not from memory. Restoring is left to the caller.
    std::shared_ptr<UserAccountController> makeController() {
        auto client = tessory::testing::accountClientOver(fake);
        auto vault = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(), blobs, fences);
        return std::make_shared<UserAccountController>(client, vault, AccountEnvironment::dev2(), deviceID,
                                                       platform::SystemClock::shared());
    }

    // Takes a null controller too: the page then has no service, and stays so until a drive
    // attaches a controller to the model. Language and form are set before the view exists, so the
    // first frame is already English and in the long form, which the drives' text checks rely on.
    void show(std::shared_ptr<UserAccountController> controller) {
        model = std::make_unique<UserAccountPageModel>(std::move(controller), platform::SystemClock::shared());
        model->setEnglish(true);
        model->setCompactLogin(false);
        view = std::make_unique<QQuickView>();
        // The page 420 wide, kept 16 in from the window's edges as its host keeps it.
        tessory::testing::showFramedPage(*view, {{"account", QVariant::fromValue(static_cast<QObject*>(model.get()))}},
                                         QUrl("qrc:/tessory/Views/UserAccountPage.qml"), 420 + 2 * kMargin,
                                         360 + 2 * kMargin, kMargin);
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        // xdotool sends its keys to the window that has the focus, so the view asks for it before
        // a drive types anything.
        view->requestActivate();
        // Screen positions and clicks mean something only once the window is on screen, so no
        // drive goes on before that.
        waitFor([&] { return view->isExposed(); }, "the page is shown");
    }

    // The own-account page and the account card lay the page out at the
    // height it asks for; the window a picture comes from is as tall.
    void fitToPage() {
        QQuickItem* page = root();
        // A page that asks for no height yet gives nothing to fit to, and the window keeps its
        // size.
        if (!page || page->implicitHeight() <= 0) return;
        // Rounded up so that a fraction of a pixel is not cut off. A page asking for 500.3 gets a
        // window of 501 + 32 = 533, and the wait below then expects the page at 501, give or take
        // less than 1.
        const int height = static_cast<int>(std::ceil(page->implicitHeight())) + 2 * kMargin;
        // A window that already fits is left alone, so calling this before each click and picture
        // costs no needless resize.
        if (view->height() == height) return;
        view->resize(view->width(), height);
        waitFor([&] { return std::abs(page->height() - (height - 2 * kMargin)) < 1; }, "the page's frame fits the page");
        QCoreApplication::processEvents();
        // Grabbing draws a frame at the new height, so positions read afterwards come from the new
        // layout. The picture itself is thrown away.
        view->grabWindow();
    }

    // The margin the page's host keeps around it.
    static constexpr int kMargin = 16;
    // The page itself, inside its host.
    QQuickItem* root() { return tessory::testing::framedPage(*view); }
    // Searches from the window's root, so it also covers the host's frame around the page. The
    // result is null when nothing has that name, and the drives use this to check that something
    // is not offered.
    QQuickItem* item(const char* name) { return tessory::testing::findItem(view->rootObject(), name); }

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what);
    }

    // Clicks with the real pointer: waits until the item can take a press, fits the window, works
    // out the item's centre on the screen and lets xdotool press there. The press goes through X
    // and Qt's own event delivery, so an item covered by another would not get it.
    void click(const char* name) {
        QQuickItem* target = nullptr;
        waitFor(
            [&] {
                // Looked up again on each poll, since the page may replace the item while it
                // changes state.
                target = item(name);
                // An item without a "live" property yields an invalid value and counts as ready.
                // One that has the property must also say true, on top of being visible and
                // enabled.
                const QVariant live = target ? target->property("live") : QVariant();
                return target && target->isVisible() && target->isEnabled() && (!live.isValid() || live.toBool());
            },
            std::string("ready: ") + name);
        // The wait ended with no such item, so there is nothing to aim at.
        if (!target) return;
        // Rows drawn anew are laid out when a frame is made: make one, then aim.
        view->grabWindow();
        fitToPage();
        // The frame and the resize may have replaced the item, so the pointer from the wait is not
        // used for aiming.
        target = item(name);
        if (!target) return;
        // An item of 100 by 40 whose corner is at (16, 50) in the window is aimed at (66, 70). The
        // window's own position is then added, because xdotool works in screen coordinates.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint global = view->mapToGlobal(centre.toPoint());
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
        // The call returns once xdotool has exited, but the press may still be on its way from the
        // X server. The event pass below takes what has arrived, and drives wait for the effect
        // instead of checking it straight after a click.
        expect(std::system(command.c_str()) == 0, "xdotool clicked " + std::string(name));
        QCoreApplication::processEvents();
    }

    // Rests the pointer on the item's centre, clicking nothing.
    void pointAt(const char* name) {
        // Unlike click(), this does not wait for the item to become ready: an item missing at this
        // moment is a failure. The frame and the fit come first so that the centre is taken from
        // the final layout.
        view->grabWindow();
        fitToPage();
        auto* target = item(name);
        expect(target != nullptr, std::string("found ") + name);
        if (!target) return;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint global = view->mapToGlobal(centre.toPoint());
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y());
        expect(std::system(command.c_str()) == 0, "xdotool pointed at " + std::string(name));
        QCoreApplication::processEvents();
    }

    // Types into whatever has the keyboard focus, so a click on the field has to come first. The
    // text stands between single quotes in a shell command and must not contain one. Return is
    // pressed only if the typing succeeded. No events are handled here, so callers wait until the
    // model holds the text.
    void type(const std::string& text, bool enter) {
        const std::string command = "xdotool type --delay 1 '" + text + "'" + (enter ? " && xdotool key Return" : "");
        expect(std::system(command.c_str()) == 0, "xdotool typed " + text);
    }

    // Each state pictured is laid out whole: no text cut, nothing outside
    // its card, no two rows over each other, no text too small.
    void save(const std::string& name) {
        // Events, then a frame, then the fit: the audit below must see the state the drive has
        // just reached, in a window as tall as the page.
        QCoreApplication::processEvents();
        view->grabWindow();
        fitToPage();
        testing::LayoutAuditOptions options;
        options.edgeMargin = 8;
        // The page's frame holds nothing but the page: no blank room under it.
        if (QQuickItem* page = root()) options.holeArea = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        // The audit runs on every call, whether or not pictures are wanted, so each save() in a
        // drive is a layout check as well.
        const auto findings = testing::auditLayout(view->rootObject(), options);
        expect(findings.empty(), testing::formatFindings(name, findings));
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        // Unset and empty are treated alike: no folder, no picture, and no time spent waiting for
        // frames.
        if (folder == nullptr || *folder == '\0') return;
        // A canvas (an icon) paints in a frame of the window's own: a moment
        // of frames, then the picture.
        const auto until = std::chrono::steady_clock::now() + 250ms;
        // The condition asks for another frame on each poll and turns true by the clock, 250 ms
        // on, so it needs no particular number of frames to arrive.
        waitFor(
            [&] {
                view->requestUpdate();
                return std::chrono::steady_clock::now() >= until;
            },
            "a moment of frames");
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view->grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }

    // A missing item reads as empty text, as does an item without a text property. A check for
    // certain words then fails instead of crashing, but a check that words are absent would pass,
    // so such a check needs the item waited for first.
    QString textOf(const char* name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
};

int driveSignIn(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        // The inner block destroys the window and the model while the application object still
        // lives. The failures are counted after it, so any recorded during the teardown are
        // included.
        AccountPageUnderX page;
        const std::string email = "ada@example.com";
        page.start();
        page.save("account-signed-out-en");
        page.click("tessory.user.email");
        page.type(email, false);
        // The keys reach the page some time after xdotool has ended. Pressing the button before
        // the model holds the whole address would send a part of it.
        page.waitFor([&] { return page.model->email().toStdString() == email; }, "the address is typed");
        page.click("tessory.user.start");
        page.waitFor([&] { return page.model->phase() == "awaitingCode"; }, "a code was sent");
        page.save("account-awaiting-code-en");
        // Without a code the fallback is empty, and the size check below reports it instead of an
        // exception ending the drive.
        const std::string code = page.fake.latestCode(email).value_or("");
        expect(code.size() == 8, "the outbox holds the code");

        page.click("tessory.user.code");
        // All zeros serve as the wrong code, unless the real one is all zeros, in which case all
        // ones are typed. The two can therefore never be equal. Return submits it, so this path
        // also covers the keyboard, while the right code goes through the button.
        page.type(code == "00000000" ? "11111111" : "00000000", true);
        page.waitFor([&] { return page.textOf("tessory.user.error").startsWith("The code is incorrect"); },
                     "a wrong code is refused");
        // The refusal must not end the sign-in: the same code from the outbox is used again below,
        // with no new one requested.
        expect(page.model->phase() == "awaitingCode", "the code can be typed again");
        page.save("account-wrong-code-en");

        page.click("tessory.user.code");
        page.type(code, false);
        // Compares the whole field, so digits left over from the refused code would keep this from
        // coming true.
        page.waitFor([&] { return page.model->code().toStdString() == code; }, "the code is typed");
        {
            // Assistive technologies read the code field by its name and as its
            // dots: nothing in it gives them the typed code.
            const auto reading = tessory::testing::readAccessibleField(page.item("tessory.user.code"), "8-digit code",
                                                                       QString::fromStdString(code));
            expect(reading.named, "the code field is named by its placeholder");
            expect(!reading.givesSecret, "the code field gives assistive technologies the code in clear");
        }
        page.click("tessory.user.verify");
        page.waitFor([&] { return page.model->phase() == "signedIn"; }, "the right code signs in");
        // The phase can change before the summary is drawn. The checks below use its items
        // directly, so the hero has to exist first.
        page.waitFor([&] { return page.item("tessory.user.profile-hero") != nullptr; }, "the summary is shown");
        expect(page.textOf("tessory.user.profile-name") == "ada", "the hero names the user");
        {
            // The hero's identifier is the line holding the avatar, the name and the address.
            auto* hero = page.item("tessory.user.profile-hero");
            auto* heroName = page.item("tessory.user.profile-name");
            expect(heroName->parentItem() != nullptr && hero->isAncestorOf(heroName) &&
                       hero->isAncestorOf(page.item("tessory.user.avatar")),
                   "the hero line holds the avatar and the name");
            // The account service content as a whole carries the profile's identifier.
            auto* content = page.item("tessory.user.profile");
            expect(content != nullptr && content->isAncestorOf(hero) &&
                       content->isAncestorOf(page.item("tessory.user.friend-code")),
                   "the account content is \"tessory.user.profile\"");
        }
        {
            auto* copy = page.item("tessory.user.copy-id.symbol");
            expect(copy != nullptr && !copy->property("strokes").toList().isEmpty(),
                   "the personal ID's copy button draws the copy icon");
            // The copy stands at the card's end (12 in from the page's edge), not after the ID.
            auto* button = page.item("tessory.user.copy-id");
            auto* id = page.item("tessory.user.friend-code");
            auto* root = page.root();
            // The button's right edge is taken in the page's own coordinates: on a page 420 wide
            // it has to end at 420 - 12 = 408, so the ID has to end before 308 to leave more than
            // 100 free.
            const double buttonEnd = button->mapToItem(root, QPointF(button->width(), 0)).x();
            const double idEnd = id->mapToItem(root, QPointF(id->width(), 0)).x();
            expect(std::abs(buttonEnd - (root->width() - 12)) < 1, "the copy button ends the personal ID's row");
            expect(buttonEnd - idEnd > 100, "the ID keeps its own width before the row's empty part");
            // The middles are compared, not the tops, because button and text differ in height.
            // Less than 4 apart counts as the same line.
            const double buttonMiddle = button->mapToItem(root, QPointF(0, button->height() / 2)).y();
            const double idMiddle = id->mapToItem(root, QPointF(0, id->height() / 2)).y();
            expect(std::abs(buttonMiddle - idMiddle) < 4, "the copy button stands on the ID's line");
            // The name in the title face's semibold, asked as bold: the panel's Chinese face
            // has no bold and is made bold only for bold, which the Latin face draws alike.
            // The address under it secondary.
            auto* name = page.item("tessory.user.profile-name");
            expect(name->property("font").value<QFont>().weight() == QFont::Bold, "the name is semibold");
        }
        {
            // The summary's blocks stand 20 apart, the sign-out 2 further down,
            // measured once a frame has laid the page's stacks out.
            page.view->grabWindow();
            auto* root = page.root();
            // A missing item yields -1000. With one end missing the gap is far from 20, and with
            // both missing it is 0, so the checks fail in either case without touching a null
            // pointer.
            const auto top = [&](const char* name) {
                auto* item = page.item(name);
                return item ? item->mapToItem(root, QPointF(0, 0)).y() : -1000.0;
            };
            const auto bottom = [&](const char* name) {
                auto* item = page.item(name);
                return item ? item->mapToItem(root, QPointF(0, item->height())).y() : -1000.0;
            };
            // Each gap is the lower block's top minus the upper block's bottom: a hero ending at
            // 100 needs the details card to begin at 120.
            const double heroToDetails = top("tessory.user.profile-info") - bottom("tessory.user.profile-hero");
            const double detailsToNavigation = top("tessory.user.open-friends") - bottom("tessory.user.profile-info");
            // The navigation card has no name used here, so its edges are taken from its rows: the
            // friends row for the top, the sharing row for the bottom. The expected 22 is the
            // usual 20 plus the 2 further down.
            const double navigationToSignOut = top("tessory.user.logout") - bottom("tessory.user.open-sharing");
            expect(std::abs(heroToDetails - 20) < 0.5,
                   "the details card stands 20 below the hero (" + std::to_string(heroToDetails) + ")");
            expect(std::abs(detailsToNavigation - 20) < 0.5,
                   "the navigation card stands 20 below the details (" + std::to_string(detailsToNavigation) + ")");
            expect(std::abs(navigationToSignOut - 22) < 0.5,
                   "the sign-out stands 22 below the navigation (" + std::to_string(navigationToSignOut) + ")");
        }
        // Runs in the long form first, then in the short one, with the same numbers expected of
        // both.
        for (const bool compact : {false, true}) {
            // The short form packs the page's own rows, not the summary's: its blocks stay
            // 20 apart and each details row keeps 11 above and below.
            page.model->setCompactLogin(compact);
            page.view->grabWindow();
            auto* root = page.root();
            // Searches depth first for a visible item with exactly this text. It calls itself,
            // which a plain lambda cannot do by name, hence the std::function captured by
            // reference.
            const std::function<QQuickItem*(QQuickItem*, const QString&)> titledUnder =
                [&](QQuickItem* under, const QString& text) -> QQuickItem* {
                for (auto* item : under->childItems()) {
                    // An invisible item is skipped together with everything below it, so a hidden
                    // copy of a title cannot be measured.
                    if (!item->isVisible()) continue;
                    // Requiring a readOnly property picks out text edits and inputs. A plain Text
                    // that happens to show the same word has no such property and is passed over.
                    if (item->property("text").toString() == text && item->property("readOnly").isValid()) return item;
                    if (auto* found = titledUnder(item, text)) return found;
                }
                return nullptr;
            };
            const auto titled = [&](const QString& text) { return titledUnder(root, text); };
            auto* nameTitle = titled("Name");
            auto* emailTitle = titled("Email");
            auto* card = page.item("tessory.user.profile-info");
            expect(nameTitle && emailTitle && card, "the details card's titles are drawn");
            // A missing title has been reported just above. Going on to the next form avoids a
            // null pointer and still measures the other form.
            if (!nameTitle || !emailTitle || !card) continue;
            const double cardTop = card->mapToItem(root, QPointF(0, 0)).y();
            const double nameTop = nameTitle->mapToItem(root, QPointF(0, 0)).y();
            const double nameBottom = nameTitle->mapToItem(root, QPointF(0, nameTitle->height())).y();
            const double emailTop = emailTitle->mapToItem(root, QPointF(0, 0)).y();
            const std::string form = compact ? " in the short form" : "";
            expect(std::abs(nameTop - cardTop - 11) < 0.5,
                   "the first row stands 11 inside the card" + form + " (" + std::to_string(nameTop - cardTop) + ")");
            // The 22 between two titles is the 11 below the first row plus the 11 above the
            // second.
            expect(std::abs(emailTop - nameBottom - 22) < 0.5,
                   "two rows stand 22 apart" + form + " (" + std::to_string(emailTop - nameBottom) + ")");
            auto* hero = page.item("tessory.user.profile-hero");
            const double heroBottom = hero ? hero->mapToItem(root, QPointF(0, hero->height())).y() : -1000;
            expect(std::abs(cardTop - heroBottom - 20) < 0.5,
                   "the card stands 20 below the hero" + form + " (" + std::to_string(cardTop - heroBottom) + ")");
        }
        // The loop ends in the short form. The pictures and the steps that follow are meant for
        // the long one.
        page.model->setCompactLogin(false);
        {
            // A navigation row is an icon button: clear at rest, its plate lit under the pointer.
            const auto plateAlpha = [&] {
                // Minus one stands for a missing plate. It is near neither 0 nor 0.18, so absence
                // cannot pass for either state.
                auto* plate = page.item("tessory.user.open-friends.plate");
                return plate ? plate->property("color").value<QColor>().alphaF() : -1.0;
            };
            expect(std::abs(plateAlpha()) < 0.01, "the friends row is clear at rest");
            page.pointAt("tessory.user.open-friends");
            // Waited for instead of read once, because the pointer's move arrives through the
            // event queue and the plate may take some frames to reach its colour.
            page.waitFor([&] { return std::abs(plateAlpha() - 0.18) < 0.01; }, "the friends row lights under the pointer");
            page.save("account-friends-row-hovered-en");
            // Resting on the name moves the pointer off the row, and it also keeps the hover out
            // of the signed-in pictures that follow.
            page.pointAt("tessory.user.profile-name");
            page.waitFor([&] { return std::abs(plateAlpha()) < 0.01; }, "and goes clear when the pointer leaves");
            // The copy button is off until the personal ID is known, at 0.45.
            auto* copy = page.item("tessory.user.copy-id");
            expect(copy != nullptr && std::abs(copy->opacity() - 0.45) < 0.001, "the off copy button stands at 0.45");
        }
        page.save("account-signed-in-en");
        page.model->setEnglish(false);
        page.waitFor([&] { return page.item("tessory.user.open-sharing") != nullptr; }, "the summary in Chinese");
        page.save("account-signed-in-zh");
        page.model->setEnglish(true);

        // The controller, model and window are replaced while the stores and the service stay. No
        // code is typed again, so reaching the signed-in phase depends on what was stored.
        page.start();
        page.waitFor([&] { return page.model->phase() == "signedIn"; }, "a restart restores the session");
        const auto token = page.blobs->data.has_value();
        expect(token, "the session is stored");

        // The restored page loads on its own. Taking the service down during that would mix the
        // reload's failure with the sign-out's, so the reload has to end first.
        page.waitFor([&] { return !page.model->working(); }, "the page's reload ended");
        page.fake.setDown(true);
        page.click("tessory.user.logout");
        page.waitFor([&] { return page.model->state().revocationPending; }, "the server sign-out is pending");
        // The local sign-out does not wait for the service: the phase has already changed while
        // the revocation is still pending.
        expect(page.model->phase() == "signedOut", "signed out locally at once");
        // Being down does not make the fake forget its sessions. Exactly one also shows that the
        // restart went on with the first session instead of opening a second.
        expect(page.fake.activeSessionCount() == 1, "the service still holds the session");
        page.save("account-revocation-pending-en");
        page.fake.setDown(false);
        // The pass begun while the service was down has to finish before the retry is pressed, so
        // that the press starts a pass of its own against a service that answers.
        page.waitFor([&] { return !page.model->working(); }, "the sign-out's pass ended");
        page.click("tessory.user.action.retryRevocations");
        page.waitFor([&] { return !page.model->state().revocationPending; }, "the revocation went through");
        expect(page.fake.activeSessionCount() == 0, "the service ended the session");
        // One token in the list means that the failed attempt was not counted and that the retry
        // did not revoke the same token twice.
        expect(page.fake.revokedTokens().size() == 1, "revoked once");

        page.model->setEnglish(false);
        page.save("account-signed-out-zh");
    }
    return tessory::testing::xvfbChildFailures();
}

int driveUnconfigured(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        // A null controller and no retry callback: this pair gives the unconfigured page. With a
        // callback set, as in driveRetry, the page offers a retry instead.
        page.show(nullptr);
        page.waitFor([&] { return page.item("tessory.user.unconfigured") != nullptr; }, "the page says so");
        // The class spans U+4E00 to U+9FFF, the main block of Chinese characters. The wait above
        // matters here, since a missing item would read as empty text and pass.
        expect(!page.textOf("tessory.user.unconfigured").contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")),
               "English shows no Chinese");
        expect(page.item("tessory.user.email") == nullptr && page.item("tessory.user.start") == nullptr,
               "nothing to sign in with");
        page.save("account-unconfigured-en");
    }
    return tessory::testing::xvfbChildFailures();
}

int driveRetry(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        page.show(nullptr);
        // Both gates stay open for the whole drive, so the changes of loginFocus() checked further
        // down come from the page and the model and not from a gate closing.
        page.model->setFocusGates([] { return true; }, [] { return true; });
        // The host's stack fails once more, then it is built.
        int asked = 0;
        // The first press is counted and attaches nothing, as when the stack fails again. The
        // second attaches a controller to the model already on screen, so the sign-in has to
        // appear without a new page.
        page.model->setRetrySetup([&] {
            if (++asked == 2) page.model->attach(page.makeController());
        });
        page.waitFor([&] { return page.item("tessory.user.retry-setup") != nullptr; }, "the page offers a retry");
        expect(page.textOf("tessory.user.setup-unavailable") ==
                   QStringLiteral("Could not open secure account storage on this device."),
               "the page says the secure storage could not be opened");
        expect(page.item("tessory.user.email") == nullptr, "nothing to sign in with yet");
        page.save("account-setup-unavailable-en");
        page.model->setEnglish(false);
        page.waitFor([&] { return page.textOf("tessory.user.setup-unavailable") == QStringLiteral("暂时无法打开本机的安全账号存储。"); },
                     "the notice in Chinese");
        page.save("account-setup-unavailable-zh");
        page.model->setEnglish(true);
        page.click("tessory.user.retry-setup");
        page.waitFor([&] { return asked == 1; }, "the retry asks the host");
        // Checked only after the callback is known to have run; before that, the offer would still
        // be there whatever the page does on failure.
        expect(page.item("tessory.user.retry-setup") != nullptr, "a failed retry keeps the offer");
        page.click("tessory.user.retry-setup");
        page.waitFor([&] { return page.item("tessory.user.email") != nullptr; }, "the built stack's sign-in form");
        expect(page.item("tessory.user.retry-setup") == nullptr, "the offer is gone");
        // The count would be higher if one press asked the host more than once.
        expect(asked == 2, "asked once per press");
        page.waitFor([&] { return page.model->loginFocus() == QStringLiteral("tessory.user.email"); },
                     "the page on screen awaits the address");
        // A host that takes the model away makes the page leave it, and one
        // that gives it back makes the page appear again.
        page.root()->setProperty("account", QVariant::fromValue<QObject*>(nullptr));
        page.waitFor([&] { return page.model->loginFocus().isEmpty(); }, "the page left the model");
        page.root()->setProperty("account", QVariant::fromValue<QObject*>(page.model.get()));
        page.waitFor([&] { return page.model->loginFocus() == QStringLiteral("tessory.user.email"); },
                     "the page appears again with the model");
    }
    return tessory::testing::xvfbChildFailures();
}

// A sign-in started while the page is on screen (from another page over the
// same controller) leaves its empty e-mail field alone; the page takes the
// running sign-in's address into an empty field only when it appears, and a
// field holding text keeps it.
int driveAddressOnAppearing(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        // The drive keeps its own reference to the controller next to the model's. That is how it
        // plays the other page that starts a sign-in.
        auto controller = page.makeController();
        controller->restore();
        page.show(controller);
        page.waitFor([&] { return page.item("tessory.user.email") != nullptr; }, "the sign-in form");
        const std::string email = "ada@example.com";
        // Called on the controller directly, past the model, so the model's e-mail field has had
        // no part in it and is still empty.
        controller->start(email, "Tessory");
        page.waitFor([&] { return page.model->phase() == "awaitingCode"; }, "a code was sent");
        // Checked only after the model has seen the new phase. Before that, an empty field would
        // prove nothing.
        expect(page.model->email().isEmpty(), "a state change leaves the empty field alone");

        auto* root = page.root();
        // Taking the model away and giving it back makes the page leave and appear again without a
        // new window, and the model keeps its state throughout.
        root->setProperty("account", QVariant::fromValue<QObject*>(nullptr));
        root->setProperty("account", QVariant::fromValue<QObject*>(page.model.get()));
        page.waitFor([&] { return page.model->email().toStdString() == email; },
                     "appearing takes the running sign-in's address into the empty field");

        page.model->setEmail(QStringLiteral("grace@example.com"));
        root->setProperty("account", QVariant::fromValue<QObject*>(nullptr));
        root->setProperty("account", QVariant::fromValue<QObject*>(page.model.get()));
        // Gives anything queued by the reappearance a chance to run, so that an address filled in
        // late would show in the check below.
        QCoreApplication::processEvents();
        expect(page.model->email() == QStringLiteral("grace@example.com"), "a field holding text keeps it");
    }
    return tessory::testing::xvfbChildFailures();
}

// An icon environment whose buttons grow under the pointer, at once.
constexpr auto kGrowingIcons = R"(import QtQml
QtObject {
    property int revision: 0
    property bool expandedVisible: true
    property bool windowVisible: true
    function profileLook(avatar, active, enabled, rootVisible, contentVisible, windowVisible, hovered, pressed) {
        if (!active || !enabled || !hovered) return {scale: 1, offsetY: 0, brightness: 0, animates: false}
        return {scale: 1.025, offsetY: -1, brightness: 0.11, animates: false}
    }
    function glyphFeedbackChange(hoverBefore, pressBefore, hoverAfter, pressAfter) { return {key: "none", duration: 0} }
    function glyphFeedbackProgress(key, elapsed) { return 1 }
})";

// In the user card the sign-in's buttons move under the resting pointer as the
// card's other buttons do; on the account page itself they stay still.
int driveSignInButtonMotion(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        auto controller = page.makeController();
        controller->restore();
        page.show(controller);
        // Made with the view's own engine, because the page calls the object's functions and reads
        // the script values they return, and such values belong to one engine.
        QQmlComponent component(page.view->engine());
        component.setData(kGrowingIcons, QUrl("qrc:/tests/GrowingIcons.qml"));
        // The object from create() belongs to the caller. The page is given a plain pointer below
        // and takes no ownership.
        std::unique_ptr<QObject> icons(component.create());
        expect(icons != nullptr, "the stand-in icon environment: " + component.errorString().toStdString());
        if (!icons) return tessory::testing::xvfbChildFailures();
        page.root()->setProperty("icons", QVariant::fromValue(icons.get()));
        page.model->setEmail(QStringLiteral("ada@example.com"));
        for (const bool inCard : {true, false}) {
            page.model->setInWorkspaceCard(inCard);
            page.waitFor([&] { return page.item("tessory.user.start") != nullptr; }, "the Get code button");
            page.pointAt("tessory.user.start");
            const double expected = inCard ? 1.025 : 1;
            page.waitFor(
                [&] {
                    QCoreApplication::processEvents();
                    auto* start = page.item("tessory.user.start");
                    return start && std::abs(start->scale() - expected) < 1e-6;
                },
                inCard ? "Get code grows under the pointer in the user card" : "Get code stays still on the page");
            // Looked up once more after the wait, so that the message can name the scale actually
            // reached, or 0 if the button is gone.
            auto* start = page.item("tessory.user.start");
            expect(start && std::abs(start->scale() - expected) < 1e-6,
                   std::string(inCard ? "in the card" : "on the page") + ": Get code at scale " +
                       std::to_string(start ? start->scale() : 0));
            // A fixed screen position at the left edge, off the button. With the pointer gone, the
            // second round brings it onto the button anew instead of finding it already there.
            expect(std::system("xdotool mousemove 5 350") == 0, "the pointer leaves");
            page.waitFor(
                [&] {
                    QCoreApplication::processEvents();
                    auto* left = page.item("tessory.user.start");
                    return left && left->scale() == 1;
                },
                "Get code at rest once the pointer left");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

int driveRecoveryFeedback(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        page.start();
        // The notice has to be in place now, as this source cannot announce one later. Nothing is
        // stored in this run, so start() has brought up the signed-out page, where the feedback
        // belongs.
        const auto source = std::make_shared<NoticeSource>(profileviews::EditorNotice::savedNeedsLogin);
        page.model->setProfileSource(source);
        page.waitFor([&] { return page.item("tessory.user.profile-notice") != nullptr; },
                     "the recovery feedback shows above the sign-in");
        expect(page.textOf("tessory.user.profile-notice") == QStringLiteral("Profile saved. Sign in with your new email."),
               "it says the profile was saved and asks for the new address");
        QQuickItem* notice = page.item("tessory.user.profile-notice");
        QQuickItem* email = page.item("tessory.user.email");
        // Compared in window coordinates: the notice's lower edge must not be below the field's
        // upper edge. Touching is allowed.
        expect(notice && email && notice->mapToScene(QPointF(0, notice->height())).y() <=
                   email->mapToScene(QPointF(0, 0)).y(),
               "the notice stands above the e-mail field");
        // At least one load is asked for, since the page may appear to the editor more than once.
        // Leaving is counted exactly, further down.
        page.waitFor([&] { return source->appeared.load() > 0; }, "the feedback loads the editor on appearing");
        page.save("account-recovery-notice-en");
        page.model->setEnglish(false);
        page.waitFor([&] { return page.textOf("tessory.user.profile-notice") == QStringLiteral("资料已保存，请使用新邮箱重新登录。"); },
                     "the notice in Chinese");
        page.save("account-recovery-notice-zh");

        // The page left (the host takes its model away) leaves the editor's page.
        expect(source->left.load() == 0, "nothing left yet");
        page.root()->setProperty("account", QVariant::fromValue<QObject*>(nullptr));
        page.waitFor([&] { return source->left.load() == 1; }, "leaving the page leaves the editor's page");

        // Without an editor there is no feedback above the sign-in.
        page.root()->setProperty("account", QVariant::fromValue<QObject*>(page.model.get()));
        page.model->setProfileSource(nullptr);
        page.waitFor([&] { return page.item("tessory.user.email") != nullptr && page.item("tessory.user.profile-notice") == nullptr; },
                     "no feedback without an editor");
    }
    return tessory::testing::xvfbChildFailures();
}

int driveAnotherInstance(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        page.show(nullptr);
        // An empty callback is enough: the offer depends on a callback being set, and this drive
        // never presses it.
        page.model->setRetrySetup([] {});
        page.waitFor([&] { return page.item("tessory.user.retry-setup") != nullptr; }, "the page offers a retry");
        // The host then learns that another Tessory holds the storage.
        page.model->setAnotherInstanceRuns();
        page.waitFor([&] { return page.item("tessory.user.already-running") != nullptr; }, "the page says so");
        expect(page.textOf("tessory.user.already-running") ==
                   QStringLiteral("Tessory is already running on this device. Use your account in the Tessory that is "
                                  "open."),
               "the page says that Tessory already runs");
        expect(page.item("tessory.user.retry-setup") == nullptr && page.item("tessory.user.email") == nullptr,
               "no retry that cannot succeed, nothing to sign in with");
        // Audits the page alone with the default options; save() below audits the whole window
        // with an edge margin and a check for blank room.
        const auto auditEnglish = testing::auditLayout(page.root());
        expect(auditEnglish.empty(), testing::formatFindings("account-already-running-en", auditEnglish));
        page.save("account-already-running-en");
        page.model->setEnglish(false);
        page.waitFor(
            [&] {
                return page.textOf("tessory.user.already-running") ==
                    QStringLiteral("Tessory 已在本机运行，请在已打开的 Tessory 中使用你的账号。");
            },
            "the notice in Chinese");
        const auto auditChinese = testing::auditLayout(page.root());
        expect(auditChinese.empty(), testing::formatFindings("account-already-running-zh", auditChinese));
        page.save("account-already-running-zh");

        // A damaged lock file is said as what it is, with a retry.
        page.model->setEnglish(true);
        // This replaces the notice about another running Tessory on the same model. The fault
        // decides the wording, and the callback given along with it belongs to the retry, which is
        // offered again.
        page.model->setDamagedLock(useraccounts::LockFault::extraLinks, [] {});
        page.waitFor([&] { return page.item("tessory.user.damaged-lock") != nullptr; }, "the page names the lock");
        expect(page.textOf("tessory.user.damaged-lock") ==
                   QStringLiteral("The account storage's lock file main.lock has more than one hard link. This is not "
                                  "another running Tessory: mend or remove the file, then retry."),
               "the page says what is wrong with the lock file");
        expect(page.item("tessory.user.already-running") == nullptr && page.item("tessory.user.retry-setup") != nullptr,
               "not another Tessory, and a retry for once it is mended");
        page.save("account-damaged-lock-en");
        page.model->setEnglish(false);
        page.waitFor(
            [&] {
                return page.textOf("tessory.user.damaged-lock") ==
                    QStringLiteral("账号存储的锁文件 main.lock 有多个硬链接。这不是另一个正在运行的 Tessory：修复或删除该文件后重试。");
            },
            "the damaged lock in Chinese");
        page.save("account-damaged-lock-zh");
    }
    return tessory::testing::xvfbChildFailures();
}

// The field being typed in stays the same field while what the page shows
// around it changes (the button it enables, a refusal said and taken back):
// a field made anew under the typing loses what is typed until it has the
// focus again, and a loaded machine delivers keys in that gap.
int driveFieldKeptWhileTyping(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        page.start();
        page.click("tessory.user.email");
        // A QPointer turns null when its item is destroyed. A new field that happened to get the
        // old one's address could therefore not pass for it in the checks below.
        const QPointer<QQuickItem> field = page.item("tessory.user.email");
        // The keyboard focus is held by the input inside the field, so the two are followed
        // separately: the field could stay while its input is replaced.
        const QPointer<QQuickItem> input = page.item("tessory.user.email.input");
        expect(field && input, "the e-mail field is drawn");
        page.waitFor([&] { return input && input->hasActiveFocus(); }, "the click gave the field the focus");

        page.type("a", false);
        page.waitFor([&] { return page.model->email() == QStringLiteral("a"); }, "the first letter is typed");
        page.waitFor([&] { return page.item("tessory.user.start") && page.item("tessory.user.start")->isEnabled(); },
                     "the first letter enables the button");
        expect(field && page.item("tessory.user.email") == field.data(), "the button's change keeps the field");
        expect(input && input->hasActiveFocus(), "and its focus");

        // Refused as no address, the page says so; the next letter takes it back.
        page.click("tessory.user.start");
        // One letter was enough to enable the button but is not an address, so the press ends in a
        // refusal and no sign-in starts.
        page.waitFor([&] { return page.item("tessory.user.error") != nullptr; }, "the address is refused");
        expect(field && page.item("tessory.user.email") == field.data(), "the refusal keeps the field");
        // The press on the button may have taken the focus, so the field is clicked again. The
        // click lands at its centre, well past the single letter, which puts the cursor after "a",
        // and the next letter makes "ab".
        page.click("tessory.user.email");
        page.type("b", false);
        page.waitFor([&] { return page.item("tessory.user.error") == nullptr; }, "editing takes the refusal back");
        expect(field && page.item("tessory.user.email") == field.data(), "taking it back keeps the field");
        expect(page.model->email() == QStringLiteral("ab"), "every letter reached the field");
        expect(input && input->hasActiveFocus(), "which still has the focus");
    }
    return tessory::testing::xvfbChildFailures();
}

// The code's field in the user card's short form, where the address shows
// twice (above the field and in the feedback): the code typed keeps it.
int driveCodeFieldKeptInTheCard(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("account-page");
    {
        AccountPageUnderX page;
        page.start();
        // Both come after start(), because show() makes a new model and sets the long form again.
        page.model->setCompactLogin(true);
        page.model->setInWorkspaceCard(true);
        const std::string email = "ada@example.com";
        page.click("tessory.user.email");
        page.type(email, false);
        page.waitFor([&] { return page.model->email().toStdString() == email; }, "the address is typed");
        page.click("tessory.user.start");
        page.waitFor([&] { return page.model->phase() == "awaitingCode"; }, "a code was sent");
        page.click("tessory.user.code");
        // Taken after the click, so it is the field that will receive the digits.
        const QPointer<QQuickItem> field = page.item("tessory.user.code");
        expect(field != nullptr, "the code's field is drawn");
        page.type("2", false);
        page.waitFor([&] { return page.item("tessory.user.code-format") != nullptr; }, "the first digit brings the hint");
        // Typed with no new click. If the hint's arrival had replaced the field, this digit would
        // have nowhere to go and the code would stay "2".
        page.type("3", false);
        page.waitFor([&] { return page.model->code() == QStringLiteral("23"); }, "the next digit is typed");
        QCoreApplication::processEvents();
        expect(field && page.item("tessory.user.code") == field.data(), "the hint's coming and the digits keep the field");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(UserAccountPageXvfbTests, SignedOutAfterAnEmailChangeThePageSaysSoAboveItsSignInAndLeavingLeavesTheEditor) {
    // The drive runs in a child under Xvfb, and its failures come back as the one result checked
    // here. The list names the programs the drive needs, so xdotool is given for each drive that
    // clicks, points or types.
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveRecoveryFeedback, "account-page-xvfb", {"xdotool"}));
}

TEST(UserAccountPageXvfbTests, TheFieldBeingTypedInIsKeptWhileThePageChangesAroundIt) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveFieldKeptWhileTyping, "account-page-xvfb", {"xdotool"}));
}

TEST(UserAccountPageXvfbTests, TheCodesFieldIsKeptInTheUserCardsShortForm) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveCodeFieldKeptInTheCard, "account-page-xvfb", {"xdotool"}));
}

TEST(UserAccountPageXvfbTests, TheRunningSignInsAddressFillsAnEmptyFieldOnlyWhenThePageAppears) {
    // This drive works through the controller, the model and the page's properties alone, so it
    // needs no xdotool. If it ever clicks or types, the list has to name it.
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveAddressOnAppearing, "account-page-xvfb", {}));
}

TEST(UserAccountPageXvfbTests, AStorageHeldByAnotherTessorySaysSoWithoutARetry) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveAnotherInstance, "account-page-xvfb", {}));
}

TEST(UserAccountPageXvfbTests, AStackThatCouldNotBeBuiltIsOfferedAgainUntilTheSignInShows) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveRetry, "account-page-xvfb", {"xdotool"}));
}

TEST(UserAccountPageXvfbTests, TheSignInsButtonsMoveUnderThePointerInTheUserCardOnly) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveSignInButtonMotion, "account-page-xvfb", {"xdotool"}));
}

TEST(UserAccountPageXvfbTests, SignsInWithTheMailedCodeRestoresAndRevokesOnceTheServiceIsBack) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveSignIn, "account-page-xvfb", {"xdotool"}));
}

TEST(UserAccountPageXvfbTests, WithoutAServiceThePageSaysSoAndOffersNothing) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveUnconfigured, "account-page-xvfb", {}));
}

} // namespace
} // namespace tessory::app

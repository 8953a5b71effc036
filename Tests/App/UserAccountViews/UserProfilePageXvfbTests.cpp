// The profile page and the workspace business card under Xvfb, driven by
// xdotool, over a real controller and profile editor, the real client and the
// stateful fake service over HTTPS, with the real session and pending vaults:
// a rename; a PNG dropped on the card (a real drag from another window) is
// read, normalised and saved; the e-mail address changes with the code sent
// to each address, taken from the fake's outbox; and a change whose process
// dies between the confirmation and the commit shows as needing recovery at
// the next start and is reconciled with the check. English mode shows no
// Chinese.

#include "UserAccountViews/model/ControllerProfilePageSource.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"
#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"
#include "UserAccountViews/model/WorkspaceBusinessCardModel.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "AccessibleFieldReading.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "ShownHelpTip.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDrag>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tessory::app {
namespace {

using namespace tessory::useraccounts;
using profileviews::ControllerProfilePageSource;
using profileviews::ProfileEntry;
using tessory::testing::expect;
using tessory::testing::shownHelpTip;
using tessory::testing::FakeAccountService;

// The pending vault of a process that dies right after it wrote a step: the
// step is stored, nothing after it is sent.
class DyingPendingVault final : public ProfilePendingVault {
public:
    explicit DyingPendingVault(std::shared_ptr<ProfilePendingVault> inner) : inner_(std::move(inner)) {}
    ProfilePendingSnapshot load() override { return inner_->load(); }
    ProfilePendingSnapshot replace(const ProfilePendingRecord* record, const ProfilePendingReceipt* receipt,
                                   std::optional<platform::Uuid> expectedRevision) override {
        if (dead) throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
        auto snapshot = inner_->replace(record, receipt, expectedRevision);
        if (record && dieAfter && record->stage == *dieAfter) {
            dead = true;
            throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
        }
        return snapshot;
    }
    std::optional<ProfilePendingStage> dieAfter;
    bool dead = false;

private:
    std::shared_ptr<ProfilePendingVault> inner_;
};

// Starts a drag of its URLs when pressed, as a file manager does.
class FileDragSource final : public QRasterWindow {
public:
    QList<QUrl> urls;
    int drags = 0;

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDrag drag(this);
        drag.setMimeData(data);
        drag.exec(Qt::CopyAction);
        ++drags;
    }
};

bool showsChinese(QQuickItem* root) {
    static const QRegularExpression chinese("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]");
    if (!root) return false;
    if (root->isVisible()) {
        const QVariant text = root->property("text");
        if (text.isValid() && text.toString().contains(chinese)) return true;
    }
    for (auto* child : root->childItems())
        if (showsChinese(child)) return true;
    return false;
}

// Whether a visible item of the tree shows exactly this text.
bool showsText(QQuickItem* root, const QString& text) {
    if (!root || !root->isVisible()) return false;
    if (root->property("text").toString() == text) return true;
    for (auto* child : root->childItems())
        if (showsText(child, text)) return true;
    return false;
}

struct ProfileUnderX {
    FakeAccountService fake;
    std::shared_ptr<MemoryProtectedBlobStorage> blobs = std::make_shared<MemoryProtectedBlobStorage>();
    std::shared_ptr<MemoryQuarantineStorage> fences = std::make_shared<MemoryQuarantineStorage>();
    std::shared_ptr<MemoryProtectedBlobStorage> pendingBlobs = std::make_shared<MemoryProtectedBlobStorage>();
    platform::Uuid deviceID = platform::Uuid::random();
    std::shared_ptr<DyingPendingVault> pending;
    std::shared_ptr<UserAccountController> controller;
    std::shared_ptr<ControllerProfilePageSource> source;
    std::unique_ptr<WorkspaceBusinessCardModel> cardModel;
    std::unique_ptr<UserProfilePageModel> pageModel; // the full page
    std::unique_ptr<UserProfilePageModel> cardPageModel; // the card form, opened by the card
    std::unique_ptr<QQuickView> cardView, pageView, cardPageView;
    bool claimed = false;
    // What the file chooser of the full page answers.
    std::optional<QString> chosenAvatar;

    static const DEV2StagingScope& scope() {
        static const DEV2StagingScope staging("https://staging.tessory.test", AccountEnvironment::dev2());
        return staging;
    }

    // A new controller, editor and views over the same stores: an application start.
    void start() {
        cardPageView.reset();
        cardView.reset();
        pageView.reset();
        cardPageModel.reset();
        cardModel.reset();
        pageModel.reset();
        source.reset();
        controller.reset();
        auto client = tessory::testing::accountClientOver(fake);
        auto vault = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(), blobs, fences);
        pending = std::make_shared<DyingPendingVault>(
            std::make_shared<AtomicProfilePendingVault>(scope(), deviceID, pendingBlobs));
        controller = std::make_shared<UserAccountController>(client, vault, AccountEnvironment::dev2(), deviceID,
                                                             platform::SystemClock::shared(),
                                                             UserAccountController::StorageReset{}, pending);
        controller->restore();
        source = std::make_shared<ControllerProfilePageSource>(controller, true);
        pageModel = std::make_unique<UserProfilePageModel>(source);
        pageModel->setEnglish(true);
        pageModel->setShowsSocialNavigation(true);
        pageModel->setAvatarChooser([this](bool, auto chosen) { chosen(chosenAvatar); });
        cardModel = std::make_unique<WorkspaceBusinessCardModel>(source, [this](ProfileEntry entry) {
            openCardForm(std::move(entry));
            return true;
        });
        cardModel->setEnglish(true);
        cardView = show("qrc:/tessory/Views/WorkspaceUserBusinessCard.qml", "card", cardModel.get(), 0, 300, 150);
        pageView = show("qrc:/tessory/Views/UserProfilePage.qml", "profile", pageModel.get(), 180, 420, 520);
    }

    // The margin a view's host keeps around it in the panel.
    static constexpr int kMargin = 12;
    // Shows the view `width` by `height`, kept `kMargin` in from its window's
    // edges, the window at (x, y).
    std::unique_ptr<QQuickView> show(const char* url, const char* property, QObject* model, int y, int width,
                                     int height, int x = 0) {
        auto view = std::make_unique<QQuickView>();
        tessory::testing::showFramedPage(*view, {{property, QVariant::fromValue(model)}}, QUrl(url),
                                         width + 2 * kMargin, height + 2 * kMargin, kMargin, y);
        view->setX(x);
        view->requestActivate();
        waitFor([&] { return view->isExposed(); }, std::string("shown: ") + url);
        return view;
    }

    // The card asked for its profile page: the card form claims the entry once.
    void openCardForm(ProfileEntry entry) {
        cardPageView.reset();
        cardPageModel = std::make_unique<UserProfilePageModel>(source);
        cardPageModel->setEnglish(true);
        cardPageModel->setInWorkspaceCard(true);
        claimed = false;
        cardPageModel->setWorkspaceEntry(std::move(entry), [this] { return !std::exchange(claimed, true); });
        cardPageView = show("qrc:/tessory/Views/UserProfilePage.qml", "profile", cardPageModel.get(), 300, 300, 200, 460);
    }

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        const bool held = tessory::testing::waitUntil(condition, what);
        if (!held && pageModel) std::fprintf(stderr, "  with the page in %s\n", describe().c_str());
        return held;
    }

    std::string describe() {
        const auto& editor = pageModel->snapshot().editor;
        return "mode " + mode() + (editor.busy ? " busy" : "") + (editor.hasPending ? " pending" : "") +
               (editor.error ? " error " + std::string(toString(*editor.error)) : "") +
               (editor.readError ? " readError " + std::string(toString(*editor.readError)) : "");
    }

    QQuickItem* item(QQuickView* view, const char* name) {
        return view ? tessory::testing::findItem(view->rootObject(), name) : nullptr;
    }

    void click(QQuickView* view, const char* name) {
        // A press drawn before the editor's last publication is dropped as stale: press what is drawn now.
        waitFor([&] { return idle() && (!cardPageModel || !cardPageModel->working()); }, "the page is idle");
        QQuickItem* target = nullptr;
        waitFor(
            [&] {
                target = item(view, name);
                const QVariant live = target ? target->property("live") : QVariant();
                return target && target->isVisible() && target->isEnabled() && (!live.isValid() || live.toBool());
            },
            std::string("ready: ") + name);
        if (!target) return;
        view->grabWindow();
        target = item(view, name);
        if (!target) return;
        const QPoint global = centre(view, target);
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
        expect(std::system(command.c_str()) == 0, "xdotool clicked " + std::string(name));
        QCoreApplication::processEvents();
    }

    // Rests the pointer on the item's centre, clicking nothing.
    void pointAt(QQuickView* view, const char* name) {
        view->grabWindow();
        auto* target = item(view, name);
        expect(target != nullptr, std::string("found ") + name);
        if (!target) return;
        const QPoint global = centre(view, target);
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y());
        expect(std::system(command.c_str()) == 0, "xdotool pointed at " + std::string(name));
        QCoreApplication::processEvents();
    }

    QPoint centre(QQuickView* view, QQuickItem* target) {
        const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        return view->mapToGlobal(middle.toPoint());
    }

    // Replaces a field's text with `text` as a user does.
    void retype(QQuickView* view, const char* field, const std::string& text, bool enter = false) {
        click(view, field);
        const std::string command = "xdotool key ctrl+a BackSpace && xdotool type --delay 1 '" + text + "'" +
                                    (enter ? " && xdotool key Return" : "");
        expect(std::system(command.c_str()) == 0, "xdotool typed " + text);
    }

    QString textOf(QQuickView* view, const char* name) {
        QQuickItem* found = item(view, name);
        return found ? found->property("text").toString() : QString();
    }

    // Each state pictured is laid out whole: no text cut, nothing outside
    // its card, no two rows over each other, no text too small.
    void save(QQuickView* view, const std::string& name) {
        if (!view) return;
        QCoreApplication::processEvents();
        view->grabWindow();
        testing::LayoutAuditOptions options;
        options.edgeMargin = 8;
        const auto findings = testing::auditLayout(view->rootObject(), options);
        expect(findings.empty(), testing::formatFindings(name, findings));
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        // A canvas (an icon) paints in a frame of the window's own: a moment
        // of frames, then the picture.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        tessory::testing::waitUntil(
            [&] {
                view->requestUpdate();
                return std::chrono::steady_clock::now() >= until;
            },
            "a moment of frames");
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view->grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }

    // Both languages of the page and the card.
    void saveBoth(const std::string& name) {
        save(pageView.get(), "profile-" + name + "-en");
        save(cardView.get(), "profile-card-" + name + "-en");
        pageModel->setEnglish(false);
        cardModel->setEnglish(false);
        save(pageView.get(), "profile-" + name + "-zh");
        save(cardView.get(), "profile-card-" + name + "-zh");
        pageModel->setEnglish(true);
        cardModel->setEnglish(true);
    }

    // The colour drawn at a fraction of the item's width and height.
    QColor colourAt(QQuickView* view, QQuickItem* target, double x, double y) {
        const QImage frame = view->grabWindow();
        const QPointF at = target->mapToScene(QPointF(target->width() * x, target->height() * y)) * frame.devicePixelRatio();
        return frame.pixelColor(at.toPoint());
    }
    static bool isRed(const QColor& colour) { return colour.red() > 150 && colour.green() < 90 && colour.blue() < 90; }

    std::string mode() { return pageModel->mode().toStdString(); }
    bool idle() { return !pageModel->working() && !pageModel->snapshot().editor.busy; }
};

int driveProfile(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "profile-page";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        ProfileUnderX x;
        const std::string email = "ada@example.com";
        x.start();
        x.controller->start(email, "Tessory");
        x.controller->verify(x.fake.latestCode(email).value_or(""));
        expect(x.controller->state().phase == AccountPhase::signedIn, "signed in");
        // The profile views are built for a signed-in account.
        x.start();
        x.waitFor([&] { return x.controller->state().phase == AccountPhase::signedIn; }, "the session is restored");
        x.waitFor([&] { return x.cardModel->shows(); }, "the card shows the signed-in user");
        x.waitFor([&] { return x.textOf(x.cardView.get(), "tessory.user.card-name") == "ada"; }, "the card names ada");
        x.waitFor([&] { return x.textOf(x.cardView.get(), "tessory.user.card-friend-code").size() == 8; },
                  "the card shows the personal ID");
        {
            // The code is medium, monospaced, on one line, shrinking to 0.82 at most;
            // the copy button draws the catalogue's copy picture.
            auto* code = x.item(x.cardView.get(), "tessory.user.card-friend-code");
            expect(code->property("font").value<QFont>().weight() == QFont::Medium, "the personal ID is medium");
            // The name and the action labels are semibold, as every semibold text of the card:
            // asked as bold, so that their Chinese is drawn bold beside the bold Latin.
            expect(x.item(x.cardView.get(), "tessory.user.card-name")->property("font").value<QFont>().weight() ==
                       QFont::Bold,
                   "the card's name is semibold");
            const auto edit = x.item(x.cardView.get(), "tessory.user.edit-profile")->findChildren<QQuickItem*>();
            expect(std::any_of(edit.begin(), edit.end(),
                               [](QQuickItem* label) {
                                   return !label->property("text").toString().isEmpty() &&
                                       label->property("font").value<QFont>().weight() == QFont::Bold;
                               }),
                   "the edit button's label is semibold");
            expect(code->property("fontSizeMode").toInt() == 1 /* HorizontalFit */ &&
                       code->property("minimumPixelSize").toInt() == 10,
                   "the personal ID shrinks to 0.82 of its size at most");
            auto* copy = x.item(x.cardView.get(), "tessory.user.copy-friend-code");
            const auto icons = copy->findChildren<QQuickItem*>();
            expect(std::any_of(icons.begin(), icons.end(),
                               [](QQuickItem* icon) {
                                   return icon->property("symbol").toString() == "document.on.document" &&
                                          !icon->property("strokes").toList().isEmpty();
                               }),
                   "the copy button draws the copy picture");
        }
        expect(x.textOf(x.cardView.get(), "tessory.user.card-email").remove('\n').toStdString() == email,
               "the e-mail fits the card");
        x.waitFor([&] { return x.item(x.pageView.get(), "tessory.user.profile-hero") != nullptr && x.idle(); },
                  "the full page is loaded");
        expect(!showsChinese(x.pageView->rootObject()) && !showsChinese(x.cardView->rootObject()),
               "English shows no Chinese");
        x.saveBoth("signed-in");
        {
            // The full page's navigation rows end in the catalogue's chevron at 14.
            auto* chevron = x.item(x.pageView.get(), "tessory.user.open-friends.chevron");
            expect(chevron != nullptr && chevron->width() == 14 && !chevron->property("strokes").toList().isEmpty(),
                   "the friends row's chevron at 14");
            // A navigation row is an icon button: clear at rest, its plate lit under the pointer.
            const auto plateAlpha = [&] {
                auto* plate = x.item(x.pageView.get(), "tessory.user.open-friends.plate");
                return plate ? plate->property("color").value<QColor>().alphaF() : -1.0;
            };
            expect(std::abs(plateAlpha()) < 0.01, "the friends row is clear at rest");
            x.pointAt(x.pageView.get(), "tessory.user.open-friends");
            x.waitFor([&] { return std::abs(plateAlpha() - 0.18) < 0.01; }, "the friends row lights under the pointer");
            x.pointAt(x.pageView.get(), "tessory.user.profile-hero");
            x.waitFor([&] { return std::abs(plateAlpha()) < 0.01; }, "and goes clear when the pointer leaves");
        }

        // Rename.
        x.click(x.pageView.get(), "tessory.user.edit-profile");
        x.waitFor([&] { return x.mode() == "editing"; }, "editing begins");
        const QPointer<QQuickItem> nameField = x.item(x.pageView.get(), "tessory.user.display-name");
        x.retype(x.pageView.get(), "tessory.user.display-name", "Ada Lovelace");
        x.waitFor([&] { return x.pageModel->displayName() == "Ada Lovelace"; }, "the new name is typed");
        // What the typing changes around the field (the save it allows) keeps
        // the field typed in: one made anew loses the keys until it has the focus.
        expect(nameField && x.item(x.pageView.get(), "tessory.user.display-name") == nameField.data(),
               "the field typed in is kept while the form changes around it");
        x.saveBoth("editing");
        x.click(x.pageView.get(), "tessory.user.save-profile");
        x.waitFor([&] { return x.mode() == "viewing" && x.idle(); }, "the rename is saved");
        x.waitFor([&] { return x.fake.profileOf(email) && x.fake.profileOf(email)->displayName == "Ada Lovelace"; },
                  "the service holds the new name");
        x.waitFor([&] { return x.textOf(x.cardView.get(), "tessory.user.card-name") == "Ada Lovelace"; },
                  "the card shows the new name");

        // A PNG dropped on the card's avatar opens the card form, which reads it into the draft.
        QImage picture(96, 64, QImage::Format_RGBA8888);
        picture.fill(QColor(200, 40, 40));
        const auto png = folder / "portrait.png";
        expect(picture.save(QString::fromStdString(png.string()), "PNG"), "the picture is written");
        FileDragSource dragSource;
        dragSource.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        dragSource.setGeometry(600, 20, 100, 100);
        dragSource.urls = {QUrl::fromLocalFile(QString::fromStdString(png.string()))};
        dragSource.show();
        x.waitFor([&] { return dragSource.isExposed(); }, "the drag source is shown");
        x.cardView->grabWindow();
        const QPoint from = dragSource.mapToGlobal(QPoint(50, 50));
        const QPoint to = x.centre(x.cardView.get(), x.item(x.cardView.get(), "tessory.user.card-choose-avatar"));
        const auto xy = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
        QStringList steps = QStringList{"mousemove"} + xy(from) + QStringList{"sleep", "0.2", "mousedown", "1"};
        for (int step = 1; step <= 4; ++step)
            steps += QStringList{"sleep", "0.15", "mousemove"} + xy(from + (to - from) * step / 4);
        steps += QStringList{"sleep", "0.2", "mousemove"} + xy(to + QPoint(1, 1)) +
                 QStringList{"sleep", "0.3", "mouseup", "1"};
        QProcess xdotool;
        xdotool.start("xdotool", steps);
        x.waitFor([&] { return xdotool.state() == QProcess::NotRunning && dragSource.drags > 0; }, "the drag ends");
        x.waitFor([&] { return x.cardPageModel != nullptr; }, "the card opened its profile form");
        if (x.cardPageModel) {
            x.waitFor([&] { return x.pageModel->snapshot().avatarPixels.has_value() && x.idle(); },
                      "the dropped picture is normalised into the draft");
            expect(!x.cardPageModel->avatarFileError(), "the file was read");
            x.waitFor(
                [&] {
                    auto* picture = x.item(x.cardPageView.get(), "tessory.user.avatar-image");
                    return picture && picture->isVisible() && x.isRed(x.colourAt(x.cardPageView.get(), picture, 0.5, 0.5));
                },
                "the card form shows the dropped picture");
            x.save(x.cardPageView.get(), "profile-card-form-avatar-en");
            x.click(x.cardPageView.get(), "tessory.user.save-profile");
            x.waitFor([&] { return x.mode() == "viewing" && x.idle(); }, "the avatar is saved");
            x.waitFor([&] { return x.fake.profileOf(email) && x.fake.profileOf(email)->avatarPng.has_value(); },
                      "the service holds the avatar");
            // The stored avatar fills the card's circle: red at its middle,
            // the card's own colours outside the circle's rim.
            x.waitFor(
                [&] {
                    auto* picture = x.item(x.cardView.get(), "tessory.user.card-avatar-image");
                    return picture && picture->isVisible() && x.isRed(x.colourAt(x.cardView.get(), picture, 0.5, 0.5)) &&
                           x.isRed(x.colourAt(x.cardView.get(), picture, 0.5, 0.1)) &&
                           !x.isRed(x.colourAt(x.cardView.get(), picture, 0.03, 0.03));
                },
                "the card shows the stored avatar");
            x.cardPageView.reset();
            x.cardPageModel.reset();
        }

        // The e-mail address changes with a code to each address.
        const std::string newEmail = "ada.lovelace@example.org";
        x.click(x.pageView.get(), "tessory.user.edit-profile");
        x.waitFor([&] { return x.mode() == "editing"; }, "editing begins again");
        x.retype(x.pageView.get(), "tessory.user.profile-email", newEmail);
        x.waitFor([&] { return x.pageModel->email().toStdString() == newEmail; }, "the new address is typed");
        x.click(x.pageView.get(), "tessory.user.save-profile");
        x.waitFor([&] { return x.mode() == "confirmCurrent" && x.idle(); }, "a code went to the current address");
        x.saveBoth("confirm-current");
        const auto oldCode = x.fake.latestCode(email).value_or("");
        {
            // Confirm waits for eight bytes, but Return hands over whatever is
            // typed and empties the field; the editor judges the code.
            const auto confirmLive = [&] {
                auto* confirm = x.item(x.pageView.get(), "tessory.user.action.submitCode");
                return confirm && confirm->property("live").toBool();
            };
            const QString refused = "Check the name or 8-digit code.";
            const struct {
                std::string typed;
                bool confirmOn;
                bool byReturn;
            } refusedCodes[] = {{oldCode.substr(0, 7), false, true}, {"abcdefgh", true, false}};
            for (const auto& c : refusedCodes) {
                const QPointer<QQuickItem> codeField = x.item(x.pageView.get(), "tessory.user.profile-code");
                x.retype(x.pageView.get(), "tessory.user.profile-code", c.typed);
                x.waitFor([&] { return x.pageModel->code().toStdString() == c.typed; }, "typed " + c.typed);
                // Confirm coming on under the typing keeps the field typed in.
                expect(codeField && x.item(x.pageView.get(), "tessory.user.profile-code") == codeField.data(),
                       "the code's field is kept while " + c.typed + " is typed");
                expect(confirmLive() == c.confirmOn, "Confirm " + std::string(c.confirmOn ? "on" : "off") + " for " + c.typed);
                if (c.byReturn) expect(std::system("xdotool key Return") == 0, "Return pressed");
                else x.click(x.pageView.get(), "tessory.user.action.submitCode");
                x.waitFor([&] { return x.pageModel->code().isEmpty() && x.idle() && showsText(x.pageView->rootObject(), refused); },
                          "the editor refuses " + c.typed + " and the field is emptied");
                expect(x.mode() == "confirmCurrent" && x.textOf(x.pageView.get(), "tessory.user.profile-code").isEmpty(),
                       "the page still asks for the current address's code, its field empty");
            }
        }
        x.retype(x.pageView.get(), "tessory.user.profile-code", oldCode, true);
        x.waitFor([&] { return x.mode() == "sendNew" && x.idle(); }, "the current address is confirmed");
        x.click(x.pageView.get(), "tessory.user.send-new-code");
        x.waitFor([&] { return x.mode() == "confirmNew" && x.idle(); }, "a code went to the new address");
        x.retype(x.pageView.get(), "tessory.user.profile-code", x.fake.latestCode(newEmail).value_or(""));
        x.waitFor([&] { return x.pageModel->code().size() == 8; }, "the second code is typed");
        {
            // Assistive technologies read the code field by its name and as its
            // dots: nothing in it gives them the typed code.
            const auto reading = tessory::testing::readAccessibleField(
                x.item(x.pageView.get(), "tessory.user.profile-code"), "8-digit code", x.pageModel->code());
            expect(reading.named, "the profile's code field is named by its placeholder");
            expect(!reading.givesSecret, "the profile's code field gives assistive technologies the code in clear");
        }
        x.click(x.pageView.get(), "tessory.user.action.submitCode");
        x.waitFor([&] { return x.mode() == "viewing" && x.idle() && !x.pageModel->snapshot().editor.hasPending; },
                  "the change is committed");
        x.waitFor([&] { return x.fake.profileOf(newEmail).has_value(); }, "the service holds the new address");
        x.waitFor([&] { return x.textOf(x.pageView.get(), "tessory.user.profile-notice") == "Profile saved."; },
                  "the page says the profile was saved");

        // The notice says itself whole under the resting pointer.
        x.pointAt(x.pageView.get(), "tessory.user.profile-notice");
        x.waitFor([&] { return shownHelpTip(x.pageView->contentItem()) == "Profile saved."; },
                  "the notice's help shows under the pointer");

        x.saveBoth("saved");
        // A chosen file that cannot be read is said under the edit until the
        // next read or the edit's end: none of the page's buttons clears it.
        {
            const auto notes = folder / "notes.txt";
            std::FILE* file = std::fopen(notes.c_str(), "w");
            expect(file != nullptr, "the notes are written");
            if (file) {
                std::fputs("not a picture", file);
                std::fclose(file);
            }
            x.chosenAvatar = QUrl::fromLocalFile(QString::fromStdString(notes.string())).toString();
            const QString unreadable = "Could not read the selected image.";
            x.click(x.pageView.get(), "tessory.user.edit-profile");
            x.waitFor([&] { return x.mode() == "editing" && x.idle(); }, "editing begins for the avatar");
            x.click(x.pageView.get(), "tessory.user.choose-avatar");
            x.waitFor([&] { return x.pageModel->avatarFileError() && showsText(x.pageView->rootObject(), unreadable); },
                      "the page says the chosen file could not be read");
            x.saveBoth("avatar-unreadable");
            x.click(x.pageView.get(), "tessory.user.remove-avatar");
            x.waitFor([&] { return x.pageModel->snapshot().avatarRemovalRequested; }, "the avatar's removal is asked");
            expect(x.pageModel->avatarFileError() && showsText(x.pageView->rootObject(), unreadable),
                   "Remove avatar leaves the line");
            x.click(x.pageView.get(), "tessory.user.cancel-profile");
            x.waitFor([&] { return x.mode() == "viewing" && x.idle(); }, "the edit is cancelled");
            x.waitFor([&] { return !showsText(x.pageView->rootObject(), unreadable); }, "the edit's end clears the line");
            x.chosenAvatar.reset();
        }
        // A change whose process dies between the last confirmation and the commit.
        const std::string third = "countess@example.net";
        x.click(x.pageView.get(), "tessory.user.edit-profile");
        x.waitFor([&] { return x.mode() == "editing"; }, "a third edit begins");
        x.retype(x.pageView.get(), "tessory.user.profile-email", third);
        x.waitFor([&] { return x.pageModel->email().toStdString() == third; }, "the third address is typed");
        x.click(x.pageView.get(), "tessory.user.save-profile");
        x.waitFor([&] { return x.mode() == "confirmCurrent" && x.idle(); }, "a code went to the second address");
        x.retype(x.pageView.get(), "tessory.user.profile-code", x.fake.latestCode(newEmail).value_or(""), true);
        x.waitFor([&] { return x.mode() == "sendNew" && x.idle(); }, "the second address is confirmed");
        x.click(x.pageView.get(), "tessory.user.send-new-code");
        x.waitFor([&] { return x.mode() == "confirmNew" && x.idle(); }, "a code went to the third address");
        x.pending->dieAfter = ProfilePendingStage::commit;
        x.retype(x.pageView.get(), "tessory.user.profile-code", x.fake.latestCode(third).value_or(""), true);
        x.waitFor([&] { return x.pending->dead && x.idle(); }, "the process dies with the commit stored, unsent");

        x.start();
        x.waitFor([&] { return x.mode() == "recoveryRequired" && x.idle(); },
                  "the next start shows the change as needing recovery");
        expect(x.pageModel->snapshot().editor.hasPending, "the change is pending");
        {
            // The card's edit button is off, its label black at 0.85 on the accent
            // as when it is on, the whole button faded, no further than its label
            // reads on its plate.
            auto* edit = x.item(x.cardView.get(), "tessory.user.edit-profile");
            expect(edit && !edit->property("live").toBool() &&
                       std::abs(edit->opacity() - tessory::app::profileviews::prominentOffOpacity()) < 0.01 &&
                       edit->opacity() > 0.45 && edit->opacity() < 1,
                   "a pending change turns the card's edit button off");
            const auto labels = edit ? edit->findChildren<QQuickItem*>() : QList<QQuickItem*>();
            expect(std::any_of(labels.begin(), labels.end(),
                               [](QQuickItem* label) {
                                   const auto colour = label->property("color").value<QColor>();
                                   return !label->property("text").toString().isEmpty() && colour.red() == 0 &&
                                       colour.green() == 0 && colour.blue() == 0 &&
                                       std::abs(colour.alphaF() - 0.85) < 0.01;
                               }),
                   "the off edit button's label is black at 0.85");
            // Off, it still says what it would do, under the pointer and to
            // assistive technologies; why it is off the recovery feedback
            // says where the card stands with it ("Check last save").
            x.pointAt(x.cardView.get(), "tessory.user.edit-profile");
            x.waitFor([&] { return shownHelpTip(x.cardView->contentItem()) == "Edit profile"; },
                      "the off edit button shows its help under the pointer");
            QString described;
            for (const QObject* child : edit ? edit->children() : QObjectList())
                if (child->inherits("QQuickAccessibleAttached")) described = child->property("description").toString();
            expect(described == "Edit profile", "the off edit button tells its help to assistive technologies");
            // The pointer off to the window's corner, where nothing has help.
            expect(std::system("xdotool mousemove 0 0") == 0, "the pointer leaves the card");
            x.waitFor([&] { return shownHelpTip(x.cardView->contentItem()).isEmpty(); }, "the help goes");
        }
        x.saveBoth("recovery-required");
        x.click(x.pageView.get(), "tessory.user.action.checkPending");
        x.waitFor([&] { return x.idle() && !x.pageModel->snapshot().editor.hasPending; }, "the check reconciles it");
        x.waitFor([&] { return !x.textOf(x.pageView.get(), "tessory.user.profile-notice").isEmpty(); },
                  "the page says how it ended");
        expect(x.textOf(x.pageView.get(), "tessory.user.profile-notice") == "Profile changes cancelled.",
               "a commit the service never saw is cancelled");
        expect(x.fake.profileOf(newEmail).has_value() && !x.fake.profileOf(third).has_value(),
               "the address stays the second one");
        x.saveBoth("recovered");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(UserProfilePageXvfbTests, RenamesTakesADroppedPngChangesTheEmailAndReconcilesAfterARestart) {
    ASSERT_TRUE(tessory::testing::onPath("xdotool"));
    tessory::testing::TemporaryDirectory folder("profile-page-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveProfile, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app

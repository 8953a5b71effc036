// The profile views under Xvfb, driven by xdotool, over a scripted stand-in
// for the controller and editor: the card in both layouts; the compact pages'
// tabs and the sign-out asked for, confirmed and carried out; the avatar
// chosen through the chooser and read into the draft; a file dropped on the
// card form's avatar page by a real drag from another window; an unreadable
// file shown as such; every form drawn in both languages, and English showing
// no Chinese; the card's buttons moving under the real pointer and its avatar
// casting its accent shadow.

#include "UserAccountViews/model/StableProfileSectionModel.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"
#include "UserAccountViews/model/WorkspaceBusinessCardModel.hpp"

#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "ShownHelpTip.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QDrag>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tessory::app {
namespace {

using namespace profileviews;
using tessory::testing::expect;
using tessory::testing::shownHelpTip;

// The controller and the editor as a script: operations change the snapshot
// as the real ones would on their happy paths and are counted.
class StandInSource final : public ProfilePageSource {
public:
    // The starting point shared by the drivers: signed in, the presentation authenticated and an
    // authority of generation 1 for the same user ID as the profile. The cards and pages need
    // these together, so a driver that wants another state edits one of them through change()
    // rather than building a second source.
    StandInSource() {
        // The texts here are read back by the checks, so they change together. The address is long
        // enough to take two lines on the wide card and to need the full view on the narrow one;
        // the name is expected as its own help tip, and the address letter for letter on the
        // clipboard.
        useraccounts::UserProfile ada{"0b7e6a3c-5d4f-4a1b-9c2d-3e4f5a6b7c8d", "qv_0123456789abcdef0123456789abcdef",
                                      "Ada Lovelace", "ada.lovelace@analytical-engine.example.org", 3};
        state_.account.setProfile(ada);
        // The account tab is expected to show this code as "ABCDEFGH", that is without its first
        // group and its hyphens, so the check there fails if the code changes alone.
        state_.account.profileDetails = useraccounts::UserProfileDetails{ada, "QV-ABCD-EFGH", std::nullopt};
        state_.account.phase = useraccounts::AccountPhase::signedIn;
        // The middle value is random, so two sources do not share an authority even though they
        // have the same user and generation. Drivers make a new session out of this one by adding
        // 1 to the generation.
        state_.authority = useraccounts::ProfileEditAuthority{ada.userID, platform::Uuid::random(), 1};
        state_.presentationAuthenticated = true;
        state_.activeDays = 9;
    }

    ProfilePageSnapshot snapshot() const override {
        // The copy is taken under the lock, so a caller holds one consistent state and can go on
        // reading it while another thread changes the source. A later change is seen only by
        // asking for a snapshot again.
        std::lock_guard guard(mutex_);
        return state_;
    }
    // Each owner has at most one observer: registering again under the same pointer replaces the
    // first, and an empty function takes it out. The pointer serves as a key and is not followed.
    // Registering does not call the observer, so an owner reads the state it starts from itself.
    void setObserver(const void* owner, std::function<void()> changed) override {
        std::lock_guard guard(mutex_);
        if (changed)
            observers_[owner] = std::move(changed);
        else
            observers_.erase(owner);
    }
    // The one way the state is edited after construction, used by the operations below and
    // directly by the drivers. It edits under the lock, copies the observers, lets the lock go and
    // then calls them on the calling thread. An observer asks for snapshot(), which takes the same
    // non-recursive mutex, so calling it with the lock held would hang.
    void change(const std::function<void(ProfilePageSnapshot&)>& edit) {
        std::vector<std::function<void()>> observers;
        {
            std::lock_guard guard(mutex_);
            // The edit runs with the mutex held: it may touch the snapshot it is given, but a call
            // from inside it to snapshot(), count() or another locking method of this source would
            // deadlock.
            edit(state_);
            // Calling copies instead of walking the map keeps the second loop valid when an
            // observer registers or removes itself in answer to the change.
            for (const auto& [owner, observer] : observers_) observers.push_back(observer);
        }
        for (const auto& observer : observers) observer();
    }
    // Looking a name up adds it with 0, which is why the method is not const and why an operation
    // not yet called counts as 0. A misspelt name reads as 0 too, so the strings here have to
    // match those given to note().
    int count(const std::string& name) {
        std::lock_guard guard(mutex_);
        return calls_[name];
    }

    // An operation that just notes itself leaves the snapshot as it was and so calls no observer.
    // It is over as soon as it returns, and the drivers judge it by its count alone.
    void appear() override { note("appear"); }
    void beginEdit() override {
        // Counted before the state changes, so an observer woken by the change finds the edit
        // already in the count. The same order is kept in cancel() and logout().
        note("beginEdit");
        change([](ProfilePageSnapshot& s) {
            s.editor.mode = EditorMode::editing;
            // Each edit gets a fresh selection ID, and cancel() clears it again. The drafts start
            // from the profile's name and address, so the fields open filled in; the account must
            // therefore hold a profile, as the constructor sees to.
            s.avatarSelectionID = platform::Uuid::random();
            s.draftDisplayName = s.account.profile()->displayName;
            s.draftEmail = s.account.profile()->email;
        });
    }
    void setDraftDisplayName(std::string name) override {
        change([&](ProfilePageSnapshot& s) { s.draftDisplayName = std::move(name); });
    }
    void setDraftEmail(std::string email) override {
        change([&](ProfilePageSnapshot& s) { s.draftEmail = std::move(email); });
    }
    void selectAvatar(platform::Bytes data, platform::Uuid selection) override {
        // note() takes and releases the mutex itself, so it has to come before the guard below;
        // after it, the same thread would wait for its own lock.
        note("selectAvatar");
        std::lock_guard guard(mutex_);
        // The bytes are kept as they came, which lets a driver compare their number with the size
        // of the file on disk. The snapshot is not changed, so no observer is called.
        selected.emplace_back(std::move(data), selection);
    }
    void removeAvatar() override { note("removeAvatar"); }
    void save() override { note("save"); }
    void confirmCurrent(std::string) override { note("confirmCurrent"); }
    void confirmNew(std::string) override { note("confirmNew"); }
    void sendNewCode() override { note("sendNewCode"); }
    void checkPending() override { note("checkPending"); }
    // Goes back to viewing and drops the selection ID, but leaves the draft texts where they are;
    // the next beginEdit() writes them afresh. The drivers call it between stages so that the next
    // page does not start in a half-finished edit.
    void cancel() override {
        note("cancel");
        change([](ProfilePageSnapshot& s) {
            s.editor.mode = EditorMode::viewing;
            s.avatarSelectionID.reset();
        });
    }
    void leavePage() override { note("leavePage"); }
    void synchronizeIdentity() override {}
    // Whatever its argument, this returns a press that answers true, so capturePress() is not what
    // turns a press down. Where a driver expects a press to do nothing, the reason lies in the
    // authority in the snapshot.
    Press capturePress(bool) const override {
        return [] { return true; };
    }
    bool isCurrent(const useraccounts::ProfileEditAuthority& authority) const override {
        std::lock_guard guard(mutex_);
        // Comparing an optional with a value also covers the signed-out case: an empty authority
        // equals none, so after logout() this answers false to each question until a driver sets
        // an authority again.
        return state_.authority == authority;
    }
    void refreshAccount() override {
        // Noted before the wait, so a driver can see from the count that a refresh has begun while
        // it is still being held.
        note("refresh");
        std::shared_future<void> hold;
        {
            std::lock_guard guard(mutex_);
            // The shared future is copied out under the lock and waited for without it. Waiting
            // inside the lock would block snapshot(), change() and count() for as long as the
            // refresh is held, and with them the driver that is to release it.
            hold = refreshHold_;
        }
        // A default-made future is not valid, so without a hold the refresh returns at once. With
        // one, the calling thread blocks here; that cannot be the thread that later fulfils the
        // promise, or neither would go on.
        if (hold.valid()) hold.wait();
    }
    // Each account refresh from now on waits until `hold` is ready.
    void holdRefreshes(std::shared_future<void> hold) {
        std::lock_guard guard(mutex_);
        // A refresh already waiting has its own copy of the earlier future, so a new hold applies
        // from the next refresh on. A hold whose promise has been fulfilled lets later refreshes
        // straight through.
        refreshHold_ = std::move(hold);
    }
    void logout() override {
        note("logout");
        // Only the authority goes; the account and its profile stay in the snapshot. driveViews
        // relies on that when it builds the next session from the profile's user ID after signing
        // out.
        change([](ProfilePageSnapshot& s) { s.authority.reset(); });
    }
    void updateProfileActivity(bool, const useraccounts::ProfileEditAuthority&, bool refresh,
                               std::stop_token cancel) override {
        // The flag splits the count in two names: "activity" for a plain load and
        // "activityRefresh" for a refresh. Both kinds are added to the same list of tokens, so an
        // index into loads() counts the two together.
        note(refresh ? "activityRefresh" : "activity");
        std::lock_guard guard(mutex_);
        // The token shares its stop state with the caller's stop source, so a driver can ask long
        // after this call whether that load was told to stop. No work is done here that would end
        // by itself.
        loads_.push_back(std::move(cancel));
    }
    // The stop tokens of the activity loads asked for, in order.
    std::vector<std::stop_token> loads() const {
        std::lock_guard guard(mutex_);
        return loads_;
    }

    std::vector<std::pair<platform::Bytes, platform::Uuid>> selected;

private:
    // Takes the mutex itself, so it has to be called without it. Each operation calls it first and
    // locks afterwards where it needs to.
    void note(const std::string& name) {
        std::lock_guard guard(mutex_);
        ++calls_[name];
    }
    // Guards the private fields below. It is needed because a model may call the source from a
    // thread other than the driver's, as a held refresh does, and it is mutable because const
    // readers such as snapshot() and loads() lock as well.
    mutable std::mutex mutex_;
    ProfilePageSnapshot state_;
    std::map<const void*, std::function<void()>> observers_;
    std::map<std::string, int> calls_;
    std::vector<std::stop_token> loads_;
    std::shared_future<void> refreshHold_;
};

// The far end of a real drag: a plain window that starts one on a press anywhere in it. The drop
// then reaches the page through the window system's own drag protocol, with the entering, moving
// and dropping that a call to the page's model would leave out.
class FileDragWindow final : public QRasterWindow {
public:
    QList<QUrl> urls;
    // Goes up when a drag has ended, dropped or not, so a driver compares it with the value from
    // before to know that its own drag is over.
    int drags = 0;

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent*) override {
        // Made with new because setMimeData() hands it to the QDrag, which deletes it.
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDrag drag(this);
        drag.setMimeData(data);
        // exec() runs the drag in an event loop of its own and returns when it has ended. The page
        // under the pointer lives in this same process and gets its events from that loop, so the
        // count below is raised after the page has had the drop.
        drag.exec(Qt::CopyAction);
        ++drags;
    }
};

// Searches the item and its children for visible text holding a character from U+3000 to U+9FFF or
// U+FF00 to U+FFEF, the latter for full-width forms. "我的" starts with U+6211 and is found, "Lv. 3"
// is not. An item without a text property reads as empty, and a null root as drawing none.
bool drawsChinese(QQuickItem* root) {
    static const QRegularExpression chinese("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]");
    if (!root) return false;
    // An item under a hidden parent reports itself as not visible, so a closed panel or a menu not
    // yet open does not count, although the walk goes into it. What is to be checked has to be on
    // screen when this is called.
    if (root->isVisible() && root->property("text").toString().contains(chinese)) return true;
    for (auto* child : root->childItems())
        if (drawsChinese(child)) return true;
    return false;
}

// What the drivers share: the scripted source, the entries a card asked to open, and the steps for
// showing, finding, pointing at and picturing a view. A driver declares it before its models and
// the models before their views, so that on the way out the views go first, while the objects they
// show still exist.
struct ViewsUnderX {
    std::shared_ptr<StandInSource> source = std::make_shared<StandInSource>();
    std::vector<ProfileEntry> opened;

    // The margin a view's host keeps around it in the panel.
    static constexpr int kMargin = 12;
    // Shows the view `where.size()` large, kept `kMargin` in from its window's edges.
    std::unique_ptr<QQuickView> show(const char* property, QObject* model, const char* url, QRect where) {
        // The size given is the page's own; the window is 24 larger each way. For {0, 0, 300, 150}
        // the window is 324 by 174 and the page starts 12 in, which is why scene positions in the
        // checks include the margin. The model goes in as a plain pointer under the property name,
        // and the caller keeps it alive as long as the view.
        auto view = std::make_unique<QQuickView>();
        tessory::testing::showFramedPage(*view, {{property, QVariant::fromValue(model)}}, QUrl(url),
                                         where.width() + 2 * kMargin, where.height() + 2 * kMargin, kMargin, where.y());
        view->setX(where.x());
        // Nothing can be pointed at or grabbed reliably before the window is on screen, so the
        // view is handed out after that.
        waitFor([&] { return view->isExposed(); }, std::string("shown: ") + url);
        return view;
    }
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        // The condition may be asked many times before it holds, so what it captures by reference
        // has to live through the whole call. The result tells whether it came true, and the home
        // card's driver makes expectations of it.
        return tessory::testing::waitUntil(condition, what);
    }
    // The view itself, inside its host.
    QQuickItem* page(QQuickView& view) { return tessory::testing::framedPage(view); }
    // Resizes the view (its window with the host's margin).
    void resize(QQuickView& view, int width, int height) { view.resize(width + 2 * kMargin, height + 2 * kMargin); }
    QQuickItem* item(QQuickView& view, const char* name) {
        // Null when there is no such item, which the drivers use as a sign that a page or a row is
        // not there yet. A page that is rebuilt makes new items, so after a change of mode or tab
        // the name is looked up again rather than the old pointer used.
        return tessory::testing::findItem(view.rootObject(), name);
    }
    QPoint centre(QQuickView& view, QQuickItem* target) {
        // From the item's own middle to the scene and from there to the screen, since xdotool
        // works in screen positions. An item 20 by 20 at (112, 12) in the scene has its middle at
        // (122, 22); in a window at (320, 0) that is (442, 22) on the screen.
        return view.mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Waits until the item can take a press, then sends a real one through the X server. Buttons
    // follow X's numbering: 1 is the left one, 3 the right one, used for the context menu.
    void click(QQuickView& view, const char* name, int button = 1) {
        QQuickItem* target = nullptr;
        waitFor(
            [&] {
                target = item(view, name);
                // An item without a "live" property gives an invalid value and counts as ready
                // once it is visible. With one, the click waits until it is true, since a press
                // before that would be lost and the driver would wait for an effect that cannot
                // come.
                const QVariant live = target ? target->property("live") : QVariant();
                return target && target->isVisible() && (!live.isValid() || live.toBool());
            },
            std::string("ready: ") + name);
        if (!target) return;
        // Drawing a frame brings the layout up to date, so the position computed below is where
        // the item really stands. The frame may also bring new items in place of old ones, hence
        // the second lookup.
        view.grabWindow();
        target = item(view, name);
        if (!target) return;
        const QPoint at = centre(view, target);
        // The call returns when xdotool has sent its events, not when the view has handled them:
        // they are read the next time this process runs its event loop. So a click is followed by
        // a wait for its effect.
        const auto command = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click " +
            std::to_string(button);
        expect(std::system(command.c_str()) == 0, std::string("clicked ") + name);
    }
    void drag(FileDragWindow& from, QQuickView& view, const char* name) {
        view.grabWindow();
        // The middle of the 80 by 80 window that driveViews makes, so the press falls well inside
        // it.
        const QPoint start = from.mapToGlobal(QPoint(40, 40));
        QQuickItem* target = item(view, name);
        expect(target != nullptr, std::string("drop target ") + name);
        if (!target) return;
        const QPoint end = centre(view, target);
        const auto xy = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
        QStringList steps = QStringList{"mousemove"} + xy(start) + QStringList{"sleep", "0.2", "mousedown", "1"};
        // The way is cut in four with pauses, so that the target sees a pointer travelling in and
        // not one jump. From (740, 340) to (500, 140) the stops are (680, 290), (620, 240), (560,
        // 190) and (500, 140); multiplying before dividing puts the last one exactly on the end.
        for (int step = 1; step <= 4; ++step)
            steps += QStringList{"sleep", "0.15", "mousemove"} + xy(start + (end - start) * step / 4);
        // One more pixel after the arrival gives the target a move within itself, and the pause
        // before the release gives it time to answer that it takes the drop; let go before that
        // answer, the drag would end without one.
        steps += QStringList{"sleep", "0.2", "mousemove"} + xy(end + QPoint(1, 1)) +
                 QStringList{"sleep", "0.3", "mouseup", "1"};
        // Read before xdotool starts, so that the end of this drag cannot be mistaken for that of
        // an earlier one.
        const int before = from.drags;
        QProcess xdotool;
        // Started as a process of its own and not through std::system(): the press is handled in
        // this process, and a blocked thread would neither start the drag nor let the page see it.
        xdotool.start("xdotool", steps);
        // Both halves are needed. xdotool may be done while exec() is still finishing the drop,
        // and if the press never started a drag, xdotool ends all the same but the count stays
        // where it was.
        waitFor([&] { return xdotool.state() == QProcess::NotRunning && from.drags > before; }, "the drag ends");
    }
    // Each state pictured is laid out whole: no text cut, nothing outside
    // its card, no two rows over each other, no text too small.
    void save(QQuickView& view, const std::string& name) {
        // A save often comes straight after a change of language or state, with no wait between.
        // Handling the pending events and drawing one frame settles the layout first, so the audit
        // measures the new state and not the one before.
        QCoreApplication::processEvents();
        view.grabWindow();
        testing::LayoutAuditOptions options;
        options.edgeMargin = 8;
        const auto findings = testing::auditLayout(view.rootObject(), options);
        // The name labels the findings in the failure and is also the picture's file name, so each
        // call needs one of its own.
        expect(findings.empty(), testing::formatFindings(name, findings));
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        // The audit above runs in each case; pictures are an extra, written when the variable
        // names a folder. Unset and empty are treated alike. The result of writing is not looked
        // at, so a folder that cannot be written to fails no check.
        if (folder == nullptr || *folder == '\0') return;
        QCoreApplication::processEvents();
        view.grabWindow().save(QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string()));
    }
};

// QML's Accessible settings sit in a child object of the item whose class is private to Qt Quick,
// so it is known by its class name and read through its properties. An item without such settings
// gives an empty text; the item itself must not be null.
QString accessibleDescription(QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("description").toString();
    return {};
}

// One long run over a single source, so its order matters: the counts add up from page to page,
// and several checks name a total, such as the second "selectAvatar" or the first "leavePage". A
// step put in between that calls one of these operations shifts the numbers expected after it.
int driveViews(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "profile-views";
    char* argv[] = {name, nullptr};
    // The application keeps references to argc and argv, so they are locals that live as long as
    // it does. The other drivers begin the same way, each with an application of its own.
    QGuiApplication application(argc, argv);
    {
        // The inner block closes before the failures are counted and before the application goes,
        // so views and models are taken down while Qt still runs, and what fails on the way out is
        // still in the result.
        ViewsUnderX x;
        // The card's way of opening an entry: here it is written down and reported as opened, so
        // the checks can ask what the card wanted without a page being shown.
        WorkspaceBusinessCardModel card(x.source, [&](ProfileEntry entry) {
            x.opened.push_back(std::move(entry));
            return true;
        });
        card.setEnglish(true);
        // Two models of the same page over the same source: this one draws the compact pages, and
        // the next, told that it stands in the workspace's card, draws the card form. Both follow
        // each change of the source, whether or not a view shows them.
        UserProfilePageModel compact(x.source);
        compact.setEnglish(true);
        UserProfilePageModel form(x.source);
        form.setEnglish(true);
        form.setInWorkspaceCard(true);
        // The chooser answers at once with whatever stands here, and holds it by reference. It
        // stays empty, as if the user had chosen nothing, until the driver sets the file just
        // before clicking the avatar.
        std::optional<QString> chosen;
        form.setAvatarChooser([&](bool, std::function<void(std::optional<QString>)> answer) { answer(chosen); });

        // An avatar of initials is one element to assistive technologies: its
        // initials are not read as a second one beside the name its caller gives.
        {
            QQmlEngine engine;
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/tessory/Views/UserAvatarFace.qml")));
            // The object is made by the engine and the component declared before it, so it is
            // destroyed first. When the file does not load the pointer is null and the component's
            // own error text becomes the failure, while the checks below fail without following a
            // null pointer.
            std::unique_ptr<QObject> face(component.createWithInitialProperties(
                {{"face", QStringLiteral("initials")}, {"initials", QStringLiteral("AL")}}));
            expect(face != nullptr, component.errorString().toStdString());
            auto* initials = face ? face->findChild<QQuickItem*>("tessory.user.avatar-initials") : nullptr;
            QObject* accessible = nullptr;
            if (initials != nullptr)
                for (QObject* child : initials->children())
                    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) accessible = child;
            expect(initials != nullptr && initials->isVisible() && initials->property("text") == "AL",
                   "the avatar draws the initials");
            expect(accessible != nullptr && accessible->property("ignored").toBool(),
                   "the initials are no element of their own");
        }
        auto wide = x.show("card", &card, "qrc:/tessory/Views/WorkspaceUserBusinessCard.qml", {0, 0, 300, 150});
        x.waitFor([&] { return x.source->count("activity") >= 1; }, "the card loads the activity");
        // The break is a newline in the text itself and not a wrap made by the item in drawing, so
        // it can be looked for in the property.
        expect(x.item(*wide, "tessory.user.card-email")->property("text").toString().contains('\n'),
               "the long address takes two lines on the wide card");
        x.save(*wide, "profile-card-wide-email-en");
        {
            // The card's content stands in the middle of its height, and the wide
            // body centres the avatar on the column of name, rows and actions.
            auto* top = x.page(*wide);
            // Measured in the page and not in the window, so the margin around the page does not
            // enter into the heights compared below.
            const auto topOf = [&](const char* name) {
                auto* found = x.item(*wide, name);
                return found->mapToItem(top, QPointF(0, 0)).y();
            };
            const auto bottomOf = [&](const char* name) {
                auto* found = x.item(*wide, name);
                return found->mapToItem(top, QPointF(0, found->height())).y();
            };
            // The two gaps must agree within 1.5. Content moved down by some distance adds it to
            // one gap and takes it from the other, so the difference is twice the shift: 15 above
            // and 15 below pass, while one pixel up gives 14 and 16 and fails.
            const double above = topOf("tessory.user.card-title");
            const double below = top->height() - bottomOf("tessory.user.edit-profile");
            expect(std::abs(above - below) <= 1.5, "the content is centred in the card's height: " +
                                                       std::to_string(above) + " above, " + std::to_string(below) +
                                                       " below");
            const double avatarMiddle = (topOf("tessory.user.card-choose-avatar") +
                                         bottomOf("tessory.user.card-choose-avatar")) / 2;
            // The column is taken from the top of the name to the bottom of the edit button, the
            // same stretch the avatar stands beside. The title lies above it and is left out, so
            // this middle differs from that of the whole card.
            const double columnMiddle = (topOf("tessory.user.card-name") + bottomOf("tessory.user.edit-profile")) / 2;
            expect(std::abs(avatarMiddle - columnMiddle) <= 1.5, "the avatar is centred on the column beside it: " +
                                                                     std::to_string(avatarMiddle) + " vs " +
                                                                     std::to_string(columnMiddle));
            // The header row centres its title, level button and status on one line.
            const auto middleOf = [&](const char* name) { return (topOf(name) + bottomOf(name)) / 2; };
            for (const char* name : {"tessory.user.activity-level", "tessory.user.card-status"})
                expect(std::abs(middleOf(name) - middleOf("tessory.user.card-title")) <= 0.5,
                       std::string(name) + " on the title's middle line: " + std::to_string(middleOf(name)) + " vs " +
                           std::to_string(middleOf("tessory.user.card-title")));
        }
        // Opens the level's panel. A refresh is counted apart from the card's own load on
        // appearing, so exactly one can be asked for here however often the card has loaded.
        x.click(*wide, "tessory.user.activity-level");
        x.waitFor([&] { return x.source->count("activityRefresh") == 1; }, "the level panel refreshes the activity");
        x.waitFor([&] { return x.item(*wide, "tessory.user.active-days")->isVisible(); }, "the panel shows the days");
        expect(x.item(*wide, "tessory.user.active-days")->property("text") == "9 active days", "nine days");
        {
            // The level stands at the panel's start and the active days at its end; the
            // progress bar spans the same width under them.
            auto* days = x.item(*wide, "tessory.user.active-days");
            auto* bar = x.item(*wide, "tessory.user.activity-progress");
            auto* top = x.page(*wide);
            // Right edges are taken in the page's coordinates, since the text and the bar need not
            // have the same parent.
            const double daysEnd = days->mapToItem(top, QPointF(days->width(), 0)).x();
            const double barEnd = bar->mapToItem(top, QPointF(bar->width(), 0)).x();
            expect(std::abs(daysEnd - barEnd) < 1,
                   "the active days end the level's row: " + std::to_string(daysEnd) + " vs " + std::to_string(barEnd));
        }
        expect(card.card().value("levelGlyph").toString().isEmpty() &&
                   !card.card().value("levelIcon").toList().isEmpty(),
               "level 3 draws the catalogue's shield, no typed glyph");
        expect(!drawsChinese(wide->rootObject()), "the English card shows no Chinese");
        x.save(*wide, "profile-card-level-en");
        // The panel stays open over the change, so the picture shows it in Chinese as well.
        // English is set again at once because later checks compare English words.
        card.setEnglish(false);
        x.save(*wide, "profile-card-level-zh");
        card.setEnglish(true);
        // A second press on the level closes its panel before the account button is pressed.
        x.click(*wide, "tessory.user.activity-level");
        x.click(*wide, "tessory.user.account-settings");
        x.waitFor([&] { return x.opened.size() == 1; }, "the account entry is asked for");
        expect(x.opened.back().kind == ProfileEntry::Kind::account, "the account entry");
        // The next view stands at the same place on the screen. It is made after this one is gone,
        // so a click cannot land on the old window.
        wide.reset();
        auto narrow = x.show("card", &card, "qrc:/tessory/Views/WorkspaceUserBusinessCard.qml", {0, 0, 100, 120});
        // The model learns from the view how wide it is drawn, and the card's fields follow.
        // Waiting for the field makes sure the checks below meet the narrow layout.
        x.waitFor([&] { return card.card().value("narrow").toBool(); }, "the narrow card");
        {
            auto* top = narrow->rootObject();
            const auto middleOf = [&](const char* name) {
                auto* found = x.item(*narrow, name);
                return found->mapToItem(top, QPointF(0, found->height() / 2)).y();
            };
            expect(std::abs(middleOf("tessory.user.card-status-dot") - middleOf("tessory.user.card-title")) <= 0.5,
                   "the narrow card's status dot on the title's middle line: " +
                       std::to_string(middleOf("tessory.user.card-status-dot")) + " vs " +
                       std::to_string(middleOf("tessory.user.card-title")));
            // The title stands whole beside the level and the dot, on two
            // lines where one is too narrow, at the readable floor or more:
            // it was cut to "My…".
            auto* title = x.item(*narrow, "tessory.user.card-title");
            expect(!title->property("truncated").toBool(), "the narrow card's title is cut");
            expect(title->property("lineCount").toInt() <= 2, "the narrow card's title takes more than two lines");
            // The title is audited on its own with the default options and each finding becomes a
            // failure, in addition to the whole-card audit that save() makes.
            for (const auto& finding : tessory::app::testing::auditLayout(title))
                expect(false, "the narrow card's title: " + finding.item.toStdString() + ": " + finding.detail.toStdString());
            // The right edge of the title against the left edge of the level, both in the same
            // coordinates: a title ending at 60 may stand beside a level starting at 59.5 or
            // later.
            const double titleEnd = title->mapToItem(top, QPointF(title->width(), 0)).x();
            const double levelStart = x.item(*narrow, "tessory.user.activity-level")->mapToItem(top, QPointF(0, 0)).x();
            expect(titleEnd <= levelStart + 0.5, "the narrow card's title runs under its level");
            // In Chinese too ("我的" over "Tessory").
            card.setEnglish(false);
            x.waitFor([&] { return title->property("text").toString().startsWith(QStringLiteral("我的")); },
                      "the Chinese title");
            expect(!title->property("truncated").toBool(), "the narrow card's Chinese title is cut");
            x.save(*narrow, "profile-card-narrowest-zh");
            card.setEnglish(true);
            x.waitFor([&] { return title->property("text").toString().startsWith(QStringLiteral("My")); },
                      "the English title again");
        }
        expect(x.item(*narrow, "tessory.user.card-email-expand")->isVisible(), "the address needs the full view");
        x.save(*narrow, "profile-card-narrowest-en");
        x.click(*narrow, "tessory.user.card-email-expand");
        x.waitFor([&] { return x.item(*narrow, "tessory.user.card-email-full")->isVisible(); }, "the full address");
        {
            auto* back = x.item(*narrow, "tessory.user.card-email-back.symbol");
            expect(back != nullptr && back->property("symbol").toString() == "chevron.left" &&
                       !back->property("strokes").toList().isEmpty(),
                   "the back button draws the chevron");
        }
        x.save(*narrow, "profile-card-narrow-full-email-en");
        narrow.reset();
        // The home card's form at 1280 by 800 is about this wide.
        narrow = x.show("card", &card, "qrc:/tessory/Views/WorkspaceUserBusinessCard.qml", {0, 0, 226, 124});
        x.waitFor([&] { return card.card().value("narrow").toBool(); }, "the narrow card");
        x.save(*narrow, "profile-card-narrow-en");
        narrow.reset();

        // The compact pages: the tabs and the sign-out, confirmed.
        auto pages = x.show("profile", &compact, "qrc:/tessory/Views/UserProfilePage.qml", {320, 0, 360, 240});
        expect(compact.layout() == "compactPages", "the compact pages");
        // The pages call for the editor when they come on screen. The account page's kind of card,
        // shown until now, leaves that out, so this is the first such call.
        x.waitFor([&] { return x.source->count("appear") >= 1; }, "the pages load the editor");
        expect(x.item(*pages, "tessory.user.gender.value")->property("text") == "Not specified", "the gender row");
        {
            // Each value row on its own ground: black at 0.14, rounded 5, its
            // title and value 6 in from its sides and 2 from its top and bottom.
            for (const char* name : {"tessory.user.profile-name", "tessory.user.public-id", "tessory.user.gender"}) {
                // The row's parts carry its name with an ending: ".ground" for what is drawn
                // behind it and ".value" for its text. Renaming a row in the view therefore breaks
                // three lookups here.
                auto* row = x.item(*pages, name);
                auto* ground = x.item(*pages, (std::string(name) + ".ground").c_str());
                auto* value = x.item(*pages, (std::string(name) + ".value").c_str());
                expect(row && ground && value, std::string("the row, its ground and value: ") + name);
                if (!row || !ground || !value) continue;
                const auto colour = ground->property("color").value<QColor>();
                // The alpha is compared with some slack because a colour stores its channels as
                // whole numbers, so 0.14 does not come back exactly. The other channels are
                // exactly 0 and can be compared as such.
                expect(colour.red() == 0 && colour.green() == 0 && colour.blue() == 0 &&
                           std::abs(colour.alphaF() - 0.14) < 0.01 && ground->property("radius").toDouble() == 5,
                       std::string("the row's ground: ") + name);
                // Ground and value are both carried into the scene, as they may lie under
                // different parents. For a ground from 20 to 340 the value may start at 26 and end
                // at 334.5, the half pixel allowing for rounding.
                const QRectF within = ground->mapRectToScene(QRectF(0, 0, ground->width(), ground->height()));
                const QRectF shown = value->mapRectToScene(QRectF(0, 0, value->width(), value->height()));
                expect(shown.left() >= within.left() + 6 && shown.right() <= within.right() - 6 + 0.5 &&
                           shown.top() >= within.top() + 2 - 0.5 && shown.bottom() <= within.bottom() - 2 + 0.5,
                       std::string("the value stands inside its row's padding: ") + name);
            }
        }
        {
            // A long value on one line gives way in its middle: both its ends stay.
            auto* shown = x.item(*pages, "tessory.user.public-id.shown");
            // All three are needed: an item may be told to elide in the middle and still have room
            // for its whole text, in which case nothing would be shown of how it is cut.
            expect(shown != nullptr && shown->isVisible() && shown->property("truncated").toBool() &&
                       shown->property("elide").toInt() == Qt::ElideMiddle,
                   "the public ID is cut in its middle");
        }
        {
            // The selected tab's title is semibold (asked as bold, as every semibold text of
            // the panel, for its Chinese), the other regular.
            auto* selected = x.item(*pages, "tessory.user.profile-page.title");
            auto* other = x.item(*pages, "tessory.user.account-page.title");
            expect(selected != nullptr && other != nullptr &&
                       selected->property("font").value<QFont>().weight() == QFont::Bold &&
                       other->property("font").value<QFont>().weight() == QFont::Normal,
                   "the selected tab is semibold, the other regular");
        }
        x.save(*pages, "profile-pages-en");
        x.click(*pages, "tessory.user.account-page");
        // The rows of a tab exist only while it is chosen, so the wait is for the item to be there
        // at all and not for it to become visible.
        x.waitFor([&] { return x.item(*pages, "tessory.user.friend-code.value") != nullptr; }, "the account tab");
        expect(x.item(*pages, "tessory.user.friend-code.value")->property("text") == "ABCDEFGH", "the personal ID");
        // The sign-out button: the catalogue's door and arrow before its label,
        // its help said under the pointer and to assistive technologies.
        {
            auto* symbol = x.item(*pages, "tessory.user.logout.symbol");
            expect(symbol != nullptr && symbol->isVisible() && !symbol->property("strokes").toList().isEmpty(),
                   "the sign-out draws the catalogue's picture");
            QObject* accessible = nullptr;
            // Walked here by hand because the name is wanted as well as the description.
            for (QObject* child : x.item(*pages, "tessory.user.logout")->children())
                if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) accessible = child;
            expect(accessible != nullptr && accessible->property("name").toString() == "Sign out" &&
                       accessible->property("description").toString() == "Sign out of this device",
                   "the sign-out's label and help");
        }
        // A drag over the wrapped address selects it; the X selection and a
        // copy hold the plain text, without the marks that let it wrap.
        {
            // What an earlier step left in the X selection is cleared, so that the text found
            // there later can only come from this drag.
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
            pages->grabWindow();
            auto* value = x.item(*pages, "tessory.user.profile-email.value");
            expect(value != nullptr, "the address is drawn");
            if (value) {
                // From just inside the first line's start to just inside the last line's end: the
                // address is wrapped, and a drag along one line would leave the rest of it out.
                const QPoint from = pages->mapToGlobal(value->mapToScene(QPointF(1, 2)).toPoint());
                const QPoint to =
                    pages->mapToGlobal(value->mapToScene(QPointF(value->width() - 1, value->height() - 2)).toPoint());
                const auto command = "xdotool mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()) +
                    " mousedown 1 mousemove " + std::to_string(to.x()) + " " + std::to_string(to.y()) + " mouseup 1";
                expect(std::system(command.c_str()) == 0, "dragged over the address");
                // The drawn address holds invisible marks that steer its wrapping: U+200B lets a
                // line break there and U+2060 forbids it. They are taken out of what is selected
                // to get the text that a copy should hold.
                const auto plainSelected = [&] {
                    return value->property("selectedText").toString().remove(QChar(0x200B)).remove(QChar(0x2060));
                };
                // This wait has to come first. The selection was just cleared, so before the drag
                // is handled both sides of the next comparison would be empty and it would hold at
                // once.
                x.waitFor([&] { return !plainSelected().isEmpty(); }, "the drag selects the address");
                x.waitFor([&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == plainSelected(); },
                          "the X selection holds the plain text: " +
                              QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString());
                // Another text is put on the clipboard first, so the comparison after ctrl+c can
                // only come true through the copy.
                QGuiApplication::clipboard()->setText(QStringLiteral("before"));
                // Key presses go to the item that has the focus, so the value takes it before
                // xdotool types. The item is reached by method name, as its class is not one the
                // test includes.
                QMetaObject::invokeMethod(value, "forceActiveFocus");
                const auto copy = std::string("xdotool key ctrl+c");
                expect(std::system(copy.c_str()) == 0, "copied the selection");
                x.waitFor([&] { return QGuiApplication::clipboard()->text() == plainSelected(); },
                          "the copy is the plain text: " + QGuiApplication::clipboard()->text().toStdString());
                x.save(*pages, "profile-pages-address-selected-en");
                QMetaObject::invokeMethod(value, "deselect");
                // The keys select it too (all of it, then a part from its end):
                // the X selection and a copy hold the plain text again.
                for (const char* keys : {"ctrl+a", "ctrl+End shift+Left shift+Left shift+Left shift+Left"}) {
                    QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
                    QMetaObject::invokeMethod(value, "forceActiveFocus");
                    const auto select = std::string("xdotool key ") + keys;
                    expect(std::system(select.c_str()) == 0, "selected with the keys");
                    x.waitFor([&] { return !plainSelected().isEmpty(); }, std::string("the keys select: ") + keys);
                    x.waitFor([&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == plainSelected(); },
                              "the keys' X selection holds the plain text: " +
                                  QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString());
                    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
                    expect(std::system(copy.c_str()) == 0, "copied the keys' selection");
                    x.waitFor([&] { return QGuiApplication::clipboard()->text() == plainSelected(); },
                              "the keys' copy is the plain text: " + QGuiApplication::clipboard()->text().toStdString());
                    expect(!QGuiApplication::clipboard()->text().contains(QChar(0x2060)) &&
                               !QGuiApplication::clipboard()->text().contains(QChar(0x200B)),
                           "no mark is copied");
                    QMetaObject::invokeMethod(value, "deselect");
                }
            }
        }
        // A value's context menu copies it as plain text, in one write: the
        // clipboard goes from what the user had to the address, never empty.
        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        QStringList clipboardSeen;
        // Each change of the clipboard is written down as it happens. Looking at the end alone
        // would show the address even if the clipboard had been emptied on the way. The X
        // selection changes for reasons of its own and is filtered out.
        const auto clipboardWatch =
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [&](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard) clipboardSeen << QGuiApplication::clipboard()->text();
            });
        x.click(*pages, "tessory.user.profile-email.value", 3);
        x.waitFor([&] { return x.item(*pages, "tessory.user.profile-email.copy-menu")->isVisible(); }, "the copy menu");
        {
            auto* symbol = x.item(*pages, "tessory.user.profile-email.copy-menu.symbol");
            expect(symbol != nullptr && symbol->property("symbol").toString() == "document.on.document" &&
                       !symbol->property("strokes").toList().isEmpty(),
                   "the copy item draws the copy picture");
        }
        x.save(*pages, "profile-pages-copy-menu-en");
        x.click(*pages, "tessory.user.profile-email.copy-menu");
        x.waitFor([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("ada.lovelace@analytical-engine.example.org"); },
                  "the address is on the clipboard");
        // The watch writes to a local list and has done its work once the address is there, so it
        // ends before the later steps touch the clipboard.
        QObject::disconnect(clipboardWatch);
        // An empty string in the list means there was a moment when the clipboard held nothing: a
        // sequence of "" and then the address fails, the address alone passes.
        expect(!clipboardSeen.contains(QString()),
               "the copy never empties the clipboard first: " + clipboardSeen.join(" | ").toStdString());
        // The menu has to be gone before the next pictures and clicks, or it would lie over the
        // page they are about.
        x.waitFor([&] { return !x.item(*pages, "tessory.user.profile-email.copy-menu")->isVisible(); }, "the menu closes");
        expect(!drawsChinese(pages->rootObject()), "the English pages show no Chinese");
        x.save(*pages, "profile-pages-account-en");
        compact.setEnglish(false);
        x.save(*pages, "profile-pages-account-zh");
        compact.setEnglish(true);
        x.click(*pages, "tessory.user.logout");
        // The question stands in place of the tabs: its button is there while it is asked, and the
        // tab is there again once it is cancelled. That is why both waits ask whether an item
        // exists.
        x.waitFor([&] { return x.item(*pages, "tessory.user.confirm-logout") != nullptr; }, "the sign-out is confirmed");
        x.save(*pages, "profile-pages-sign-out-en");
        x.click(*pages, "tessory.user.cancel-logout");
        x.waitFor([&] { return x.item(*pages, "tessory.user.account-page") != nullptr; }, "cancel keeps the tab");
        // Asked a second time and now confirmed. No wait is needed between the two clicks, since
        // click() itself waits for the confirming button to appear. The single "logout" counted
        // after it also shows that the cancelled question signed nothing out.
        x.click(*pages, "tessory.user.logout");
        x.click(*pages, "tessory.user.confirm-logout");
        x.waitFor([&] { return x.source->count("logout") == 1; }, "the confirmed sign-out signs out");
        pages.reset();
        // Signing out took the authority away, and the forms that follow need one. The new one
        // belongs to the same user with the generation 2, so it differs from the session just
        // ended.
        x.source->change([](ProfilePageSnapshot& s) {
            s.authority = useraccounts::ProfileEditAuthority{s.account.profile()->userID, platform::Uuid::random(), 2};
        });

        // The card form: an avatar chosen, a file dropped, an unreadable one.
        QImage picture(40, 40, QImage::Format_RGBA8888);
        picture.fill(QColor(30, 120, 220));
        const auto png = folder / "chosen.png";
        picture.save(QString::fromStdString(png.string()), "PNG");
        const auto broken = folder / "broken.png";
        // The link points at the good picture made above, so its contents can be read as an image.
        // If it is refused, that is because it is a link and not because of what is in it.
        std::filesystem::create_symlink(png, broken);
        auto cardForm = x.show("profile", &form, "qrc:/tessory/Views/UserProfilePage.qml", {320, 0, 300, 200});
        // The edit is begun on the source and not by a click; the form follows because its model
        // observes the source.
        x.source->beginEdit();
        x.waitFor([&] { return x.item(*cardForm, "tessory.user.edit-avatar-page") != nullptr; }, "the edit form");
        {
            // The Details page: each field after its symbol in mint, 5 from it, inside a
            // frame 4 in; the header's tabs and buttons 5 apart.
            QCoreApplication::processEvents();
            // A missing item gives an empty rectangle, so a lost name shows up as a wrong distance
            // in the message and does not end the run.
            const auto box = [&](const char* name) {
                auto* found = x.item(*cardForm, name);
                return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
            };
            for (const char* field : {"tessory.user.display-name", "tessory.user.profile-email"}) {
                const std::string symbolName = std::string(field) + ".symbol";
                auto* symbol = x.item(*cardForm, symbolName.c_str());
                expect(symbol && symbol->isVisible(), symbolName + " is drawn");
                if (!symbol || !x.item(*cardForm, field)) continue;
                expect(symbol->property("strokes").toList().size() > 0, symbolName + " draws the catalogue's picture");
                const QRectF mark = box(symbolName.c_str());
                const QRectF input = box(field);
                // Sizes and distances are compared exactly on this page: they are whole numbers
                // set by the layout and not the result of centring, so any deviation is a change
                // of the design.
                expect(mark.width() == 13, symbolName + " is 13 wide: " + std::to_string(mark.width()));
                expect(input.left() - mark.right() == 5,
                       std::string(field) + " stands 5 after its symbol: " + std::to_string(input.left() - mark.right()));
                // Climbs from the symbol to the nearest ancestor that calls itself framed. An
                // ancestor without that property reads as false and is passed over; at the top the
                // search ends with null, which fails the next check.
                QQuickItem* frame = symbol->parentItem();
                while (frame && !frame->property("framed").toBool()) frame = frame->parentItem();
                expect(frame != nullptr, std::string(field) + " stands in the details frame");
                if (!frame) continue;
                const QRectF outer = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
                expect(mark.left() - outer.left() == 4,
                       symbolName + " is 4 in from the frame: " + std::to_string(mark.left() - outer.left()));
                expect(outer.right() - input.right() == 4,
                       std::string(field) + " takes the frame's width to 4 from its edge: " +
                           std::to_string(outer.right() - input.right()));
            }
            const auto gap = [&](const char* left, const char* right) {
                // The free space between two items: where the left one ends at 100 and the right
                // one starts at 105, this gives 5. An overlap comes out negative.
                return box(right).left() - box(left).right();
            };
            expect(gap("tessory.user.edit-details-page", "tessory.user.edit-avatar-page") == 5,
                   "the tabs stand 5 apart: " +
                       std::to_string(gap("tessory.user.edit-details-page", "tessory.user.edit-avatar-page")));
            expect(gap("tessory.user.cancel-profile", "tessory.user.save-profile") == 5,
                   "Cancel and Save stand 5 apart: " +
                       std::to_string(gap("tessory.user.cancel-profile", "tessory.user.save-profile")));
            x.save(*cardForm, "profile-card-form-details-en");
            form.setEnglish(false);
            x.save(*cardForm, "profile-card-form-details-zh");
            form.setEnglish(true);
        }
        // In the home's card on the smaller screen the form is 215 wide: the
        // tab not chosen is its symbol alone, and no title is cut.
        const auto tabTitleShown = [&](const char* tab) {
            // A title that was never made and one that is hidden count the same: the tab shows its
            // symbol alone.
            auto* title = x.item(*cardForm, (std::string(tab) + ".title").c_str());
            return title != nullptr && title->isVisible();
        };
        x.resize(*cardForm, 215, 200);
        // The window's new size reaches the page by way of the window system, so the page's own
        // width is what is waited for. 215 for the page means a window 239 wide.
        x.waitFor([&] { return x.page(*cardForm)->width() == 215; }, "the form is as wide as the home's card gives");
        x.save(*cardForm, "profile-card-form-details-narrow-en");
        expect(tabTitleShown("tessory.user.edit-details-page") && !tabTitleShown("tessory.user.edit-avatar-page"),
               "the chosen tab keeps its title, the other gives way to its symbol");
        // A save whose answer was lost: the card's message is read whole there.
        x.source->change([](ProfilePageSnapshot& s) { s.editor.error = useraccounts::ProfileServiceErrorCase::notFound; });
        x.waitFor([&] { return x.item(*cardForm, "tessory.user.profile-error") != nullptr; }, "the card's message");
        x.save(*cardForm, "profile-card-form-unconfirmed-narrow-en");
        form.setEnglish(false);
        x.save(*cardForm, "profile-card-form-unconfirmed-narrow-zh");
        form.setEnglish(true);
        x.source->change([](ProfilePageSnapshot& s) { s.editor.error.reset(); });
        x.click(*cardForm, "tessory.user.edit-avatar-page");
        x.waitFor([&] { return x.item(*cardForm, "tessory.user.avatar-drop") != nullptr; }, "the avatar page");
        x.save(*cardForm, "profile-card-form-avatar-narrow-en");
        expect(tabTitleShown("tessory.user.edit-avatar-page") && !tabTitleShown("tessory.user.edit-details-page"),
               "the chosen Avatar tab keeps its title, Details gives way to its symbol");
        form.setEnglish(false);
        x.save(*cardForm, "profile-card-form-avatar-narrow-zh");
        form.setEnglish(true);
        x.resize(*cardForm, 300, 200);
        x.waitFor([&] { return x.page(*cardForm)->width() == 300; }, "the form is wide again");
        expect(tabTitleShown("tessory.user.edit-avatar-page") && tabTitleShown("tessory.user.edit-details-page"),
               "with room, both tabs show their titles");
        // Set before the click, because the chooser answers within the click's own handling. The
        // answer is a file URL in text form and not a path.
        chosen = QUrl::fromLocalFile(QString::fromStdString(png.string())).toString();
        x.click(*cardForm, "tessory.user.edit-choose-avatar");
        x.waitFor([&] { return x.source->count("selectAvatar") == 1; }, "the chosen file reaches the draft");
        // Under the resting pointer the avatar says what it does (the form is
        // laid out anew with the chosen picture, so the pointer follows it).
        int nudges = 0;
        x.waitFor(
            [&] {
                auto* avatar = x.item(*cardForm, "tessory.user.edit-choose-avatar");
                if (!avatar) return false;
                if (shownHelpTip(cardForm->contentItem()) == QStringLiteral("Choose avatar")) return true;
                // A pointer at rest over an item drawn anew may not be seen
                // as hovering it until it moves: now and then it moves a pixel.
                if (nudges++ % 40 != 0) return false;
                // The condition moves the pointer on its 1st, 41st and 81st turn and so on. The
                // count is then already one higher, so the shift is 1 / 40 % 2 = 0, then 41 / 40 %
                // 2 = 1, then 81 / 40 % 2 = 0: the pointer goes back and forth by one pixel, and
                // each time is a real move that stays on the avatar.
                const QPoint at = x.centre(*cardForm, avatar) + QPoint(nudges / 40 % 2, 0);
                const auto move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
                expect(std::system(move.c_str()) == 0, move);
                return false;
            },
            "the form's avatar shows its help");
        x.save(*cardForm, "profile-card-form-avatar-help-en");
        expect(accessibleDescription(x.item(*cardForm, "tessory.user.edit-choose-avatar")) == QStringLiteral("Choose avatar"),
               "and tells it to assistive technologies");
        FileDragWindow source;
        // Without a frame and without the window manager's say, the window stands exactly where it
        // is put. The form's window ends at 644, so this one at 700 does not cover the drop
        // target.
        source.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        source.setGeometry(700, 300, 80, 80);
        source.urls = {QUrl::fromLocalFile(QString::fromStdString(png.string()))};
        source.show();
        x.waitFor([&] { return source.isExposed(); }, "the drag source is shown");
        x.drag(source, *cardForm, "tessory.user.avatar-drop");
        x.waitFor([&] { return x.source->count("selectAvatar") == 2; }, "the dropped file reaches the draft");
        // Looked at only when the drop arrived, so that the last entry is the dropped file and not
        // the one from the chooser. Equal sizes show that the whole file was read.
        if (x.source->count("selectAvatar") == 2)
            expect(x.source->selected.back().first.size() == std::filesystem::file_size(png), "the file's bytes");
        source.urls = {QUrl::fromLocalFile(QString::fromStdString(broken.string()))};
        x.drag(source, *cardForm, "tessory.user.avatar-drop");
        x.waitFor([&] { return form.avatarFileError(); }, "a linked file is refused");
        // The count is still 2, from the chooser and the first drop: the refusal comes before the
        // source is asked for anything.
        expect(x.source->count("selectAvatar") == 2, "nothing more reaches the draft");
        x.waitFor([&] { return !drawsChinese(cardForm->rootObject()); }, "the English form shows no Chinese");
        x.save(*cardForm, "profile-card-form-unreadable-en");
        form.setEnglish(false);
        x.save(*cardForm, "profile-card-form-unreadable-zh");
        cardForm.reset();
        // Ends the edit begun for the card form. The section below has to start from viewing,
        // since it is to show that its own entry begins an edit.
        x.source->cancel();

        // The account page's stable section: the card opens the profile for an entry, claimed once; back returns.
        StableProfileSectionModel section(x.source);
        section.setEnglish(true);
        auto stable = x.show("section", &section, "qrc:/tessory/Views/UserAccountStableProfile.qml", {0, 0, 320, 420});
        x.waitFor([&] { return x.source->count("refresh") >= 1 && x.source->count("appear") >= 2; },
                  "the section refreshes the account, then loads the editor");
        // The earlier edit is already in the count, so the check is made against this value. An
        // entry claimed twice would raise it by two and miss the expected one.
        const int edits = x.source->count("beginEdit");
        x.click(*stable, "tessory.user.edit-profile");
        x.waitFor([&] { return section.entryOpen(); }, "the card opened the edit entry");
        x.waitFor([&] { return x.source->count("beginEdit") == edits + 1; }, "the claimed entry begins the edit");
        x.waitFor([&] { return x.item(*stable, "tessory.user.edit-details-page") != nullptr; }, "the card form");
        {
            auto* back = x.item(*stable, "tessory.user.card-back.symbol");
            expect(back != nullptr && back->isVisible() && back->property("symbol").toString() == "chevron.left" &&
                       !back->property("strokes").toList().isEmpty(),
                   "the back button draws the catalogue's chevron");
        }
        x.save(*stable, "profile-stable-entry-en");
        section.setEnglish(false);
        x.save(*stable, "profile-stable-entry-zh");
        section.setEnglish(true);
        // The edit is ended before the back button is pressed, so the page is left while viewing.
        // The first "leavePage" of the whole run is then the one that back causes.
        x.source->cancel();
        x.click(*stable, "tessory.user.card-back");
        x.waitFor([&] { return !section.entryOpen() && x.source->count("leavePage") == 1; }, "back leaves the page");
        x.waitFor([&] { return x.item(*stable, "tessory.user.card-name") != nullptr; }, "the card is back");
        x.waitFor(
            [&] {
                auto* account = x.item(*stable, "tessory.user.account-settings");
                return account && account->hasActiveFocus();
            },
            "the focus returns to the card's account button");
        expect(section.cardModel().summaryFocused(), "the card's summary is focused");
        expect(!drawsChinese(stable->rootObject()), "the English section shows no Chinese");
        // Takes the focus permission away from the panel. The buttons must show it by no longer
        // being live, and the model must refuse by itself, since an entry can also be asked for
        // without a button.
        section.setPanelAllowsFocus(false);
        x.waitFor([&] { return !x.item(*stable, "tessory.user.edit-profile")->property("live").toBool(); },
                  "no entry opens while the panel may not take focus");
        expect(!section.open({ProfileEntry::Kind::account, std::nullopt}), "the open action refuses too");
        // The section taken off screen (the page left, the panel closed) leaves the editor's page.
        const int leftBefore = x.source->count("leavePage");
        // Destroying the view is how the section goes off screen here; its model lives on and has
        // to notice. The count is compared with the one from before because back has already
        // raised it.
        stable.reset();
        x.waitFor([&] { return x.source->count("leavePage") == leftBefore + 1; }, "the section gone leaves the page");

        // Back clears a sign-out the open page asked to confirm, drawn or not.
        StableProfileSectionModel bare(x.source);
        expect(bare.open({ProfileEntry::Kind::account, x.source->snapshot().authority}), "the account entry opens");
        bare.pageModel().act(QStringLiteral("requestSignOut"));
        expect(bare.pageModel().signOutConfirming(), "the page asks to confirm the sign-out");
        bare.back();
        expect(!bare.entryOpen(), "back returns to the card");
        expect(!bare.pageModel().signOutConfirming(), "and the confirmation is gone");

        // The card's account settings open the pages on their account
        // page; the edit entry after it on the profile again.
        {
            // Reads the chosen tab from the rows the model hands to its view: the item of kind
            // "tab" that is marked selected. Without one it returns an empty name, which then
            // shows in the failure's text.
            const auto selectedTab = [](const UserProfilePageModel& page) {
                for (const QVariant& row : page.rows())
                    for (const QVariant& item : row.toMap().value("items").toList()) {
                        const auto fields = item.toMap();
                        if (fields.value("kind").toString() == "tab" && fields.value("selected").toBool())
                            return fields.value("identifier").toString().toStdString();
                    }
                return std::string();
            };
            StableProfileSectionModel entries(x.source);
            entries.pageModel().setInWorkspaceCard(true);
            expect(entries.open({ProfileEntry::Kind::account, std::nullopt}), "the account entry opens");
            expect(selectedTab(entries.pageModel()) == "tessory.user.account-page",
                   "the account entry starts on the account page, not " + selectedTab(entries.pageModel()));
            // Back to the card between the two entries, so that the second one is opened from the
            // card and has to move the page off the account tab by itself.
            entries.back();
            expect(entries.open({ProfileEntry::Kind::profile, std::nullopt}), "the profile entry opens");
            expect(selectedTab(entries.pageModel()) == "tessory.user.profile-page",
                   "the profile entry starts on the profile page, not " + selectedTab(entries.pageModel()));
            entries.back();
        }

        // A page taken off screen drops its typed code, its read, the
        // recovery sign-out and the pages' sign-out question: back, it shows the tabs.
        UserProfilePageModel standalone(x.source);
        standalone.act(QStringLiteral("requestSignOut"));
        expect(standalone.signOutConfirming(), "the standalone pages ask to confirm the sign-out");
        standalone.disappear();
        expect(!standalone.signOutConfirming(), "and no longer ask after the page went off screen");
        standalone.appear();
        expect(!standalone.signOutConfirming(), "nor when it comes back");

        // In the home's card (its form about 135 high) the section has that height in all: a save
        // to check shows its Check under a shorter card, with no scrolling.
        {
            StableProfileSectionModel inCard(x.source);
            inCard.setEnglish(true);
            auto held = x.show("section", &inCard, "qrc:/tessory/Views/UserAccountStableProfile.qml", {0, 0, 320, 200});
            // The section is told the height its form has in the card, and that its messages have
            // to fit into it as well. Without the second setting, the message's room is not held
            // to the 135 this check is about.
            x.page(*held)->setProperty("cardHeight", 135);
            x.page(*held)->setProperty("feedbackWithinHeight", true);
            x.source->change([](ProfilePageSnapshot& s) { s.editor.hasPending = true; });
            x.waitFor([&] { return x.item(*held, "tessory.user.profile-recover") != nullptr; }, "the section's Check");
            QCoreApplication::processEvents();
            held->grabWindow();
            auto* check = x.item(*held, "tessory.user.profile-recover");
            // With the Check button missing the bottom is set far below any limit, so the
            // comparison fails instead of a null pointer being followed.
            const double bottom = check ? check->mapToScene(QPointF(0, check->height())).y() : 1e9;
            // The button's bottom is measured in the scene, which starts 12 above the page, so the
            // limit is 135 + 12 = 147. The section's own height is free of the margin and may
            // reach 136.
            expect(bottom <= 135 + ViewsUnderX::kMargin && x.page(*held)->implicitHeight() <= 136,
                   "the section's Check lies within the card's 135: its bottom at " + std::to_string(bottom) +
                       ", the section " + std::to_string(x.page(*held)->implicitHeight()) + " high");
            // It stands in line with the card's avatar, not out at the section's edge.
            auto* avatar = x.item(*held, "tessory.user.card-choose-avatar");
            // Missing items are given -1 and -2, which are further apart than the half pixel
            // allowed, so two lost names cannot pass for two items in line.
            const double checkLeft = check ? check->mapToScene(QPointF(0, 0)).x() : -1;
            const double avatarLeft = avatar ? avatar->mapToScene(QPointF(0, 0)).x() : -2;
            expect(std::abs(checkLeft - avatarLeft) < 0.5, "the section's Check at " + std::to_string(checkLeft) +
                                                               ", the card's avatar at " + std::to_string(avatarLeft));
            x.save(*held, "profile-stable-pending-in-card-en");
            inCard.setEnglish(false);
            x.save(*held, "profile-stable-pending-in-card-zh");
            // The source is shared with the models that follow, so the pending save is taken back
            // before they are made.
            x.source->change([](ProfilePageSnapshot& s) { s.editor.hasPending = false; });
        }

        // Bound to its holder's authority (the user card's form binds the
        // panel's), the pages ask their sign-out there: the holder's value
        // is the question, and the holder clearing it takes it away.
        {
            UserProfilePageModel bound(x.source);
            std::optional<useraccounts::ProfileEditAuthority> held;
            // Counts what the pages write, not what the holder does itself. The first request
            // makes it 1; the holder's own reset leaves it; the second request and its dismissal
            // make it 3; after the binding is undone, a request writes nothing and it stays 3.
            int writes = 0;
            bound.bindSignOutAuthority({.read = [&] { return held; },
                                        .write = [&](std::optional<useraccounts::ProfileEditAuthority> authority) {
                                            held = std::move(authority);
                                            ++writes;
                                        }});
            bound.act(QStringLiteral("requestSignOut"));
            expect(writes == 1 && held == x.source->snapshot().authority, "the sign-out is asked in the holder's value");
            expect(bound.signOutConfirming(), "and the pages ask to confirm it");
            held.reset();
            // The holder's value is a plain variable that cannot announce a change, so the page
            // has to be told to read it again. Without this call it would go on asking.
            bound.signOutAuthorityChanged();
            expect(!bound.signOutConfirming(), "the holder clearing it takes the question away");
            bound.act(QStringLiteral("requestSignOut"));
            bound.act(QStringLiteral("dismissSignOut"));
            expect(writes == 3 && !held, "dismissed, the holder's value is cleared");
            // An empty binding gives the question back to the page itself. From here on the two
            // local values are no longer read or written.
            bound.bindSignOutAuthority({});
            bound.act(QStringLiteral("requestSignOut"));
            expect(writes == 3 && bound.signOutConfirming(), "unbound, the page keeps its own question");
        }

        // The card's recovery feedback loads the editor again for each new
        // authority while it is shown, and not once it is gone.
        StableProfileSectionModel shown(x.source);
        // Taken just before the feedback appears: the pages shown earlier have raised the count,
        // and only the difference belongs to this section.
        const int appearedBefore = x.source->count("appear");
        shown.appear();
        // Both parts are waited for. The call is counted while the load may still be running, and
        // a new authority set during it would test an overlap instead of a second load.
        x.waitFor([&] { return x.source->count("appear") == appearedBefore + 1 && !shown.working(); },
                  "the feedback loads the editor");
        x.source->change([](ProfilePageSnapshot& s) { s.authority->generation += 1; });
        x.waitFor([&] { return x.source->count("appear") == appearedBefore + 2 && !shown.working(); },
                  "and again for the new session");
        shown.disappear();
        x.source->change([](ProfilePageSnapshot& s) { s.authority->generation += 1; });
        // That something does not happen cannot be waited for. Handling events for a number of
        // turns gives a load wrongly queued the chance to run and be counted before the check
        // below.
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        x.waitFor([&] { return !shown.working(); }, "nothing runs");
        expect(x.source->count("appear") == appearedBefore + 2, "but not once the feedback is gone");
    }
    return tessory::testing::xvfbChildFailures();
}

// An icon environment that lets every button move: grown, lifted and
// brightened under the pointer, shrunk and darkened while pressed, the avatar
// more; no animation, so a frame shows the look at once.
constexpr auto kMovingIcons = R"(import QtQml
QtObject {
    property int revision: 0
    property bool expandedVisible: true
    property bool windowVisible: true
    function profileLook(avatar, active, enabled, rootVisible, contentVisible, windowVisible, hovered, pressed) {
        if (!active || !enabled) return {scale: 1, offsetY: 0, brightness: 0, animates: false}
        if (pressed) return {scale: avatar ? 0.96 : 0.98, offsetY: 0, brightness: -0.06, animates: false}
        if (hovered) return {scale: avatar ? 1.05 : 1.025, offsetY: -1, brightness: 0.11, animates: false}
        return {scale: 1, offsetY: 0, brightness: 0, animates: false}
    }
    // An icon button: with a disc, the pointer glyph over it; without, brightness only.
    function buttonLook(enabled, contentVisible, rootVisible, windowVisible, hovered, pressed, workspace, baseOpacity,
                        feedbackDiameter) {
        const rest = {opacity: enabled ? 1 : 0.45, plateOpacity: 0, borderOpacity: 0, brightness: 0, scale: 1,
                      offsetY: 0, discOpacity: 0, hoverActive: false, pressActive: false, animates: false}
        if (!enabled || !hovered) return rest
        if (feedbackDiameter > 0)
            return {opacity: 1, plateOpacity: 0, borderOpacity: 0, brightness: 0.11, scale: pressed ? 0.96 : 1.08,
                    offsetY: -1, discOpacity: 0.14, hoverActive: true, pressActive: pressed, animates: false}
        return {opacity: 1, plateOpacity: 0, borderOpacity: 0, brightness: 0.11, scale: 1, offsetY: 0, discOpacity: 0,
                hoverActive: true, pressActive: pressed, animates: false}
    }
    // Its looks do not animate: every change is taken at once.
    function glyphFeedbackChange(hoverBefore, pressBefore, hoverAfter, pressAfter) { return {key: "none", duration: 0} }
    function glyphFeedbackProgress(key, elapsed) { return 1 }
})";

// The icon environment above is given to the card first. The picture at rest is checked before the
// pointer is moved, because the looks under the pointer change scale and position, and with them
// the pixels the shadow is measured by.
int driveMotion(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "profile-card-motion";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        ViewsUnderX x;
        WorkspaceBusinessCardModel card(x.source, [&](ProfileEntry entry) {
            x.opened.push_back(std::move(entry));
            return true;
        });
        card.setEnglish(true);
        auto wide = x.show("card", &card, "qrc:/tessory/Views/WorkspaceUserBusinessCard.qml", {0, 0, 300, 150});
        QQmlComponent component(wide->engine());
        // The environment is compiled from text in the view's own engine, so its objects can be
        // used by that page; the address just names it in error messages.
        component.setData(kMovingIcons, QUrl("qrc:/tests/MovingIcons.qml"));
        std::unique_ptr<QObject> icons(component.create());
        expect(icons != nullptr, "the stand-in icon environment: " + component.errorString().toStdString());
        if (!icons) return tessory::testing::xvfbChildFailures();
        // The page borrows the object while the unique_ptr keeps owning it. At the end the
        // property is emptied and the view destroyed before the object goes, so no binding is left
        // looking at it.
        x.page(*wide)->setProperty("icons", QVariant::fromValue(icons.get()));
        x.waitFor([&] { return x.item(*wide, "tessory.user.card-choose-avatar") != nullptr; }, "the avatar");

        // The avatar's shadow: the accent colour around the circle, fading outward.
        auto* avatar = x.item(*wide, "tessory.user.card-choose-avatar");
        {
            // The accent ring (0.3 at rest) lies over whichever face the avatar shows.
            auto* ring = x.item(*wide, "tessory.user.card-avatar-ring");
            const auto faces = avatar ? avatar->childItems() : QList<QQuickItem*>();
            // Siblings are drawn in the order of their list, the later over the earlier, so a
            // higher index means further in front. An absent item gives -1: the guest face may be
            // absent, but with no ring -1 is not greater than -1 and the check fails.
            const auto at = [&](const char* name) {
                for (qsizetype index = 0; index < faces.size(); ++index)
                    if (faces[index]->objectName() == QLatin1String(name)) return index;
                return qsizetype(-1);
            };
            const auto ringAt = at("tessory.user.card-avatar-ring");
            expect(ring && ring->isVisible() && ringAt > at("tessory.user.card-guest-avatar") &&
                       ringAt > at("tessory.user.avatar") && at("tessory.user.avatar") >= 0,
                   "the avatar's ring is drawn over its faces");
            // The border is a group of properties and comes as an object of its own, from which
            // its colour and width are read.
            const auto colour = ring ? ring->property("border").value<QObject*>() : nullptr;
            const QColor rim = colour ? colour->property("color").value<QColor>() : QColor();
            expect(colour && std::abs(rim.alphaF() - 0.3) < 0.01 && std::abs(rim.greenF() - 0.93) < 0.01 &&
                       colour->property("width").toDouble() == 1,
                   "the ring is the accent at 0.3, one wide: " +
                       rim.name(QColor::HexArgb).toStdString() + " " +
                       (colour ? colour->property("width").toString().toStdString() : std::string()));
        }
        auto* shadow = x.item(*wide, "tessory.user.card-avatar-shadow");
        expect(shadow && shadow->isVisible(), "the avatar casts a shadow");
        if (avatar && shadow) {
            // Pixels are picked from the frame as drawn, at scene positions, along the column
            // through the avatar's middle.
            const QImage picture = wide->grabWindow();
            const QRectF circle = avatar->mapRectToScene(QRectF(0, 0, avatar->width(), avatar->height()));
            const int column = int(circle.center().x());
            // Green less red measures the tint without regard to brightness: any grey gives 0, and
            // the accent, strong in green, a positive number. A merely darker or lighter
            // background is thus not taken for the shadow.
            const auto greenOver = [&](double y) {
                const QColor pixel = picture.pixelColor(column, int(y));
                return pixel.green() - pixel.red();
            };
            // Above the circle (the badge sits at its bottom trailing corner).
            const int near = greenOver(circle.top() - 2);
            const int far = greenOver(circle.top() - 6);
            // Two points outwards, at 2 and at 6: 12 and then 5 would pass, while 5 and 5 would be
            // a tint that does not fade and fails. The floor of 4 keeps slight colour noise from
            // counting as a shadow.
            expect(near > far && near > 4, "the shadow is accent-tinted beside the circle and fades outward: " +
                                               std::to_string(near) + " then " + std::to_string(far));
            expect(greenOver(circle.top() - 9) <= 1, "nothing 9 points out");
        }

        const auto shownTip = [&] { return shownHelpTip(wide->contentItem()); };
        const auto description = accessibleDescription;

        // The copy button is an icon button: its pointer glyph over a mint disc of 15.
        {
            auto* copy = x.item(*wide, "tessory.user.copy-friend-code");
            auto* disc = x.item(*wide, "tessory.user.copy-friend-code.disc");
            auto* symbol = x.item(*wide, "tessory.user.copy-friend-code.symbol");
            expect(copy && disc && symbol, "the copy button, its disc and its symbol");
            if (copy && disc && symbol) {
                // The disc is present at rest but transparent, so its size can be checked before
                // the pointer comes and what changes under the pointer is its opacity.
                expect(disc->width() == 15 && disc->property("color").value<QColor>().alphaF() < 0.01,
                       "the disc is 15 across and clear at rest");
                const QPoint at = x.centre(*wide, copy);
                const auto move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
                expect(std::system(move.c_str()) == 0, move);
                // The opacity 0.14 and the scale 1.08 below are what buttonLook in kMovingIcons
                // returns for a button with a disc under a pointer that does not press. The scale
                // needs no wait of its own, as that look comes in one piece and is not animated.
                x.waitFor([&] { return std::abs(disc->property("color").value<QColor>().alphaF() - 0.14) < 0.01; },
                          "the copy button's disc lights under the pointer");
                expect(std::abs(symbol->scale() - 1.08) < 1e-6, "the copy glyph grows as the pointer glyph does");
            }
        }
        // Each button moves under the pointer, says its help and shrinks while pressed.
        const struct {
            const char* name;
            // The scales are those of profileLook in kMovingIcons: 1.025 and 0.98 for a button,
            // 1.05 and 0.96 for the avatar. Changing them there means changing them here.
            double grown;
            double shrunk;
            // Expected twice for each button: as the tip shown under the pointer and as the
            // description given to assistive technologies.
            const char* help;
        } buttons[] = {{"tessory.user.account-settings", 1.025, 0.98, "Account settings"},
                       {"tessory.user.edit-profile", 1.025, 0.98, "Edit profile"},
                       {"tessory.user.activity-level", 1.025, 0.98, "View activity level"},
                       {"tessory.user.card-choose-avatar", 1.05, 0.96, "Choose avatar"}};
        // Each round is also a full click. Three of the four open their entry, which the count of
        // 3 after the loop checks, and the one on the level opens its panel, which the checks of
        // the progress bar further down need open.
        for (const auto& button : buttons) {
            auto* target = x.item(*wide, button.name);
            expect(target != nullptr, button.name);
            if (!target) continue;
            // The avatar moves with its badge: the face it lies in carries the look.
            QQuickItem* moved = std::string(button.name) == "tessory.user.card-choose-avatar" ? target->parentItem() : target;
            const QPoint at = x.centre(*wide, target);
            const auto move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
            expect(std::system(move.c_str()) == 0, move);
            x.waitFor([&] { return std::abs(moved->scale() - button.grown) < 1e-6; },
                      std::string(button.name) + " grows under the pointer");
            x.waitFor([&] { return shownTip() == QString::fromUtf8(button.help); },
                      std::string(button.name) + " shows its help \"" + button.help + "\"");
            expect(description(target) == QString::fromUtf8(button.help),
                   std::string(button.name) + " tells its help to assistive technologies");
            if (std::string(button.name) == "tessory.user.account-settings") x.save(*wide, "profile-card-hover-en");
            // Press and release are separate commands, so that the pressed look lasts long enough
            // to be seen. The pointer has not moved when the button is let go, so the look goes
            // back to the grown one and not to rest.
            expect(std::system("xdotool mousedown 1") == 0, "pressed");
            x.waitFor([&] { return std::abs(moved->scale() - button.shrunk) < 1e-6; },
                      std::string(button.name) + " shrinks while pressed");
            expect(std::system("xdotool mouseup 1") == 0, "released");
            x.waitFor([&] { return std::abs(moved->scale() - button.grown) < 1e-6; },
                      std::string(button.name) + " grows again once released");
        }
        x.waitFor([&] { return x.opened.size() == 3; }, "each release but the level's opens its entry");
        // The name says itself whole in its help.
        {
            auto* shownName = x.item(*wide, "tessory.user.card-name");
            const QPoint onName = x.centre(*wide, shownName);
            const auto toName = "xdotool mousemove " + std::to_string(onName.x()) + " " + std::to_string(onName.y());
            expect(std::system(toName.c_str()) == 0, toName);
            // A name too long for the card can be read here in full; so the tip has to hold the
            // name itself and not a word about what it is.
            x.waitFor([&] { return shownTip() == QStringLiteral("Ada Lovelace"); }, "the name shows itself as its help");
            expect(description(shownName) == QStringLiteral("Ada Lovelace"), "and tells it to assistive technologies");
            x.save(*wide, "profile-card-name-help-en");
        }
        // The level's progress bar is one element: its label, and the next level as its value.
        {
            auto* bar = x.item(*wide, "tessory.user.activity-progress");
            auto* next = x.item(*wide, "tessory.user.activity-next-level");
            expect(bar != nullptr && bar->isVisible() && next != nullptr, "the level's panel is open");
            if (bar && next) {
                QString label;
                for (QObject* child : bar->children())
                    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                        label = child->property("name").toString();
                // The bar is read in two ways: from the settings in the view, as here, and below
                // through the interface that Qt gives to assistive technologies, which shows that
                // they take effect.
                expect(label == QStringLiteral("Level progress"), "the bar's label: " + label.toStdString());
                expect(!next->property("text").toString().isEmpty() &&
                           bar->property("accessibleValue").toString() == next->property("text").toString(),
                       "the bar's value is the next-level text");
                // Assistive technologies meet it as a progress bar, the next level said by it.
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
                expect(face && face->role() == QAccessible::ProgressBar, "the bar is a progress element");
                expect(face && face->text(QAccessible::Description) == next->property("text").toString(),
                       "and the next-level text says it");
            }
            // The level button is read as its level, its help as what it does.
            QAccessibleInterface* level = QAccessible::queryAccessibleInterface(x.item(*wide, "tessory.user.activity-level"));
            expect(level && level->role() == QAccessible::Button &&
                       level->text(QAccessible::Name) == card.card().value("levelLabel").toString() &&
                       level->text(QAccessible::Name).startsWith(QStringLiteral("Lv. ")) &&
                       level->text(QAccessible::Description) == QStringLiteral("View activity level"),
                   "the level button's name is its level: " +
                       (level ? level->text(QAccessible::Name).toStdString() : std::string("none")));
        }
        // The pointer away, nothing stays moved.
        expect(std::system("xdotool mousemove 900 700") == 0, "the pointer leaves");
        // (900, 700) lies outside the card's window. The look is carried by the avatar's parent,
        // as in the loop above, so that is where the scale has to come back to 1.
        x.waitFor([&] { return std::abs(x.item(*wide, "tessory.user.card-choose-avatar")->parentItem()->scale() - 1) < 1e-6; },
                  "the avatar settles back");
        card.setEnglish(false);
        x.save(*wide, "profile-card-shadow-zh");
        // Without an icon environment nothing moves.
        x.page(*wide)->setProperty("icons", QVariant());
        const QPoint at = x.centre(*wide, x.item(*wide, "tessory.user.account-settings"));
        const auto move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
        expect(std::system(move.c_str()) == 0, move);
        // No change is expected, so there is nothing to wait for: the pointer's move is handled
        // and a frame drawn before the scale is read.
        QCoreApplication::processEvents();
        wide->grabWindow();
        expect(x.item(*wide, "tessory.user.account-settings")->scale() == 1, "no environment, no motion");
        expect(std::system("xdotool mousemove 900 700") == 0, "the pointer leaves");
        wide.reset();
    }
    (void)folder;
    return tessory::testing::xvfbChildFailures();
}

// The card's activity load belongs to the card as drawn: it runs when the card
// comes on screen and again for a new authority or when the card's gate opens
// again, and it is stopped when the card leaves, its gate closes or a newer one
// replaces it. The level panel's refresh is the press's and is never stopped.
int driveActivityLoads(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "profile-card-activity";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        ViewsUnderX x;
        auto& source = *x.source;
        WorkspaceBusinessCardModel card(x.source, [](ProfileEntry) { return true; });
        // Waits for at least this many loads and then answers whether there are exactly that many,
        // so a load too many is noticed too. Used before an index in the same condition, a false
        // answer also keeps the list from being read past its end.
        const auto loadsReach = [&](std::size_t count, const std::string& what) {
            x.waitFor([&] { return source.loads().size() >= count; }, what);
            return source.loads().size() == count;
        };
        // No view is needed: the model is told itself that it appears and disappears. The loads
        // come in this order: 0 on appearing, 1 on appearing again, 2 for the new authority, 3
        // when the gate opens again, and 4 the level panel's refresh.
        card.appear();
        expect(loadsReach(1, "the load on appearing") && !source.loads()[0].stop_requested(), "one load, running");
        card.disappear();
        // Asked without a wait: the stop is requested within disappear() itself.
        expect(source.loads()[0].stop_requested(), "leaving the screen stops the card's load");
        card.appear();
        expect(loadsReach(2, "the load on appearing again") && !source.loads()[1].stop_requested(),
               "appearing again loads anew");

        source.change([](ProfilePageSnapshot& s) { s.authority->generation += 1; });
        expect(loadsReach(3, "the load of the new authority"), "a new authority loads once");
        expect(source.loads()[1].stop_requested() && !source.loads()[2].stop_requested(),
               "the new authority's load replaces the old one's");

        source.change([](ProfilePageSnapshot& s) { s.presentationAuthenticated = false; });
        // The copies returned by loads() share their stop state with the model's, so asking the
        // list again shows a stop requested after the load was recorded.
        x.waitFor([&] { return source.loads()[2].stop_requested(); }, "the gate's closing");
        expect(source.loads()[2].stop_requested(), "a closed gate stops the load");
        // One turn of the event loop lets a load that the closing gate might have queued come
        // forward before the number is checked.
        QCoreApplication::processEvents();
        expect(source.loads().size() == 3, "a closed gate starts nothing");
        source.change([](ProfilePageSnapshot& s) { s.presentationAuthenticated = true; });
        expect(loadsReach(4, "the load when the gate opens again") && !source.loads()[3].stop_requested(),
               "the card drawn again under the same authority loads again");

        card.toggleLevel();
        x.waitFor([&] { return source.count("activityRefresh") == 1; }, "the level panel's refresh");
        card.disappear();
        const auto loads = source.loads();
        // A token on which no stop is possible has no stop source behind it, which is stronger
        // than one not stopped yet: nothing the card does later can reach this refresh.
        expect(loads.size() == 5 && !loads[4].stop_possible(), "the panel's refresh is not the card's to stop");
        expect(loads[3].stop_requested(), "the bound load stops with the card");
        expect(source.count("activity") == 4, "four bound loads");
    }
    return tessory::testing::xvfbChildFailures();
}

// The card's feedback refreshes the account, then loads the editor. When the
// feedback goes meanwhile (the card opened an entry in its place), its load
// stops before the editor's load, which would hold the editor busy just as
// the entry begins its edit; shown throughout, the load reaches the editor.
int driveFeedbackLoads(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "profile-feedback-loads";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        ViewsUnderX x;
        auto& source = *x.source;
        StableProfileSectionModel section(x.source);
        // The same section and source serve both rounds, so the counts are read anew in each. The
        // round in which the feedback goes is first; the second shows that the section still loads
        // after that.
        for (const bool goes : {true, false}) {
            std::promise<void> release;
            // The refresh is held open until this thread lets it go, which makes the overlap
            // certain and not a matter of timing. A new promise is needed for each round, since
            // one can be fulfilled just once; the earlier future is replaced here.
            source.holdRefreshes(release.get_future().share());
            const int refreshes = source.count("refresh");
            const int loads = source.count("appear");
            section.appear();
            // The feedback must go while its refresh is under way. Without this wait it could go
            // before the refresh began, and the round would not show what happens to a load
            // already running.
            x.waitFor([&] { return source.count("refresh") > refreshes; }, "the feedback's refresh");
            if (goes) section.disappear();
            release.set_value();
            // The refresh ends, then the section takes its turn to load the editor.
            x.waitFor([&] { return !section.working(); }, "the feedback's refresh ended");
            QCoreApplication::processEvents();
            // The section may be at rest between the end of the refresh and the start of the
            // editor's load, so one wait is not enough: the events between the two let the second
            // part start, and this waits for that to end.
            x.waitFor([&] { return !section.working(); }, "the feedback's load ended");
            // The load is counted against the value from before the round: a feedback that went
            // adds 0 and one that stayed adds 1.
            expect(source.count("appear") == loads + (goes ? 0 : 1),
                   goes ? "a feedback gone during its refresh loads no editor" : "a shown feedback loads the editor");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// Its driver works on the model alone and sends no pointer events, so unlike the tests that do, it
// does not ask for xdotool. The two tests for the activity loads and for the home's card do
// without it as well.
TEST(UserProfileViewsXvfbTests, TheFeedbacksLoadStopsBeforeTheEditorOnceTheFeedbackIsGone) {
    tessory::testing::TemporaryDirectory folder("profile-feedback-loads-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveFeedbackLoads, folder.path())) << "see the failures above";
}

TEST(UserProfileViewsXvfbTests, TheCardsActivityLoadFollowsTheCardOnScreenAndItsAuthority) {
    tessory::testing::TemporaryDirectory folder("profile-card-activity-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveActivityLoads, folder.path())) << "see the failures above";
}

// The home's card has the editor appear as it comes on screen and again for
// each new authority, only while the presentation is authenticated; the
// account page's card leaves that to its feedback.
int driveHomeCardEditorAppearance(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "home-card-editor";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        ViewsUnderX x;
        auto& source = *x.source;
        WorkspaceBusinessCardModel pageCard(x.source, [](ProfileEntry) { return true; });
        // Left on screen for the rest of the driver. The totals expected below are those of the
        // home's card alone, so they also show that this one adds nothing when the authority
        // changes.
        pageCard.appear();
        x.waitFor([&] { return !pageCard.working(); }, "the account page's card at rest");
        expect(source.count("appear") == 0, "the account page's card leaves the editor to its feedback");

        WorkspaceBusinessCardModel homeCard(x.source, [](ProfileEntry) { return true; });
        // Set before the card appears, because the first appearance of the editor is expected from
        // appear() itself.
        homeCard.setAppearsEditor(true);
        homeCard.appear();
        expect(x.waitFor([&] { return source.count("appear") == 1; }, "the editor's appearance"),
               "the home's card has the editor appear as it comes on screen");
        source.change([](ProfilePageSnapshot& s) { s.authority->generation += 1; });
        expect(x.waitFor([&] { return source.count("appear") == 2; }, "the appearance for the new authority"),
               "a new authority has the editor appear again");
        // Both fields change in one edit, so there is one notification. In two steps, the new
        // authority might be seen while the presentation still counted as authenticated, and a
        // rightful appearance would spoil the count.
        source.change([](ProfilePageSnapshot& s) {
            s.presentationAuthenticated = false;
            s.authority->generation += 1;
        });
        x.waitFor([&] { return !homeCard.working(); }, "the card at rest");
        expect(source.count("appear") == 2, "not while the presentation is not authenticated");
        homeCard.disappear();
        // The state that would have made a shown card call for the editor: authenticated and with
        // a new authority. With the count still at 2, being off screen is the one thing holding it
        // back.
        source.change([](ProfilePageSnapshot& s) {
            s.presentationAuthenticated = true;
            s.authority->generation += 1;
        });
        x.waitFor([&] { return !homeCard.working(); }, "the card off screen at rest");
        expect(source.count("appear") == 2, "nor once the card has left the screen");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(UserProfileViewsXvfbTests, TheHomeCardHasTheEditorAppearForEachAuthorityItShowsUnder) {
    tessory::testing::TemporaryDirectory folder("home-card-editor-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveHomeCardEditorAppearance, folder.path())) << "see the failures above";
}

// The card's profile form: its tabs, Cancel and the avatar button move under
// the pointer as the card's buttons do; Save and Remove draw the pointer glyph
// over a disc of 18 and 19; a file dragged over the Avatar page stills the avatar.
int driveFormMotion(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "profile-form-motion";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        ViewsUnderX x;
        UserProfilePageModel form(x.source);
        form.setEnglish(true);
        form.setInWorkspaceCard(true);
        auto view = x.show("profile", &form, "qrc:/tessory/Views/UserProfilePage.qml", {0, 0, 300, 200});
        QQmlComponent component(view->engine());
        component.setData(kMovingIcons, QUrl("qrc:/tests/MovingIcons.qml"));
        std::unique_ptr<QObject> icons(component.create());
        expect(icons != nullptr, "the stand-in icon environment: " + component.errorString().toStdString());
        if (!icons) return tessory::testing::xvfbChildFailures();
        x.page(*view)->setProperty("icons", QVariant::fromValue(icons.get()));
        // The source goes into editing after the environment is in place, so the form is built
        // with its moving looks.
        x.source->beginEdit();
        x.waitFor([&] { return x.item(*view, "tessory.user.edit-avatar-page") != nullptr; }, "the edit form");
        const auto pointAt = [&](const char* target) {
            // A frame is drawn first, since the button aimed at may have just been laid out or may
            // still stand where an earlier look put it.
            view->grabWindow();
            auto* found = x.item(*view, target);
            expect(found != nullptr, std::string("found ") + target);
            if (!found) return;
            const QPoint at = x.centre(*view, found);
            const auto move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
            expect(std::system(move.c_str()) == 0, move);
        };
        const auto scaleOf = [&](const char* target) {
            auto* found = x.item(*view, target);
            // A missing item gives 0, which is none of the scales expected, so a wait for a look
            // cannot end on an item that is not there.
            return found ? found->scale() : 0.0;
        };
        for (const char* moving : {"tessory.user.edit-avatar-page", "tessory.user.cancel-profile"}) {
            pointAt(moving);
            x.waitFor([&] { return std::abs(scaleOf(moving) - 1.025) < 1e-6; },
                      std::string(moving) + " grows under the pointer");
        }
        {
            pointAt("tessory.user.save-profile");
            const auto discOpacity = [&] {
                auto* disc = x.item(*view, "tessory.user.save-profile.disc");
                // Missing or hidden is told apart from clear: -1 stands for no visible disc, while
                // 0 is a disc that shows nothing yet.
                return disc && disc->isVisible() ? disc->property("color").value<QColor>().alphaF() : -1.0;
            };
            x.waitFor([&] { return std::abs(discOpacity() - 0.14) < 0.01; }, "Save's disc shows under the pointer");
            auto* disc = x.item(*view, "tessory.user.save-profile.disc");
            expect(disc && disc->width() == 18, "Save's disc is 18 across");
            expect(std::abs(scaleOf("tessory.user.save-profile.symbol") - 1.08) < 1e-6, "Save's check grows");
        }
        x.click(*view, "tessory.user.edit-avatar-page");
        x.waitFor([&] { return x.item(*view, "tessory.user.remove-avatar") != nullptr; }, "the Avatar page");
        pointAt("tessory.user.remove-avatar");
        x.waitFor(
            [&] {
                auto* disc = x.item(*view, "tessory.user.remove-avatar.disc");
                return disc && disc->isVisible() && disc->width() == 19 &&
                       disc->property("color").value<QColor>().alphaF() > 0.1;
            },
            "Remove's disc of 19 shows under the pointer");
        pointAt("tessory.user.edit-choose-avatar");
        x.waitFor([&] { return std::abs(scaleOf("tessory.user.edit-choose-avatar") - 1.05) < 1e-6; },
                  "the avatar button grows as the round avatar does");
        // The flag is set on the model in place of a real drag. The pointer still rests on the
        // avatar button, so its going from 1.05 back to 1 can only come from the flag.
        form.setAvatarDropTargeted(true);
        x.waitFor([&] { return std::abs(scaleOf("tessory.user.edit-choose-avatar") - 1) < 1e-6; },
                  "a file over the page stills the avatar button");
        form.setAvatarDropTargeted(false);
        expect(std::system("xdotool mousemove 900 700") == 0, "the pointer leaves");

        // The verification: its title, code field and buttons 4 apart, the buttons 5 apart.
        x.source->change([](ProfilePageSnapshot& s) { s.editor.mode = EditorMode::confirmCurrent; });
        x.waitFor([&] { return x.item(*view, "tessory.user.profile-code") != nullptr; }, "the verification");
        view->grabWindow();
        const auto box = [&](const char* target) {
            auto* found = x.item(*view, target);
            return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
        };
        // What the page's row holding an item draws (the row less the room above it).
        const auto rowOf = [&](const char* target) {
            QQuickItem* found = x.item(*view, target);
            const auto grandparent = [](QQuickItem* item) {
                return item->parentItem() ? item->parentItem()->parentItem() : nullptr;
            };
            // Climbs until the item stands three levels under the page: its parent's parent is
            // then a child of the page. From whatever part of a row the search begins, it ends on
            // the same item, so the distances are between rows and not between the symbols or
            // texts in them.
            while (found && grandparent(found) && grandparent(found)->parentItem() != x.page(*view))
                found = found->parentItem();
            return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
        };
        const QRectF title = rowOf("tessory.user.logout");
        const QRectF field = rowOf("tessory.user.profile-code");
        const QRectF buttons = rowOf("tessory.user.cancel-profile");
        // Measured from the bottom of one row to the top of the next. Up to 0.6 of deviation is
        // let pass, which covers positions that do not fall on whole pixels.
        expect(std::abs(field.top() - title.bottom() - 4) < 0.6,
               "the code field's row 4 under the title's: " + std::to_string(field.top() - title.bottom()));
        expect(std::abs(buttons.top() - field.bottom() - 4) < 0.6,
               "the buttons' row 4 under the field's: " + std::to_string(buttons.top() - field.bottom()));
        const QRectF cancel = box("tessory.user.cancel-profile");
        const QRectF confirm = box("tessory.user.action.submitCode");
        expect(std::abs(confirm.left() - cancel.right() - 5) < 0.6,
               "Confirm 5 after Cancel: " + std::to_string(confirm.left() - cancel.right()));

        // The title's sign-out icon asks to sign out only the session current when it
        // is pressed: pressed signed out, it asks nothing, even once a session is back.
        const auto session = x.source->snapshot().authority;
        x.source->change([](ProfilePageSnapshot& s) { s.authority.reset(); });
        x.click(*view, "tessory.user.logout");
        // The press travels through the X server and has to be handled while no session is there.
        // As its effect is that nothing happens, there is no condition to wait for; 30 turns of 10
        // ms give it about 300 ms to arrive before the session is put back.
        for (int turn = 0; turn < 30; ++turn) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        x.source->change([&](ProfilePageSnapshot& s) { s.authority = session; });
        for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
        // Two things together: no question has come up, and the code field is still there, so the
        // page has not moved on to something else.
        expect(x.item(*view, "tessory.user.confirm-logout") == nullptr && x.item(*view, "tessory.user.profile-code"),
               "a press signed out asks for no sign-out");
        // The same press again, now with a session. Without this half, the check above would also
        // pass for an icon that did nothing at all.
        x.click(*view, "tessory.user.logout");
        x.waitFor([&] { return x.item(*view, "tessory.user.confirm-logout") != nullptr; },
                  "a press under the session asks to sign it out");
        expect(x.source->count("logout") == 0, "the icon itself signs nothing out");
        x.click(*view, "tessory.user.cancel-logout");
        x.waitFor([&] { return x.item(*view, "tessory.user.profile-code") != nullptr; }, "cancel returns to the code");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(UserProfileViewsXvfbTests, TheCardFormsControlsMoveUnderThePointerAndItsIconButtonsLightTheirDisc) {
    // Asked here, before the display is started: without xdotool each pointer step in the driver
    // would fail one by one, and the cause would be hard to see among them.
    ASSERT_TRUE(tessory::testing::onPath("xdotool"));
    tessory::testing::TemporaryDirectory folder("profile-form-motion-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveFormMotion, folder.path())) << "see the failures above";
}

TEST(UserProfileViewsXvfbTests, TheCardsButtonsMoveUnderThePointerOverTheirShadow) {
    ASSERT_TRUE(tessory::testing::onPath("xdotool"));
    tessory::testing::TemporaryDirectory folder("profile-card-motion-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveMotion, folder.path())) << "see the failures above";
}

TEST(UserProfileViewsXvfbTests, TheCardPagesAndEditFormDrawAndActOverAStandIn) {
    ASSERT_TRUE(tessory::testing::onPath("xdotool"));
    // Holds the picture that driveViews writes and the link to it. A fresh folder for each run
    // means the link's name is free when it is made, and the folder lives until the driver has
    // returned.
    tessory::testing::TemporaryDirectory folder("profile-views-xvfb");
    EXPECT_TRUE(tessory::testing::underXvfb(driveViews, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app

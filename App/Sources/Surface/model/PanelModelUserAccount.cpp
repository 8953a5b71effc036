// The panel's part of the application's own account: the account page's
// model, and the signed-in identity the strip and the user card show, taken
// from each state the controller publishes.

#include "Surface/model/PanelModel.hpp"

#include "Surface/accounts/PortalFileChooser.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "UserAccountViews/model/ControllerProfilePageSource.hpp"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace tessory::app {

namespace {

// `factsOf` casts one enum to the other by number. Only `signedIn` is checked here, so the
// remaining phases have to be kept in step by hand.
static_assert(static_cast<int>(UserAccountPhase::signedIn) == static_cast<int>(useraccounts::AccountPhase::signedIn));

// Leaves the profile unset when the state has none. The editor facts are not filled here;
// `addEditorFacts` adds them from the profile source.
UserAccountStateFacts factsOf(const useraccounts::UserAccountState& state) {
    UserAccountStateFacts facts;
    facts.present = true;
    facts.phase = static_cast<UserAccountPhase>(state.phase);
    if (const auto& profile = state.profile()) {
        facts.profile = UserProfileFacts{.userID = profile->userID,
                                         .publicID = profile->publicID,
                                         .displayName = profile->displayName,
                                         .email = profile->email,
                                         .revision = profile->revision,
                                         .ownDisplayName = profile->ownDisplayName()};
    }
    facts.storageFailure = state.storageFailure;
    facts.sessionValidationRequired = state.sessionValidationRequired;
    facts.localLogoutUnconfirmed = state.localLogoutUnconfirmed;
    facts.loginCleanupPending = state.loginCleanupPending;
    return facts;
}

// The editor's side of the facts: the authority a drop is bound to, and whether one may open the profile.
void addEditorFacts(UserAccountStateFacts& facts, const profileviews::ControllerProfilePageSource& source) {
    // One snapshot serves both facts, so the authority and the editor mode belong to the same
    // moment.
    const auto snapshot = source.snapshot();
    if (snapshot.authority)
        facts.editAuthority = ProfileEditAuthority{.actorUserID = snapshot.authority->actorUserID,
                                                   .controllerID = snapshot.authority->controllerID.lowercaseString(),
                                                   .generation = snapshot.authority->generation};
    // True only with the editor in viewing mode, not busy and with nothing pending; any one of
    // these failing makes it false.
    facts.profileEditorViewingIdle = snapshot.editor.mode == profileviews::EditorMode::viewing &&
        !snapshot.editor.busy && !snapshot.editor.hasPending;
}

// Guards the publishing in `userAccountChanged`. A field added to the facts has to be added here
// as well, or a change in that field alone would never reach the panel model.
bool sameFacts(const UserAccountStateFacts& left, const UserAccountStateFacts& right) {
    return left.present == right.present && left.phase == right.phase && left.profile == right.profile && left.storageFailure == right.storageFailure &&
        left.sessionValidationRequired == right.sessionValidationRequired &&
        left.localLogoutUnconfirmed == right.localLogoutUnconfirmed &&
        left.loginCleanupPending == right.loginCleanupPending && left.editAuthority == right.editAuthority &&
        left.profileEditorViewingIdle == right.profileEditorViewingIdle;
}

} // namespace

// The order matters: the profile source takes its share of the controller before the page model
// moves it away. A controller without a profile editor gets the account page but no profile
// section.
void PanelModel::attachUserAccount(std::shared_ptr<useraccounts::UserAccountController> controller) {
    // The account page's model observes the controller; the profile source
    // is told of each change from there.
    if (controller && controller->profileEditor()) {
        profileSource_ = std::make_shared<profileviews::ControllerProfilePageSource>(controller, false);
        stableProfile_ = std::make_unique<StableProfileSectionModel>(profileSource_);
        stableProfile_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
        stableProfile_->pageModel().setAvatarChooser([this](auto chosen) { chooseAvatar(std::move(chosen)); });
        // The editor's changes move the facts an avatar drop reads.
        QPointer<PanelModel> self(this);
        // The update is queued on the application object, so it runs from the event loop and not
        // inside the source's own notification. The guarded pointer turns it into nothing if the
        // panel has gone by then.
        profileSource_->setObserver(this, [self] {
            QMetaObject::invokeMethod(
                qApp, [self] { if (self) self->userAccountChanged(); }, Qt::QueuedConnection);
        });
    }
    userAccount_ = std::make_unique<UserAccountPageModel>(std::move(controller), platform::SystemClock::shared());
    userAccount_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
    // A cancelled sign-in closes the user card's profile, or leaves the
    // page for the home.
    userAccount_->setCancelAction([this] {
        // Closing the card's profile is tried first; only when there was none to close does the
        // page change to the home.
        if (!model_.closeWorkspaceUserProfile()) model_.setProductPage("home");
    });
    // An account page that isn't configured leaves the panel model's cancel hook as it was.
    if (userAccount_->configured()) {
        // Cancels the sign-in and stays: the surface then leaves the page itself.
        model_.cancelUserAccountLogin = [this] { userAccount_->act(QStringLiteral("changeEmail")); };
    }
    connect(userAccount_.get(), &UserAccountPageModel::changed, this, &PanelModel::userAccountChanged);
    // The signal reports only later changes, so the state the controller already holds is taken
    // over here.
    userAccountChanged();
}

// Called for changes of the account as well as of the profile editor. Both lead to one full set of
// facts, which is published only if it differs from what the panel model holds.
void PanelModel::userAccountChanged() {
    if (!userAccount_ || !userAccount_->configured()) return;
    // The source hears of the change before its snapshot is read below, so the editor facts are
    // not taken from before the change.
    if (profileSource_) profileSource_->accountChanged();
    auto facts = factsOf(userAccount_->state());
    if (profileSource_) addEditorFacts(facts, *profileSource_);
    if (sameFacts(facts, model_.userAccountState())) return;
    model_.setUserAccountState(std::move(facts));
}

// Opens the profile editor with a picture dropped on the panel. It does nothing unless a profile
// section exists and the waiting entry is a dropped avatar.
void PanelModel::takeDroppedAvatar() {
    if (!stableProfile_ || model_.workspaceProfileEntry().kind != WorkspaceProfileEntry::Kind::droppedAvatar) return;
    // The entry and the current authority are copied before the claim, so the checks below don't
    // depend on what claiming does to the model.
    const auto entry = model_.workspaceProfileEntry();
    const auto authority = profileSource_->snapshot().authority;
    // Claimed before the authority is compared, so an entry that fails the comparison is used up
    // and not offered again.
    if (!model_.claimWorkspaceProfileEntry(model_.workspaceProfileEntryID())) return;
    // The drop was bound to this session's authority; another session's is dropped.
    if (!authority || !entry.authority || entry.authority->actorUserID != authority->actorUserID ||
        entry.authority->controllerID != authority->controllerID.lowercaseString() ||
        entry.authority->generation != authority->generation)
        return;
    const auto url = QUrl::fromLocalFile(QString::fromStdString(entry.droppedPath)).toString().toStdString();
    stableProfile_->open({profileviews::ProfileEntry::Kind::droppedAvatar, *authority, url});
}

void PanelModel::chooseAvatar(std::function<void(std::optional<QString>)> chosen) {
    // A second chooser while one is open is refused.
    if (choosingAvatar_) return;
    // Stays empty if no visible window carries the panel's identifier; the chooser is then opened
    // without a parent.
    QString parent;
    for (auto* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->objectName() == QLatin1String(PreviewSurfacePanel::kIdentifier)) {
            // The portal names an X11 parent window by its ID in hexadecimal, so window 60817415
            // is passed as x11:3a00007.
            parent = QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
            break;
        }
    }
    choosingAvatar_ = true;
    const bool english = model_.resolvedLanguage() == product::ProductLanguage::english;
    QPointer<PanelModel> self(this);
    PortalFileChooser::chooseImage(QDBusConnection::sessionBus(), english ? QStringLiteral("Choose avatar") : QStringLiteral("选择头像"),
                                   parent, [self, chosen = std::move(chosen)](std::optional<QString> path) {
                                       // The answer can come after the panel is gone. In that case
                                       // neither the flag nor the callback is touched.
                                       if (!self) return;
                                       // Cleared before the callback runs, so the callback may
                                       // open a chooser again. It is cleared for an empty answer
                                       // too, which is passed on as no choice; otherwise one
                                       // dismissed chooser would block all later ones.
                                       self->choosingAvatar_ = false;
                                       chosen(path ? std::optional<QString>(QUrl::fromLocalFile(*path).toString())
                                                   : std::nullopt);
                                   });
}

} // namespace tessory::app

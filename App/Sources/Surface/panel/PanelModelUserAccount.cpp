// The panel's part of the application's own account: the account page's
// model, and the signed-in identity the strip and the user card show, taken
// from each state the controller publishes.

#include "Surface/panel/PanelModel.hpp"

#include "Surface/base/PortalFileChooser.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"
#include "Surface/base/QtText.hpp"
#include "Surface/model/WorkspaceCardEntry.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "UserAccountViews/model/ControllerProfilePageSource.hpp"

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/errors/LockRefusal.hpp"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace tessory::app {

namespace {

static_assert(static_cast<int>(UserAccountPhase::signedIn) == static_cast<int>(useraccounts::AccountPhase::signedIn));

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
    const auto snapshot = source.snapshot();
    if (snapshot.authority)
        facts.editAuthority = ProfileEditAuthority{.actorUserID = snapshot.authority->actorUserID,
                                                   .controllerID = snapshot.authority->controllerID.lowercaseString(),
                                                   .generation = snapshot.authority->generation};
    facts.profileEditorViewingIdle = snapshot.editor.mode == profileviews::EditorMode::viewing &&
        !snapshot.editor.busy && !snapshot.editor.hasPending;
    using Mode = UserProfileEditorFacts::Mode;
    facts.profileEditor = UserProfileEditorFacts{
        .mode = snapshot.editor.mode == profileviews::EditorMode::viewing   ? Mode::viewing
                : snapshot.editor.mode == profileviews::EditorMode::editing ? Mode::editing
                                                                             : Mode::other,
        .busy = snapshot.editor.busy,
        .hasPending = snapshot.editor.hasPending};
}

bool sameFacts(const UserAccountStateFacts& left, const UserAccountStateFacts& right) {
    return left.present == right.present && left.phase == right.phase && left.profile == right.profile && left.storageFailure == right.storageFailure &&
        left.sessionValidationRequired == right.sessionValidationRequired &&
        left.localLogoutUnconfirmed == right.localLogoutUnconfirmed &&
        left.loginCleanupPending == right.loginCleanupPending && left.editAuthority == right.editAuthority &&
        left.profileEditorViewingIdle == right.profileEditorViewingIdle && left.profileEditor == right.profileEditor &&
        left.presentationAuthenticated == right.presentationAuthenticated;
}

ProfileEditAuthority surfaceAuthority(const useraccounts::ProfileEditAuthority& authority) {
    return {.actorUserID = authority.actorUserID,
            .controllerID = authority.controllerID.lowercaseString(),
            .generation = authority.generation};
}

bool panelWindowIsKey(const QWindow* window) {
    return window != nullptr && window->objectName() == QLatin1String(PreviewSurfacePanel::kIdentifier);
}

} // namespace

void PanelModel::prepareUserAccount() {
    userAccount_ = std::make_unique<UserAccountPageModel>(nullptr, platform::SystemClock::shared());
    userAccount_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
    // A cancelled sign-in closes the user card's profile, or leaves the
    // page for the home.
    userAccount_->setCancelAction([this] {
        if (!model_.closeWorkspaceUserProfile()) model_.setProductPage("home");
    });
    // The sign-in field takes the keyboard only in the visible control
    // centre, and only while the panel window is the key window.
    userAccount_->setFocusGates([this] { return panelAllowsLoginFocus(); },
                                [] { return panelWindowIsKey(QGuiApplication::focusWindow()); });
    connect(userAccount_.get(), &UserAccountPageModel::changed, this, &PanelModel::userAccountChanged);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            const bool key = panelWindowIsKey(window);
            if (key == panelKey_) return;
            panelKey_ = key;
            userAccount_->panelKeyChanged(key);
        });
        // Linux has no "did become active" of its own: the application
        // becomes active when one of its windows takes the keyboard.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) userAccountBecameActive();
        });
    }
    model_.userAvatarShown = [this] { return !userAvatar().isNull(); };
    compact_.setAvatarSource([this] { return userAvatar(); });
}

bool PanelModel::panelAllowsLoginFocus() const {
    return model_.state().stage == boundary::SurfaceStage::controlCenter && model_.productSurfaceVisible();
}

void PanelModel::userAccountBecameActive() {
    userAccount_->applicationBecameActive();
    // The stable section stands in the account page's place on the
    // account page and refreshes the account itself, outside the page's
    // single reload.
    if (stableProfile_ && model_.productPage() == "myTessory" && stableProfile_->card() != nullptr &&
        stableProfile_->card()->property("shows").toBool()) {
        userAccount_->act(QStringLiteral("refresh"));
    }
}

void PanelModel::retryStableUserAccountSetup() {
    // An isolated runtime has no account of its own.
    if (model_.isolatedRuntime() || userAccounts_ || !makeUserAccounts_) return;
    // Nothing is reported but the page's offer to try again.
    const auto offerRetry = [this] {
        QPointer<PanelModel> self(this);
        userAccount_->setRetrySetup([self] {
            if (self) self->retryFromPage();
        });
    };
    std::shared_ptr<useraccounts::UserAccountController> controller;
    try {
        controller = makeUserAccounts_();
    } catch (const useraccounts::LockRefusal& refusal) {
        // Only a lock held elsewhere is another Tessory; a lock file that is
        // not intact is said as what it is, with a retry for once it is mended.
        if (refusal.fault() == useraccounts::LockFault::heldElsewhere) {
            userAccount_->setAnotherInstanceRuns();
        } else {
            QPointer<PanelModel> self(this);
            userAccount_->setDamagedLock(refusal.fault(), [self] {
                if (self) self->retryFromPage();
            });
        }
        return;
    } catch (const useraccounts::AccountError& error) {
        // The storage's lease is held by another running Tessory: a retry
        // here cannot succeed while it runs, so the page says so instead.
        if (error.errorCase() == useraccounts::AccountErrorCase::busy) {
            userAccount_->setAnotherInstanceRuns();
        } else {
            offerRetry();
        }
        return;
    } catch (const std::exception&) {
        offerRetry();
        return;
    }
    if (!controller) {
        userAccount_->setRetrySetup({});
        return;
    }
    attachUserAccount(std::move(controller));
}

void PanelModel::retryFromPage() {
    retryStableUserAccountSetup();
    // Built now, after the start's restore: the stored session is restored here.
    if (userAccounts_) userAccount_->act(QStringLiteral("restore"));
}

void PanelModel::attachUserAccount(std::shared_ptr<useraccounts::UserAccountController> controller) {
    if (userAccounts_ || !controller) return;
    userAccounts_ = controller;
    userAccount_->setRetrySetup({});
    // The account page's model observes the controller; the profile source
    // is told of each change from there.
    if (controller->profileEditor()) {
        profileSource_ = std::make_shared<profileviews::ControllerProfilePageSource>(controller, false);
        stableProfile_ = std::make_unique<StableProfileSectionModel>(profileSource_);
        stableProfile_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
        // Its card opens an entry only in the visible control centre, as the
        // sign-in takes the keyboard only there; kept so as the panel moves.
        stableProfile_->setPanelAllowsFocus(panelAllowsLoginFocus());
        stableProfile_->pageModel().setAvatarChooser(
            [this](bool inWorkspaceCard, auto chosen) { chooseAvatar(inWorkspaceCard, std::move(chosen)); });
        // The home's card is a business card of its own: what it opens, it
        // opens through the panel, over the home.
        summaryCard_ = std::make_unique<WorkspaceBusinessCardModel>(
            profileSource_, [this](profileviews::ProfileEntry entry) { return openFromSummaryCard(entry); });
        summaryCard_->setAppearsEditor(true);
        refreshSummaryCard();
        // The editor's changes move the facts an avatar drop reads, and an
        // edit under way holds the panel open.
        QPointer<PanelModel> self(this);
        profileSource_->setObserver(this, [self] {
            QMetaObject::invokeMethod(
                qApp, [self] { if (self) self->profileEditorChanged(); }, Qt::QueuedConnection);
        });
    }
    userAccount_->setProfileSource(profileSource_);
    userAccount_->attach(std::move(controller));
    friends_ = std::make_unique<FriendsPageModel>(*userAccount_, userAccounts_);
    emit friendsChanged();
    // Cancels the sign-in and stays: the surface then leaves the page itself.
    model_.cancelUserAccountLogin = [this] { userAccount_->act(QStringLiteral("changeEmail")); };
    model_.recordUserProfileActivity = [this] { userAccount_->recordProfileActivity(); };
    if (stableProfile_) emit stableProfileChanged();
    userAccountChanged();
}

void PanelModel::profileEditorChanged() {
    if (!profileSource_) return;
    const auto editor = profileSource_->snapshot().editor;
    if (profileEditorHoldsHoverExit(model_.workspaceUserProfilePresented(), editor.mode == profileviews::EditorMode::viewing,
                                    editor.busy, editor.hasPending) &&
        model_.onWorkspaceProfileHoverExitHold) {
        model_.onWorkspaceProfileHoverExitHold();
    }
    userAccountChanged();
}

QImage PanelModel::userAvatar() const {
    return avatar_.image(userAccounts_.get(), userAccount_->state());
}

void PanelModel::userAccountChanged() {
    if (!userAccount_ || !userAccount_->configured()) return;
    if (profileSource_) profileSource_->accountChanged();
    const bool avatarBefore = avatar_.holds();
    const QImage shownBefore = userAvatar();
    avatar_.refresh(userAccounts_.get(), userAccount_->state());
    auto facts = factsOf(userAccount_->state());
    if (profileSource_) addEditorFacts(facts, *profileSource_);
    facts.presentationAuthenticated = userAccounts_->profilePresentationIsAuthenticated();
    const bool avatarMoved = avatar_.holds() != avatarBefore || userAvatar().cacheKey() != shownBefore.cacheKey();
    if (!avatarMoved && sameFacts(facts, model_.userAccountState())) return;
    model_.setUserAccountState(std::move(facts));
}

void PanelModel::workspaceAccountFormBuilt() {
    workspaceFormBuilt_ = true;
    workspaceFormEntryID_ = model_.workspaceProfileEntryID();
    workspaceFormSignOut_.reset();
    if (stableProfile_) {
        // The pages ask their sign-out under the panel's authority: it holds
        // the panel open while asked and goes when the profile closes.
        stableProfile_->pageModel().bindSignOutAuthority(
            {.read = [this]() -> std::optional<useraccounts::ProfileEditAuthority> {
                 const auto& panel = model_.workspaceUserSignOutAuthority();
                 if (!panel || !workspaceFormSignOut_ || surfaceAuthority(*workspaceFormSignOut_) != *panel) return std::nullopt;
                 return workspaceFormSignOut_;
             },
             .write =
                 [this](std::optional<useraccounts::ProfileEditAuthority> authority) {
                     workspaceFormSignOut_ = authority;
                     model_.setWorkspaceUserSignOutAuthority(
                         authority ? std::optional(surfaceAuthority(*authority)) : std::nullopt);
                 }});
    }
    workspaceFormSignOutDrawn_ = model_.workspaceUserSignOutAuthority();
    // Taken once the form's build is over: opening the entry moves what the
    // card's face was just bound to.
    QMetaObject::invokeMethod(this, [this] { takeWorkspaceEntry(); }, Qt::QueuedConnection);
}

void PanelModel::workspaceAccountFormGone() {
    if (!workspaceFormBuilt_) return;
    workspaceFormBuilt_ = false;
    workspaceFormEntryID_.clear();
    workspaceFormSignOut_.reset();
    if (stableProfile_) {
        stableProfile_->pageModel().bindSignOutAuthority({});
        stableProfile_->setWorkspacePageReady(false);
    }
}

bool PanelModel::claimWorkspaceFormEntry() {
    return workspaceFormBuilt_ && model_.claimWorkspaceProfileEntry(workspaceFormEntryID_);
}

void PanelModel::followWorkspaceFormSignOut() {
    // The panel's sign-out authority changed under the card's form (the
    // profile closed, say): its pages are drawn again.
    if (!workspaceFormBuilt_ || !stableProfile_ || model_.workspaceUserSignOutAuthority() == workspaceFormSignOutDrawn_)
        return;
    workspaceFormSignOutDrawn_ = model_.workspaceUserSignOutAuthority();
    if (!workspaceFormSignOutDrawn_) workspaceFormSignOut_.reset();
    stableProfile_->pageModel().signOutAuthorityChanged();
}

void PanelModel::takeWorkspaceEntry() {
    if (!stableProfile_ || !workspaceFormBuilt_) return;
    if (workspaceFormEntryTaken_ != workspaceFormEntryID_) {
        workspaceFormEntryTaken_ = workspaceFormEntryID_;
        // The form's profile page claims an entry bound to this session as it
        // acts on it; one bound to another session opens the profile's view
        // and is left unclaimed.
        const auto opened = WorkspaceCardEntry::forForm(model_.workspaceProfileEntry(), profileSource_->snapshot().authority);
        stableProfile_->setWorkspaceEntry(opened.value_or(profileviews::ProfileEntry{}),
                                          [this] { return claimWorkspaceFormEntry(); });
    }
    stableProfile_->setWorkspacePageReady(true);
}

bool PanelModel::openFromSummaryCard(const profileviews::ProfileEntry& entry) {
    const auto opened = WorkspaceCardEntry::fromCard(entry);
    if (!opened) return false;
    // A dropped image is taken only while it is still an avatar for this session.
    if (opened->kind == WorkspaceProfileEntry::Kind::droppedAvatar)
        return model_.receiveWorkspaceAvatarDrop({opened->droppedPath, *opened->authority});
    return model_.openWorkspaceUserProfile(*opened);
}

void PanelModel::refreshSummaryCard() {
    if (!summaryCard_) return;
    summaryCard_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
    summaryCard_->setStatus(qtText(model_.workspaceUserPresentation().status));
    const bool presented = model_.workspaceUserProfilePresented();
    // Hidden behind the open profile, the card opens nothing (its shortcut neither).
    summaryCard_->setCanOpen(model_.canOpenWorkspaceUserProfile() && !presented);
    // Closed, the profile hands the accessibility focus back to the card's
    // account button, and its form's section returns to the card: opened
    // again (or the user card expanded), it shows the card or the entry it
    // is opened for, not the page it was left on.
    if (profilePresentedSeen_ && !presented) {
        summaryCard_->setSummaryFocused(true);
        if (stableProfile_) stableProfile_->returnToCard();
    }
    profilePresentedSeen_ = presented;
}

void PanelModel::chooseAvatar(bool inWorkspaceCard, std::function<void(std::optional<QString>)> chosen) {
    const auto windows = QGuiApplication::topLevelWindows();
    std::vector<ChooserWindow> facts;
    for (auto* window : windows) facts.push_back({window->objectName().toStdString(), window->isVisible()});
    // The open dialog is the panel window's one sheet while it is up.
    const auto placement = avatarChooserPlacement(inWorkspaceCard, facts, PreviewSurfacePanel::kIdentifier, choosingAvatar_);
    if (placement.kind == AvatarChooserPlacement::Kind::none) return;
    // Outside the card the dialog stands on its own, one at a time as well.
    if (choosingAvatar_) return;
    const QString parent = placement.kind == AvatarChooserPlacement::Kind::sheet
                               ? QStringLiteral("x11:%1").arg(windows.at(static_cast<qsizetype>(placement.window))->winId(), 0, 16)
                               : QString();
    choosingAvatar_ = true;
    QPointer<PanelModel> self(this);
    // The dialog keeps the system's own title.
    PortalFileChooser::chooseImage(QDBusConnection::sessionBus(), QString(),
                                   parent, [self, chosen = std::move(chosen)](std::optional<QString> path) {
                                       if (!self) return;
                                       self->choosingAvatar_ = false;
                                       chosen(path ? std::optional<QString>(QUrl::fromLocalFile(*path).toString())
                                                   : std::nullopt);
                                   });
}

} // namespace tessory::app

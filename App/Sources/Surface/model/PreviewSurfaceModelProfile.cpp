// The user's own profile over the home page: opening, resuming, closing and
// claiming its entry, dragged avatars, the sign-out authority and the user
// card's presentation, and the content mode a file drag switches.

#include "Surface/decisions/SurfacePageRouting.hpp"
#include "Surface/decisions/WorkspaceHomeUtilityActions.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

namespace tessory::app {

// Gathers navigation, account and panel state into one facts value, from which the profile rules
// decide what may open, resume, close or accept a dropped avatar. An opening goes through the home
// page, gets an entry and a fresh ID, and lasts until it is closed, which clears the entry and the
// sign-out authority. The two answers on collapsing are computed last, from the facts already
// filled in. Changes that affect the hover exit hold are also reported through its callback.
WorkspaceProfileFacts PreviewSurfaceModel::workspaceProfileFacts() const {
    WorkspaceProfileFacts facts;
    facts.navigation = workspaceFacts();
    facts.productPage = productPage_;
    facts.controlCenter = state_.stage == boundary::SurfaceStage::controlCenter;
    facts.quitConfirmationInactive = userQuitConfirmation_.state == UserQuitConfirmation::State::inactive;
    facts.workspaceDetailPresented = workspaceDetailPresented_;
    facts.accountControllerIdle = !facts.navigation.accountControllerEngaged;
    // An expanded notes module counts as text entry even with no draft, and a draft or blocking
    // work counts even when the module is not expanded.
    facts.notesTextEntryPresented = workspaceFacts_.expandedModule == WorkspaceModule::notes ||
        workspaceFacts_.notesBlocksDeparture || workspaceFacts_.notesDraftPresent;
    facts.iconColorEditorPresented = workspaceFacts_.iconColorEditorPresented;
    facts.accountJSONPresented = workspaceFacts_.accountImportPresented;
    // The own account's controller, when the application has one. Its
    // profile counts as authenticated while a confirmed session holds it; the
    // edit authority and the editor's idleness are those the panel last saw.
    const auto& account = userAccountState_;
    facts.userAccountsPresent = account.present;
    // Signed in is not enough: a pending session check, an unconfirmed local logout or a storage
    // failure each makes the session unconfirmed.
    const bool confirmed = account.phase == UserAccountPhase::signedIn && account.profile &&
        !account.sessionValidationRequired && !account.localLogoutUnconfirmed && !account.storageFailure;
    // As long as the account state gives no answer of its own, a confirmed session counts as
    // authenticated. Signed in with a profile, no trouble flag and no answer gives true; the same
    // with a session check required gives false.
    facts.profilePresentationAuthenticated =
        account.present && confirmed && account.presentationAuthenticated.value_or(true);
    facts.currentAuthority = account.editAuthority;
    facts.profileEditorViewingIdle = account.profileEditorViewingIdle;
    facts.userAccountPhase = account.phase;
    facts.sessionValidationRequired = account.sessionValidationRequired;
    facts.profileEditor = account.profileEditor;
    facts.entryAuthority = workspaceProfileEntry_.authority;
    facts.signOutAuthority = workspaceUserSignOutAuthority_;
    facts.naturalModalShown = hasNaturalModal();
    // Read last: the sign-in's and the profile's own rules read the facts above.
    facts.accountLoginAllowsPassiveCollapse = WorkspaceProfileRules::accountLoginAllowsPassiveCollapse(facts);
    // Written into the navigation facts because the hover exit gate reads it there. Facts taken
    // from workspaceFacts alone do not carry this computed answer.
    facts.navigation.userProfileAllowsHoverCollapse = WorkspaceProfileRules::userProfileAllowsHoverCollapse(facts);
    return facts;
}

void PreviewSurfaceModel::focusWorkspaceClipboardCard() {
    const auto profile = workspaceProfileFacts();
    const WorkspaceHomeUtilityActions::ClipboardFocusFacts facts{
        .clipboardExpanded = workspaceFacts_.expandedModule == WorkspaceModule::clipboard,
        .homePage = productPage_ == "home",
        .controlCenter = state_.stage == boundary::SurfaceStage::controlCenter,
        .clipboardEnabled = workspaceFacts_.enabledModules.contains(WorkspaceModule::clipboard),
        .notchVisible = productNotchVisible_,
        .surfaceVisible = productSurfaceVisible_,
        .updateInstallationLocked = updateInstallationLocked(),
        .textEntryActive = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true),
        .addPresented = naturalModalFacts().addPresented,
        .quitConfirmationInactive = profile.quitConfirmationInactive};
    // The request is dropped without notice when the rule refuses it, and nothing in the model
    // changes either way.
    if (!WorkspaceHomeUtilityActions::clipboardFocusAllowed(facts)) return;
    if (presentationHooks_.focusClipboardCard) presentationHooks_.focusClipboardCard();
}

bool PreviewSurfaceModel::canOpenWorkspaceUserProfile() const {
    return WorkspaceProfileRules::canOpen(workspaceProfileFacts());
}

// Reports only a real change to the hover exit hold. It neither raises the content revision nor
// publishes; the callers do both once the rest of their state is in place.
void PreviewSurfaceModel::setWorkspaceUserProfilePresentedValue(bool presented) {
    if (workspaceFacts_.userProfilePresented == presented) return;
    workspaceFacts_.userProfilePresented = presented;
    if (onWorkspaceProfileHoverExitHold) onWorkspaceProfileHoverExitHold();
}

bool PreviewSurfaceModel::openWorkspaceUserProfile(WorkspaceProfileEntry entry) {
    // When the open profile can be resumed, the entry passed in is ignored: the profile keeps its
    // entry and its ID, and only the activity is recorded.
    if (!WorkspaceProfileRules::canResume(workspaceProfileFacts())) {
        if (!canOpenWorkspaceUserProfile()) return false;
        // Leaving the current page can be refused by the page routing, which is why the page is
        // checked again before anything is opened.
        setProductPage(std::string(SurfacePageRouting::kHome));
        if (productPage_ != SurfacePageRouting::kHome) return false;
        // The page change publishes, and an observer may have opened the profile in the meantime;
        // its entry must not be overwritten.
        if (workspaceFacts_.userProfilePresented) return false;
        workspaceProfileEntry_ = std::move(entry);
        // A new ID for each opening, so a claim made for an earlier one no longer matches.
        workspaceProfileEntryID_ = platform::Uuid::random().lowercaseString();
        setWorkspaceUserProfilePresentedValue(true);
        bumpContentRevision();
        published();
    }
    // Opened or resumed: the account records today's activity, unanswered.
    if (recordUserProfileActivity) recordUserProfileActivity();
    return true;
}

bool PreviewSurfaceModel::closeWorkspaceUserProfile() {
    if (!workspaceFacts_.userProfilePresented) return false;
    // Cleared first, so that publishing from the sign-out setter below already shows the profile
    // as closed.
    setWorkspaceUserProfilePresentedValue(false);
    // The entry and the sign-out authority belong to this one opening; left in place, they would
    // carry over into the next.
    workspaceProfileEntry_ = WorkspaceProfileEntry::profile();
    setWorkspaceUserSignOutAuthority(std::nullopt);
    bumpContentRevision();
    published();
    return true;
}

bool PreviewSurfaceModel::cancelAccountFoundationTextEntryIfPresented() {
    // An open profile is closed before the login page is considered, so one call ends one of the
    // two, not both.
    if (workspaceFacts_.userProfilePresented) return closeWorkspaceUserProfile();
    if (productPage_ != "myTessory") return false;
    // The login is cancelled while its page is still current, then the panel goes home. True means
    // that the login page was showing, not that the page change was accepted.
    if (cancelUserAccountLogin) cancelUserAccountLogin();
    setProductPage(std::string(SurfacePageRouting::kHome));
    return true;
}

bool PreviewSurfaceModel::claimWorkspaceProfileEntry(const std::string& entryID) {
    // A claim needs an open profile, an entry with an authority and the ID of this very opening.
    // If the profile was closed and opened again since, a claim with the older ID gets false and
    // leaves the new entry alone.
    if (!workspaceFacts_.userProfilePresented || entryID.empty() || entryID != workspaceProfileEntryID_ ||
        !workspaceProfileEntry_.authority) {
        return false;
    }
    // Replaced by the plain profile entry as soon as it is claimed, so the authority it carried is
    // no longer held here.
    workspaceProfileEntry_ = WorkspaceProfileEntry::profile();
    return true;
}

std::optional<WorkspaceAvatarDrop>
PreviewSurfaceModel::workspaceAvatarDrop(const std::vector<std::string>& paths) const {
    return WorkspaceProfileRules::avatarDrop(workspaceProfileFacts(), paths);
}

bool PreviewSurfaceModel::receiveWorkspaceAvatarDrop(const WorkspaceAvatarDrop& drop) {
    // The drop is worked out again from its path, since the account or the page may have changed
    // while the file was dragged. Unless the result equals the drop that was offered, it is
    // refused.
    const auto current = workspaceAvatarDrop({drop.path});
    if (!current || *current != drop) return false;
    return openWorkspaceUserProfile(WorkspaceProfileEntry::droppedAvatar(drop));
}

void PreviewSurfaceModel::setWorkspaceAvatarDropTargeted(bool targeted) {
    if (targeted == workspaceAvatarDropTargeted_) return;
    workspaceAvatarDropTargeted_ = targeted;
    bumpContentRevision();
    announceFactChange();
    published();
}

void PreviewSurfaceModel::setWorkspaceUserSignOutAuthority(std::optional<ProfileEditAuthority> authority) {
    if (authority == workspaceUserSignOutAuthority_) return;
    workspaceUserSignOutAuthority_ = std::move(authority);
    // A pending sign-out bears on whether the profile may collapse on hover exit, so the hold is
    // told before observers are.
    if (onWorkspaceProfileHoverExitHold) onWorkspaceProfileHoverExitHold();
    bumpContentRevision();
    published();
}

Dev2UserPresentation PreviewSurfaceModel::workspaceUserPresentation() const {
    // Without the callback the avatar counts as not shown.
    return Dev2UserPresentation::from(Dev2UserIdentity::from(userAccountState_),
                                           workspaceProfileFacts().profilePresentationAuthenticated,
                                           userAvatarShown && userAvatarShown(), resolvedLanguage());
}

void PreviewSurfaceModel::setContentMode(SurfaceContentMode mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    bumpContentRevision();
    published();
}

bool PreviewSurfaceModel::workspaceUserProfileAllowsHoverCollapse() const {
    return workspaceProfileFacts().navigation.userProfileAllowsHoverCollapse;
}

bool PreviewSurfaceModel::accountLoginAllowsPassiveCollapse() const {
    return workspaceProfileFacts().accountLoginAllowsPassiveCollapse;
}

void PreviewSurfaceModel::setUserAccountState(UserAccountStateFacts state) {
    // Not compared with the old state, unlike in the other setters: each call raises the revision
    // and publishes, even for an equal value.
    userAccountState_ = std::move(state);
    bumpContentRevision();
    published();
}

} // namespace tessory::app

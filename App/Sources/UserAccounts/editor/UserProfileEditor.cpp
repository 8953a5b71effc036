// The profile editor's state and identity, loading the page, opening an edit
// and the avatar draft. The change itself (save, confirmations, recovery,
// cancel) is in ProfileEditorChange.cpp.

#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "UserAccounts/editor/ProfileEditorSupport.hpp"

namespace tessory::useraccounts {

using editorsupport::BusyScope;
using editorsupport::refuse;

// The two nonces start as distinct random values, so a token or selection ID from another editor
// instance does not match this one. The clock is kept by reference and must outlive the editor.
UserProfileEditor::UserProfileEditor(std::weak_ptr<ProfileGateway> controller,
                                     std::shared_ptr<ProfilePendingVault> vault, const platform::Clock& clock,
                                     AvatarNormalizer normalize)
    : controller_(std::move(controller)), vault_(std::move(vault)), clock_(clock), normalize_(std::move(normalize)),
      draftNonce_(platform::Uuid::random()), selectionNonce_(platform::Uuid::random()) {}

// Reading.

ProfileEditorState UserProfileEditor::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

ProfileEditorSnapshot UserProfileEditor::snapshot() const {
    std::lock_guard guard(mutex_);
    return snapshotLocked();
}

// Expects the lock to be held. The selection ID is filled by the same rule as avatarSelectionID(),
// so a view drawing from a snapshot offers no image choice that selectAvatar() would drop for mode
// or busy.
ProfileEditorSnapshot UserProfileEditor::snapshotLocked() const {
    std::optional<platform::Uuid> selection;
    if (state_.mode == ProfileEditorMode::editing && !state_.busy) selection = draftNonce_;
    return {state_, displayName_, email_, avatarPixels_, avatarRemovalRequested_, selection, actionTokenLocked()};
}

void UserProfileEditor::setObserver(Observer observer) {
    std::lock_guard guard(mutex_);
    observer_ = std::move(observer);
}

// Must be called with the lock held: it reads the fields directly, and the mutex is not recursive,
// so an observer that calls back into the editor would lock it twice.
void UserProfileEditor::publish() {
    if (observer_) observer_(snapshotLocked());
}

std::string UserProfileEditor::displayName() const {
    std::lock_guard guard(mutex_);
    return displayName_;
}

std::string UserProfileEditor::email() const {
    std::lock_guard guard(mutex_);
    return email_;
}

void UserProfileEditor::setDisplayName(std::string displayName) {
    std::lock_guard guard(mutex_);
    displayName_ = std::move(displayName);
    publish();
}

void UserProfileEditor::setEmail(std::string email) {
    std::lock_guard guard(mutex_);
    email_ = std::move(email);
    publish();
}

std::optional<ProfileAvatarPixels> UserProfileEditor::avatarPixels() const {
    std::lock_guard guard(mutex_);
    return avatarPixels_;
}

bool UserProfileEditor::avatarRemovalRequested() const {
    std::lock_guard guard(mutex_);
    return avatarRemovalRequested_;
}

// Tokens and identity.

ProfileEditorActionToken UserProfileEditor::actionToken() const {
    std::lock_guard guard(mutex_);
    return actionTokenLocked();
}

// The authority comes from the binding held now, so losing or replacing the binding changes the
// token even when draft and mode stay the same.
ProfileEditorActionToken UserProfileEditor::actionTokenLocked() const {
    std::optional<ProfileEditAuthority> authority;
    if (binding_) authority = binding_->authority;
    return {draftNonce_, liveOwner_, authority, state_.mode};
}

// Equality shows only that the editor has not moved on since the view was drawn; the controller is
// then asked whether the session still holds. A token without an authority has no session to check
// and passes on equality alone, while one with an authority fails once the controller is released.
bool UserProfileEditor::acceptsAction(const ProfileEditorActionToken& token) const {
    std::lock_guard guard(mutex_);
    if (token != actionTokenLocked()) return false;
    if (!token.authority) return true;
    const auto controller = controller_.lock();
    return controller && controller->ownsProfileEdit(*token.authority);
}

bool UserProfileEditor::isPendingMode() const {
    return state_.mode == ProfileEditorMode::confirmCurrent || state_.mode == ProfileEditorMode::sendNew ||
        state_.mode == ProfileEditorMode::confirmNew;
}

// Relies on hasPending as last read from the vault. A pending change outlives the page, so
// dropping the draft may not lead back to plain viewing while one is stored.
void UserProfileEditor::resetToViewingOrRecovery() {
    state_.mode = state_.hasPending ? ProfileEditorMode::recoveryRequired : ProfileEditorMode::viewing;
}

// Renewing both nonces is what cancels work in flight: an operation waiting with the lock released
// compares the nonce it captured and discards its result. Binding, live owner and held
// confirmation are left to the caller, since not every caller resets them together.
void UserProfileEditor::clearDraft() {
    draftNonce_ = platform::Uuid::random();
    selectionNonce_ = platform::Uuid::random();
    displayName_.clear();
    email_.clear();
    avatarPixels_.reset();
    avatarRemovalRequested_ = false;
    editBaseline_.reset();
}

// Does not wait for or refuse on busy. A running operation finds its draft nonce replaced when it
// takes the lock again. With the live owner gone, the next appear() sees a stored record's owner
// as different and asks for recovery. Unlike a lost session, leaving keeps the last error and
// notice.
void UserProfileEditor::leavePage() {
    std::lock_guard guard(mutex_);
    clearDraft();
    heldConfirmation_.reset();
    liveOwner_.reset();
    binding_.reset();
    state_.readError.reset();
    resetToViewingOrRecovery();
    publish();
}

void UserProfileEditor::synchronizeIdentity() {
    std::lock_guard guard(mutex_);
    synchronizeIdentityLocked();
    publish();
}

// The scope refers to the editor's own busy flag, so it is built in place in the caller. Callers
// declare their Lock before it; locals are destroyed in reverse order, so busy is cleared and
// published before the mutex is released.
BusyScope UserProfileEditor::enterBusyLocked() {
    state_.busy = true;
    publish();
    return {state_.busy, [this] { publish(); }};
}

void UserProfileEditor::synchronizeIdentityLocked() {
    // Without a binding no session was ever attached, so there is nothing to lose and errors or
    // notices stay visible.
    if (!binding_) return;
    const auto controller = controller_.lock();
    // A released controller counts as a lost session. Everything tied to the old session then
    // goes, messages included, so the next account does not see them; hasPending stays because it
    // describes the vault.
    if (controller && controller->ownsProfileEdit(binding_->authority)) return;
    clearDraft();
    binding_.reset();
    liveOwner_.reset();
    heldConfirmation_.reset();
    state_.error.reset();
    state_.readError.reset();
    state_.notice.reset();
    resetToViewingOrRecovery();
}

// Failures.

ProfileServiceErrorCase UserProfileEditor::profileError(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const ProfileServiceFailure& failure) {
        return failure.cause();
    } catch (const ProfileServiceError& profileError) {
        return profileError.errorCase();
    } catch (const AccountError& accountError) {
        switch (accountError.errorCase()) {
        case AccountErrorCase::invalidDisplayName:
        case AccountErrorCase::invalidCode: return ProfileServiceErrorCase::invalidInput;
        case AccountErrorCase::invalidEmail: return ProfileServiceErrorCase::invalidEmail;
        case AccountErrorCase::storageUnavailable: return ProfileServiceErrorCase::storageUnavailable;
        default: return ProfileServiceErrorCase::invalidBinding;
        }
    } catch (...) {
        return ProfileServiceErrorCase::storageUnavailable;
    }
}

// Call with the lock held, from a catch block or with a stored exception.
void UserProfileEditor::fail(std::exception_ptr error) {
    state_.error = profileError(error);
    try {
        // Thrown a second time because profileError() keeps only the case and loses the wait. With
        // a wait of 30, the deadline is the continuous clock's present reading plus 30 seconds. A
        // failure without a wait leaves an earlier deadline in place.
        std::rethrow_exception(error);
    } catch (const ProfileServiceFailure& failure) {
        if (const auto wait = failure.retryAfterSeconds()) {
            state_.retryAfterSeconds = *wait;
            retryDeadline_ = clock_.continuous() + std::chrono::seconds(*wait);
        }
    } catch (...) {}
    // The code-entry steps keep their mode, so the user can try again from the same page. In other
    // modes a stored change has an unknown outcome, and the page offers a check instead.
    if (state_.hasPending && !isPendingMode()) state_.mode = ProfileEditorMode::unconfirmed;
}

// Controller calls that reach the service: the editor's lock is released while they run.

ProfileSessionBinding UserProfileEditor::resolveBinding(Lock& lock, ProfileGateway& controller) {
    return editorsupport::unlocked(lock, [&] { return controller.resolveProfileBinding(); });
}

ProfileGatewayResponse UserProfileEditor::perform(Lock& lock, ProfileGateway& controller,
                                                  const ProfileCommand& command, const ProfileSessionBinding& binding) {
    const ProfileSessionBinding bound = binding; // the caller's may change while the lock is released
    return editorsupport::unlocked(lock, [&] { return controller.performProfile(command, bound); });
}

ProfileRecoveryResult UserProfileEditor::recover(Lock& lock, ProfileGateway& controller,
                                                 const ProfileCommand& command) {
    return editorsupport::unlocked(lock, [&] { return controller.recoverProfile(command); });
}

// Appearing and beginning an edit.

bool UserProfileEditor::appear() {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    // Publishes even when refusing, because the identity check just before may have reset the
    // page.
    if (state_.busy) {
        publish();
        return false;
    }
    const auto busy = enterBusyLocked();
    try {
        const ProfilePendingSnapshot snapshot = vault_->load();
        state_.hasPending = snapshot.record || snapshot.receipt;
        if (state_.hasPending) {
            // A record counts as this editor's own only if its owner nonce equals the live owner.
            // After a restart the live owner is empty, so a stored record with owner A differs and
            // needs recovery.
            std::optional<platform::Uuid> owner;
            if (snapshot.record) owner = snapshot.record->ownerNonce;
            if (owner != liveOwner_) state_.mode = ProfileEditorMode::recoveryRequired;
        }
        const auto controller = controller_.lock();
        if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
        // Signed out, the pending flag is still up to date, but nothing is sent to the service.
        if (!controller->currentProfileEditAuthority()) return true;
        // An open edit without a pending change is not reloaded, which keeps the user's drafts and
        // their binding untouched.
        if (state_.mode != ProfileEditorMode::viewing && !state_.hasPending) return true;
        const ProfileSessionBinding binding = resolveBinding(lock, *controller);
        // A different binding means the drafts and the held code belong to another session. On the
        // first load there is no earlier binding and nothing to clear.
        if (binding_ && *binding_ != binding) {
            clearDraft();
            liveOwner_.reset();
            heldConfirmation_.reset();
        }
        binding_ = binding;
        // The request to sign in again is met once a session could be bound.
        if (state_.notice == ProfileEditorNotice::savedNeedsLogin) state_.notice.reset();
        const ProfileGatewayResponse details = perform(lock, *controller, profilecommand::Details{}, binding);
        // The session may have ended during the request, so ownership is checked before the answer
        // is used.
        if (!controller->ownsProfileEdit(binding.authority)) {
            synchronizeIdentityLocked();
            return true;
        }
        if (!details.canPublish) return true;
        // The details are read from the controller's state after the request. A read error is
        // cleared only when everything shown has loaded: details alone if there is no avatar,
        // otherwise the avatar too.
        const UserAccountState account = controller->state();
        if (account.profileDetails && account.profileDetails->avatar) {
            if (perform(lock, *controller, profilecommand::Avatar{}, binding).canPublish) state_.readError.reset();
        } else {
            state_.readError.reset();
        }
    } catch (...) {
        // Only a failed load of a plain page goes to readError. With a change pending or another
        // mode active, fail() also adjusts the mode and records any wait.
        if (state_.mode != ProfileEditorMode::viewing || state_.hasPending) {
            fail(std::current_exception());
        } else {
            state_.readError = profileError(std::current_exception());
        }
    }
    return true;
}

void UserProfileEditor::beginEdit() {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    if (state_.busy || state_.hasPending || state_.mode != ProfileEditorMode::viewing) {
        publish();
        return;
    }
    // Captured before the lock is first released; leavePage() or a lost session replaces the
    // nonce, and the comparisons below then refuse to open the edit.
    const platform::Uuid draft = draftNonce_;
    const auto busy = enterBusyLocked();
    try {
        // The vault is read again because hasPending only reflects the last read, and a new edit
        // must not start over a stored change.
        const ProfilePendingSnapshot snapshot = vault_->load();
        const auto controller = controller_.lock();
        if (snapshot.record || snapshot.receipt || !controller) refuse(ProfileServiceErrorCase::conflict);
        const ProfileSessionBinding binding = resolveBinding(lock, *controller);
        const ProfileGatewayResponse response = perform(lock, *controller, profilecommand::Details{}, binding);
        if (draftNonce_ != draft || !response.canPublish || !controller->isCurrent(binding.authority)) {
            refuse(ProfileServiceErrorCase::invalidBinding);
        }
        // Holds its own copy, so the baseline and both text drafts come from the same details even
        // if the controller's state changes during the avatar request.
        const auto details = controller->state().profileDetails;
        if (!details) refuse(ProfileServiceErrorCase::invalidBinding);
        if (details->avatar) perform(lock, *controller, profilecommand::Avatar{}, binding);
        // Repeated because the avatar request released the lock again. No draft field is written
        // before this point, so a refusal leaves the page as it was, apart from the error.
        if (draftNonce_ != draft || !controller->isCurrent(binding.authority)) {
            refuse(ProfileServiceErrorCase::invalidBinding);
        }
        binding_ = binding;
        editBaseline_ = details->profile;
        displayName_ = details->profile.ownDisplayName();
        email_ = details->profile.email;
        avatarPixels_.reset();
        avatarRemovalRequested_ = false;
        // A fresh nonce separates this edit from the page it started on: action tokens and
        // selection IDs taken earlier no longer match.
        draftNonce_ = platform::Uuid::random();
        state_.error.reset();
        state_.readError.reset();
        state_.notice.reset();
        state_.mode = ProfileEditorMode::editing;
    } catch (...) {
        fail(std::current_exception());
    }
}

// The avatar draft.

std::optional<platform::Uuid> UserProfileEditor::avatarSelectionID() const {
    std::lock_guard guard(mutex_);
    if (state_.mode != ProfileEditorMode::editing || state_.busy) return std::nullopt;
    return draftNonce_;
}

void UserProfileEditor::selectAvatar(platform::Bytes data, platform::Uuid selectionID) {
    Lock lock(mutex_);
    {
        const auto controller = controller_.lock();
        // A picker may return long after it was opened. An image chosen for an earlier edit
        // carries an old draft nonce and is dropped without an error.
        if (selectionID != draftNonce_ || state_.mode != ProfileEditorMode::editing || state_.busy || !binding_ ||
            !controller || !controller->isCurrent(binding_->authority)) {
            return;
        }
    }
    const platform::Uuid draft = draftNonce_;
    const ProfileSessionBinding binding = *binding_;
    const platform::Uuid choice = platform::Uuid::random();
    // Set before the lock is released, so the result can be matched to this very choice as well as
    // to the draft.
    selectionNonce_ = choice;
    state_.busy = true;
    publish();
    std::optional<ProfileAvatarPixels> pixels;
    // Decoding can be slow, so it runs unlocked. A refusal by the normaliser is caught here and
    // shows up below only as missing pixels.
    editorsupport::unlocked(lock, [&] {
        try {
            pixels = normalize_(data);
        } catch (...) {}
    });
    const bool sameChoice = draftNonce_ == draft && selectionNonce_ == choice;
    // Pixels are taken only if choice, mode and session all still hold; a new avatar also
    // withdraws an earlier removal request. Overtaken results vanish silently, and a refused image
    // is reported only while its choice is still current.
    if (pixels) {
        const auto controller = controller_.lock();
        if (sameChoice && state_.mode == ProfileEditorMode::editing && controller &&
            controller->isCurrent(binding.authority)) {
            avatarPixels_ = std::move(pixels);
            avatarRemovalRequested_ = false;
            state_.error.reset();
        }
    } else if (sameChoice) {
        state_.error = ProfileServiceErrorCase::invalidAvatar;
    }
    state_.busy = false;
    publish();
}

// Drops a newly chosen avatar as well as asking for removal, so the draft never holds both. The
// fresh selection nonce marks any earlier choice as overtaken.
void UserProfileEditor::removeAvatar() {
    std::lock_guard guard(mutex_);
    if (state_.mode != ProfileEditorMode::editing || state_.busy) return;
    selectionNonce_ = platform::Uuid::random();
    avatarPixels_.reset();
    avatarRemovalRequested_ = true;
    publish();
}

} // namespace tessory::useraccounts

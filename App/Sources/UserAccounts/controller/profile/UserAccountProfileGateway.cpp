// Profile editing through the controller: the edit authority, the binding of a profile step to
// the stored session instance, profile commands under that binding, the
// recovery of a change without a session, the end of a session whose address
// changed and the active days.

#include "UserAccounts/controller/UserAccountController.hpp"

#include "UserAccounts/editor/AvatarNormalization.hpp"
#include "UserAccounts/editor/ProfileGateway.hpp"
#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/service/UserProfileService.hpp"

#include <cmath>

namespace tessory::useraccounts {

namespace {

// All reasons for refusing a binding end in this one error.
[[noreturn]] void refuseBinding() { throw ProfileServiceError(ProfileServiceErrorCase::invalidBinding); }

bool sameAvatar(const std::optional<ProfileAvatarMetadata>& left, const std::optional<ProfileAvatarMetadata>& right) {
    return left == right;
}

std::optional<ProfileAvatarMetadata> shownAvatar(const UserAccountState& state) {
    return state.profileDetails ? state.profileDetails->avatar : std::nullopt;
}

// What the editor holds of the controller: forwards, nothing more.
class ControllerProfileGateway final : public ProfileGateway {
public:
    explicit ControllerProfileGateway(UserAccountController& controller) : controller_(controller) {}

    UserAccountState state() const override { return controller_.state(); }
    std::optional<ProfileEditAuthority> currentProfileEditAuthority() const override {
        return controller_.currentProfileEditAuthority();
    }
    bool isCurrent(const ProfileEditAuthority& authority) const override { return controller_.isCurrent(authority); }
    bool ownsProfileEdit(const ProfileEditAuthority& authority) const override {
        return controller_.ownsProfileEdit(authority);
    }
    ProfileSessionBinding resolveProfileBinding() override { return controller_.resolveProfileBinding(); }
    ProfileGatewayResponse performProfile(const ProfileCommand& command,
                                          const ProfileSessionBinding& binding) override {
        return controller_.performProfile(command, binding);
    }
    ProfileRecoveryResult recoverProfile(const ProfileCommand& command) override {
        return controller_.recoverProfile(command);
    }
    bool finishProfileSession(platform::Uuid originalInstanceID) override {
        return controller_.finishProfileSession(originalInstanceID);
    }

private:
    // The reference does not keep the controller alive, so the gateway may be used only while the
    // controller exists.
    UserAccountController& controller_;
};

} // namespace

// Authorities.

std::optional<ProfileEditAuthority> UserAccountController::currentProfileEditAuthorityLocked() const {
    // An authority names the user, this controller and the generation, so any raise of the
    // generation ends it. It also needs a visible profile and the phase signedIn, which means
    // there is none while a validation hides the personal state.
    if (state_.phase != AccountPhase::signedIn || state_.sessionValidationRequired || state_.localLogoutUnconfirmed ||
        state_.storageFailure) {
        return std::nullopt;
    }
    if (!session_ || !hasAbsoluteLifetime(*session_) || !state_.profile()) return std::nullopt;
    return ProfileEditAuthority{state_.profile()->userID, sharingControllerID_, generation_};
}

bool UserAccountController::isCurrentLocked(const ProfileEditAuthority& authority) const {
    const auto current = currentProfileEditAuthorityLocked();
    return current && *current == authority;
}

// This test is looser than isCurrentLocked: it also accepts restoring and a hidden profile. An
// edit thus keeps its claim during a validation of the same session, though nothing may be shown
// for it until the authority is current again.
bool UserAccountController::ownsProfileEditLocked(const ProfileEditAuthority& authority) const {
    if (authority.controllerID != sharingControllerID_ || authority.generation != generation_) return false;
    if (state_.localLogoutUnconfirmed || state_.sessionValidationRequired || state_.storageFailure) return false;
    if (state_.phase != AccountPhase::signedIn && state_.phase != AccountPhase::restoring) return false;
    if (!session_ || !hasAbsoluteLifetime(*session_)) return false;
    // A hidden profile passes; a visible one must belong to the user of the authority.
    return !state_.profile() || state_.profile()->userID == authority.actorUserID;
}

std::optional<ProfileEditAuthority> UserAccountController::currentProfileEditAuthority() const {
    std::lock_guard guard(mutex_);
    return currentProfileEditAuthorityLocked();
}

bool UserAccountController::isCurrent(const ProfileEditAuthority& authority) const {
    std::lock_guard guard(mutex_);
    return isCurrentLocked(authority);
}

bool UserAccountController::ownsProfileEdit(const ProfileEditAuthority& authority) const {
    std::lock_guard guard(mutex_);
    return ownsProfileEditLocked(authority);
}

// Bindings and commands.

ProfileSessionBinding UserAccountController::resolveProfileBindingLocked(Lock& lock) {
    // This may validate the session and release the lock meanwhile, which is why the authority is
    // read only afterwards.
    const auto session = sessionForWrite(lock, false);
    if (!session) refuseBinding();
    const auto authority = currentProfileEditAuthorityLocked();
    if (!authority) refuseBinding();
    auto* profileVault = dynamic_cast<ProfileSessionVault*>(vault_.get());
    if (profileVault == nullptr) refuseBinding();
    const platform::Uuid instance = profileVault->profileSessionInstanceID(*session);
    if (!isCurrentLocked(*authority)) refuseBinding();
    // Noting the instance together with the generation lets finishProfileSessionLocked recognise
    // the session later without asking the vault.
    profileRuntimeInstance_ = ProfileInstance{instance, generation_};
    return {*authority, instance, deviceID_};
}

ProfileSessionBinding UserAccountController::resolveProfileBinding() {
    Lock lock(mutex_);
    // The object is declared after the lock and so destroyed before it: publish runs with the
    // mutex still held, on a normal return as well as when a refusal is thrown.
    struct PublishOnExit {
        UserAccountController& controller;
        ~PublishOnExit() { controller.publish(); }
    } published{*this};
    return resolveProfileBindingLocked(lock);
}

// The caller holds the lock and has checked the binding; a profile of another user is still
// refused here. The avatar and its image are taken before the profile is replaced, because they
// are compared with the new details further down.
void UserAccountController::publishProfileDetails(const UserProfileDetails& details,
                                                  const ProfileSessionBinding& binding) {
    if (details.profile.userID != binding.authority.actorUserID) refuseBinding();
    const auto avatar = shownAvatar(state_);
    const auto avatarData = state_.profileAvatarData;
    // A profile read that began before this point finds a different epoch on its return and does
    // not overwrite these details.
    ++profileEpoch_;
    state_.setProfile(details.profile);
    publish();
    state_.profileDetails = details;
    publish();
    // The image is kept only if the avatar metadata stayed equal. After a change it is empty until
    // a command brings the content for the new metadata.
    state_.profileAvatarData = sameAvatar(avatar, details.avatar) ? avatarData : std::nullopt;
    publish();
    state_.phase = AccountPhase::signedIn;
    publish();
}

ProfileGatewayResponse UserAccountController::performProfile(const ProfileCommand& command,
                                                             const ProfileSessionBinding& binding) {
    Lock lock(mutex_);
    struct PublishOnExit {
        UserAccountController& controller;
        ~PublishOnExit() { controller.publish(); }
    } published{*this};
    return performProfileLocked(lock, command, binding);
}

// Sends one command under a binding resolved earlier. The value is returned even when it may not
// be shown; the second field of the response tells whether it may. Refused bindings and service
// failures are thrown.
ProfileGatewayResponse UserAccountController::performProfileLocked(Lock& lock, const ProfileCommand& command,
                                                                   const ProfileSessionBinding& binding) {
    // Ownership is enough here because the phase may still be restoring. sessionForWrite brings it
    // back to signedIn, and the stricter isCurrentLocked follows.
    if (command.isRecovery() || !ownsProfileEditLocked(binding.authority)) refuseBinding();
    auto* profileService = dynamic_cast<UserProfileService*>(service_.get());
    if (profileService == nullptr) refuseBinding();
    const auto session = sessionForWrite(lock, false);
    if (!session) refuseBinding();
    if (!isCurrentLocked(binding.authority) || binding.deviceID != deviceID_) refuseBinding();
    auto* profileVault = dynamic_cast<ProfileSessionVault*>(vault_.get());
    if (profileVault == nullptr) refuseBinding();
    // The stored session must still be the instance the binding was made for, so an edit does not
    // go out under a different session.
    if (profileVault->profileSessionInstanceID(*session) != binding.sessionInstanceID) refuseBinding();
    profileRuntimeInstance_ = ProfileInstance{binding.sessionInstanceID, generation_};
    const std::uint64_t g = generation_;
    const std::uint64_t e = profileEpoch_;

    std::optional<ProfileServiceResponse> reply;
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            reply = profileService->profile(command, &session->credential, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ProfileServiceFailure& refused) {
            // State is changed only if the generation is still the same. An invalid session is
            // handled like any unauthorized answer, while another refusal may carry activity that
            // still counts for the session. In either case the failure goes on to the caller.
            if (generation_ == g) {
                if (refused.cause() == ProfileServiceErrorCase::sessionInvalid) {
                    handleAuthenticatedError(lock, AccountErrorCase::unauthorized, g);
                } else if (refused.activity()) {
                    applyActivity(*refused.activity(), *session, g);
                }
            }
            throw;
        }
    }

    const ProfileResponse& value = reply->value;
    // This outcome is handled before the generation test, because the closed session has to be
    // ended even if the state has moved on. finishProfileSessionLocked decides by the instance
    // whether the session in memory is affected.
    if (const auto* committed = std::get_if<ProfileCommitResult>(&value);
        committed && committed->outcome == ProfileCommitOutcome::reauthenticationRequired) {
        try {
            finishProfileSessionLocked(binding.sessionInstanceID);
        } catch (...) {
            // A storage failure is returned beside the value instead of thrown, so the caller
            // still learns the outcome of the commit.
            return {value, false, AccountErrorCase::storageUnavailable};
        }
        return {value, false, std::nullopt};
    }
    if (generation_ != g || !ownsProfileEditLocked(binding.authority) || !reply->activity) {
        return {value, false, state_.error};
    }
    const auto updated = applyActivity(*reply->activity, *session, g);
    if (!updated || !canRetainAuthenticatedBusiness()) return {value, false, state_.error};
    if (const auto* committed = std::get_if<ProfileCommitResult>(&value)) {
        // A commit that names no profile leaves nothing to show, and its result is treated as
        // unknown.
        if (!committed->profile) throw ProfileServiceError(ProfileServiceErrorCase::unknownCommit);
        publishProfileDetails(*committed->profile, binding);
        return {value, isCurrentLocked(binding.authority), std::nullopt};
    }
    if (const auto* avatar = std::get_if<ProfileAvatarContent>(&value)) {
        // An image that arrives after the avatar was replaced no longer matches the shown metadata
        // and is not put into the state.
        if (!sameAvatar(avatar->metadata, shownAvatar(state_))) return {value, false, std::nullopt};
        state_.profileAvatarData = avatar->png;
        return {value, isCurrentLocked(binding.authority), std::nullopt};
    }
    if (const auto* details = std::get_if<UserProfileDetails>(&value)) {
        // A plain read gives way to changes made meanwhile. If it began at epoch 4 and a commit
        // raised the epoch to 5, its details are returned but not published. A commit result is
        // not tested this way.
        if (profileEpoch_ != e || state_.profileBusy) return {value, false, std::nullopt};
        publishProfileDetails(*details, binding);
        return {value, isCurrentLocked(binding.authority), std::nullopt};
    }
    return {value, isCurrentLocked(binding.authority), std::nullopt};
}

// Asks for the fate of an earlier change without a credential, so it works with no session at all,
// and it leaves the account state alone. Exceptions from the service pass through.
ProfileRecoveryResult UserAccountController::recoverProfile(const ProfileCommand& command) {
    Lock lock(mutex_);
    if (!command.isRecovery()) refuseBinding();
    auto* profileService = dynamic_cast<UserProfileService*>(service_.get());
    if (profileService == nullptr) refuseBinding();
    const ProfileServiceResponse reply = unlocked(
        lock, [&](std::stop_token stop) { return profileService->profile(command, nullptr, stop); });
    const auto* recovered = std::get_if<ProfileRecoveryResult>(&reply.value);
    // A recovery is sent without a session, so an answer with session activity or of another kind
    // does not fit the question and proves nothing about the commit.
    if (reply.activity || recovered == nullptr) throw ProfileServiceError(ProfileServiceErrorCase::unknownCommit);
    return *recovered;
}

// Ending the session an address change closed.

bool UserAccountController::finishProfileSession(platform::Uuid originalInstanceID) {
    Lock lock(mutex_);
    struct PublishOnExit {
        UserAccountController& controller;
        ~PublishOnExit() { controller.publish(); }
    } published{*this};
    return finishProfileSessionLocked(originalInstanceID);
}

// Ends the session with the given instance in the vault and, if it is the one in memory, there
// too. It can be called again after a storage failure: profileCleanupInstance_ then stands in for
// the session already removed. The result is what the vault reported for the fence.
bool UserAccountController::finishProfileSessionLocked(platform::Uuid originalInstanceID) {
    auto* profileVault = dynamic_cast<ProfileSessionVault*>(vault_.get());
    if (profileVault == nullptr) throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
    bool owned = false;
    if (session_) {
        // The noted instance is tried first, so ownership can be established even when the vault
        // cannot be read. Without a matching note the vault is asked, and a failure there counts
        // as not owned.
        if (profileRuntimeInstance_ && profileRuntimeInstance_->id == originalInstanceID &&
            profileRuntimeInstance_->generation == generation_) {
            owned = true;
        } else {
            try {
                owned = profileVault->profileSessionInstanceID(*session_) == originalInstanceID;
            } catch (...) {
                owned = false;
            }
        }
    }
    // Read before resetState, which runs in the lambda below, so that the indicator can be
    // restored afterwards.
    const bool pending = state_.revocationPending || !memoryRevocations_.empty();
    const auto clearOriginalMemory = [&] {
        if (!owned) return;
        ++generation_;
        ++profileEpoch_;
        ++socialEpoch_;
        ++refreshEpoch_;
        session_.reset();
        login_.reset();
        profileRuntimeInstance_.reset();
        resetState();
        publish();
        // The cleanup is recorded under the generation just raised: if it went from 7 to 8, the
        // note holds 8. A later call recognises the unfinished cleanup by that number.
        profileCleanupInstance_ = ProfileInstance{originalInstanceID, generation_};
        state_.revocationPending = pending;
        state_.error = AccountErrorCase::reauthenticationRequired;
    };
    // False as soon as another session exists or the generation has moved on, so a repeated call
    // does not alter the state of a newer sign-in.
    const auto cleanupIsCurrent = [&] {
        return profileCleanupInstance_ && profileCleanupInstance_->id == originalInstanceID &&
            profileCleanupInstance_->generation == generation_ && !session_;
    };
    try {
        const bool fenced = profileVault->fenceProfileSession(originalInstanceID);
        clearOriginalMemory();
        if (cleanupIsCurrent()) {
            // Once the fence is stored, the vault's own queue decides whether revocations are
            // pending, and the earlier error can go.
            const ProtectedVaultContents contents = vault_->read();
            state_.revocationPending = !contents.revocations.empty() || !memoryRevocations_.empty();
            state_.storageFailure = false;
            state_.error.reset();
            profileCleanupInstance_.reset();
        }
        return fenced;
    } catch (...) {
        // Memory is cleared even if the fence failed, so the closed session is not used any
        // longer. If read threw, this is the second run: it raises the generation again and renews
        // the cleanup note under it, so cleanupIsCurrent still holds.
        clearOriginalMemory();
        if (owned || cleanupIsCurrent()) {
            state_.storageFailure = true;
            state_.error = AccountErrorCase::storageUnavailable;
        }
        throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
    }
}

// Active days.

void UserAccountController::updateProfileActivity(bool recordToday, const ProfileEditAuthority& expectedAuthority,
                                                  bool refresh, std::stop_token cancel) {
    {
        // The decision is made in a scope of its own, because resolveProfileBinding and
        // performProfile below take the mutex themselves.
        std::lock_guard guard(mutex_);
        if (!isCurrentLocked(expectedAuthority)) return;
        const bool known = profileActivity_ && profileActivity_->authority == expectedAuthority;
        bool record = recordToday;
        if (known) {
            // A service found not to offer active days is not asked again under the same
            // authority. A known count is fetched again only on refresh or when today is to be
            // recorded.
            if (profileActivity_->kind == ProfileActivityKind::unsupported) return;
            if (!recordToday && !refresh) return;
        }
        if (record) {
            // Only one recording per authority runs at a time. A second call leaves here, before
            // clearWrite exists, and so does not remove the first one's mark.
            if (profileActivityWrite_ == expectedAuthority) return;
            profileActivityWrite_ = expectedAuthority;
        }
    }
    const auto clearWrite = [&] {
        if (!recordToday) return;
        std::lock_guard guard(mutex_);
        // The comparison protects the mark of a newer authority that may have replaced this one
        // meanwhile.
        if (profileActivityWrite_ == expectedAuthority) profileActivityWrite_.reset();
    };
    try {
        const ProfileSessionBinding binding = resolveProfileBinding();
        // Resolving the binding may have waited for a validation, so the authority and both stop
        // signals are checked before the request is sent.
        if (binding.authority != expectedAuthority || stop_.stop_requested() || cancel.stop_requested()) {
            clearWrite();
            return;
        }
        const ProfileGatewayResponse response =
            performProfile(profilecommand::Activity{.recordToday = recordToday}, binding);
        std::lock_guard guard(mutex_);
        const auto* activity = std::get_if<ProfileActivityDays>(&response.value);
        if (response.canPublish && isCurrentLocked(expectedAuthority) && activity != nullptr) {
            const bool shown = profileActivity_ && profileActivity_->authority == expectedAuthority &&
                profileActivity_->kind == ProfileActivityKind::days;
            // A shown count can only grow under one authority: with 12 shown, an answer of 11 is
            // ignored and 13 replaces it. The first answer may be 0 but not negative.
            const bool passes = shown ? activity->activeDays > profileActivity_->days : activity->activeDays >= 0;
            if (passes) {
                profileActivity_ = ProfileActivityStatus{expectedAuthority, ProfileActivityKind::days, activity->activeDays};
                publish();
            }
        }
    } catch (const ProfileServiceFailure& failure) {
        std::lock_guard guard(mutex_);
        const bool shown = profileActivity_ && profileActivity_->authority == expectedAuthority &&
            profileActivity_->kind == ProfileActivityKind::days;
        // notFound marks the feature as unsupported only while no count is shown; a count already
        // received is kept.
        if (failure.cause() == ProfileServiceErrorCase::notFound && isCurrentLocked(expectedAuthority) && !shown) {
            profileActivity_ = ProfileActivityStatus{expectedAuthority, ProfileActivityKind::unsupported, 0};
            publish();
        }
    } catch (...) {}
    // This stands outside the try block because clearWrite locks the mutex, which the guards above
    // must have released.
    clearWrite();
}

// The count belongs to an authority and is hidden whenever that one is not current, for instance
// during a validation or after a sign-out.
std::optional<std::int64_t> UserAccountController::profileActiveDays() const {
    std::lock_guard guard(mutex_);
    if (!profileActivity_ || !isCurrentLocked(profileActivity_->authority)) return std::nullopt;
    if (profileActivity_->kind != ProfileActivityKind::days) return std::nullopt;
    return profileActivity_->days;
}

// What the views may show.

bool UserAccountController::profilePresentationIsAuthenticated() const {
    std::lock_guard guard(mutex_);
    if (!currentProfileEditAuthorityLocked()) return false;
    if (!session_ || !session_->isValid(environment_, now())) return false;
    // The time since the anchors is measured on two clocks. If the wall clock shows 3600 seconds
    // and the continuous clock 60, the wall clock was moved and expiry tests based on it prove
    // nothing, so the answer is false. A difference of up to 2 seconds is tolerated.
    const double wallElapsed = now().secondsSinceReferenceDate - profileDisplayWallAnchor_.secondsSinceReferenceDate;
    const double continuousElapsed =
        std::chrono::duration<double>(continuousNow() - profileDisplayContinuousAnchor_).count();
    return std::isfinite(wallElapsed) && std::isfinite(continuousElapsed) && continuousElapsed >= 0 &&
        std::abs(wallElapsed - continuousElapsed) <= 2.0;
}

bool UserAccountController::profileSaveNeedsReconciliation() const {
    std::lock_guard guard(mutex_);
    return profileSaveNeedsReconciliationLocked();
}

// The editor is built on first use and the same one is returned afterwards. Without a vault for
// pending edits there is none, and callers must expect null.
std::shared_ptr<UserProfileEditor> UserAccountController::profileEditor() {
    std::lock_guard guard(mutex_);
    if (!profilePendingVault_) return nullptr;
    if (!profileEditor_) {
        profileGatewayLink_ = std::make_shared<ControllerProfileGateway>(*this);
        profileEditor_ = std::make_shared<UserProfileEditor>(profileGatewayLink_, profilePendingVault_, clock_,
                                                             applicationAvatarNormalizer());
    }
    return profileEditor_;
}

} // namespace tessory::useraccounts

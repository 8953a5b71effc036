// Friends and blocks: invitations by friend code or public id, answers to
// friend requests, ended friendships, blocks. One social write runs at a
// time (socialBusy); a write raises the social epoch when it starts and again
// when it finishes as the current write, so a reply that arrives after the
// session changed or another write took over changes nothing.

#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/input/AccountInput.hpp"
#include "TessoryUserAccounts/service/UserProfileService.hpp"
#include "TessoryUserAccounts/wire/ProfileWire.hpp"

namespace tessory::useraccounts {

namespace {

AccountErrorCase invitationFailure(std::exception_ptr error) {
    std::optional<ProfileServiceErrorCase> cause;
    try {
        std::rethrow_exception(error);
    } catch (const ProfileServiceFailure& failure) {
        cause = failure.cause();
    } catch (const ProfileServiceError& bare) {
        cause = bare.errorCase();
    } catch (...) {}
    if (!cause) return AccountErrorCase::unknownCommit;
    switch (*cause) {
    case ProfileServiceErrorCase::invalidInput: return AccountErrorCase::invalidIdentifier;
    case ProfileServiceErrorCase::sessionInvalid: return AccountErrorCase::unauthorized;
    case ProfileServiceErrorCase::notFound: return AccountErrorCase::notFound;
    case ProfileServiceErrorCase::conflict:
    case ProfileServiceErrorCase::emailUnavailable: return AccountErrorCase::conflict;
    case ProfileServiceErrorCase::rateLimited: return AccountErrorCase::rateLimited;
    case ProfileServiceErrorCase::storageUnavailable: return AccountErrorCase::storageUnavailable;
    case ProfileServiceErrorCase::invalidBinding: return AccountErrorCase::reauthenticationRequired;
    default: return AccountErrorCase::unknownCommit;
    }
}

} // namespace

void UserAccountController::acceptRequest(const FriendRequest& request) {
    Lock lock(mutex_);
    mutateSocial(lock, {SocialMutation::Accept{request.id, request.revision}});
    publish();
}

void UserAccountController::declineRequest(const FriendRequest& request) {
    Lock lock(mutex_);
    mutateSocial(lock, {SocialMutation::Decline{request.id, request.revision}});
    publish();
}

void UserAccountController::cancelRequest(const FriendRequest& request) {
    Lock lock(mutex_);
    mutateSocial(lock, {SocialMutation::Cancel{request.id, request.revision}});
    publish();
}

void UserAccountController::deleteFriend(const Friend& friendship) {
    Lock lock(mutex_);
    mutateSocial(lock, {SocialMutation::Delete{friendship.id, friendship.revision, friendship.generation}});
    publish();
}

void UserAccountController::block(std::string_view publicID) {
    Lock lock(mutex_);
    state_.operationError.reset();
    if (const auto checked = checkedSocialIdentifier(publicID)) mutateSocial(lock, {SocialMutation::Block{*checked}});
    publish();
}

void UserAccountController::unblock(std::string_view publicID) {
    Lock lock(mutex_);
    state_.operationError.reset();
    if (const auto checked = checkedSocialIdentifier(publicID)) mutateSocial(lock, {SocialMutation::Unblock{*checked}});
    publish();
}

void UserAccountController::sendRequest(std::string_view target) {
    Lock lock(mutex_);
    if (dynamic_cast<UserProfileService*>(service_.get()) != nullptr) {
        inviteFriend(lock, target);
    } else {
        state_.operationError.reset();
        if (const auto checked = checkedSocialIdentifier(target)) mutateSocial(lock, {SocialMutation::Send{*checked}});
    }
    publish();
}

// The identifier as typed when it has the form; else reported and nothing.
std::optional<std::string> UserAccountController::checkedSocialIdentifier(std::string_view text) {
    try {
        return AccountInput::identifier(text);
    } catch (const AccountError& refused) {
        report(refused.errorCase());
        return std::nullopt;
    }
}

void UserAccountController::mutateSocial(Lock& lock, const SocialMutation& mutation) {
    state_.operationError.reset();
    if (state_.socialBusy) {
        state_.error = AccountErrorCase::busy;
        return;
    }
    // An invitation still finishing no longer owns the busy flag.
    profileInviteBusyID_.reset();
    const auto session = sessionForWrite(lock, false);
    if (!session) return;
    if (state_.socialBusy) {
        state_.error = AccountErrorCase::busy;
        return;
    }
    const std::uint64_t g = generation_;
    const std::uint64_t e = socialEpoch_;
    socialEpoch_ = e + 1;
    state_.socialBusy = true;
    state_.error.reset();
    state_.operationError.reset();
    publish();
    std::optional<AuthenticatedResponse<SocialSnapshot>> response;
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            response = service_->mutate(mutation, platform::Uuid::random(), session->credential, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (response) {
        const auto applied = applyActivity(response->activity, *session, g);
        if (generation_ != g || socialEpoch_ != e + 1) return;
        socialEpoch_ = e + 2;
        state_.socialBusy = false;
        if (applied && canRetainAuthenticatedBusiness()) {
            state_.social = response->value;
            if (state_.profile()) state_.phase = AccountPhase::signedIn;
            state_.operationError.reset();
        }
        return;
    }
    const auto cause = adoptFailureActivity(failure, *session, g);
    if (generation_ != g || socialEpoch_ != e + 1) return;
    socialEpoch_ = e + 2;
    state_.socialBusy = false;
    if (cause) handleAuthenticatedError(lock, *cause, g);
}

// The invitation is sent under the profile-edit authority of the signed-in
// session, and its failure is shown only while that authority owns editing.
std::optional<ProfileEditAuthority> UserAccountController::socialInviteAuthority() const {
    return currentProfileEditAuthorityLocked();
}

bool UserAccountController::ownsSocialInvite(const ProfileEditAuthority& authority) const {
    return ownsProfileEditLocked(authority);
}

void UserAccountController::inviteFriend(Lock& lock, std::string_view target) {
    if (state_.socialBusy) {
        state_.error = AccountErrorCase::busy;
        return;
    }
    const auto authority = socialInviteAuthority();
    const platform::Uuid inviteID = platform::Uuid::random();
    profileInviteBusyID_ = inviteID;
    state_.socialBusy = true;
    state_.error.reset();
    state_.operationError.reset();
    publish();
    bool published = false;
    try {
        std::string canonical = ProfileWire::inviteTarget(target);
        // The way every profile command takes: the binding of this session,
        // and what a refused session does to it.
        const ProfileSessionBinding binding = resolveProfileBindingLocked(lock);
        if (!authority || binding.authority != *authority) {
            throw ProfileServiceError(ProfileServiceErrorCase::invalidBinding);
        }
        const ProfileCommand command{profilecommand::Invite{std::move(canonical), platform::Uuid::random()}};
        const ProfileGatewayResponse response = performProfileLocked(lock, command, binding);
        if (response.canPublish && std::holds_alternative<FriendRequest>(response.value) &&
            isCurrentLocked(binding.authority)) {
            published = true;
        }
    } catch (...) {
        // Shown only while the invitation's authority still owns profile editing.
        if (authority && ownsSocialInvite(*authority)) state_.error = invitationFailure(std::current_exception());
    }
    if (published) {
        // Lowered before the refresh, so another social action may start meanwhile.
        state_.socialBusy = false;
        publish();
        lock.unlock();
        refresh();
        lock.lock();
    }
    if (profileInviteBusyID_ == inviteID) {
        profileInviteBusyID_.reset();
        state_.socialBusy = false;
    }
}

} // namespace tessory::useraccounts

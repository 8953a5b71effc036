// The display name, changed through the account service's profile update.
// One profile write holds the busy flag at a time (profileBusyID_); a write
// raises the profile epoch when it starts and again when it finishes as the
// current write, so a reply overtaken by a newer profile publication or a
// new session changes nothing. A write whose outcome cannot be established
// is remembered against its session, and further saves in that session are
// refused until the session changes.

#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessoryUserAccounts/input/AccountInput.hpp"

namespace tessory::useraccounts {

namespace {

// Answers of the service that say for certain the write was not applied.
bool isDefiniteRefusal(AccountErrorCase code) {
    // Only the listed codes settle that the service kept the old name. Anything else, such as
    // unknownCommit or unavailable, falls to the default and leaves the write's mark in place.
    switch (code) {
    case AccountErrorCase::invalidEmail:
    case AccountErrorCase::invalidDisplayName:
    case AccountErrorCase::invalidCode:
    case AccountErrorCase::invalidIdentifier:
    case AccountErrorCase::unauthorized:
    case AccountErrorCase::notFound:
    case AccountErrorCase::conflict:
    case AccountErrorCase::rateLimited:
    case AccountErrorCase::invalidSession: return true;
    default: return false;
    }
}

ProfileSaveResult rejected(AccountErrorCase code) { return {ProfileSaveResult::Rejected{code}}; }
ProfileSaveResult unknown(AccountErrorCase code) { return {ProfileSaveResult::Unknown{code}}; }
ProfileSaveResult invalidated() { return {ProfileSaveResult::Invalidated{}}; }

} // namespace

void UserAccountController::updateDisplayName(std::string_view name) {
    // The result is dropped here: without an authority or an expected revision the caller learns
    // of a failure through the published state alone.
    Lock lock(mutex_);
    (void)saveDisplayNameLocked(lock, name, std::nullopt, std::nullopt);
    publish();
}

ProfileSaveResult UserAccountController::saveDisplayName(std::string_view name, const ProfileEditAuthority& authority,
                                                         std::int64_t expectedRevision) {
    Lock lock(mutex_);
    ProfileSaveResult result = saveDisplayNameLocked(lock, name, authority, expectedRevision);
    publish();
    return result;
}

bool UserAccountController::profileSaveNeedsReconciliationLocked() const {
    // A mark left by an earlier session does not count, so signing in anew lifts the refusal
    // without anyone clearing the mark.
    return unconfirmedProfileEditSession_ && session_ && sameSession(*unconfirmedProfileEditSession_, *session_);
}

ProfileSaveResult UserAccountController::saveDisplayNameLocked(Lock& lock, std::string_view name,
                                                               const std::optional<ProfileEditAuthority>& authority,
                                                               std::optional<std::int64_t> expectedRevision) {
    // Ownership comes before any change to state_, so an editor that has lost its authority cannot
    // wipe or replace an error that belongs to someone else.
    if (authority && !ownsProfileEditLocked(*authority)) return invalidated();
    if (profileSaveNeedsReconciliationLocked()) return unknown(AccountErrorCase::unknownCommit);
    state_.operationError.reset();
    if (state_.profileBusy) {
        state_.error = AccountErrorCase::busy;
        return rejected(AccountErrorCase::busy);
    }
    try {
        (void)AccountInput::displayName(name);
    } catch (...) {
        // The name is checked before a session is fetched or the epoch raised, so a malformed one
        // costs no request and leaves no mark.
        const AccountErrorCase code = safe(std::current_exception());
        report(code);
        return rejected(code);
    }

    // This call is handed the lock, so what was checked above may no longer hold when it returns.
    // Authority, mark and busy flag are therefore all tested a second time below.
    const auto session = sessionForWrite(lock, false);
    if (!session || !state_.profile()) return invalidated();
    // User and revision are copied out because state_ may change while the lock is released for
    // the request.
    const std::string userID = state_.profile()->userID;
    const std::int64_t revision = state_.profile()->revision;
    if (authority && !isCurrentLocked(*authority)) return invalidated();
    if (profileSaveNeedsReconciliationLocked()) return unknown(AccountErrorCase::unknownCommit);
    if (state_.profileBusy) {
        state_.error = AccountErrorCase::busy;
        return rejected(AccountErrorCase::busy);
    }
    // The caller's edit must rest on the revision now held. An edit begun on revision 4 when the
    // profile is at 5 ends as a conflict, and nothing is sent.
    if (expectedRevision && *expectedRevision != revision) {
        state_.error = AccountErrorCase::conflict;
        return rejected(AccountErrorCase::conflict);
    }

    // Both numbers are kept to recognise this write afterwards. With pe at 6 the epoch becomes 7
    // now and 8 at the finish; if it is not 7 when the reply arrives, something else has moved it
    // and the result is invalidated.
    const std::uint64_t g = generation_;
    const std::uint64_t pe = profileEpoch_;
    profileEpoch_ = pe + 1;
    state_.profileBusy = true;
    state_.error.reset();
    state_.operationError.reset();
    const platform::Uuid writeID = platform::Uuid::random();
    // The mark is set before sending, so a path that leaves early without a definite answer
    // already counts as unconfirmed.
    unconfirmedProfileEditSession_ = session;
    profileWriteID_ = writeID;
    profileBusyID_ = writeID;
    // Every way out releases the busy flag this write holds, and only that.
    struct ReleaseBusy {
        UserAccountController& controller;
        platform::Uuid writeID;
        ~ReleaseBusy() {
            // The ID comparison keeps a late finisher from lowering the flag of a newer write.
            // This runs before the caller's closing publish, which therefore shows the released
            // flag.
            if (controller.profileBusyID_ != writeID) return;
            controller.profileBusyID_.reset();
            controller.state_.profileBusy = false;
        }
    } releaseBusy{*this, writeID};
    // The mark stays unless a definite answer of this very write clears it.
    const auto clearMark = [&] {
        // Once a newer write has put its own ID here, the mark is no longer this write's to clear.
        if (profileWriteID_ != writeID) return;
        unconfirmedProfileEditSession_.reset();
        profileWriteID_.reset();
    };
    publish();

    std::optional<AuthenticatedResponse<UserProfile>> response;
    std::exception_ptr failure;
    // The mutex is free during the request, so the call uses only local copies and the name view,
    // whose text the caller must keep alive until the return. Exceptions are caught inside and
    // carried out in failure.
    unlocked(lock, [&](std::stop_token stop) {
        try {
            response = service_->updateProfile(name, revision, platform::Uuid::random(), session->credential, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });

    if (response) {
        const auto applied = applyActivity(response->activity, *session, g);
        if (generation_ != g || profileEpoch_ != pe + 1) return invalidated();
        profileEpoch_ = pe + 2;
        state_.profileBusy = false;
        if (applied && canRetainAuthenticatedBusiness()) {
            // A reply for another user must not be shown as this one's profile. Personal state is
            // hidden, the session needs validation, and the write stays marked because its effect
            // on the right profile is not established.
            if (response->value.userID != userID) {
                hidePersonalState(AccountPhase::signedOut);
                state_.sessionValidationRequired = true;
                report(AccountErrorCase::unavailable);
                if (generation_ != g) return invalidated();
                unconfirmedProfileEditSession_ = session;
                return unknown(AccountErrorCase::unavailable);
            }
            state_.setProfile(response->value);
            state_.phase = AccountPhase::signedIn;
            state_.operationError.reset();
            clearMark();
            return {ProfileSaveResult::Confirmed{response->value}};
        }
        // The reply arrived but could not be adopted, so the most specific error on record
        // explains why: operationError first, then error, and unknownCommit when neither is set.
        const AccountErrorCase code = state_.operationError ? *state_.operationError
            : state_.error                                  ? *state_.error
                                                            : AccountErrorCase::unknownCommit;
        if (generation_ != g) return invalidated();
        unconfirmedProfileEditSession_ = session;
        return unknown(code);
    }

    // This precedes the generation and epoch checks on purpose: a definite refusal clears the mark
    // even when the result is then reported as invalidated.
    if (isDefiniteRefusal(safe(failure))) clearMark();
    const auto code = adoptFailureActivity(failure, *session, g);
    if (generation_ != g || profileEpoch_ != pe + 1) return invalidated();
    profileEpoch_ = pe + 2;
    state_.profileBusy = false;
    if (code) {
        handleAuthenticatedError(lock, *code, g);
        if (generation_ != g) return invalidated();
        // An unknownCommit is no refusal: the session is marked again and the caller is told the
        // outcome is unknown, not rejected.
        if (*code == AccountErrorCase::unknownCommit) {
            unconfirmedProfileEditSession_ = session;
            return unknown(AccountErrorCase::unknownCommit);
        }
        return rejected(*code);
    }
    if (generation_ != g) return invalidated();
    unconfirmedProfileEditSession_ = session;
    return unknown(safe(failure));
}

} // namespace tessory::useraccounts

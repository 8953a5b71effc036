/*
 * Carries a stored session or unfinished sign-in from the vault into the published state, and
 * keeps session, vault and state in step as the service answers. restore() reads the vault, asks
 * the service for a snapshot and passes the reported activity through applyActivity before showing
 * personal data; refresh() does the same for a session already signed in. Failures go through
 * adoptFailureActivity, which decides whether the caller still has something to handle. A session
 * past its absolute expiry ends in fenceInvalidSession. The epoch counters tell a completion
 * whether it was overtaken while the lock was released. The last part judges whether the local
 * clocks still agree well enough for sharing.
 */
#include "UserAccounts/controller/UserAccountController.hpp"

#include <cmath>

namespace tessory::useraccounts {

UserAccountController::UserAccountController(std::shared_ptr<UserAccountService> service,
                                             std::shared_ptr<ProtectedSessionVault> vault,
                                             AccountEnvironment environment, platform::Uuid deviceID,
                                             const platform::Clock& clock, StorageReset resetStorage,
                                             std::shared_ptr<ProfilePendingVault> profilePendingVault)
    : environment_(std::move(environment)), service_(std::move(service)), vault_(std::move(vault)), clock_(clock),
      deviceID_(deviceID), resetStorage_(std::move(resetStorage)),
      profilePendingVault_(std::move(profilePendingVault)) {
    // Each wall reading is paired with a continuous one taken at the same moment, so that later
    // code can compare how far the two clocks have moved since.
    profileDisplayContinuousAnchor_ = continuousNow();
    profileDisplayWallAnchor_ = now();
    sharingWallAnchor_ = now();
    sharingContinuousAnchor_ = continuousNow();
}

// Only asks the running service calls to stop, through the token that unlocked() hands them; it
// does not wait for them to return.
UserAccountController::~UserAccountController() { stop_.request_stop(); }

UserAccountState UserAccountController::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

void UserAccountController::setObserver(Observer observer) {
    std::lock_guard guard(mutex_);
    observer_ = std::move(observer);
}

// Clears the two messages but leaves conditions such as storageFailure and
// sessionValidationRequired, which still govern what may run.
void UserAccountController::resetFeedback() {
    std::lock_guard guard(mutex_);
    state_.error.reset();
    state_.operationError.reset();
    publish();
}

platform::SwiftDate UserAccountController::now() const { return platform::SwiftDate::fromSystemTime(clock_.wallNow()); }

// The caller holds the mutex, which is not recursive: an observer that called state() from here
// would deadlock.
void UserAccountController::publish() {
    if (observer_) observer_(state_);
}

// Reduces an exception to its case code, unwrapping the cause of an authenticated failure; an
// unknown type becomes unavailable. The pointer must not be null, because rethrow_exception
// requires an exception.
AccountErrorCase UserAccountController::safe(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticatedOperationFailure& failure) {
        return failure.cause();
    } catch (const AccountError& accountError) {
        return accountError.errorCase();
    } catch (...) {
        return AccountErrorCase::unavailable;
    }
}

// Raises storageFailure but does not lower it for other errors; restoreLocked lowers it once the
// vault has been read.
void UserAccountController::report(AccountErrorCase error) {
    state_.error = error;
    if (error == AccountErrorCase::storageUnavailable) state_.storageFailure = true;
}

// Compares absolute expiry to the millisecond, environment and credential. The idle expiry is left
// out because activity moves it forward, and an extended session must still count as the same one.
// An expiry that has no millisecond value matches nothing.
bool UserAccountController::sameSession(const ProtectedSession& left, const ProtectedSession& right) const {
    const auto leftAbsolute = SessionActivity::milliseconds(left.absoluteExpiresAt);
    const auto rightAbsolute = SessionActivity::milliseconds(right.absoluteExpiresAt);
    if (!leftAbsolute || !rightAbsolute || *leftAbsolute != *rightAbsolute) return false;
    if (left.environment != right.environment) return false;
    return left.credential.withValue(
        [&](std::string_view a) { return right.credential.withValue([&](std::string_view b) { return a == b; }); });
}

// Takes the profile and friends out of the state but keeps session_, so the session can be
// validated again. Advancing the sharing epoch ends the authorities bound to the old one.
void UserAccountController::hidePersonalState(AccountPhase phase) {
    ++sharingAuthorityEpoch_;
    state_.setProfile(std::nullopt);
    state_.social = SocialSnapshot{};
    state_.phase = phase;
}

// Drops every flag and error too, so callers set what must survive after this call, not before.
void UserAccountController::resetState() { state_ = UserAccountState{}; }

// Draws a new random id on each call, so two calls for one session give two different revocations;
// keep the returned value when the same one must be named again.
PendingRevocation UserAccountController::revocationOf(const ProtectedSession& session) const {
    return PendingRevocation{platform::Uuid::random(), session};
}

// Session custody.

bool UserAccountController::hasAbsoluteLifetime(const ProtectedSession& session) const {
    if (!sameEnvironment(session.environment)) return false;
    const double absolute = session.absoluteExpiresAt.secondsSinceReferenceDate;
    // A passed idle expiry is accepted here, since the service may still extend the session: idle
    // ten minutes ago with absolute tomorrow gives true. Idle must only be finite, after 1970 and
    // no later than absolute.
    const double idle = session.idleExpiresAt.secondsSinceReferenceDate;
    if (!std::isfinite(absolute) || !std::isfinite(idle)) return false;
    if (session.idleExpiresAt.unixSeconds() <= 0 || idle > absolute) return false;
    return session.absoluteExpiresAt > now();
}

// Accepts restoring as well as signedIn, unlike readCandidate, which accepts signedIn alone.
bool UserAccountController::canRetainAuthenticatedBusiness() const {
    return !state_.sessionValidationRequired && !state_.localLogoutUnconfirmed &&
        (state_.phase == AccountPhase::signedIn || state_.phase == AccountPhase::restoring);
}

std::optional<ProtectedSession> UserAccountController::readCandidate() {
    if (!session_) return std::nullopt;
    if (state_.phase != AccountPhase::signedIn || state_.sessionValidationRequired || state_.localLogoutUnconfirmed) {
        return std::nullopt;
    }
    if (hasAbsoluteLifetime(*session_)) return session_;
    // The copy is needed: fenceInvalidSession takes a reference and resets session_ before it uses
    // the argument.
    const ProtectedSession dead = *session_;
    fenceInvalidSession(dead);
    return std::nullopt;
}

// Ends a session locally and records its revocation in the vault. Advancing the generation first
// makes calls in flight for that session change nothing when they return. The argument must not
// refer to session_ itself. Nothing is published here; that is left to the caller.
void UserAccountController::fenceInvalidSession(const ProtectedSession& session) {
    ++generation_;
    session_.reset();
    login_.reset();
    resetState();
    state_.error = AccountErrorCase::invalidSession;
    // Held in memory before the vault is written, so a failed write still leaves the revocation to
    // retry. localLogoutUnconfirmed then keeps restoreLocked from reading the vault, where the
    // session may still be stored.
    pendingLocalLogout_ = revocationOf(session);
    try {
        vault_->fenceLogout(pendingLocalLogout_);
        pendingLocalLogout_.reset();
        state_.revocationPending = true;
    } catch (...) {
        state_.localLogoutUnconfirmed = true;
        report(AccountErrorCase::storageUnavailable);
    }
}

// Adopts the activity of a reply into the vault first and then into memory, and returns the
// updated session. Nothing comes back when the reply was overtaken, the session was fenced or its
// validity became uncertain; in the last two cases the state already says so, and the caller must
// not show the reply's data.
std::optional<ProtectedSession> UserAccountController::applyActivity(const SessionActivity& reported,
                                                                     const ProtectedSession& expected,
                                                                     std::uint64_t generation) {
    if (generation != generation_ || !session_ || !sameSession(*session_, expected) || state_.localLogoutUnconfirmed) {
        return std::nullopt;
    }
    const ProtectedSession current = *session_;
    // The service reports on its own clock; the session is kept on ours.
    const SessionActivity activity = reported.onOurClock(current.serviceAheadMilliseconds);
    if (!hasAbsoluteLifetime(current)) {
        fenceInvalidSession(current);
        return std::nullopt;
    }
    // Hides personal data without ending the session. The signedOut phase lets a later restore()
    // read the vault and ask the service again.
    const auto uncertain = [&](AccountErrorCase code) {
        hidePersonalState(AccountPhase::signedOut);
        state_.sessionValidationRequired = true;
        report(code);
        return std::nullopt;
    };
    if (!activity.isConsistent(current.absoluteExpiresAt)) return uncertain(AccountErrorCase::unavailable);
    std::optional<ProtectedSession> stored;
    try {
        stored = vault_->updateSessionActivity(current, activity);
    } catch (...) {
        return uncertain(AccountErrorCase::storageUnavailable);
    }
    const ProtectedSession updated = *stored;
    // The stored idle expiry may not fall behind either source, nor pass the absolute one. With
    // the current idle at 1,000 ms and the reported one at 1,500 ms, a stored 1,400 ms is refused
    // and 1,500 ms is taken.
    const auto updatedIdle = SessionActivity::milliseconds(updated.idleExpiresAt);
    const auto currentIdle = SessionActivity::milliseconds(current.idleExpiresAt);
    const auto activityIdle = SessionActivity::milliseconds(activity.idleExpiresAt);
    const auto updatedAbsolute = SessionActivity::milliseconds(updated.absoluteExpiresAt);
    if (!sameSession(updated, current) || !updatedIdle || !currentIdle || !activityIdle || !updatedAbsolute ||
        *updatedIdle < std::max(*currentIdle, *activityIdle) || *updatedAbsolute < *updatedIdle) {
        return uncertain(AccountErrorCase::storageUnavailable);
    }
    session_ = updated;
    if (updated.isValid(environment_, now())) {
        profileDisplayWallAnchor_ = now();
        profileDisplayContinuousAnchor_ = continuousNow();
        return updated;
    }
    // The session is not valid now. If only its idle time has run out it is kept for another
    // validation; past its absolute expiry it is fenced.
    if (hasAbsoluteLifetime(updated)) return uncertain(AccountErrorCase::unavailable);
    fenceInvalidSession(updated);
    return std::nullopt;
}

// Returns the code the caller must still handle, or nothing when the failure was overtaken or is
// already recorded. A rejected session skips the activity update, as the caller is going to log it
// out.
std::optional<AccountErrorCase> UserAccountController::adoptFailureActivity(std::exception_ptr error,
                                                                            const ProtectedSession& expected,
                                                                            std::uint64_t generation) {
    if (generation != generation_) return std::nullopt;
    const AccountErrorCase code = safe(error);
    if (code == AccountErrorCase::unauthorized || code == AccountErrorCase::invalidSession) return code;
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticatedOperationFailure& failure) {
        if (!applyActivity(failure.activity(), expected, generation)) {
            // An unchanged generation means the session was not fenced, so the operation's own
            // code is kept beside the session error. After a fence the fresh state stays as it is.
            if (generation == generation_) state_.operationError = code;
            return std::nullopt;
        }
    } catch (...) {}
    if (state_.sessionValidationRequired) {
        state_.operationError = code;
        return std::nullopt;
    }
    return code;
}

// For a failed read on which the session's validity depends: a rejection logs out, and any other
// failure hides personal data until the session is validated.
void UserAccountController::handleSessionReadFailure(Lock& lock, AccountErrorCase code, std::uint64_t generation) {
    if (generation != generation_) return;
    if (code == AccountErrorCase::invalidSession || code == AccountErrorCase::unauthorized) {
        logoutLocked(lock);
        // Exactly one step means nothing but this logout advanced the generation. If it went from
        // 7 to 9, another operation has taken over and its state is left alone.
        if (generation_ == generation + 1) state_.error = AccountErrorCase::unauthorized;
        return;
    }
    hidePersonalState(AccountPhase::signedOut);
    state_.sessionValidationRequired = true;
    report(code);
}

// Milder than handleSessionReadFailure: a signed-in user keeps the profile on show and only gets
// the error, unless the state is still restoring with no profile to fall back on.
void UserAccountController::handleAuthenticatedError(Lock& lock, AccountErrorCase code, std::uint64_t generation) {
    if (generation != generation_) return;
    if (code == AccountErrorCase::invalidSession || code == AccountErrorCase::unauthorized) {
        logoutLocked(lock);
        if (generation_ == generation + 1) state_.error = AccountErrorCase::unauthorized;
        return;
    }
    if (state_.phase == AccountPhase::restoring && !state_.profile()) {
        hidePersonalState(AccountPhase::signedOut);
        state_.sessionValidationRequired = true;
    }
    report(code);
}

// The flag is passed by value because resetState clears the field it usually comes from.
void UserAccountController::restoreStorageFailure(bool localLogoutUnconfirmed) {
    session_.reset();
    login_.reset();
    resetState();
    state_.localLogoutUnconfirmed = localLogoutUnconfirmed;
    state_.storageFailure = true;
    state_.error = AccountErrorCase::storageUnavailable;
}

void UserAccountController::restore() {
    Lock lock(mutex_);
    restoreLocked(lock);
    publish();
}

// Runs only from a signed-out state with no sign-in in memory and no unconfirmed local logout. It
// may release the lock during the snapshot, and it leaves the final publish to its caller.
void UserAccountController::restoreLocked(Lock& lock) {
    if (state_.phase != AccountPhase::signedOut || login_ || state_.localLogoutUnconfirmed) return;
    const std::uint64_t g = ++generation_;
    state_.error.reset();
    state_.operationError.reset();
    state_.sessionValidationRequired = false;
    std::optional<ProtectedVaultContents> contents;
    try {
        contents = vault_->read();
    } catch (...) {
        restoreStorageFailure(state_.localLogoutUnconfirmed);
        return;
    }
    session_ = contents->session;
    state_.storageFailure = false;
    state_.revocationPending = !contents->revocations.empty() || !memoryRevocations_.empty();
    if (!contents->session) {
        if (!contents->login) return;
        // A sign-in begun in another environment cannot be continued here, so it is removed from
        // the vault before login_ is set.
        if (!sameEnvironment(contents->login->environment)) {
            try {
                vault_->clearLogin();
            } catch (...) {
                restoreStorageFailure(state_.localLogoutUnconfirmed);
            }
            return;
        }
        const ProtectedLoginContext& stored = *contents->login;
        login_ = stored;
        state_.email = stored.email;
        state_.flow = stored.flow;
        state_.loginCleanupPending = stored.revokeOnly;
        // An expired code flow is dropped only if no verification was begun. With a verification
        // operation recorded, the sign-in is kept past the expiry, because that outcome is still
        // open.
        if (stored.flow && !stored.verificationOperationID && stored.flow->expiresAt <= now()) {
            try {
                vault_->clearLogin();
            } catch (...) {
                restoreStorageFailure(state_.localLogoutUnconfirmed);
                return;
            }
            login_.reset();
            state_.flow.reset();
            return;
        }
        // The furthest recorded step decides: a verification operation wins over a flow, and a
        // sign-in with neither had its start left unconfirmed.
        state_.phase = stored.verificationOperationID ? AccountPhase::verificationUnconfirmed
            : stored.flow                             ? AccountPhase::awaitingCode
                                                      : AccountPhase::startUnconfirmed;
        return;
    }
    const ProtectedSession stored = *contents->session;
    if (!hasAbsoluteLifetime(stored)) {
        fenceInvalidSession(stored);
        return;
    }
    state_.phase = AccountPhase::restoring;
    // Published before the lock is released, so observers see restoring while the service call
    // runs.
    publish();
    std::optional<AuthenticatedResponse<AccountSnapshot>> response;
    std::exception_ptr failure;
    // The exception is carried out of the call because its handling changes fields and needs the
    // lock, which is held again once unlocked() returns.
    unlocked(lock, [&](std::stop_token stop) {
        try {
            response = service_->snapshot(stored.credential, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (response) {
        // Activity comes before data: if the session cannot be confirmed, the profile in the same
        // reply is not shown.
        if (!applyActivity(response->activity, stored, g)) return;
        if (generation_ != g || state_.sessionValidationRequired) return;
        state_.setProfile(response->value.profile);
        state_.social = response->value.social;
        state_.phase = AccountPhase::signedIn;
        state_.error.reset();
        state_.operationError.reset();
        return;
    }
    if (const auto code = adoptFailureActivity(failure, stored, g)) handleSessionReadFailure(lock, *code, g);
}

void UserAccountController::refresh() {
    Lock lock(mutex_);
    const auto candidate = readCandidate();
    if (!candidate) {
        publish();
        return;
    }
    // Profile and friends have epochs of their own, so a write that finishes during the snapshot
    // is not overwritten by the older data in it.
    const std::uint64_t g = generation_;
    const std::uint64_t pe = profileEpoch_;
    const std::uint64_t se = socialEpoch_;
    state_.operationError.reset();
    // readCandidate lets an idle-expired session through, so personal data is hidden until the
    // service has confirmed it.
    const bool idleExpired = candidate->idleExpiresAt <= now();
    if (idleExpired) hidePersonalState(AccountPhase::restoring);
    // This refresh owns the number r + 1. If the counter was 4, r is 4 and the counter 5; a second
    // refresh makes it 6, and the first then no longer matches and leaves the data alone.
    const std::uint64_t r = refreshEpoch_++;
    publish();
    std::optional<AuthenticatedResponse<AccountSnapshot>> response;
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            response = service_->snapshot(candidate->credential, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (response) {
        // applyActivity is evaluated first on purpose: an overtaken refresh still records its
        // session activity, even though its snapshot is dropped.
        if (applyActivity(response->activity, *candidate, g) && generation_ == g && !state_.sessionValidationRequired &&
            refreshEpoch_ == r + 1) {
            if (profileEpoch_ == pe && !state_.profileBusy) state_.setProfile(response->value.profile);
            if (socialEpoch_ == se && !state_.socialBusy) state_.social = response->value.social;
            if (state_.profile()) state_.phase = AccountPhase::signedIn;
            state_.error.reset();
            state_.operationError.reset();
        }
        publish();
        return;
    }
    const auto code = adoptFailureActivity(failure, *candidate, g);
    // A rejected session is acted on even when a newer refresh has started; other failures count
    // only for the latest one. An empty code compares unequal to both cases, so an already
    // recorded failure passes through.
    if (code == AccountErrorCase::unauthorized || code == AccountErrorCase::invalidSession) {
        handleAuthenticatedError(lock, *code, g);
    } else if (code && refreshEpoch_ == r + 1) {
        if (idleExpired) {
            handleSessionReadFailure(lock, *code, g);
        } else {
            handleAuthenticatedError(lock, *code, g);
        }
    }
    publish();
}

// Does nothing while a session or sign-in is in memory, so usable data is not wiped. The reset
// callback runs under the lock and must not call the controller.
void UserAccountController::resetUnreadableStorage() {
    Lock lock(mutex_);
    if (!resetStorage_ || !state_.storageFailure || session_ || login_ || state_.phase != AccountPhase::signedOut) {
        return;
    }
    bool cleared = false;
    try {
        cleared = resetStorage_();
    } catch (...) {
        report(AccountErrorCase::storageUnavailable);
        publish();
        return;
    }
    if (cleared) restoreLocked(lock);
    publish();
}

// Sharing clock.

bool UserAccountController::sharingClockIsConsistent() {
    // A failed check sticks: later calls return here until a probe is adopted, so the sharing
    // epoch advances once per failure and not on every call.
    if (sharingClockValidationRequired_) return false;
    const Instant continuous = continuousNow();
    bool consistent = !(sharingServerDeadline_ && continuous >= *sharingServerDeadline_);
    if (consistent) {
        // Both clocks are measured from the last adopted anchors, which a passing check does not
        // move, so small drifts add up. After 60 s of continuous time, 61.5 s on the wall clock
        // passes and 63 s fails; setting the system clock shows up the same way.
        const double wallElapsed = now().secondsSinceReferenceDate - sharingWallAnchor_.secondsSinceReferenceDate;
        const double continuousElapsed = std::chrono::duration<double>(continuous - sharingContinuousAnchor_).count();
        consistent = std::isfinite(wallElapsed) && std::isfinite(continuousElapsed) && continuousElapsed >= 0 &&
            std::abs(wallElapsed - continuousElapsed) <= 2.0;
    }
    if (consistent) return true;
    ++sharingAuthorityEpoch_;
    sharingClockValidationRequired_ = true;
    return false;
}

// Renews the sharing deadline and both anchors from a service reply and lifts the failed mark. A
// refused probe returns false and changes nothing.
bool UserAccountController::adoptSharingClockProbe(const SessionActivity& activity, Instant sentAt) {
    // Both times come from the same activity, so any offset between the service's clock and ours
    // cancels out in the difference.
    const double window =
        activity.idleExpiresAt.secondsSinceReferenceDate - activity.lastSeenAt.secondsSinceReferenceDate;
    // Written as a negation so that NaN is refused as well. The upper bound, seven days in
    // seconds, also keeps the conversion to nanoseconds well within range.
    if (!(window > 0) || !std::isfinite(window) || window > 604'800) return false;
    // Counted from sending, not from arrival, so travel time shortens the window. Sent at 100 s
    // with a 900 s window, the deadline is 1,000 s even if the reply arrives at 103 s.
    const Instant deadline = sentAt + std::chrono::duration_cast<Instant>(std::chrono::duration<double>(window));
    if (continuousNow() >= deadline) return false;
    sharingServerDeadline_ = deadline;
    sharingWallAnchor_ = now();
    sharingContinuousAnchor_ = continuousNow();
    sharingClockValidationRequired_ = false;
    return true;
}

} // namespace tessory::useraccounts

// The gate through which every authenticated write obtains its session.

#include "UserAccounts/controller/UserAccountController.hpp"

namespace tessory::useraccounts {

// Returns the session a write may use, or nullopt if none may go out. The caller holds the lock,
// but a validation releases it, so anything the caller read before must be checked again.
std::optional<ProtectedSession> UserAccountController::sessionForWrite(Lock& lock, bool forceValidation) {
    if (!session_) return std::nullopt;
    const ProtectedSession s = *session_;
    if (state_.sessionValidationRequired || state_.localLogoutUnconfirmed) return std::nullopt;
    if (!hasAbsoluteLifetime(s)) {
        fenceInvalidSession(s);
        publish();
        return std::nullopt;
    }
    // With an idle expiry of 12:00, a call at 11:59 returns the session without a request, and one
    // at 12:00 validates it first.
    if (!forceValidation && state_.phase == AccountPhase::signedIn && s.idleExpiresAt > now()) return s;

    const std::uint64_t g = generation_;
    // Outside signedIn only a validation of this very generation may be
    // joined (restore's snapshot is no validation).
    if (state_.phase != AccountPhase::signedIn && !(validationTask_ && validationTask_->generation == g)) {
        return std::nullopt;
    }
    const std::uint64_t recordedProfileEpoch = profileEpoch_;

    ValidationTask task;
    std::optional<std::promise<ValidationOutcome>> started;
    if (validationTask_ && validationTask_->generation == g) {
        task = *validationTask_;
    } else {
        started.emplace();
        task.outcome = started->get_future().share();
        task.id = platform::Uuid::random();
        task.generation = g;
        task.sentAt = continuousNow();
        validationTask_ = task;
        hidePersonalState(AccountPhase::restoring);
        // The epoch is recorded after hidePersonalState, so the comparison below sees only changes
        // made after that step.
        validationTask_->sharingEpoch = sharingAuthorityEpoch_;
        task.sharingEpoch = sharingAuthorityEpoch_;
        publish();
    }

    const ValidationOutcome outcome = unlocked(lock, [&](std::stop_token stop) {
        // Callers of the same generation wait for the one request already running. A failure
        // travels inside the outcome, so set_value is reached and each waiter evaluates the same
        // result under the lock.
        if (!started) return task.outcome.get();
        ValidationOutcome result;
        try {
            result.response = service_->validateSession(s.credential, stop);
        } catch (...) {
            result.failure = std::current_exception();
        }
        started->set_value(result);
        return result;
    });

    std::optional<ProtectedSession> result;
    if (outcome.response) {
        const auto updated = applyActivity(outcome.response->activity, s, g);
        if (updated && generation_ == g && !state_.sessionValidationRequired) {
            // The returned profile is shown only if no profile change happened or is under way,
            // since it could be older than that change.
            if (profileEpoch_ == recordedProfileEpoch && !state_.profileBusy) state_.setProfile(outcome.response->value);
            state_.phase = AccountPhase::signedIn;
            state_.error.reset();
            state_.operationError.reset();
            result = updated;
            if (forceValidation &&
                (sharingAuthorityEpoch_ != task.sharingEpoch ||
                 !adoptSharingClockProbe(outcome.response->activity, task.sentAt))) {
                result.reset();
            }
        }
    } else if (const auto code = adoptFailureActivity(outcome.failure, s, g)) {
        handleSessionReadFailure(lock, *code, g);
    }
    // The identifier is compared because a waiter may return late, when a newer validation is
    // already registered.
    if (validationTask_ && validationTask_->id == task.id) validationTask_.reset();
    publish();
    return result;
}

} // namespace tessory::useraccounts

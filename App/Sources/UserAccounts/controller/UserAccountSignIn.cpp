// The e-mail code sign-in and its cancellation. Every request is preceded by
// a durable write of what it sends, so a lost answer is recovered with the
// same operation identifiers.

#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessoryUserAccounts/input/AccountInput.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <cmath>

namespace tessory::useraccounts {

namespace {

// These phases have a request on its way or an outcome still unknown, and start refuses to begin
// another sign-in during them. awaitingCode is left out on purpose of the check: a new code may
// then be requested, limited only by the flow's resendAfter. signedIn is not listed because start
// tests session_ itself.
bool isBusyPhase(AccountPhase phase) {
    switch (phase) {
    case AccountPhase::starting:
    case AccountPhase::startUnconfirmed:
    case AccountPhase::verifying:
    case AccountPhase::verificationUnconfirmed:
    case AccountPhase::restoring: return true;
    default: return false;
    }
}

// The limit counts bytes, not characters: 41 two-byte letters make 82 bytes and are refused, while
// 40 of them fit exactly.
bool isAcceptableDeviceLabel(std::string_view label) {
    return !label.empty() && label.size() <= 80 && platform::isValidUtf8(label) && !platform::containsControl(label);
}

// After one of these answers the same flow can be tried again, so verificationFailed returns to
// awaitingCode. Any other error leaves open whether the code was accepted.
bool codeWasRefused(AccountErrorCase code) {
    return code == AccountErrorCase::invalidCode || code == AccountErrorCase::notFound ||
        code == AccountErrorCase::rateLimited;
}

} // namespace

// The client hands the flow over with its deadlines moved to our clock, so a
// flow already past its expiry here is one the code can no longer be typed for.
bool UserAccountController::flowIsAcceptable(const EmailFlow& flow) const {
    // An infinite expiry would pass the comparison with now, hence the separate finiteness tests.
    // A flow expiring exactly now is refused, whereas a resend time equal to the expiry is
    // accepted.
    return std::isfinite(flow.expiresAt.secondsSinceReferenceDate) &&
        std::isfinite(flow.resendAfter.secondsSinceReferenceDate) && flow.expiresAt > now() &&
        flow.resendAfter <= flow.expiresAt;
}

// The session's expiries are instants of our clock (the service moved them),
// so a session is adopted only while both still lie ahead of now.
bool UserAccountController::sessionIsAcceptable(const ProtectedSession& session) const {
    return session.isValid(environment_, now()) && SessionActivity::milliseconds(session.idleExpiresAt).has_value() &&
        SessionActivity::milliseconds(session.absoluteExpiresAt).has_value();
}

// The checks run before anything is replaced. A refusal up to and including a failed saveLogin
// leaves login_ and generation_ as they were, so a mistyped address does not destroy an earlier
// flow that still waits for its code.
void UserAccountController::start(std::string_view email, std::string_view deviceLabel) {
    Lock lock(mutex_);
    state_.operationError.reset();
    if (session_ || state_.localLogoutUnconfirmed || state_.storageFailure || isBusyPhase(state_.phase)) {
        state_.error = AccountErrorCase::busy;
        publish();
        return;
    }
    // The resend limit is applied without asking the service. With resendAfter at 12:00:30, a call
    // at 12:00:29 ends in rateLimited and one at 12:00:30 goes on.
    if (login_ && login_->flow && login_->flow->resendAfter > now()) {
        state_.error = AccountErrorCase::rateLimited;
        publish();
        return;
    }
    std::string address;
    try {
        address = AccountInput::email(email);
    } catch (...) {
        report(std::current_exception());
        publish();
        return;
    }
    if (!isAcceptableDeviceLabel(deviceLabel)) {
        report(AccountErrorCase::invalidIdentifier);
        publish();
        return;
    }
    std::optional<FlowVerifier> verifier;
    try {
        verifier.emplace();
    } catch (...) {
        report(std::current_exception());
        publish();
        return;
    }
    // Each start draws a new random identifier and a new verifier. retryStart does not come
    // through here; it sends the stored context again, which is what lets recoverStart refer to
    // the same operation.
    ProtectedLoginContext context(address, std::string(deviceLabel), environment_, deviceID_, false,
                                  platform::Uuid::random(), std::move(*verifier));
    try {
        vault_->saveLogin(context);
    } catch (...) {
        report(AccountErrorCase::storageUnavailable);
        publish();
        return;
    }
    // Raising the generation makes every answer to an earlier request stale, because performStart,
    // verificationFailed and adopt compare the number they were given with the current one.
    const std::uint64_t g = ++generation_;
    login_ = context;
    // The indicator is carried around resetState, since a new sign-in does not settle revocations
    // that are still outstanding.
    const bool revocationPending = state_.revocationPending;
    resetState();
    state_.revocationPending = revocationPending;
    state_.email = address;
    state_.phase = AccountPhase::starting;
    publish();
    performStart(lock, context, false, g);
    publish();
}

// The caller holds the lock, which is given up only for the request itself. Exceptions are caught
// inside the lambda and judged once the lock is held again. The caller publishes the resulting
// state.
void UserAccountController::performStart(Lock& lock, const ProtectedLoginContext& context, bool recovering,
                                         std::uint64_t generation) {
    std::optional<EmailFlow> flow;
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            flow = recovering ? service_->recoverStart(context, stop) : service_->start(context, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // While the lock was released, a cancellation or another start may have taken over. The state
    // then belongs to that newer generation and must not be touched.
    if (generation != generation_) return;
    AccountErrorCase code = AccountErrorCase::unavailable;
    if (flow) {
        if (!flowIsAcceptable(*flow)) {
            code = AccountErrorCase::invalidSession;
        } else {
            // The flow goes into a copy first, and login_ takes it only after the save succeeded,
            // so memory never runs ahead of the vault. If the save throws, login_ stays without a
            // flow and the phase becomes startUnconfirmed, from which retryStart can fetch the
            // flow again.
            ProtectedLoginContext withFlow = context;
            withFlow.flow = flow;
            try {
                vault_->saveLogin(withFlow);
                login_ = std::move(withFlow);
                state_.flow = flow;
                state_.phase = AccountPhase::awaitingCode;
                return;
            } catch (...) {
                code = AccountErrorCase::storageUnavailable;
            }
        }
    } else {
        code = safe(failure);
    }
    // These three codes are treated as final refusals, so the stored login is dropped and the
    // phase goes back to signedOut. With any other code the start may have taken effect, and the
    // context is kept for retryStart.
    if (code == AccountErrorCase::invalidEmail || code == AccountErrorCase::invalidIdentifier ||
        code == AccountErrorCase::rateLimited) {
        try {
            vault_->clearLogin();
        } catch (...) {
            // login_ is kept when the stored record could not be cleared, so that both still
            // describe the same attempt and a retry remains possible.
            state_.phase = AccountPhase::startUnconfirmed;
            report(AccountErrorCase::storageUnavailable);
            return;
        }
        login_.reset();
        state_.flow.reset();
        state_.phase = AccountPhase::signedOut;
        report(code);
        return;
    }
    state_.phase = AccountPhase::startUnconfirmed;
    report(code);
}

// Repeats an unconfirmed start through recoverStart under the unchanged generation. Setting the
// phase to starting before the lock is released makes a second call return at the phase test.
void UserAccountController::retryStart() {
    Lock lock(mutex_);
    state_.operationError.reset();
    if (state_.phase != AccountPhase::startUnconfirmed || !login_) {
        publish();
        return;
    }
    state_.phase = AccountPhase::starting;
    state_.error.reset();
    publish();
    const ProtectedLoginContext context = *login_;
    performStart(lock, context, true, generation_);
    publish();
}

// expectedFlowID ties the code to the flow it was typed for. On a mismatch the call returns
// without an error or a publish, so a late entry does not disturb the flow now shown.
void UserAccountController::verify(std::string_view code, std::optional<std::string> expectedFlowID) {
    Lock lock(mutex_);
    if (expectedFlowID && (!login_ || !login_->flow || login_->flow->id != *expectedFlowID)) return;
    state_.operationError.reset();
    if (state_.phase != AccountPhase::awaitingCode || !login_ || !login_->flow) {
        publish();
        return;
    }
    // An expired flow is answered locally as invalidCode. The phase stays awaitingCode, which is
    // not a busy phase, so a new start remains possible.
    if (login_->flow->expiresAt <= now()) {
        report(AccountErrorCase::invalidCode);
        publish();
        return;
    }
    std::optional<VerificationCode> typed;
    try {
        typed.emplace(code);
    } catch (...) {
        report(AccountErrorCase::invalidCode);
        publish();
        return;
    }
    ProtectedLoginContext context = *login_;
    // Each attempt gets its own operation identifier. Its presence in login_ means that a code may
    // have been accepted: recoverVerification requires it, and cancelLoginLocked then keeps the
    // login instead of dropping it.
    context.verificationOperationID = platform::Uuid::random();
    try {
        vault_->saveLogin(context);
    } catch (...) {
        report(AccountErrorCase::storageUnavailable);
        publish();
        return;
    }
    login_ = context;
    state_.phase = AccountPhase::verifying;
    state_.error.reset();
    // Neither verify nor a cancellation during the request raises the generation. A late success
    // therefore still reaches adopt as current, where revokeOnly decides that the session is
    // revoked rather than used.
    const std::uint64_t g = generation_;
    publish();
    std::optional<VerificationResult> result;
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            result = service_->verify(context, *typed, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (!result) {
        verificationFailed(safe(failure), g);
    } else if (const AuthenticationResult* authenticated = result->authentication()) {
        adopt(lock, *authenticated, g);
    } else if (generation_ == g) {
        // The service answered without a session. The operation identifier stays in login_, so
        // recoverVerification can still close this attempt.
        state_.phase = AccountPhase::verificationUnconfirmed;
        state_.error = AccountErrorCase::reauthenticationRequired;
    }
    publish();
}

void UserAccountController::verificationFailed(AccountErrorCase code, std::uint64_t generation) {
    if (generation != generation_) return;
    // The login was cancelled during the request. Since the outcome may still be a session on the
    // service's side, the record is kept and cleanup stays pending, even for a code that would
    // otherwise count as refused.
    if (login_ && login_->revokeOnly) {
        state_.phase = AccountPhase::verificationUnconfirmed;
        state_.loginCleanupPending = true;
        report(code);
        return;
    }
    if (codeWasRefused(code)) {
        if (login_) {
            ProtectedLoginContext context = *login_;
            // A refused attempt leaves nothing to recover. Without the identifier the next verify
            // draws a new one, and a cancellation may drop the login at once.
            context.verificationOperationID.reset();
            try {
                vault_->saveLogin(context);
            } catch (...) {
                state_.phase = AccountPhase::verificationUnconfirmed;
                report(AccountErrorCase::storageUnavailable);
                return;
            }
            login_ = std::move(context);
            state_.phase = AccountPhase::awaitingCode;
        }
        report(code);
        return;
    }
    state_.phase = AccountPhase::verificationUnconfirmed;
    report(code);
}

// A session that arrives here is either stored and adopted or handed to revocation; it is not
// simply discarded. That covers a stale generation, a cancelled login, unacceptable expiries and a
// failed save.
void UserAccountController::adopt(Lock& lock, const AuthenticationResult& result, std::uint64_t generation) {
    if (generation != generation_) {
        quarantine(lock, result.session);
        return;
    }
    if (login_ && login_->revokeOnly) {
        const bool ok = quarantine(lock, result.session);
        // quarantine releases the lock for its request, so the generation has to be compared again
        // before the state is changed.
        if (generation_ != generation) return;
        if (ok) {
            finishClosedVerification();
        } else {
            state_.phase = AccountPhase::verificationUnconfirmed;
            state_.loginCleanupPending = true;
        }
        return;
    }
    if (!sessionIsAcceptable(result.session)) {
        quarantine(lock, result.session);
        if (generation_ != generation) return;
        state_.phase = AccountPhase::verificationUnconfirmed;
        state_.error = AccountErrorCase::invalidSession;
        return;
    }
    try {
        vault_->saveSession(result.session);
    } catch (...) {
        // A session that could not be stored is not used. It becomes the pending local logout, and
        // login_ is marked revokeOnly so that the attempt counts as cancelled from here on. Saving
        // that mark may fail too; the mark in memory still holds.
        pendingLocalLogout_ = revocationOf(result.session);
        const std::uint64_t g = ++generation_;
        session_.reset();
        if (login_) {
            login_->revokeOnly = true;
            try {
                vault_->saveLogin(*login_);
            } catch (...) {}
        }
        resetState();
        state_.loginCleanupPending = login_.has_value();
        state_.localLogoutUnconfirmed = true;
        state_.storageFailure = true;
        state_.error = AccountErrorCase::storageUnavailable;
        retryLocalLogoutLocked(lock);
        // The logout attempt may have changed these fields, so the storage failure is set again,
        // unless a newer generation now owns the state.
        if (generation_ == g) {
            state_.storageFailure = true;
            state_.error = AccountErrorCase::storageUnavailable;
        }
        return;
    }
    session_ = result.session;
    login_.reset();
    // Raising the epochs tells requests begun earlier that their profile or social data is
    // outdated.
    ++profileEpoch_;
    ++socialEpoch_;
    state_.phase = AccountPhase::signedIn;
    state_.setProfile(result.profile);
    state_.flow.reset();
    state_.email.clear();
    state_.error.reset();
    state_.operationError.reset();
    state_.social = SocialSnapshot{};
}

// Returns true once the revocation is either queued in the vault or settled with the service, and
// false if it is held in memory only. Callers may drop the login record only on true.
bool UserAccountController::quarantine(Lock& lock, const ProtectedSession& session) {
    const PendingRevocation revocation = revocationOf(session);
    // The entry is put in memory before the vault is tried, so the revocation is still known if
    // enqueueRevocation throws.
    memoryRevocations_.insert_or_assign(revocation.id, revocation);
    bool queued = false;
    try {
        vault_->enqueueRevocation(revocation);
        memoryRevocations_.erase(revocation.id);
        queued = true;
    } catch (...) {
        report(AccountErrorCase::storageUnavailable);
    }
    state_.revocationPending = true;
    if (!sameEnvironment(session.environment)) {
        refreshRevocationIndicator();
        return queued;
    }
    publish();
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            service_->revoke(revocation, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // failure is null when revoke returned normally. If the revocation is not done, its entry
    // stays where it is, and the result says only whether it was queued durably.
    if (!revocationIsDone(failure)) {
        state_.revocationPending = true;
        refreshRevocationIndicator();
        return queued;
    }
    memoryRevocations_.erase(revocation.id);
    try {
        vault_->removeRevocation(revocation.id);
    } catch (...) {
        state_.revocationPending = true;
    }
    refreshRevocationIndicator();
    return true;
}

// Asks the service to close an attempt whose outcome is unknown. This path never yields a session:
// success leads to signedOut, and anything else goes back to verificationUnconfirmed with the
// identifier kept for another try.
void UserAccountController::recoverVerification() {
    Lock lock(mutex_);
    if (verificationRecoveryInFlight_ || state_.phase != AccountPhase::verificationUnconfirmed || !login_ ||
        !login_->verificationOperationID) {
        return;
    }
    verificationRecoveryInFlight_ = true;
    const std::uint64_t g = generation_;
    state_.phase = AccountPhase::verifying;
    state_.error.reset();
    state_.operationError.reset();
    publish();
    const ProtectedLoginContext context = *login_;
    bool closed = false;
    std::exception_ptr failure;
    unlocked(lock, [&](std::stop_token stop) {
        try {
            closed =
                service_->recoverVerification(context, stop) == VerificationRecovery::closedReauthenticationRequired;
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (generation_ == g) {
        if (failure || !closed) {
            state_.phase = AccountPhase::verificationUnconfirmed;
            report(failure ? safe(failure) : AccountErrorCase::unavailable);
        } else {
            finishClosedVerification();
        }
    }
    // The flag is cleared even when the generation has moved on; otherwise no later recovery could
    // begin.
    verificationRecoveryInFlight_ = false;
    publish();
}

// Whether an error is shown is decided before login_ is reset: a cancelled login ends silently,
// any other asks the user to sign in again. If clearLogin throws, login_ and the generation stay
// unchanged, so recoverVerification can be repeated.
void UserAccountController::finishClosedVerification() {
    const std::optional<AccountErrorCase> shown =
        login_ && login_->revokeOnly ? std::nullopt : std::optional(AccountErrorCase::reauthenticationRequired);
    try {
        vault_->clearLogin();
    } catch (...) {
        state_.phase = AccountPhase::verificationUnconfirmed;
        report(AccountErrorCase::storageUnavailable);
        return;
    }
    login_.reset();
    ++generation_;
    state_.phase = AccountPhase::signedOut;
    state_.flow.reset();
    state_.email.clear();
    state_.loginCleanupPending = false;
    state_.storageFailure = false;
    state_.error = shown;
    state_.operationError.reset();
}

void UserAccountController::cancelLogin() {
    std::lock_guard guard(mutex_);
    cancelLoginLocked();
    publish();
}

// Without an operation identifier no code has been sent, so the login is fenced and dropped. With
// one, a session may already exist; the login is then only marked revokeOnly and saved, and the
// generation is kept so that the running answer is still handled.
void UserAccountController::cancelLoginLocked() {
    state_.operationError.reset();
    if (session_) return;
    if (login_ && login_->verificationOperationID) {
        login_->revokeOnly = true;
        state_.phase = verificationRecoveryInFlight_ ? AccountPhase::verifying : AccountPhase::verificationUnconfirmed;
        state_.setProfile(std::nullopt);
        state_.social = SocialSnapshot{};
        state_.loginCleanupPending = true;
        state_.error.reset();
        try {
            vault_->saveLogin(*login_);
            state_.storageFailure = false;
        } catch (...) {
            report(AccountErrorCase::storageUnavailable);
        }
        return;
    }
    ++generation_;
    const bool keep = state_.revocationPending || !memoryRevocations_.empty();
    resetState();
    state_.revocationPending = keep;
    try {
        // login_ is reset only after the fence is stored. If that fails, localLogoutUnconfirmed
        // makes start answer busy.
        vault_->fenceLogout(std::nullopt);
        login_.reset();
    } catch (...) {
        state_.localLogoutUnconfirmed = true;
        report(AccountErrorCase::storageUnavailable);
    }
}

} // namespace tessory::useraccounts

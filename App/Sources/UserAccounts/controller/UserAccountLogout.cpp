// Logout is local first: the session is forgotten and a logout fence written
// before anything is sent. Every session given up waits in the revocation
// queue until the service confirms its end; nothing retries on a timer.

#include "UserAccounts/controller/UserAccountController.hpp"

#include <vector>

namespace tessory::useraccounts {

// The service no longer knows the session: its end is what the revocation asked for.
bool UserAccountController::revocationIsDone(std::exception_ptr failure) noexcept {
    // A null pointer means that revoke returned without throwing.
    if (!failure) return true;
    const AccountErrorCase code = safe(std::move(failure));
    return code == AccountErrorCase::unauthorized || code == AccountErrorCase::invalidSession;
}

void UserAccountController::logout() {
    Lock lock(mutex_);
    logoutLocked(lock);
    publish();
}

void UserAccountController::logoutLocked(Lock& lock) {
    state_.operationError.reset();
    // An unfinished logout is resumed, not started over, so the revocation already held in
    // pendingLocalLogout_ is not replaced by an empty one now that session_ is gone.
    if (state_.localLogoutUnconfirmed) {
        retryLocalLogoutLocked(lock);
        return;
    }
    if (!session_ && login_ && login_->verificationOperationID) {
        cancelLoginLocked();
        return;
    }
    // The revocation is built from the session and so must be taken before the reset below.
    // Without a session it is empty, and the fence is still written.
    pendingLocalLogout_ = session_ ? std::optional(revocationOf(*session_)) : std::nullopt;
    // Raising all four numbers disowns work in flight: a profile save that started at generation 3
    // finds 4 on its return and reports invalidated.
    ++generation_;
    ++profileEpoch_;
    ++socialEpoch_;
    ++refreshEpoch_;
    session_.reset();
    login_.reset();
    resetState();
    // Set after resetState so the reset cannot undo it, then published, so the signed-out state
    // shows before the vault is touched.
    state_.localLogoutUnconfirmed = true;
    publish();
    retryLocalLogoutLocked(lock);
}

void UserAccountController::retryLocalLogout() {
    Lock lock(mutex_);
    retryLocalLogoutLocked(lock);
    publish();
}

void UserAccountController::retryLocalLogoutLocked(Lock& lock) {
    state_.operationError.reset();
    if (!state_.localLogoutUnconfirmed) return;
    // Read now because pendingLocalLogout_ is emptied before the end.
    const bool hadRevocation = pendingLocalLogout_.has_value();
    try {
        vault_->fenceLogout(pendingLocalLogout_);
    } catch (...) {
        // The pending revocation and the unconfirmed flag both stay, so a later retry writes the
        // same fence again.
        state_.storageFailure = true;
        state_.error = AccountErrorCase::storageUnavailable;
        return;
    }
    if (hadRevocation && login_ && login_->revokeOnly) {
        try {
            vault_->clearLogin();
        } catch (...) {
            state_.storageFailure = true;
            state_.error = AccountErrorCase::storageUnavailable;
            return;
        }
        login_.reset();
        state_.loginCleanupPending = false;
        state_.phase = AccountPhase::signedOut;
    }
    // Reached only when the vault steps have succeeded; from here the logout counts as confirmed
    // locally.
    pendingLocalLogout_.reset();
    state_.localLogoutUnconfirmed = false;
    state_.storageFailure = false;
    state_.error.reset();
    state_.operationError.reset();
    retryRevocationsLocked(lock);
}

void UserAccountController::retryRevocations() {
    Lock lock(mutex_);
    retryRevocationsLocked(lock);
    publish();
}

void UserAccountController::retryRevocationsLocked(Lock& lock) {
    state_.operationError.reset();
    // The lock is released around each request, so a second caller can get here mid-pass; it
    // leaves at once.
    if (revokeBusy_) return;
    revokeBusy_ = true;
    // The pass works on a copy, since entries are erased while it runs. Keying by ID sends an
    // entry found in both memory and vault once, in its stored form.
    std::map<platform::Uuid, PendingRevocation> pass = memoryRevocations_;
    try {
        for (PendingRevocation& stored : vault_->read().revocations) {
            pass.insert_or_assign(stored.id, std::move(stored));
        }
    } catch (...) {
        report(AccountErrorCase::storageUnavailable);
    }
    for (const auto& [id, entry] : pass) {
        if (!sameEnvironment(entry.session.environment)) continue;
        if (memoryRevocations_.contains(id)) {
            try {
                // The entry leaves memory only after the vault has taken it. If that fails it
                // stays in memory and is still sent.
                vault_->enqueueRevocation(entry);
                memoryRevocations_.erase(id);
            } catch (...) {
                report(AccountErrorCase::storageUnavailable);
            }
        }
        publish();
        std::exception_ptr failure;
        unlocked(lock, [&](std::stop_token stop) {
            try {
                service_->revoke(entry, stop);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (!revocationIsDone(failure)) {
            state_.revocationPending = true;
            continue;
        }
        memoryRevocations_.erase(id);
        try {
            vault_->removeRevocation(id);
        } catch (...) {
            // The service has confirmed the end, but the stored entry remains. The next pass sends
            // it again, and an unauthorized or invalidSession answer then counts as done.
            state_.revocationPending = true;
        }
    }
    refreshRevocationIndicator();
    revokeBusy_ = false;
}

void UserAccountController::refreshRevocationIndicator() {
    try {
        const ProtectedVaultContents contents = vault_->read();
        state_.revocationPending = !contents.revocations.empty() || !memoryRevocations_.empty();
    } catch (...) {
        // With the vault unreadable the indicator may rise or stay, but is not lowered.
        state_.revocationPending = state_.revocationPending || !memoryRevocations_.empty();
        report(AccountErrorCase::storageUnavailable);
    }
}

} // namespace tessory::useraccounts

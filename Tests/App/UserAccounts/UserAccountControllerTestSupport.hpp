/*
 * Lets a test run the controller while deciding what its service and its vault do. A request to
 * the scripted service is logged and then answered by the handler the test has set; a vault
 * operation is first looked up among the failing ones and then passed on to the real vault in
 * memory. Going through the vault's `inner` skips that lookup, so a test can inspect what is
 * stored while reads fail. The value builders count their deadlines from the clock they are given,
 * so advancing a manual clock ages flows and sessions.
 */
#pragma once
// Shared pieces of the controller's tests: a service answering from handlers
// (with a gate that holds a call until the test lets it go), a session vault
// over memory stores whose chosen operations fail, and values around a
// manual clock.

#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tessory::useraccounts::controllertesting {

using Seconds = double;

// Holds a call until open() and says when one arrived.
class Gate {
public:
    // Used on the worker thread, inside a service handler. Waiting releases the mutex, so the test
    // can still call awaitArrival() and open(). Once the gate is open it stays open, and later
    // calls run straight through.
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        // Both kinds of waiter share one condition variable. Waking a single thread could pick
        // another held call, whose condition is still false, and leave the test asleep.
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // The count is a total since the gate was made: awaitArrival(2) is met by two calls in all,
    // not by two more after an earlier wait. An arrival before the wait begins is not lost, as the
    // condition is checked first.
    void awaitArrival(int count = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

// The handlers carry no lock, so set them before starting the thread that will use them. Left
// unset, onStart, onRecoverStart, onVerify, onRecoverVerification and onSnapshot throw
// std::bad_function_call when needed; the handlers for validation, profile updates and mutations
// answer unavailable, and revoke() simply accepts.
class ScriptedAccountService final : public UserAccountService {
public:
    std::function<EmailFlow(const ProtectedLoginContext&)> onStart;
    std::function<EmailFlow(const ProtectedLoginContext&)> onRecoverStart;
    std::function<VerificationResult(const ProtectedLoginContext&)> onVerify;
    std::function<VerificationRecovery(const ProtectedLoginContext&)> onRecoverVerification;
    std::function<AuthenticatedResponse<AccountSnapshot>()> onSnapshot;
    std::function<void(const PendingRevocation&)> onRevoke;
    std::function<AuthenticatedResponse<SocialSnapshot>(const SocialMutation&)> onMutate;
    std::function<AuthenticatedResponse<UserProfile>()> onValidate;
    // The display name and revision asked for; unavailable when unset.
    std::function<AuthenticatedResponse<UserProfile>(std::string_view, std::int64_t)> onUpdateProfile;
    std::vector<std::string> calls;
    // Filled after the handler returns, so a refused revocation leaves no entry here, while
    // `calls` counts the attempt.
    std::vector<std::string> revokedCredentials;

    // The call is recorded before its handler runs, so one that throws or is held in a Gate is
    // already counted. The stop token is ignored: a held call ends when the test opens the gate,
    // not when the controller asks it to stop.
    EmailFlow start(const ProtectedLoginContext& login, std::stop_token) override {
        record("start");
        return onStart(login);
    }
    EmailFlow recoverStart(const ProtectedLoginContext& login, std::stop_token) override {
        record("recoverStart");
        return onRecoverStart(login);
    }
    // The code itself is not handed to the handler; a test tells two checks apart by the
    // verificationOperationID in the login.
    VerificationResult verify(const ProtectedLoginContext& login, const VerificationCode&, std::stop_token) override {
        record("verify");
        return onVerify(login);
    }
    VerificationRecovery recoverVerification(const ProtectedLoginContext& login, std::stop_token) override {
        record("recoverVerification");
        return onRecoverVerification(login);
    }
    AuthenticatedResponse<AccountSnapshot> snapshot(const OpaqueCredential&, std::stop_token) override {
        record("snapshot");
        return onSnapshot();
    }
    AuthenticatedResponse<UserProfile> updateProfile(std::string_view name, std::int64_t revision, platform::Uuid,
                                                     const OpaqueCredential&, std::stop_token) override {
        record("updateProfile");
        if (onUpdateProfile) return onUpdateProfile(name, revision);
        throw AccountError(AccountErrorCase::unavailable);
    }
    AuthenticatedResponse<SocialSnapshot> mutate(const SocialMutation& mutation, platform::Uuid,
                                                 const OpaqueCredential&, std::stop_token) override {
        record("mutate");
        if (onMutate) return onMutate(mutation);
        throw AccountError(AccountErrorCase::unavailable);
    }
    AuthenticatedResponse<UserProfile> validateSession(const OpaqueCredential&, std::stop_token) override {
        record("validateSession");
        if (!onValidate) throw AccountError(AccountErrorCase::unavailable);
        return onValidate();
    }
    void revoke(const PendingRevocation& revocation, std::stop_token) override {
        record("revoke");
        // Runs outside the lock, because a handler may block in a Gate; holding the mutex here
        // would stall count() and the recording of other calls.
        if (onRevoke) onRevoke(revocation);
        std::lock_guard lock(mutex_);
        revokedCredentials.push_back(
            revocation.session.credential.withValue([](std::string_view value) { return std::string(value); }));
    }

    // Takes the lock, so it can be used while another thread is held inside a handler; reading
    // `calls` directly needs the service to be idle.
    std::size_t count(const std::string& name) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }

private:
    void record(std::string name) {
        std::lock_guard lock(mutex_);
        calls.push_back(std::move(name));
    }
    std::mutex mutex_;
};

// The real vault over memory stores; the named operations throw while listed.
class FaultyVault final : public ProtectedSessionVault {
public:
    // The parameters hide the members of the same name and have been moved from by the time the
    // inner vault is built, hence `this->`.
    explicit FaultyVault(
        std::shared_ptr<MemoryProtectedBlobStorage> blobs = std::make_shared<MemoryProtectedBlobStorage>(),
        std::shared_ptr<MemoryQuarantineStorage> fences = std::make_shared<MemoryQuarantineStorage>())
        : blobs(std::move(blobs)), fences(std::move(fences)),
          inner(std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(), this->blobs, this->fences)) {}

    // The two stores must stay declared before `inner`: members are initialised in declaration
    // order, and the inner vault is built from them.
    std::shared_ptr<MemoryProtectedBlobStorage> blobs;
    std::shared_ptr<MemoryQuarantineStorage> fences;
    std::shared_ptr<AtomicProtectedSessionVault> inner;
    // Holds method names exactly as check() receives them. A misspelled name matches nothing, and
    // the operation then succeeds as usual.
    std::set<std::string> failing;
    // Rewrites what updateSessionActivity answers, as a damaged store might.
    std::function<ProtectedSession(ProtectedSession)> answerActivityWith;

    ProtectedVaultContents read() override {
        check("read");
        return inner->read();
    }
    // As in the other operations, the check comes first: a listed one throws before the inner
    // vault is touched, so what was stored stays as it was.
    void saveSession(const ProtectedSession& session) override {
        check("saveSession");
        inner->saveSession(session);
    }
    // The inner vault stores the activity before the answer is rewritten, so answerActivityWith
    // changes what the caller is told and not what is kept.
    ProtectedSession updateSessionActivity(const ProtectedSession& expected, const SessionActivity& activity) override {
        check("updateSessionActivity");
        ProtectedSession updated = inner->updateSessionActivity(expected, activity);
        return answerActivityWith ? answerActivityWith(std::move(updated)) : updated;
    }
    void saveLogin(const ProtectedLoginContext& login) override {
        check("saveLogin");
        inner->saveLogin(login);
    }
    void clearLogin() override {
        check("clearLogin");
        inner->clearLogin();
    }
    void fenceLogout(const std::optional<PendingRevocation>& revocation) override {
        check("fenceLogout");
        inner->fenceLogout(revocation);
    }
    void enqueueRevocation(const PendingRevocation& revocation) override {
        check("enqueueRevocation");
        inner->enqueueRevocation(revocation);
    }
    void removeRevocation(platform::Uuid id) override {
        check("removeRevocation");
        inner->removeRevocation(id);
    }

private:
    void check(const std::string& operation) {
        if (failing.contains(operation)) throw AccountError(AccountErrorCase::storageUnavailable);
    }
};

// A negative offset gives a moment already past, which is how tests make expired flows and
// sessions.
inline platform::SwiftDate dateAt(const platform::Clock& clock, Seconds offset) {
    return platform::SwiftDate{platform::SwiftDate::fromSystemTime(clock.wallNow()).secondsSinceReferenceDate + offset};
}

// By default the flow stays open for 600 seconds and another code may be asked for after 60.
inline EmailFlow flowAt(const platform::Clock& clock, std::string id = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b",
                        Seconds expires = 600, Seconds resend = 60) {
    return {std::move(id), dateAt(clock, expires), dateAt(clock, resend)};
}

// By default the absolute expiry is 30 days away and the idle one 7 days, so advancing the clock
// by 8 days ends the idle window alone.
inline ProtectedSession sessionAt(const platform::Clock& clock, const std::string& credential = "token-one",
                                  Seconds absolute = 30 * 86'400.0, Seconds idle = 7 * 86'400.0,
                                  AccountEnvironment environment = AccountEnvironment::dev2()) {
    return {OpaqueCredential(credential), std::move(environment), dateAt(clock, absolute), dateAt(clock, idle)};
}

// The timing a reply seen now carries for a session of that absolute expiry.
inline SessionActivity activityFor(const platform::Clock& clock, const ProtectedSession& session) {
    const platform::SwiftDate lastSeen = platform::SwiftDate::fromSystemTime(clock.wallNow());
    const platform::SwiftDate week{lastSeen.secondsSinceReferenceDate + 604'800};
    // The idle expiry is a week after the last use but never beyond the absolute one: with 30 days
    // left it is 7 days from now, with 3 days left it is the absolute expiry itself.
    return {session.absoluteExpiresAt, std::min(week, session.absoluteExpiresAt), lastSeen};
}

// Calls with the same address give equal profiles, so tests compare whole profiles instead of
// single fields.
inline UserProfile profileOf(const std::string& email = "ada@example.com") {
    return {.userID = "6f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a1",
            .publicID = "qv_0123456789abcdef0123456789abcdef",
            .displayName = "Ada",
            .email = email,
            .revision = 1};
}

inline std::string credentialText(const ProtectedSession& session) {
    return session.credential.withValue([](std::string_view value) { return std::string(value); });
}

// The service signs Ada in: each start gets a flow and each code a session,
// both as of `clock`.
inline void signsInAda(ScriptedAccountService& service, const platform::Clock& clock) {
    // The clock is held by reference and read when the handler runs, so a flow started after an
    // advance counts from the new time. The clock must outlive the handlers' use.
    service.onStart = [&clock](const ProtectedLoginContext&) { return flowAt(clock); };
    service.onVerify = [&clock](const ProtectedLoginContext&) {
        return VerificationResult::authenticated({sessionAt(clock), profileOf()});
    };
}

} // namespace tessory::useraccounts::controllertesting

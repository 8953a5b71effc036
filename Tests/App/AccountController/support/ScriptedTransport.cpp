#include "App/AccountController/support/ScriptedTransport.hpp"

#include "App/AccountController/support/HarnessWaits.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tessory::testing {

std::string_view toString(TransportCall call) noexcept {
    switch (call) {
    case TransportCall::currentDisplayIdentity: return "currentDisplayIdentity";
    case TransportCall::currentDisplayWorkspace: return "currentDisplayWorkspace";
    case TransportCall::exchange: return "exchange";
    case TransportCall::refreshOnce: return "refreshOnce";
    case TransportCall::usage: return "usage";
    case TransportCall::profileName: return "profileName";
    case TransportCall::displayEmail: return "displayEmail";
    }
    return "unknown";
}

TransportAnswer TransportAnswer::account(app::ZudoRerazAccount account,
                                         std::optional<app::ZudoRerazImportRotation> rotation) {
    TransportAnswer answer;
    if (!rotation) rotation = app::ZudoRerazImportRotation{account, false, false, false, {}};
    answer.rotation_ = std::move(rotation);
    answer.value_ = std::move(account);
    return answer;
}

TransportAnswer TransportAnswer::usage(app::ZudoRerazUsage usage) {
    TransportAnswer answer;
    answer.value_ = std::move(usage);
    return answer;
}

TransportAnswer TransportAnswer::identity(std::optional<app::ZudoRerazDisplayIdentity> identity) {
    TransportAnswer answer;
    answer.value_ = std::move(identity);
    return answer;
}

TransportAnswer TransportAnswer::workspace(app::ZudoRerazAccessIdentityProof proof) {
    TransportAnswer answer;
    answer.value_ = std::move(proof);
    return answer;
}

TransportAnswer TransportAnswer::text(std::optional<std::string> text) {
    TransportAnswer answer;
    answer.value_ = std::move(text);
    return answer;
}

TransportAnswer TransportAnswer::error(std::exception_ptr error) {
    TransportAnswer answer;
    answer.error_ = std::move(error);
    return answer;
}

struct ScriptedTransport::Call {
    TransportCallRecord record;
    std::optional<TransportAnswer> answer;
    bool countedAsParked = false;
};

ScriptedTransport::ScriptedTransport(std::shared_ptr<WorkerParking> parking)
    : parking_(std::move(parking)),
      stopError_(std::make_exception_ptr(app::ZudoRerazError(app::ZudoRerazError::Case::cancelled))) {}

ScriptedTransport::~ScriptedTransport() {
    std::unique_lock lock(parking_->mutex);
    closing_ = true;
    for (const auto& call : calls_) settleLocked(*call, TransportCallState::stopped);
    parking_->changed.notify_all();
    // The threads inside a call still read this object until they leave it.
    if (!parking_->changed.wait_for(lock, kHarnessWaitBound, [&] { return inside_ == 0; })) {
        ADD_FAILURE() << "a scripted transport call did not leave before the transport went away";
    }
}

namespace {

// Takes a waiting call out of the waiting state; a parked pool thread stops
// counting as parked in the same locked step. Requires: parking.mutex held.
void settleWaiting(WorkerParking& parking, TransportCallState& state, bool& countedAsParked,
                   TransportCallState settled) {
    if (state != TransportCallState::waiting) return;
    state = settled;
    if (countedAsParked) {
        countedAsParked = false;
        --parking.parked;
    }
}

} // namespace

void ScriptedTransport::settleLocked(Call& call, TransportCallState state) {
    settleWaiting(*parking_, call.record.state, call.countedAsParked, state);
}

TransportAnswer ScriptedTransport::awaitAnswer(TransportCallRecord record, std::stop_token stop) {
    auto call = std::make_shared<Call>();
    call->record = std::move(record);
    bool waits = false;
    std::exception_ptr stopError;
    {
        std::lock_guard lock(parking_->mutex);
        // Counted until the very end: the destructor waits for every thread to leave.
        ++inside_;
        stopError = stopError_;
        call->record.sequence = calls_.size();
        calls_.push_back(call);
        if (const auto standing = standing_.find(call->record.call); standing != standing_.end()) {
            call->record.state = TransportCallState::answeredAtOnce;
            call->answer = standing->second;
        } else if (stop.stop_requested() || closing_ || parking_->shutDown) {
            call->record.state = TransportCallState::stopped;
        } else {
            waits = true;
        }
        parking_->changed.notify_all();
    }
    const auto leave = [this] {
        std::lock_guard lock(parking_->mutex);
        --inside_;
        parking_->changed.notify_all();
    };

    bool abandoned = false;
    if (waits) {
        // The callback holds the parking and the call, never this transport.
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        onStop.emplace(stop, [parking = parking_, call] {
            std::lock_guard lock(parking->mutex);
            settleWaiting(*parking, call->record.state, call->countedAsParked, TransportCallState::stopped);
            parking->changed.notify_all();
        });
        {
            std::unique_lock lock(parking_->mutex);
            // Parked only now that a stop request reaches the call: a test that
            // sees every job parked and then cancels must find this call stopped
            // by the time its cancel returns.
            if (call->record.state == TransportCallState::waiting && WorkerParking::onPoolThread()) {
                call->countedAsParked = true;
                ++parking_->parked;
                parking_->changed.notify_all();
            }
            abandoned = !parking_->changed.wait_for(lock, kHarnessWaitBound, [&] {
                return call->record.state != TransportCallState::waiting || parking_->shutDown;
            });
            settleLocked(*call, abandoned ? TransportCallState::abandoned : TransportCallState::stopped);
        }
        // Reset unlocked: it waits for a callback running on another thread, which needs the lock.
        onStop.reset();
    }
    // The call is settled: nothing changes its answer or state any more.
    const auto state = call->record.state;
    const auto answer = call->answer;
    const auto kind = call->record.call;
    const auto sequence = call->record.sequence;
    leave();

    switch (state) {
    case TransportCallState::answered:
    case TransportCallState::answeredAtOnce:
        if (answer->thrown()) std::rethrow_exception(answer->thrown());
        return *answer;
    case TransportCallState::abandoned:
        ADD_FAILURE() << "scripted transport call " << toString(kind) << " #" << sequence << " was never answered";
        throw HarnessWaitExceeded("transport call never answered");
    case TransportCallState::waiting:
    case TransportCallState::stopped: break;
    }
    std::rethrow_exception(stopError);
}

namespace {

template <class T>
T answerAs(const TransportAnswer& answer, TransportCall call) {
    if (const auto* value = std::get_if<T>(&answer.value())) return *value;
    ADD_FAILURE() << "the answer given to " << toString(call) << " is of the wrong kind";
    throw std::logic_error("scripted transport: wrong answer kind");
}

TransportCallRecord recordOf(TransportCall call, const app::ZudoRerazAccount& account) {
    TransportCallRecord record;
    record.call = call;
    record.account = account;
    return record;
}

} // namespace

std::optional<app::ZudoRerazDisplayIdentity>
ScriptedTransport::currentDisplayIdentity(const app::ZudoRerazAccount& account, std::stop_token stop) {
    constexpr auto kind = TransportCall::currentDisplayIdentity;
    return answerAs<std::optional<app::ZudoRerazDisplayIdentity>>(awaitAnswer(recordOf(kind, account), stop), kind);
}

app::ZudoRerazAccessIdentityProof ScriptedTransport::currentDisplayWorkspace(const app::ZudoRerazAccount& account,
                                                                             std::stop_token stop) {
    constexpr auto kind = TransportCall::currentDisplayWorkspace;
    return answerAs<app::ZudoRerazAccessIdentityProof>(awaitAnswer(recordOf(kind, account), stop), kind);
}

std::string ScriptedTransport::authorizeURL(std::uint16_t port, std::string_view state,
                                            std::string_view verifier) const {
    return "https://auth.example.invalid/oauth/authorize?port=" + std::to_string(port) +
        "&state=" + std::string(state) + "&verifier=" + std::string(verifier);
}

app::ZudoRerazAccount ScriptedTransport::exchange(const std::string& code, const std::string& verifier,
                                                  std::uint16_t port, std::stop_token stop) {
    TransportCallRecord record;
    record.call = TransportCall::exchange;
    record.code = code;
    record.verifier = verifier;
    record.port = port;
    return answerAs<app::ZudoRerazAccount>(awaitAnswer(std::move(record), stop), TransportCall::exchange);
}

app::ZudoRerazAccount ScriptedTransport::refreshOnce(const app::ZudoRerazAccount& account,
                                                     const app::ZudoRerazRefreshCheckpoint& checkpoint,
                                                     std::stop_token stop) {
    auto record = recordOf(TransportCall::refreshOnce, account);
    record.hadCheckpoint = static_cast<bool>(checkpoint);
    const auto answer = awaitAnswer(std::move(record), stop);
    auto refreshed = answerAs<app::ZudoRerazAccount>(answer, TransportCall::refreshOnce);
    // As the real refresh: the rotation is recorded before the answer is judged.
    if (checkpoint && answer.rotation()) checkpoint(*answer.rotation());
    return refreshed;
}

app::ZudoRerazUsage ScriptedTransport::usage(const app::ZudoRerazAccount& account, std::stop_token stop) {
    return answerAs<app::ZudoRerazUsage>(awaitAnswer(recordOf(TransportCall::usage, account), stop),
                                         TransportCall::usage);
}

std::optional<std::string> ScriptedTransport::profileName(const app::ZudoRerazAccount& account, std::stop_token stop) {
    constexpr auto kind = TransportCall::profileName;
    return answerAs<std::optional<std::string>>(awaitAnswer(recordOf(kind, account), stop), kind);
}

std::optional<std::string> ScriptedTransport::displayEmail(const app::ZudoRerazAccount& account, std::stop_token stop) {
    constexpr auto kind = TransportCall::displayEmail;
    return answerAs<std::optional<std::string>>(awaitAnswer(recordOf(kind, account), stop), kind);
}

// ---- the test's side ----

std::shared_ptr<ScriptedTransport::Call> ScriptedTransport::oldestWaitingLocked(TransportCall which) const {
    for (const auto& call : calls_) {
        if (call->record.call == which && call->record.state == TransportCallState::waiting) return call;
    }
    return nullptr;
}

void ScriptedTransport::releaseLocked(Call& call, TransportAnswer answer) {
    call.answer = std::move(answer);
    settleLocked(call, TransportCallState::answered);
    parking_->changed.notify_all();
}

void ScriptedTransport::waitForPending(std::size_t count) {
    std::unique_lock lock(parking_->mutex);
    const auto waiting = [&] {
        std::size_t pending = 0;
        for (const auto& call : calls_) pending += call->record.state == TransportCallState::waiting ? 1 : 0;
        return pending;
    };
    if (!parking_->changed.wait_for(lock, kHarnessWaitBound, [&] { return waiting() >= count; })) {
        const auto pending = waiting();
        lock.unlock();
        failHarnessWait(std::to_string(count) + " pending transport calls expected, " + std::to_string(pending) +
                        " arrived");
    }
}

TransportCallRecord ScriptedTransport::waitForCall(TransportCall which) {
    std::unique_lock lock(parking_->mutex);
    std::shared_ptr<Call> found;
    if (!parking_->changed.wait_for(lock, kHarnessWaitBound,
                                    [&] { return (found = oldestWaitingLocked(which)) != nullptr; })) {
        lock.unlock();
        failHarnessWait(std::string("no transport call ") + std::string(toString(which)) + " arrived");
    }
    return found->record;
}

void ScriptedTransport::release(TransportCall which, TransportAnswer answer) {
    std::unique_lock lock(parking_->mutex);
    std::shared_ptr<Call> found;
    if (!parking_->changed.wait_for(lock, kHarnessWaitBound,
                                    [&] { return (found = oldestWaitingLocked(which)) != nullptr; })) {
        lock.unlock();
        failHarnessWait(std::string("no transport call ") + std::string(toString(which)) + " to release");
    }
    releaseLocked(*found, std::move(answer));
}

void ScriptedTransport::release(std::size_t sequence, TransportAnswer answer) {
    std::unique_lock lock(parking_->mutex);
    if (sequence >= calls_.size() || calls_[sequence]->record.state != TransportCallState::waiting) {
        lock.unlock();
        ADD_FAILURE() << "transport call #" << sequence << " is not waiting";
        throw std::logic_error("scripted transport: released a call that does not wait");
    }
    releaseLocked(*calls_[sequence], std::move(answer));
}

void ScriptedTransport::answerAlways(TransportCall call, TransportAnswer answer) {
    std::lock_guard lock(parking_->mutex);
    standing_.insert_or_assign(call, std::move(answer));
}

void ScriptedTransport::stopAnsweringAlways(TransportCall call) {
    std::lock_guard lock(parking_->mutex);
    standing_.erase(call);
}

void ScriptedTransport::setStopError(std::exception_ptr error) {
    std::lock_guard lock(parking_->mutex);
    stopError_ = std::move(error);
}

std::vector<TransportCallRecord> ScriptedTransport::calls() const {
    std::lock_guard lock(parking_->mutex);
    std::vector<TransportCallRecord> records;
    for (const auto& call : calls_) records.push_back(call->record);
    return records;
}

std::vector<TransportCallRecord> ScriptedTransport::calls(TransportCall which) const {
    std::lock_guard lock(parking_->mutex);
    std::vector<TransportCallRecord> records;
    for (const auto& call : calls_) {
        if (call->record.call == which) records.push_back(call->record);
    }
    return records;
}

std::size_t ScriptedTransport::pendingCount() const {
    std::lock_guard lock(parking_->mutex);
    std::size_t pending = 0;
    for (const auto& call : calls_) pending += call->record.state == TransportCallState::waiting ? 1 : 0;
    return pending;
}

std::size_t ScriptedTransport::callCount(TransportCall which) const { return calls(which).size(); }

} // namespace tessory::testing

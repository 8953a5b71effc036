#pragma once
// A transport whose every blocking call records its arguments and waits until
// the test answers it, so a test decides when and with what each service read
// or token request returns, and what the controller does meanwhile.
//
//     harness.drain();                                    // the refresh reaches usage()
//     auto call = transport.waitForCall(TransportCall::usage);
//     harness.preferences...;                              // change things while it waits
//     transport.release(call.sequence, TransportAnswer::usage(reading));
//     harness.drain();                                    // the controller sees the answer
//
// Answers: release() hands one waiting call its answer (a value, or an error
// it throws); answerAlways() gives every later call of one kind an answer at
// once (still recorded), for calls a test does not care to step through.
// A stop request on a waiting call's token ends it with stopError() (by
// default ZudoRerazError(cancelled), as the real transport); the record keeps
// that it was stopped. A call of the wrong answer type fails the test.
//
// Nothing waits forever: the test-side waits and a parked call both end after
// kHarnessWaitBound with a test failure. Destruction ends every waiting call
// (as stopped) and waits for the threads inside it to leave.
// Thread-safe; the controller calls it from pool threads, the test from its own.

#include "App/AccountController/support/WorkerParking.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::testing {

enum class TransportCall {
    currentDisplayIdentity,
    currentDisplayWorkspace,
    exchange,
    refreshOnce,
    usage,
    profileName,
    displayEmail,
};

std::string_view toString(TransportCall call) noexcept;

// One answer for one call. The factory names say which calls take it:
// account (exchange, refreshOnce), usage, identity (currentDisplayIdentity),
// workspace (currentDisplayWorkspace), text (profileName, displayEmail);
// an error fits every call.
class TransportAnswer {
public:
    using Value = std::variant<std::monostate, app::ZudoRerazAccount, app::ZudoRerazUsage,
                               std::optional<app::ZudoRerazDisplayIdentity>, app::ZudoRerazAccessIdentityProof,
                               std::optional<std::string>>;

    // For refreshOnce the checkpoint, when given, is called with `rotation`
    // (by default the returned account and nothing else) before the call returns.
    static TransportAnswer account(app::ZudoRerazAccount account,
                                   std::optional<app::ZudoRerazImportRotation> rotation = std::nullopt);
    static TransportAnswer usage(app::ZudoRerazUsage usage);
    static TransportAnswer identity(std::optional<app::ZudoRerazDisplayIdentity> identity);
    static TransportAnswer workspace(app::ZudoRerazAccessIdentityProof proof);
    static TransportAnswer text(std::optional<std::string> text);
    static TransportAnswer error(std::exception_ptr error);
    template <class E>
    static TransportAnswer failure(E error) {
        return TransportAnswer::error(std::make_exception_ptr(std::move(error)));
    }

    const Value& value() const noexcept { return value_; }
    const std::exception_ptr& thrown() const noexcept { return error_; }
    const std::optional<app::ZudoRerazImportRotation>& rotation() const noexcept { return rotation_; }

private:
    Value value_;
    std::exception_ptr error_;
    std::optional<app::ZudoRerazImportRotation> rotation_;
};

enum class TransportCallState {
    waiting, // parked, no answer yet
    answered, // released by the test
    answeredAtOnce, // given a standing answer without waiting
    stopped, // ended by a stop request (or the transport's destruction)
    abandoned, // nobody answered within the bound
};

// What a call was asked, in arrival order.
struct TransportCallRecord {
    std::size_t sequence = 0;
    TransportCall call = TransportCall::usage;
    // The account of every call but exchange.
    std::optional<app::ZudoRerazAccount> account;
    // exchange's arguments.
    std::string code;
    std::string verifier;
    std::uint16_t port = 0;
    // refreshOnce was given a checkpoint.
    bool hadCheckpoint = false;
    TransportCallState state = TransportCallState::waiting;
};

class ScriptedTransport final : public app::ZudoRerazTransporting {
public:
    explicit ScriptedTransport(std::shared_ptr<WorkerParking> parking = std::make_shared<WorkerParking>());
    ~ScriptedTransport() override;
    ScriptedTransport(const ScriptedTransport&) = delete;
    ScriptedTransport& operator=(const ScriptedTransport&) = delete;

    // ---- the transport ----
    std::optional<app::ZudoRerazDisplayIdentity> currentDisplayIdentity(const app::ZudoRerazAccount& account,
                                                                        std::stop_token stop) override;
    app::ZudoRerazAccessIdentityProof currentDisplayWorkspace(const app::ZudoRerazAccount& account,
                                                              std::stop_token stop) override;
    // A fixed https URL naming the port, state and verifier; never blocks.
    std::string authorizeURL(std::uint16_t port, std::string_view state, std::string_view verifier) const override;
    app::ZudoRerazAccount exchange(const std::string& code, const std::string& verifier, std::uint16_t port,
                                   std::stop_token stop) override;
    app::ZudoRerazAccount refreshOnce(const app::ZudoRerazAccount& account,
                                      const app::ZudoRerazRefreshCheckpoint& checkpoint, std::stop_token stop) override;
    app::ZudoRerazUsage usage(const app::ZudoRerazAccount& account, std::stop_token stop) override;
    std::optional<std::string> profileName(const app::ZudoRerazAccount& account, std::stop_token stop) override;
    std::optional<std::string> displayEmail(const app::ZudoRerazAccount& account, std::stop_token stop) override;

    // ---- the test's side ----
    // Waits until at least `count` calls wait for an answer.
    void waitForPending(std::size_t count);
    // Waits for the oldest waiting call of this kind and returns its record.
    TransportCallRecord waitForCall(TransportCall call);
    // Answers the oldest waiting call of this kind (waiting for one to arrive).
    void release(TransportCall call, TransportAnswer answer);
    // Answers the call with this sequence number; it must be waiting.
    void release(std::size_t sequence, TransportAnswer answer);
    // Every later call of this kind gets `answer` at once.
    void answerAlways(TransportCall call, TransportAnswer answer);
    void stopAnsweringAlways(TransportCall call);
    // What a stopped call throws (ZudoRerazError(cancelled) unless set).
    void setStopError(std::exception_ptr error);

    std::vector<TransportCallRecord> calls() const;
    std::vector<TransportCallRecord> calls(TransportCall call) const;
    std::size_t pendingCount() const;
    std::size_t callCount(TransportCall call) const;

private:
    struct Call;

    // Records the call, waits for its answer and gives it back (an error answer thrown).
    TransportAnswer awaitAnswer(TransportCallRecord record, std::stop_token stop);
    void settleLocked(Call& call, TransportCallState state);
    std::shared_ptr<Call> oldestWaitingLocked(TransportCall call) const;
    void releaseLocked(Call& call, TransportAnswer answer);

    std::shared_ptr<WorkerParking> parking_;
    // All guarded by parking_->mutex.
    std::vector<std::shared_ptr<Call>> calls_;
    std::map<TransportCall, TransportAnswer> standing_;
    std::exception_ptr stopError_;
    std::size_t inside_ = 0;
    bool closing_ = false;
};

} // namespace tessory::testing

#pragma once
// Whether a worker's callback path to its controller is proven, the
// handshake that proves it (a preflight of the send tool, a test signal
// prepared, sent, observed by the controller and acknowledged back), and the
// router that gives a task to a proven worker, repairs an unproven one or
// has a missing one created. The caller sends and observes; the handshake
// only records what it is told. A refused call throws CVTWorkerCallbackError
// and leaves the handshake as it was. Identifiers enter in NFC. Plain values.

#include "CollaborationRuntime/completion/SubagentCompletionRecords.hpp"
#include "CollaborationRuntime/ingress/CVTCompletionSignal.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::collaboration {

enum class CVTWorkerCallbackCapabilityStatus {
    untested,
    toolUnavailable,
    sendPending,
    sent,
    controllerObserved,
    acked,
    ready,
    repairRequired,
    degradedFinalFallback,
};

enum class CVTWorkerCallbackErrorCase { emptyController, wrongController, invalidNonce, invalidTransition, conflictingAttempt };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTWorkerCallbackCapabilityStatus> {
    using E = collaboration::CVTWorkerCallbackCapabilityStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 9> entries{{
        {E::untested, "untested"},
        {E::toolUnavailable, "tool_unavailable"},
        {E::sendPending, "send_pending"},
        {E::sent, "sent"},
        {E::controllerObserved, "controller_observed"},
        {E::acked, "acked"},
        {E::ready, "ready"},
        {E::repairRequired, "repair_required"},
        {E::degradedFinalFallback, "degraded_final_fallback"},
    }};
};

template <>
struct RawValueTable<collaboration::CVTWorkerCallbackErrorCase> {
    using E = collaboration::CVTWorkerCallbackErrorCase;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::emptyController, "emptyController"},
        {E::wrongController, "wrongController"},
        {E::invalidNonce, "invalidNonce"},
        {E::invalidTransition, "invalidTransition"},
        {E::conflictingAttempt, "conflictingAttempt"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class CVTWorkerCallbackError : public platform::CaseError<CVTWorkerCallbackErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

// The one thread tool the callback path needs.
inline constexpr std::string_view kCVTSendMessageToThreadTool = "send_message_to_thread";

struct CVTWorkerCallbackReadiness {
    std::set<std::string> requiredThreadTools;
    std::string callbackControllerThreadID;
    CVTWorkerCallbackCapabilityStatus callbackCapabilityStatus = CVTWorkerCallbackCapabilityStatus::untested;
    bool callbackSendTested = false;
    bool callbackACKTested = false;
    std::optional<std::string> callbackTestNonce;
    std::optional<std::string> resultDigest;
    std::optional<SubagentDate> callbackTestedAt;

    // The send tool alone, both tests undone, nothing recorded; the thread
    // and the status taken as given.
    static CVTWorkerCallbackReadiness make(std::string_view callbackControllerThreadID,
                                           CVTWorkerCallbackCapabilityStatus callbackCapabilityStatus);

    // Ready, both tests passed, and nonce, digest and test time present.
    bool dispatchable() const noexcept;

    friend bool operator==(const CVTWorkerCallbackReadiness&, const CVTWorkerCallbackReadiness&) = default;
};

// JSON: the field names as keys; the tools as an array of no meaningful
// order; the three optionals left out when absent and read when present;
// the test time as a Foundation date (seconds since 2001-01-01).
nlohmann::ordered_json toJson(const CVTWorkerCallbackReadiness& readiness);
CVTWorkerCallbackReadiness readCVTWorkerCallbackReadiness(platform::JsonValueReader value);

class CVTWorkerCallbackHandshake {
public:
    // Throws emptyController for a controller thread that is blank once
    // trimmed; keeps it untrimmed.
    CVTWorkerCallbackHandshake(std::string_view workerThreadID, std::string_view controllerThreadID);

    const std::string& workerThreadID() const noexcept { return workerThreadID_; }
    const CVTWorkerCallbackReadiness& readiness() const noexcept { return readiness_; }
    const std::optional<std::string>& attemptID() const noexcept { return attemptID_; }
    const std::optional<CVTMinimalCompletionSignal>& signal() const noexcept { return signal_; }

    void recordToolPreflight(bool sendMessageToThreadAvailable);
    CVTMinimalCompletionSignal prepareTestSignal(std::string_view controllerThreadID, std::string_view nonce,
                                                 std::string_view attemptID, std::string_view resultDigest);
    void recordSend(std::string_view controllerThreadID, const CVTMinimalCompletionSignal& signal);
    // The kept signal again, unchanged, for a resend after a lost acknowledgement.
    CVTMinimalCompletionSignal retryAfterACKLoss(std::string_view controllerThreadID) const;
    void recordControllerObserved(std::string_view controllerThreadID, const CVTMinimalCompletionSignal& signal);
    void recordACKObservedByWorker(std::string_view controllerThreadID, const CVTMinimalCompletionSignal& signal,
                                   SubagentDate testedAt);
    void recordFinalFallback();
    // Another controller makes the path unproven; the new thread is not kept.
    void controllerMigrated(std::string_view controllerThreadID);

private:
    void validateController(const std::string& controllerThreadID) const;
    void validateSignal(const std::string& controllerThreadID, const CVTMinimalCompletionSignal& signal) const;

    std::string workerThreadID_;
    CVTWorkerCallbackReadiness readiness_;
    std::optional<std::string> attemptID_;
    std::optional<CVTMinimalCompletionSignal> signal_;
};

class CVTWorkerCallbackRoutingAction {
public:
    enum class Kind { dispatchExistingWorker, callbackProvisioningRepair, createWorkerForMissingRole };

    static CVTWorkerCallbackRoutingAction dispatchExistingWorker(std::string threadID) {
        return {Kind::dispatchExistingWorker, std::move(threadID)};
    }
    static CVTWorkerCallbackRoutingAction callbackProvisioningRepair(std::string threadID) {
        return {Kind::callbackProvisioningRepair, std::move(threadID)};
    }
    static CVTWorkerCallbackRoutingAction createWorkerForMissingRole() { return {Kind::createWorkerForMissingRole, {}}; }

    Kind kind() const noexcept { return kind_; }
    // Empty for createWorkerForMissingRole.
    const std::string& threadID() const noexcept { return threadID_; }

    friend bool operator==(const CVTWorkerCallbackRoutingAction&, const CVTWorkerCallbackRoutingAction&) = default;

private:
    CVTWorkerCallbackRoutingAction(Kind kind, std::string threadID) : kind_(kind), threadID_(std::move(threadID)) {}

    Kind kind_;
    std::string threadID_;
};

namespace CVTWorkerCallbackRouter {

CVTWorkerCallbackRoutingAction route(const std::optional<std::string>& matchingWorkerThreadID,
                                     const std::optional<CVTWorkerCallbackReadiness>& callbackReadiness);

} // namespace CVTWorkerCallbackRouter

} // namespace tessory::collaboration

/*
 * Proves that a worker can reach its controller by running one test signal through a fixed
 * handshake, then routes work according to the result. The normal path is recordToolPreflight,
 * prepareTestSignal, recordSend, recordControllerObserved and recordACKObservedByWorker, with
 * retryAfterACKLoss handing the prepared signal out again in between. The progress lives in
 * readiness_, while attemptID_ and signal_ pin the signal that later calls must repeat.
 * CVTWorkerCallbackRouter::route dispatches to an existing worker only when its readiness is
 * dispatchable, and otherwise asks for a repair or a new worker.
 */
#include "CollaborationRuntime/ingress/CVTWorkerCallback.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::collaboration {

namespace {

using CallbackFault = CVTWorkerCallbackErrorCase;
using CallbackStatus = CVTWorkerCallbackCapabilityStatus;

[[noreturn]] void failCallback(CallbackFault errorCase) { throw CVTWorkerCallbackError(errorCase); }

// Text that is not valid UTF-8 counts as not blank, so the trim is reached only with valid input.
bool blankOnceTrimmed(std::string_view text) {
    if (!platform::isValidUtf8(text)) return false;
    return platform::trimWhitespaceAndNewlines(text).empty();
}

} // namespace

CVTWorkerCallbackReadiness CVTWorkerCallbackReadiness::make(std::string_view callbackControllerThreadID,
                                                            CallbackStatus callbackCapabilityStatus) {
    // The test flags start false and the test evidence absent whatever status is passed in, so a
    // fresh value is not dispatchable even when made with ready.
    return {
        .requiredThreadTools = {std::string(kCVTSendMessageToThreadTool)},
        .callbackControllerThreadID = entryText(callbackControllerThreadID),
        .callbackCapabilityStatus = callbackCapabilityStatus,
        .callbackSendTested = false,
        .callbackACKTested = false,
        .callbackTestNonce = std::nullopt,
        .resultDigest = std::nullopt,
        .callbackTestedAt = std::nullopt,
    };
}

bool CVTWorkerCallbackReadiness::dispatchable() const noexcept {
    // Ready alone is not enough, because a value read from JSON can hold any combination of
    // fields. With ready and both flags true but no resultDigest, the answer is still false.
    return callbackCapabilityStatus == CallbackStatus::ready && callbackSendTested && callbackACKTested &&
           callbackTestNonce && resultDigest && callbackTestedAt;
}

nlohmann::ordered_json toJson(const CVTWorkerCallbackReadiness& readiness) {
    nlohmann::ordered_json object;
    object["requiredThreadTools"] = readiness.requiredThreadTools;
    object["callbackControllerThreadID"] = readiness.callbackControllerThreadID;
    object["callbackCapabilityStatus"] = platform::toRaw(readiness.callbackCapabilityStatus);
    object["callbackSendTested"] = readiness.callbackSendTested;
    object["callbackACKTested"] = readiness.callbackACKTested;
    if (readiness.callbackTestNonce) object["callbackTestNonce"] = *readiness.callbackTestNonce;
    if (readiness.resultDigest) object["resultDigest"] = *readiness.resultDigest;
    if (readiness.callbackTestedAt) object["callbackTestedAt"] = readiness.callbackTestedAt->secondsSinceReferenceDate;
    return object;
}

CVTWorkerCallbackReadiness readCVTWorkerCallbackReadiness(platform::JsonValueReader value) {
    auto object = value.object();
    // Fields are read one by one and not compared with each other; dispatchable() judges the
    // combination later.
    CVTWorkerCallbackReadiness readiness;
    object.required("requiredThreadTools").array().forEach([&](platform::JsonValueReader tool) {
        readiness.requiredThreadTools.insert(entryText(tool.stringRef()));
    });
    readiness.callbackControllerThreadID = entryText(object.required("callbackControllerThreadID").stringRef());
    const auto status = object.required("callbackCapabilityStatus");
    const auto decoded = platform::fromRaw<CallbackStatus>(status.stringRef());
    // An unknown status has to stop the read here, as the next line dereferences the decoded
    // value.
    if (!decoded) status.fail(platform::JsonReadErrorCategory::invalidValue);
    readiness.callbackCapabilityStatus = *decoded;
    readiness.callbackSendTested = object.required("callbackSendTested").readBool();
    readiness.callbackACKTested = object.required("callbackACKTested").readBool();
    if (const auto nonce = object.optional("callbackTestNonce")) readiness.callbackTestNonce = entryText(nonce->stringRef());
    if (const auto digest = object.optional("resultDigest")) readiness.resultDigest = entryText(digest->stringRef());
    if (const auto testedAt = object.optional("callbackTestedAt")) readiness.callbackTestedAt = testedAt->readSwiftDate();
    return readiness;
}

CVTWorkerCallbackHandshake::CVTWorkerCallbackHandshake(std::string_view workerThreadID,
                                                       std::string_view controllerThreadID)
    : workerThreadID_(entryText(workerThreadID)),
      readiness_(CVTWorkerCallbackReadiness::make(controllerThreadID, CallbackStatus::untested)) {
    // A controller made only of spaces or newlines is refused as well as an empty one. Throwing
    // from the constructor means no handshake exists without a named controller.
    if (blankOnceTrimmed(controllerThreadID)) failCallback(CallbackFault::emptyController);
}

void CVTWorkerCallbackHandshake::validateController(const std::string& controllerThreadID) const {
    // The argument must already be entered, since it is compared by bytes with the stored
    // identifier. Empty text reports emptyController; any other mismatch, spaces included, reports
    // wrongController.
    if (controllerThreadID.empty()) failCallback(CallbackFault::emptyController);
    if (controllerThreadID != readiness_.callbackControllerThreadID) failCallback(CallbackFault::wrongController);
}

void CVTWorkerCallbackHandshake::validateSignal(const std::string& controllerThreadID,
                                                const CVTMinimalCompletionSignal& signal) const {
    // Callers run these checks before they look at the status, so even a repeated call that
    // changes nothing must name the right controller and carry the prepared signal.
    validateController(controllerThreadID);
    if (signal.parentTaskID != controllerThreadID || signal.childTaskID != workerThreadID_) {
        failCallback(CallbackFault::wrongController);
    }
    if (!attemptID_ || *attemptID_ != signal.attemptID) failCallback(CallbackFault::conflictingAttempt);
    // The whole signal is compared, not just its delivery key, so a different status or
    // resultLocation is a conflict too. Before prepareTestSignal has run there is nothing to
    // match, and the call is refused.
    if (!signal_ || *signal_ != signal) failCallback(CallbackFault::conflictingAttempt);
}

void CVTWorkerCallbackHandshake::recordToolPreflight(bool sendMessageToThreadAvailable) {
    // No earlier status is required, so this also restarts the test after a missing tool or a
    // fallback. The flags and the prepared signal stay, but dispatchable() is false until the
    // status reaches ready again.
    readiness_.callbackCapabilityStatus =
        sendMessageToThreadAvailable ? CallbackStatus::sendPending : CallbackStatus::toolUnavailable;
}

CVTMinimalCompletionSignal CVTWorkerCallbackHandshake::prepareTestSignal(std::string_view controllerThreadID,
                                                                         std::string_view nonce,
                                                                         std::string_view attemptID,
                                                                         std::string_view resultDigest) {
    const auto controller = entryText(controllerThreadID);
    validateController(controller);
    // Preparing leaves the status at sendPending, so it may be repeated before the send is
    // recorded. The newest signal replaces the previous one, which validateSignal then refuses if
    // its contents differ.
    if (readiness_.callbackCapabilityStatus != CallbackStatus::sendPending) failCallback(CallbackFault::invalidTransition);
    // An empty attempt or digest is reported under the same invalidNonce case as an empty nonce.
    if (nonce.empty() || attemptID.empty() || resultDigest.empty()) failCallback(CallbackFault::invalidNonce);
    const auto enteredNonce = entryText(nonce);
    const CVTMinimalCompletionSignal signal{
        .parentTaskID = controller,
        .childTaskID = workerThreadID_,
        .attemptID = entryText(attemptID),
        .completionSequence = 1,
        .resultDigest = entryText(resultDigest),
        .status = CVTMinimalCompletionStatus::completed,
        .resultLocation = "callback-test:" + enteredNonce,
        .needsParentDecision = false,
    };
    attemptID_ = signal.attemptID;
    signal_ = signal;
    readiness_.callbackTestNonce = enteredNonce;
    readiness_.resultDigest = signal.resultDigest;
    return signal;
}

void CVTWorkerCallbackHandshake::recordSend(std::string_view controllerThreadID,
                                            const CVTMinimalCompletionSignal& signal) {
    validateSignal(entryText(controllerThreadID), enteredSignal(signal));
    const auto status = readiness_.callbackCapabilityStatus;
    // Recording the same send twice is harmless while the status is sent. Once the controller has
    // observed the signal, another recordSend is an invalidTransition.
    if (status == CallbackStatus::sent) return;
    if (status != CallbackStatus::sendPending) failCallback(CallbackFault::invalidTransition);
    readiness_.callbackCapabilityStatus = CallbackStatus::sent;
    readiness_.callbackSendTested = true;
}

CVTMinimalCompletionSignal CVTWorkerCallbackHandshake::retryAfterACKLoss(std::string_view controllerThreadID) const {
    validateController(entryText(controllerThreadID));
    const auto status = readiness_.callbackCapabilityStatus;
    // A retry makes sense only between the send and the recorded acknowledgement; afterwards it is
    // refused. The signal_ test also guards the dereference below.
    if ((status != CallbackStatus::sent && status != CallbackStatus::controllerObserved) || !signal_) {
        failCallback(CallbackFault::invalidTransition);
    }
    // The signal goes out unchanged, so its delivery key is the same and a ledger that has already
    // observed it answers with the existing receipt.
    return *signal_;
}

void CVTWorkerCallbackHandshake::recordControllerObserved(std::string_view controllerThreadID,
                                                          const CVTMinimalCompletionSignal& signal) {
    validateSignal(entryText(controllerThreadID), enteredSignal(signal));
    const auto status = readiness_.callbackCapabilityStatus;
    if (status == CallbackStatus::controllerObserved) return;
    if (status != CallbackStatus::sent) failCallback(CallbackFault::invalidTransition);
    // Only the status moves here; callbackACKTested waits until the worker itself sees the
    // acknowledgement.
    readiness_.callbackCapabilityStatus = CallbackStatus::controllerObserved;
}

void CVTWorkerCallbackHandshake::recordACKObservedByWorker(std::string_view controllerThreadID,
                                                           const CVTMinimalCompletionSignal& signal,
                                                           SubagentDate testedAt) {
    validateSignal(entryText(controllerThreadID), enteredSignal(signal));
    const auto status = readiness_.callbackCapabilityStatus;
    // A repeated acknowledgement keeps the first test date and ignores the new one.
    if (status == CallbackStatus::ready) return;
    if (status != CallbackStatus::controllerObserved) failCallback(CallbackFault::invalidTransition);
    // This step supplies the last conditions of dispatchable(): the nonce and digest came from
    // prepareTestSignal, and the send flag from recordSend.
    readiness_.callbackCapabilityStatus = CallbackStatus::ready;
    readiness_.callbackACKTested = true;
    readiness_.callbackTestedAt = testedAt;
}

void CVTWorkerCallbackHandshake::recordFinalFallback() {
    // Allowed from any status. The nonce, digest and test date remain as a record, while the
    // status and the cleared flags keep dispatchable() false.
    readiness_.callbackCapabilityStatus = CallbackStatus::degradedFinalFallback;
    readiness_.callbackSendTested = false;
    readiness_.callbackACKTested = false;
}

void CVTWorkerCallbackHandshake::controllerMigrated(std::string_view controllerThreadID) {
    // Being told of the controller already in use must not throw away a finished test. A different
    // one ends it, because the proof held only for the earlier controller; the stored identifier
    // itself is not replaced here.
    if (entryText(controllerThreadID) == readiness_.callbackControllerThreadID) return;
    readiness_.callbackCapabilityStatus = CallbackStatus::repairRequired;
    readiness_.callbackSendTested = false;
    readiness_.callbackACKTested = false;
}

CVTWorkerCallbackRoutingAction CVTWorkerCallbackRouter::route(
    const std::optional<std::string>& matchingWorkerThreadID,
    const std::optional<CVTWorkerCallbackReadiness>& callbackReadiness) {
    // With no matching worker the readiness is not consulted at all, even if one was passed.
    if (!matchingWorkerThreadID) return CVTWorkerCallbackRoutingAction::createWorkerForMissingRole();
    const auto threadID = entryText(*matchingWorkerThreadID);
    if (callbackReadiness && callbackReadiness->dispatchable()) {
        return CVTWorkerCallbackRoutingAction::dispatchExistingWorker(threadID);
    }
    // Missing readiness and readiness that is not dispatchable end alike: the existing worker is
    // kept and its callback is to be repaired, not replaced by a new worker.
    return CVTWorkerCallbackRoutingAction::callbackProvisioningRepair(threadID);
}

} // namespace tessory::collaboration

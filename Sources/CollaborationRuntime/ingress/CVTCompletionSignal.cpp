/*
 * Turns completion signals into receipts, moves those receipts forward, and converts both to and
 * from JSON. CVTParentIngestionLedger::observe normalises the signal, checks its parent, looks for
 * a receipt of the same child attempt and then for one with the same key, and appends only when
 * neither exists. The key in the returned receipt is the handle for the later steps, which share
 * transition() and must run as markDelivered, acknowledgeAfterParentRead, markIngested. Those
 * methods share receipts_, which parentTaskReady reads to decide whether the required children are
 * finished.
 */
#include "CollaborationRuntime/ingress/CVTCompletionSignal.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

using IngestionFault = CVTParentIngestionErrorCase;

[[noreturn]] void failIngestion(IngestionFault errorCase) { throw CVTParentIngestionError(errorCase); }

// Absent text stays absent instead of turning into an empty string, so the two remain distinct
// when signals are compared.
std::optional<std::string> signalOptionalText(const std::optional<std::string>& text) {
    return text ? std::optional(entryText(*text)) : std::nullopt;
}

std::string signalTextField(platform::JsonObjectReader& object, std::string_view key) {
    return entryText(object.required(key).stringRef());
}

std::optional<std::string> signalOptionalTextField(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    return value ? std::optional(entryText(value->stringRef())) : std::nullopt;
}

template <platform::RawValued Enum>
Enum signalEnumField(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.required(key);
    const auto decoded = platform::fromRaw<Enum>(value.stringRef());
    // The dereference below is valid only because fail must not return here; an unknown raw value
    // ends the read.
    if (!decoded) value.fail(platform::JsonReadErrorCategory::invalidValue);
    return *decoded;
}

} // namespace

std::string CVTMinimalCompletionSignal::stableDeliveryKey() const {
    // Parent p, child c, attempt a, sequence 1 and digest d give "p:c:a:1:d". Status,
    // resultLocation and needsParentDecision are not part of the key, so signals that differ only
    // in those fields share one.
    return parentTaskID + ":" + childTaskID + ":" + attemptID + ":" + std::to_string(completionSequence) + ":" +
           resultDigest;
}

CVTMinimalCompletionSignal enteredSignal(const CVTMinimalCompletionSignal& signal) {
    // Copying first carries over the sequence, status and decision flag; only the text fields are
    // then replaced.
    auto entered = signal;
    entered.parentTaskID = entryText(signal.parentTaskID);
    entered.childTaskID = entryText(signal.childTaskID);
    entered.attemptID = entryText(signal.attemptID);
    entered.resultDigest = entryText(signal.resultDigest);
    entered.resultLocation = signalOptionalText(signal.resultLocation);
    return entered;
}

CVTParentIngestionLedger::CVTParentIngestionLedger(std::string_view parentTaskID)
    : parentTaskID_(entryText(parentTaskID)) {}

CVTParentDeliveryReceipt CVTParentIngestionLedger::observe(const CVTMinimalCompletionSignal& given) {
    // Stored receipts hold entered text, so the signal must be entered before it is compared. An é
    // sent as one code point and an é sent as e plus a combining accent then name the same child.
    const auto signal = enteredSignal(given);
    if (signal.parentTaskID != parentTaskID_) failIngestion(IngestionFault::wrongParent);
    const auto key = signal.stableDeliveryKey();
    // The search uses child and attempt, not the key, so that a changed sequence or digest is
    // found here and refused as a conflict instead of being added as a second receipt.
    const auto same = std::find_if(receipts_.begin(), receipts_.end(), [&](const CVTParentDeliveryReceipt& receipt) {
        return receipt.childTaskID == signal.childTaskID && receipt.attemptID == signal.attemptID;
    });
    if (same != receipts_.end()) {
        if (same->key != key) failIngestion(IngestionFault::conflictingCompletion);
        // The receipt comes back in its current state, which may already be past observed, and
        // with the resultLocation of the first signal.
        return *same;
    }
    // Another child attempt under the same key would be answered as this
    // one's duplicate and never read.
    if (std::any_of(receipts_.begin(), receipts_.end(),
                    [&](const CVTParentDeliveryReceipt& receipt) { return receipt.key == key; })) {
        // With parent p, sequence 1 and digest d, child "c:x" with attempt "y" and child "c" with
        // attempt "x:y" both join to "p:c:x:y:1:d". Whichever arrives second is refused.
        failIngestion(IngestionFault::conflictingCompletion);
    }
    // Appending comes after the last check, which is what keeps a refused signal from leaving a
    // trace.
    receipts_.push_back({
        .key = key,
        .parentTaskID = signal.parentTaskID,
        .childTaskID = signal.childTaskID,
        .attemptID = signal.attemptID,
        .state = CVTParentDeliveryState::observed,
        .resultLocation = signal.resultLocation,
    });
    return receipts_.back();
}

CVTParentDeliveryReceipt CVTParentIngestionLedger::transition(std::string_view givenKey, CVTParentDeliveryState from,
                                                              CVTParentDeliveryState to) {
    const auto key = entryText(givenKey);
    const auto found = std::find_if(receipts_.begin(), receipts_.end(),
                                    [&](const CVTParentDeliveryReceipt& receipt) { return receipt.key == key; });
    if (found == receipts_.end()) failIngestion(IngestionFault::invalidTransition);
    // Testing the target state first makes a repeated step harmless: markDelivered on a delivered
    // receipt returns it unchanged. On an acknowledged receipt the same call matches neither state
    // and throws, so a receipt cannot move backwards or skip a step.
    if (found->state == to) return *found;
    if (found->state != from) failIngestion(IngestionFault::invalidTransition);
    found->state = to;
    return *found;
}

CVTParentDeliveryReceipt CVTParentIngestionLedger::markDelivered(std::string_view key) {
    return transition(key, CVTParentDeliveryState::observed, CVTParentDeliveryState::delivered);
}

CVTParentDeliveryReceipt CVTParentIngestionLedger::acknowledgeAfterParentRead(std::string_view key) {
    return transition(key, CVTParentDeliveryState::delivered, CVTParentDeliveryState::acknowledged);
}

CVTParentDeliveryReceipt CVTParentIngestionLedger::markIngested(std::string_view key) {
    return transition(key, CVTParentDeliveryState::acknowledged, CVTParentDeliveryState::ingested);
}

bool CVTParentIngestionLedger::parentTaskReady(const std::set<std::string>& requiredChildTaskIDs) const {
    // Gathering child identifiers in a set lets one ingested attempt satisfy its child, even when
    // other attempts of that child are still waiting.
    std::set<std::string> ingested;
    for (const auto& receipt : receipts_) {
        if (receipt.state == CVTParentDeliveryState::ingested) ingested.insert(receipt.childTaskID);
    }
    // An empty requirement set gives true, since there is nothing to wait for. The required names
    // are entered here because the stored ones were entered in observe.
    return std::all_of(requiredChildTaskIDs.begin(), requiredChildTaskIDs.end(),
                       [&](const std::string& child) { return ingested.contains(entryText(child)); });
}

nlohmann::ordered_json toJson(const CVTMinimalCompletionSignal& signal) {
    // ordered_json keeps insertion order, so the order of the assignments below is the order of
    // the keys in the output.
    nlohmann::ordered_json object;
    object["parentTaskID"] = signal.parentTaskID;
    object["childTaskID"] = signal.childTaskID;
    object["attemptID"] = signal.attemptID;
    object["completionSequence"] = signal.completionSequence;
    object["resultDigest"] = signal.resultDigest;
    object["status"] = platform::toRaw(signal.status);
    if (signal.resultLocation) object["resultLocation"] = *signal.resultLocation;
    object["needsParentDecision"] = signal.needsParentDecision;
    return object;
}

nlohmann::ordered_json toJson(const CVTParentDeliveryReceipt& receipt) {
    nlohmann::ordered_json object;
    object["key"] = receipt.key;
    object["parentTaskID"] = receipt.parentTaskID;
    object["childTaskID"] = receipt.childTaskID;
    object["attemptID"] = receipt.attemptID;
    object["state"] = platform::toRaw(receipt.state);
    if (receipt.resultLocation) object["resultLocation"] = *receipt.resultLocation;
    return object;
}

CVTMinimalCompletionSignal readCVTMinimalCompletionSignal(platform::JsonValueReader value) {
    auto object = value.object();
    CVTMinimalCompletionSignal signal;
    signal.parentTaskID = signalTextField(object, "parentTaskID");
    signal.childTaskID = signalTextField(object, "childTaskID");
    signal.attemptID = signalTextField(object, "attemptID");
    signal.completionSequence = object.required("completionSequence").readInt64();
    signal.resultDigest = signalTextField(object, "resultDigest");
    signal.status = signalEnumField<CVTMinimalCompletionStatus>(object, "status");
    signal.resultLocation = signalOptionalTextField(object, "resultLocation");
    signal.needsParentDecision = object.required("needsParentDecision").readBool();
    return signal;
}

CVTParentDeliveryReceipt readCVTParentDeliveryReceipt(platform::JsonValueReader value) {
    auto object = value.object();
    CVTParentDeliveryReceipt receipt;
    // The key is taken as read. It cannot be rebuilt from the other fields, because a receipt
    // carries neither sequence nor digest.
    receipt.key = signalTextField(object, "key");
    receipt.parentTaskID = signalTextField(object, "parentTaskID");
    receipt.childTaskID = signalTextField(object, "childTaskID");
    receipt.attemptID = signalTextField(object, "attemptID");
    receipt.state = signalEnumField<CVTParentDeliveryState>(object, "state");
    receipt.resultLocation = signalOptionalTextField(object, "resultLocation");
    return receipt;
}

} // namespace tessory::collaboration

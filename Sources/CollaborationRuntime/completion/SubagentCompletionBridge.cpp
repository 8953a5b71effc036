/*
 * Keeps a ledger of child tasks and carries each child's completion to its parent through a
 * retrying, acknowledged delivery. The usual path is registerSpawn, ingest, observeHostCompletion,
 * prepareNextDelivery, confirmTransportDelivered and acknowledge, where each step checks the state
 * the one before it left. Timeouts, exhausted attempts and closing during a delivery lead to
 * recoveryRequired, from which recover may resume. The methods share the ledger entries and take
 * times from the caller; there is no clock or locking here. Repeating ingest or a host
 * confirmation with the same evidence returns the stored receipt.
 */
#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

using BridgeFault = SubagentCompletionBridgeErrorCase;
using SubagentDelivery = SubagentCompletionDeliveryState;
using SubagentChild = SubagentChildExecutionState;

// Being noreturn, it lets callers dereference an optional right after the check and end a switch
// case without a break.
[[noreturn]] void failBridge(BridgeFault errorCase) { throw SubagentCompletionBridgeError(errorCase); }

// Open means that a completion can still be ingested. Completed, failed, cancelled and timed-out
// children are not open.
bool isOpenChild(SubagentChild state) noexcept { return state == SubagentChild::spawned || state == SubagentChild::awaitingCompletion; }

// A change dated before the entry's last one (the host's clock stepped back)
// keeps the later time: the snapshot's order of times must still hold, or no
// restore would take it.
void keepLater(SubagentDate& field, SubagentDate at) noexcept {
    // With a field at 100, a change dated 90 leaves 100 and one dated 110 sets 110.
    if (field < at) field = at;
}

// Leaves out recoveryRequired, which close tests separately.
bool isDeliveryUnderWay(SubagentDelivery state) noexcept {
    return state == SubagentDelivery::deliveryPending || state == SubagentDelivery::deliveryPrepared || state == SubagentDelivery::delivered;
}

} // namespace

// Rebuilds the configuration through make instead of copying the argument, so the bridge works
// with the values make returned.
SubagentCompletionBridge::SubagentCompletionBridge(SubagentCompletionBridgeConfiguration configuration)
    : configuration_(SubagentCompletionBridgeConfiguration::make(configuration.maxDeliveryAttempts,
                                                                 configuration.retryDelay)) {}

// Compares the identifiers as given, so callers pass them through entryText first, as
// registerSpawn did before storing them. An entry is identified by parent and child together: the
// same child identifier under two parents means two entries.
std::optional<std::size_t> SubagentCompletionBridge::entryIndex(std::string_view parentTaskID,
                                                                std::string_view childTaskID) const {
    for (std::size_t index = 0; index < ledger_.size(); ++index) {
        if (ledger_[index].parentTaskID == parentTaskID && ledger_[index].childTaskID == childTaskID) return index;
    }
    return std::nullopt;
}

// For callers that need an existing entry: throws unknownChild in place of an empty result. The
// index stays usable because no method here removes an entry, but registerSpawn can reallocate the
// ledger, so a reference to an entry must not be kept across it.
std::size_t SubagentCompletionBridge::requiredEntryIndex(std::string_view parentTaskID,
                                                         std::string_view childTaskID) const {
    const auto index = entryIndex(parentTaskID, childTaskID);
    if (!index) failBridge(BridgeFault::unknownChild);
    return *index;
}

// Brings the receipt's copy of the states into line with the entry. It does nothing before a
// completion has been ingested, since there is no receipt until then.
void SubagentCompletionBridge::updateReceipt(std::size_t index, SubagentDelivery deliveryState, SubagentDate at) {
    auto& entry = ledger_[index];
    if (!entry.receipt) return;
    // Taken from the entry, so a caller changing the child's state must do that before calling
    // here.
    entry.receipt->childExecutionState = entry.childExecutionState;
    entry.receipt->deliveryState = deliveryState;
    keepLater(entry.receipt->updatedAt, at);
}

// Stops automatic retries but keeps the payload, the attempt count and the active identifiers. The
// kept payload is what later allows recover to resume the delivery.
void SubagentCompletionBridge::markRecoveryRequired(std::size_t index, SubagentDate at) {
    auto& entry = ledger_[index];
    entry.deliveryState = SubagentDelivery::recoveryRequired;
    // With no retry time left, the entry cannot appear to be waiting for one.
    entry.nextRetryAt.reset();
    keepLater(entry.updatedAt, at);
    updateReceipt(index, SubagentDelivery::recoveryRequired, at);
}

// Adds a child in the entry type's default states, with both times set to the spawn time. A
// refused call leaves the ledger as it was.
void SubagentCompletionBridge::registerSpawn(std::string_view parentTaskID, std::string_view childTaskID,
                                             std::string_view childName, SubagentDate at) {
    const auto parent = entryText(parentTaskID);
    const auto child = entryText(childTaskID);
    const auto name = entryText(childName);
    // The checks apply to the text after entryText, which is also the text stored and later
    // searched for.
    if (!isValidSubagentIdentifier(parent) || !isValidSubagentIdentifier(child) || !isValidSubagentIdentifier(name) ||
        !isFiniteDate(at)) {
        failBridge(BridgeFault::invalidIdentifier);
    }
    // Closed and failed entries count too, because they stay in the ledger; a pair of identifiers
    // can be registered only once.
    if (entryIndex(parent, child)) failBridge(BridgeFault::duplicateChild);
    SubagentCompletionLedgerEntry entry;
    entry.parentTaskID = parent;
    entry.childTaskID = child;
    entry.childName = name;
    entry.spawnedAt = at;
    entry.updatedAt = at;
    ledger_.push_back(std::move(entry));
}

// Moves a spawned child on to awaitingCompletion. Repeating the call changes nothing, not even
// updatedAt.
void SubagentCompletionBridge::markAwaitingCompletion(std::string_view parentTaskID, std::string_view childTaskID,
                                                      SubagentDate at) {
    if (!isFiniteDate(at)) failBridge(BridgeFault::invalidTransition);
    auto& entry = ledger_[requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID))];
    // A completed child is accepted because the notice may arrive after the completion; the entry
    // is then left unchanged. Failed, cancelled and timed-out children are refused.
    if (!isOpenChild(entry.childExecutionState) && entry.childExecutionState != SubagentChild::completed) {
        failBridge(BridgeFault::invalidTransition);
    }
    if (entry.childExecutionState == SubagentChild::spawned) {
        entry.childExecutionState = SubagentChild::awaitingCompletion;
        keepLater(entry.updatedAt, at);
    }
}

// Stores the first completion of a child and creates its receipt. Delivery does not start here:
// the state stays none until observeHostCompletion, and for that reason shouldWakeParent is false
// in both outcomes.
SubagentCompletionIngestOutcome SubagentCompletionBridge::ingest(const SubagentCompletionEvent& event) {
    if (!isFiniteDate(event.completedAt)) failBridge(BridgeFault::invalidTransition);
    const auto parent = entryText(event.parentTaskID);
    const auto child = entryText(event.childTaskID);
    const std::size_t index = requiredEntryIndex(parent, child);
    auto& entry = ledger_[index];
    // The name must match the registered one, so an event with the right identifiers but another
    // name is refused before anything is stored.
    if (entryText(event.childName) != entry.childName) failBridge(BridgeFault::identityMismatch);
    const auto digest = event.completionDigest();
    // The key covers both identifiers, the name and the digest, so the same child with other
    // content gets another key.
    const auto key = SubagentCompletionIdempotencyKey::make(parent, child, entry.childName, digest);
    // Comes before the state checks, so a repeated event is recognised even after the child has
    // completed or been closed. The same key returns the stored receipt unchanged; another key
    // means a second, different completion and throws.
    if (entry.receipt) {
        if (entry.receipt->idempotencyKey != key) failBridge(BridgeFault::conflictingCompletion);
        return {.receipt = *entry.receipt, .wasDuplicate = true, .shouldWakeParent = false};
    }
    // A timed-out child must go through recover before its late completion is taken. A completion
    // dated exactly at the spawn time is accepted.
    if (!isOpenChild(entry.childExecutionState) || entry.closedAt || event.completedAt < entry.spawnedAt) {
        failBridge(BridgeFault::invalidTransition);
    }
    // The receipt begins with both times at the completion time; later steps move only updatedAt.
    SubagentCompletionReceipt receipt{
        .receiptID = subagentReceiptID(key),
        .idempotencyKey = key,
        .childExecutionState = SubagentChild::completed,
        .deliveryState = SubagentDelivery::none,
        .createdAt = event.completedAt,
        .updatedAt = event.completedAt,
    };
    entry.childExecutionState = SubagentChild::completed;
    entry.deliveryState = SubagentDelivery::none;
    entry.completionDigest = digest;
    // The payload is kept so that every delivery attempt can carry it; acknowledge drops it.
    entry.completionPayload = event.completionPayload;
    entry.receipt = receipt;
    entry.completedAt = event.completedAt;
    // Has the effect of keepLater: a completion dated before the last change does not move
    // updatedAt back.
    entry.updatedAt = std::max(entry.updatedAt, event.completedAt);
    return {.receipt = std::move(receipt), .wasDuplicate = false, .shouldWakeParent = false};
}

// Records the host's own evidence of the completion and opens the delivery by moving it from none
// to deliveryPending. Without this step prepareNextDelivery throws.
SubagentCompletionReceipt SubagentCompletionBridge::observeHostCompletion(std::string_view parentTaskID,
                                                                          std::string_view childTaskID,
                                                                          std::string_view receiptID,
                                                                          std::string_view hostEventID,
                                                                          SubagentDate at) {
    const auto hostEvent = entryText(hostEventID);
    if (!isValidSubagentIdentifier(hostEvent) || !isFiniteDate(at)) failBridge(BridgeFault::invalidTransition);
    const std::size_t index = requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID));
    auto& entry = ledger_[index];
    // The caller must name the receipt that ingest returned, which ties the evidence to that
    // completion.
    if (!entry.receipt || entry.receipt->receiptID != entryText(receiptID)) {
        failBridge(BridgeFault::invalidAcknowledgement);
    }
    if (!entry.completedAt || at < *entry.completedAt) failBridge(BridgeFault::invalidAcknowledgement);
    // The same event at the same time is a repeat and returns the receipt in its present state,
    // however far the delivery has come. Another event or another time is refused, so the first
    // evidence is never overwritten.
    if (entry.hostCompletionEventID) {
        if (*entry.hostCompletionEventID == hostEvent && entry.hostCompletionObservedAt == at) return *entry.receipt;
        failBridge(BridgeFault::staleHostEvidence);
    }
    if (entry.deliveryState != SubagentDelivery::none) failBridge(BridgeFault::invalidTransition);
    entry.hostCompletionEventID = hostEvent;
    entry.hostCompletionObservedAt = at;
    entry.deliveryState = SubagentDelivery::deliveryPending;
    keepLater(entry.updatedAt, at);
    updateReceipt(index, SubagentDelivery::deliveryPending, at);
    return *entry.receipt;
}

// Works out the next delivery step from the entry, the limit and the time, and changes nothing.
// With a maximum of 3, a pending entry with count 0 gets initialDelivery(1), count 1 gets
// retry(2), and count 3 gets recoveryRequired.
SubagentCompletionRetryDecision SubagentCompletionBridge::decide(const SubagentCompletionLedgerEntry& entry,
                                                                 SubagentDate now) const {
    const std::int64_t count = entry.deliveryAttemptCount;
    const std::int64_t maximum = configuration_.maxDeliveryAttempts;
    switch (entry.deliveryState) {
    case SubagentDelivery::none:
    case SubagentDelivery::acknowledged:
        return SubagentCompletionRetryDecision::noAction();
    case SubagentDelivery::recoveryRequired:
        return SubagentCompletionRetryDecision::recoveryRequired();
    // Pending with a count above 0 occurs after recover, which keeps the count; such an entry may
    // be retried without waiting.
    case SubagentDelivery::deliveryPending:
        if (!entry.completionPayload) return SubagentCompletionRetryDecision::recoveryRequired();
        if (count == 0) return SubagentCompletionRetryDecision::initialDelivery(1);
        if (count >= maximum) return SubagentCompletionRetryDecision::recoveryRequired();
        return SubagentCompletionRetryDecision::retry(count + 1);
    case SubagentDelivery::deliveryPrepared:
    case SubagentDelivery::delivered:
        // Once the last allowed attempt has been prepared there is nothing to wait for, so the
        // answer is recoveryRequired whatever the time. Earlier attempts carry a retry time.
        if (!entry.completionPayload || count >= maximum || !entry.nextRetryAt) {
            return SubagentCompletionRetryDecision::recoveryRequired();
        }
        // The retry is due at the stored time itself: with nextRetryAt at 130, 129 waits and 130
        // retries.
        if (now < *entry.nextRetryAt) return SubagentCompletionRetryDecision::wait(*entry.nextRetryAt);
        return SubagentCompletionRetryDecision::retry(count + 1);
    }
    // Reached only if the state holds a value outside the enumerators handled above.
    return SubagentCompletionRetryDecision::noAction();
}

// Only a look ahead: a recoveryRequired answer here does not mark the entry, whereas
// prepareNextDelivery does.
SubagentCompletionRetryDecision SubagentCompletionBridge::retryDecision(std::string_view parentTaskID,
                                                                        std::string_view childTaskID,
                                                                        SubagentDate now) const {
    if (!isFiniteDate(now)) failBridge(BridgeFault::invalidTransition);
    return decide(ledger_[requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID))], now);
}

// Claims the next attempt and returns what the sender needs, or nothing when no attempt is due.
// The ledger records the attempt before anything is sent, so an attempt that gets no confirmation
// still counts towards the limit.
std::optional<SubagentCompletionDeliveryAttempt> SubagentCompletionBridge::prepareNextDelivery(
    std::string_view parentTaskID, std::string_view childTaskID, std::string_view wakeID, SubagentDate now) {
    const auto wake = entryText(wakeID);
    if (!isValidSubagentIdentifier(wake)) failBridge(BridgeFault::invalidTransition);
    const std::size_t index = requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID));
    auto& entry = ledger_[index];
    // NaN compares as not earlier; the decision's own check refuses it next.
    if (!entry.hostCompletionObservedAt || now < *entry.hostCompletionObservedAt) failBridge(BridgeFault::invalidTransition);
    if (!isFiniteDate(now)) failBridge(BridgeFault::invalidTransition);
    const auto decision = decide(entry, now);
    using Kind = SubagentCompletionRetryDecision::Kind;
    // Waiting and having nothing to do leave the entry untouched; recoveryRequired is written to
    // the entry even though the caller also receives nothing.
    switch (decision.kind()) {
    case Kind::wait:
    case Kind::noAction:
        return std::nullopt;
    case Kind::recoveryRequired:
        markRecoveryRequired(index, now);
        return std::nullopt;
    case Kind::initialDelivery:
    case Kind::retry:
        break;
    }
    // decide has already ruled out a missing payload for these two kinds, but it does not look at
    // the receipt. The mark stays in the ledger although the call then throws.
    if (!entry.completionPayload || !entry.receipt) {
        markRecoveryRequired(index, now);
        failBridge(BridgeFault::missingCompletion);
    }
    const std::int64_t attempt = decision.attempt();
    entry.deliveryState = SubagentDelivery::deliveryPrepared;
    entry.deliveryAttemptCount = attempt;
    // Formed from the receipt, the attempt number and the wake, and replaced with each attempt, so
    // that confirmations of an earlier attempt no longer match.
    entry.activeAttemptID = subagentAttemptID(entry.receipt->receiptID, attempt, wake);
    entry.activeWakeID = wake;
    // Evidence of the previous attempt must go, because the new one has been neither delivered nor
    // acknowledged.
    entry.transportHostEventID.reset();
    entry.deliveredAt.reset();
    entry.parentIngestionHostEventID.reset();
    entry.acknowledgedAt.reset();
    entry.lastAttemptAt = now;
    // With a maximum of 3 and a retryDelay of 30, attempts 1 and 2 prepared at 1000 would get the
    // retry time 1030; attempt 3 gets none.
    if (attempt < configuration_.maxDeliveryAttempts) {
        entry.nextRetryAt = SubagentDate{now.secondsSinceReferenceDate + configuration_.retryDelay};
    } else {
        entry.nextRetryAt.reset();
    }
    keepLater(entry.updatedAt, now);
    updateReceipt(index, SubagentDelivery::deliveryPrepared, now);
    // The caller hands attemptID and wakeID back to confirmTransportDelivered and acknowledge,
    // which compare them with the active ones.
    return SubagentCompletionDeliveryAttempt{
        .receiptID = entry.receipt->receiptID,
        .idempotencyKey = entry.receipt->idempotencyKey,
        .attemptNumber = attempt,
        .attemptID = *entry.activeAttemptID,
        .wakeID = wake,
        .completionPayload = *entry.completionPayload,
    };
}

// Records that the transport delivered the active attempt. This is not yet the parent's
// acknowledgement, so the payload is kept.
SubagentCompletionReceipt SubagentCompletionBridge::confirmTransportDelivered(
    std::string_view parentTaskID, std::string_view childTaskID, std::string_view receiptID,
    std::string_view attemptID, std::string_view wakeID, std::string_view hostEventID, SubagentDate at) {
    if (!isFiniteDate(at)) failBridge(BridgeFault::invalidTransition);
    const auto hostEvent = entryText(hostEventID);
    if (!isValidSubagentIdentifier(hostEvent)) failBridge(BridgeFault::invalidTransition);
    const std::size_t index = requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID));
    auto& entry = ledger_[index];
    if (!entry.receipt || entry.receipt->receiptID != entryText(receiptID)) {
        failBridge(BridgeFault::invalidAcknowledgement);
    }
    // An attempt that a later one has replaced, or that recover has cleared, is reported as stale
    // evidence rather than as a wrong receipt.
    if (!entry.activeAttemptID || *entry.activeAttemptID != entryText(attemptID)) {
        failBridge(BridgeFault::staleHostEvidence);
    }
    if (!entry.activeWakeID || *entry.activeWakeID != entryText(wakeID)) failBridge(BridgeFault::staleHostEvidence);
    switch (entry.deliveryState) {
    // A repeated confirmation is accepted even after the acknowledgement, provided the event and
    // the time are the recorded ones.
    case SubagentDelivery::delivered:
    case SubagentDelivery::acknowledged:
        if (entry.transportHostEventID == hostEvent && entry.deliveredAt == at) return *entry.receipt;
        failBridge(BridgeFault::staleHostEvidence);
    case SubagentDelivery::deliveryPrepared:
        // A delivery cannot be dated before its attempt was prepared; the same time is allowed.
        if (!entry.lastAttemptAt || at < *entry.lastAttemptAt) failBridge(BridgeFault::invalidTransition);
        break;
    // Covers none, deliveryPending and recoveryRequired, where no prepared attempt is open for
    // confirmation.
    default:
        failBridge(BridgeFault::invalidTransition);
    }
    entry.transportHostEventID = hostEvent;
    entry.deliveredAt = at;
    // nextRetryAt stays as it was: if the parent does not acknowledge by then, a delivered attempt
    // is still retried.
    entry.deliveryState = SubagentDelivery::delivered;
    keepLater(entry.updatedAt, at);
    updateReceipt(index, SubagentDelivery::delivered, at);
    return *entry.receipt;
}

// Ends the delivery once the parent has taken in the completion. The caller must present the
// receipt, the attempt, the wake and the transport event together, so the acknowledgement belongs
// to one confirmed delivery.
SubagentCompletionReceipt SubagentCompletionBridge::acknowledge(std::string_view parentTaskID,
                                                                std::string_view childTaskID,
                                                                std::string_view receiptID,
                                                                std::string_view attemptID, std::string_view wakeID,
                                                                std::string_view transportHostEventID,
                                                                std::string_view parentHostEventID, SubagentDate at) {
    const auto parentHostEvent = entryText(parentHostEventID);
    if (!isFiniteDate(at) || !isValidSubagentIdentifier(parentHostEvent)) failBridge(BridgeFault::invalidAcknowledgement);
    const std::size_t index = requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID));
    auto& entry = ledger_[index];
    if (!entry.receipt || entry.receipt->receiptID != entryText(receiptID)) {
        failBridge(BridgeFault::invalidAcknowledgement);
    }
    // An empty optional is unequal to any string, so an entry lacking one of these identifiers is
    // refused here too.
    if (entry.activeAttemptID != entryText(attemptID) || entry.activeWakeID != entryText(wakeID) ||
        entry.transportHostEventID != entryText(transportHostEventID)) {
        failBridge(BridgeFault::staleHostEvidence);
    }
    switch (entry.deliveryState) {
    case SubagentDelivery::delivered:
        // The parent cannot acknowledge before the recorded delivery time.
        if (!entry.deliveredAt || at < *entry.deliveredAt) failBridge(BridgeFault::invalidTransition);
        break;
    // The same parent event at the same time returns the receipt again; a different one cannot
    // replace the recorded acknowledgement.
    case SubagentDelivery::acknowledged:
        if (entry.parentIngestionHostEventID == parentHostEvent && entry.acknowledgedAt == at) return *entry.receipt;
        failBridge(BridgeFault::staleHostEvidence);
    default:
        failBridge(BridgeFault::invalidTransition);
    }
    entry.deliveryState = SubagentDelivery::acknowledged;
    // No further attempt needs the payload. The digest and the receipt remain, so a repeat of the
    // completion event is still recognised as a duplicate.
    entry.completionPayload.reset();
    entry.nextRetryAt.reset();
    keepLater(entry.updatedAt, at);
    entry.parentIngestionHostEventID = parentHostEvent;
    entry.acknowledgedAt = at;
    entry.receipt->deliveryState = SubagentDelivery::acknowledged;
    keepLater(entry.receipt->updatedAt, at);
    return *entry.receipt;
}

// Gives up waiting for an open child. The delivery state is set to recoveryRequired although
// nothing was delivered, which makes projection and close report the need for recovery; recover
// can reopen the wait. An open child has no receipt to update, since ingest sets the receipt and
// the completed state together.
void SubagentCompletionBridge::markTimedOut(std::string_view parentTaskID, std::string_view childTaskID,
                                            SubagentDate at) {
    auto& entry = ledger_[requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID))];
    if (!isFiniteDate(at) || !isOpenChild(entry.childExecutionState)) failBridge(BridgeFault::invalidTransition);
    entry.childExecutionState = SubagentChild::timedOut;
    entry.deliveryState = SubagentDelivery::recoveryRequired;
    keepLater(entry.updatedAt, at);
}

// Shared end for children that failed or were cancelled. The state is stored without a check, so
// callers pass only a terminal one. With delivery at none, recover answers noAction for such a
// child.
void SubagentCompletionBridge::markTerminalWithoutCompletion(SubagentChild state, std::string_view parentTaskID,
                                                             std::string_view childTaskID, SubagentDate at) {
    if (!isFiniteDate(at)) failBridge(BridgeFault::invalidTransition);
    auto& entry = ledger_[requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID))];
    if (!isOpenChild(entry.childExecutionState)) failBridge(BridgeFault::invalidTransition);
    entry.childExecutionState = state;
    entry.deliveryState = SubagentDelivery::none;
    keepLater(entry.updatedAt, at);
}

void SubagentCompletionBridge::markFailed(std::string_view parentTaskID, std::string_view childTaskID,
                                          SubagentDate at) {
    markTerminalWithoutCompletion(SubagentChild::failed, parentTaskID, childTaskID, at);
}

void SubagentCompletionBridge::markCancelled(std::string_view parentTaskID, std::string_view childTaskID,
                                             SubagentDate at) {
    markTerminalWithoutCompletion(SubagentChild::cancelled, parentTaskID, childTaskID, at);
}

// Closes an entry without removing it, and reports whether a completion still needs attention. A
// child that is still open becomes cancelled.
SubagentCompletionCloseDecision SubagentCompletionBridge::close(std::string_view parentTaskID,
                                                                std::string_view childTaskID, SubagentDate at) {
    if (!isFiniteDate(at)) failBridge(BridgeFault::invalidTransition);
    const std::size_t index = requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID));
    auto& entry = ledger_[index];
    // A second close keeps the first closing time and changes nothing.
    if (entry.closedAt) return SubagentCompletionCloseDecision::alreadyClosed;
    if (isOpenChild(entry.childExecutionState)) entry.childExecutionState = SubagentChild::cancelled;
    entry.closedAt = at;
    keepLater(entry.updatedAt, at);
    // Closing during a delivery does not drop the completion: a pending, prepared or delivered
    // entry becomes recoveryRequired and keeps its payload. A timed-out child also lands here,
    // through the state markTimedOut gave it. An acknowledged delivery, or one at none, simply
    // closes.
    if (isDeliveryUnderWay(entry.deliveryState) || entry.deliveryState == SubagentDelivery::recoveryRequired) {
        markRecoveryRequired(index, at);
        return SubagentCompletionCloseDecision::recoveryRequired;
    }
    return SubagentCompletionCloseDecision::closed;
}

// Resumes one of two interrupted situations: a completed child whose delivery stopped, or a child
// that timed out without a completion. Both clear closedAt, so a closed entry is open again
// afterwards.
SubagentCompletionRecoveryDecision SubagentCompletionBridge::recover(std::string_view parentTaskID,
                                                                     std::string_view childTaskID, SubagentDate at) {
    if (!isFiniteDate(at)) failBridge(BridgeFault::invalidTransition);
    const std::size_t index = requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID));
    auto& entry = ledger_[index];
    // The payload is required because a new attempt has to carry it.
    if (entry.childExecutionState == SubagentChild::completed && entry.deliveryState == SubagentDelivery::recoveryRequired &&
        entry.completionPayload) {
        // The attempt count is kept, so numbering goes on: after one attempt the next is retry(2),
        // and the limit covers the attempts before and after recovery together. The host's
        // completion evidence is kept as well, so observeHostCompletion need not run again.
        entry.deliveryState = SubagentDelivery::deliveryPending;
        entry.lastAttemptAt.reset();
        entry.nextRetryAt.reset();
        // Without active identifiers, late confirmations of the interrupted attempt are refused as
        // stale.
        entry.activeAttemptID.reset();
        entry.activeWakeID.reset();
        entry.transportHostEventID.reset();
        entry.deliveredAt.reset();
        entry.parentIngestionHostEventID.reset();
        entry.acknowledgedAt.reset();
        entry.closedAt.reset();
        keepLater(entry.updatedAt, at);
        updateReceipt(index, SubagentDelivery::deliveryPending, at);
        return SubagentCompletionRecoveryDecision::resumedDeliveryPending;
    }
    // The child is open again, so a late completion can be ingested, or the child can be marked
    // timed out once more.
    if (entry.childExecutionState == SubagentChild::timedOut && !entry.completionPayload) {
        entry.childExecutionState = SubagentChild::awaitingCompletion;
        entry.deliveryState = SubagentDelivery::none;
        entry.closedAt.reset();
        keepLater(entry.updatedAt, at);
        return SubagentCompletionRecoveryDecision::resumedAwaitingCompletion;
    }
    // Other combinations stay unchanged, among them failed and cancelled children and deliveries
    // that are still under way.
    return SubagentCompletionRecoveryDecision::noAction;
}

// Gives a summary of states, the attempt count and flags, without the payload, the identifiers or
// the digest. An unknown child throws instead of giving an empty summary.
SubagentCompletionPublicProjection SubagentCompletionBridge::projection(std::string_view parentTaskID,
                                                                        std::string_view childTaskID) const {
    const auto& entry =
        ledger_[requiredEntryIndex(entryText(parentTaskID), entryText(childTaskID))];
    return {
        .childExecutionState = entry.childExecutionState,
        .deliveryState = entry.deliveryState,
        .deliveryAttemptCount = entry.deliveryAttemptCount,
        .hasReceipt = entry.receipt.has_value(),
        .hasRetainedCompletion = entry.completionPayload.has_value(),
        .isClosed = entry.closedAt.has_value(),
        .requiresRecovery = entry.deliveryState == SubagentDelivery::recoveryRequired,
    };
}

} // namespace tessory::collaboration

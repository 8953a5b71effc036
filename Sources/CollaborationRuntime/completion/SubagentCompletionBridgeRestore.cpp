// The bridge's snapshot, its validation and its restore, and what debug
// output shows of a bridge.

#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"
#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include <cmath>
#include <string>
#include <unordered_set>

namespace tessory::collaboration {

namespace {

using SubagentDelivery = SubagentCompletionDeliveryState;
using SubagentChild = SubagentChildExecutionState;

// Turns a broken rule into the single invalidSnapshot error, so the caller never learns which rule
// failed. The checks run in the order written, and later ones may dereference optionals that an
// earlier one proved present, so they must not be reordered freely.
void requireBridgeSnapshot(bool holds) {
    if (!holds) throw SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::invalidSnapshot);
}

// An absent date passes; only a present date that is NaN or infinite fails. Rules on whether a
// date must exist are made separately, state by state.
bool finiteDateWherePresent(const std::optional<SubagentDate>& date) { return !date || isFiniteDate(*date); }

// Also a presence check: if either date is missing the answer is false. Equal times pass, so 10
// and 10 hold, 11 and 10 do not, and 10 with no later date does not.
bool dateNotLater(const std::optional<SubagentDate>& earlier, const std::optional<SubagentDate>& later) {
    return earlier && later && earlier->secondsSinceReferenceDate <= later->secondsSinceReferenceDate;
}

// False both for a missing identifier and for a present but malformed one, so its negation does
// not mean "absent". The rules that need absence test the optional itself.
bool presentSubagentIdentifier(const std::optional<std::string>& identifier) {
    return identifier && isValidSubagentIdentifier(*identifier);
}

// Byte counts keep "a|b" + "c" and "a" + "b|c" apart.
std::string bridgePairKey(const SubagentCompletionBridgeSnapshotEntry& entry) {
    // Parent "a|b" with child "c" gives "3:a|b|1:c", while parent "a" with child "b|c" gives
    // "1:a|3:b|c". Without the counts both would read "a|b|c" and two distinct pairs would be
    // refused as duplicates.
    return std::to_string(entry.parentTaskID.size()) + ":" + entry.parentTaskID + "|" +
           std::to_string(entry.childTaskID.size()) + ":" + entry.childTaskID;
}

// The snapshot's entries with their identifiers in NFC, as the bridge keeps them.
SubagentCompletionBridgeSnapshotEntry normalizedSnapshotEntry(const SubagentCompletionBridgeSnapshotEntry& entry) {
    // Only the three names are normalised; the receipt, digest and event identifiers are copied as
    // they stand. The idempotency key is later recomputed from these NFC names, so a receipt whose
    // key was made from a decomposed spelling fails validation.
    auto normalized = entry;
    normalized.parentTaskID = entryText(entry.parentTaskID);
    normalized.childTaskID = entryText(entry.childTaskID);
    normalized.childName = entryText(entry.childName);
    return normalized;
}

} // namespace

SubagentCompletionBridgeSnapshot SubagentCompletionBridge::snapshot() const {
    SubagentCompletionBridgeSnapshot snapshot{
        .schemaVersion = std::string(SubagentCompletionBridgeSnapshot::currentSchemaVersion),
        .configuration = configuration_,
        .entries = {},
    };
    snapshot.entries.reserve(ledger_.size());
    // The cast keeps only the base part of each ledger entry, which is how the completion text
    // stays out. A field added to the snapshot entry type is therefore copied here without further
    // code, and so must be fit to appear in a snapshot.
    for (const auto& entry : ledger_) {
        snapshot.entries.push_back(static_cast<const SubagentCompletionBridgeSnapshotEntry&>(entry));
    }
    return snapshot;
}

// Expects identifiers already in NFC, as restore passes them, because the duplicate check compares
// bytes. Rules common to all entries come first, then those of the child's state. It changes
// nothing and throws at the first broken rule.
void SubagentCompletionBridge::validate(const SubagentCompletionBridgeSnapshot& snapshot) {
    if (snapshot.schemaVersion != SubagentCompletionBridgeSnapshot::currentSchemaVersion) {
        throw SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::unsupportedSnapshot);
    }
    const auto& configuration = snapshot.configuration;
    requireBridgeSnapshot(configuration.maxDeliveryAttempts >= 1);
    // A delay of zero is allowed. Unlike the constructor, which corrects bad values, a snapshot
    // holding them is refused.
    requireBridgeSnapshot(std::isfinite(configuration.retryDelay) && configuration.retryDelay >= 0);
    std::unordered_set<std::string> pairs;
    pairs.reserve(snapshot.entries.size());
    for (const auto& entry : snapshot.entries) {
        requireBridgeSnapshot(isValidSubagentIdentifier(entry.parentTaskID) && isValidSubagentIdentifier(entry.childTaskID) &&
                        isValidSubagentIdentifier(entry.childName));
        requireBridgeSnapshot(isFiniteDate(entry.updatedAt));
        // The count is judged against the snapshot's own configuration: with a maximum of 3,
        // counts 0 to 3 pass and 4 fails.
        requireBridgeSnapshot(entry.deliveryAttemptCount >= 0 &&
                        entry.deliveryAttemptCount <= configuration.maxDeliveryAttempts);
        requireBridgeSnapshot(finiteDateWherePresent(entry.lastAttemptAt) && finiteDateWherePresent(entry.nextRetryAt) &&
                        finiteDateWherePresent(entry.closedAt));
        requireBridgeSnapshot(isFiniteDate(entry.spawnedAt) && entry.spawnedAt <= entry.updatedAt);
        requireBridgeSnapshot(finiteDateWherePresent(entry.completedAt) && finiteDateWherePresent(entry.hostCompletionObservedAt) &&
                        finiteDateWherePresent(entry.deliveredAt) && finiteDateWherePresent(entry.acknowledgedAt));
        // insert reports false for a key already in the set, so a second entry for the same parent
        // and child fails. Lookups by pair rely on there being only one.
        requireBridgeSnapshot(pairs.insert(bridgePairKey(entry)).second);
        switch (entry.childExecutionState) {
        case SubagentChild::spawned:
        case SubagentChild::awaitingCompletion:
            // Before the child ends there is nothing to deliver, so each trace of a completion,
            // attempt, receipt or closing must be absent.
            requireBridgeSnapshot(entry.deliveryState == SubagentDelivery::none && !entry.completionDigest && !entry.receipt &&
                            entry.deliveryAttemptCount == 0 && !entry.lastAttemptAt && !entry.nextRetryAt &&
                            !entry.closedAt && !entry.completedAt && !entry.hostCompletionEventID &&
                            !entry.hostCompletionObservedAt && !entry.activeAttemptID && !entry.activeWakeID &&
                            !entry.transportHostEventID && !entry.deliveredAt && !entry.parentIngestionHostEventID &&
                            !entry.acknowledgedAt);
            break;
        case SubagentChild::timedOut:
        case SubagentChild::failed:
        case SubagentChild::cancelled:
            // A timeout leaves the delivery open to recovery, while failure and cancellation leave
            // none. A timed-out entry with state none, or a failed one with recoveryRequired, is
            // refused.
            requireBridgeSnapshot(entry.deliveryState ==
                            (entry.childExecutionState == SubagentChild::timedOut ? SubagentDelivery::recoveryRequired : SubagentDelivery::none));
            // No completion text was accepted in these states, hence no digest, receipt or
            // attempt. closedAt is not tested, so such an entry may have been closed.
            requireBridgeSnapshot(!entry.completionDigest && !entry.receipt && entry.deliveryAttemptCount == 0 &&
                            !entry.lastAttemptAt && !entry.nextRetryAt);
            break;
        case SubagentChild::completed:
            validateCompletedSnapshotEntry(entry, configuration);
            break;
        }
    }
}

void SubagentCompletionBridge::validateCompletedSnapshotEntry(
    const SubagentCompletionBridgeSnapshotEntry& entry, const SubagentCompletionBridgeConfiguration& configuration) {
    // Digest and receipt must be proved present here, since the lines below dereference both.
    requireBridgeSnapshot(entry.completionDigest && hasSubagentDigestForm(*entry.completionDigest));
    requireBridgeSnapshot(entry.receipt && entry.receipt->childExecutionState == SubagentChild::completed &&
                    entry.receipt->deliveryState == entry.deliveryState);
    const auto& receipt = *entry.receipt;
    requireBridgeSnapshot(receipt.idempotencyKey.completionDigest == *entry.completionDigest);
    requireBridgeSnapshot(hasSubagentDigestForm(receipt.idempotencyKey.rawValue));
    // Recomputing the key from the entry's own names and digest ties the receipt to this entry: a
    // well-formed receipt taken from another pair, or one kept after a child name changed, does
    // not match.
    requireBridgeSnapshot(SubagentCompletionIdempotencyKey::make(entry.parentTaskID, entry.childTaskID, entry.childName,
                                                           *entry.completionDigest) == receipt.idempotencyKey);
    requireBridgeSnapshot(receipt.receiptID == subagentReceiptID(receipt.idempotencyKey));
    requireBridgeSnapshot(isFiniteDate(receipt.createdAt) && isFiniteDate(receipt.updatedAt));
    requireBridgeSnapshot(entry.completedAt.has_value());
    // The times must form one chain in which the receipt is created at the very moment of
    // completion. Spawned 10, completed 20, created 20, receipt updated 25 and entry updated 30
    // pass; created 21 fails.
    requireBridgeSnapshot(entry.spawnedAt <= *entry.completedAt && receipt.createdAt == *entry.completedAt &&
                    receipt.createdAt <= receipt.updatedAt && receipt.updatedAt <= entry.updatedAt);

    // Each kind of evidence is an identifier with a time, tested once for "both there" and once
    // for "both absent". A half-filled pair, such as an event identifier without its time, makes
    // both flags false and so fails in any state that asks for either.
    const bool hostEvidence = presentSubagentIdentifier(entry.hostCompletionEventID) && entry.hostCompletionObservedAt;
    const bool noHostEvidence = !entry.hostCompletionEventID && !entry.hostCompletionObservedAt;
    const bool activeAttempt = presentSubagentIdentifier(entry.activeAttemptID) && presentSubagentIdentifier(entry.activeWakeID);
    const bool noActiveAttempt = !entry.activeAttemptID && !entry.activeWakeID;
    const bool transport = presentSubagentIdentifier(entry.transportHostEventID) && entry.deliveredAt;
    const bool noTransport = !entry.transportHostEventID && !entry.deliveredAt;
    const bool ingestion = presentSubagentIdentifier(entry.parentIngestionHostEventID) && entry.acknowledgedAt;
    const bool noIngestion = !entry.parentIngestionHostEventID && !entry.acknowledgedAt;
    const std::optional<SubagentDate> updatedAt = entry.updatedAt;
    // No attempt left: no next time; otherwise one not before the last attempt.
    const bool attemptRule = entry.deliveryAttemptCount == configuration.maxDeliveryAttempts
                                 ? !entry.nextRetryAt
                                 : dateNotLater(entry.lastAttemptAt, entry.nextRetryAt);

    switch (entry.deliveryState) {
    // The completion was accepted, but the host has not yet reported it, so no delivery can have
    // started.
    case SubagentDelivery::none:
        requireBridgeSnapshot(noHostEvidence && entry.deliveryAttemptCount == 0 && !entry.lastAttemptAt &&
                        !entry.nextRetryAt && noActiveAttempt && noTransport && noIngestion);
        break;
    case SubagentDelivery::deliveryPending:
        requireBridgeSnapshot(hostEvidence && !entry.lastAttemptAt && !entry.nextRetryAt && noActiveAttempt &&
                        noTransport && noIngestion);
        requireBridgeSnapshot(dateNotLater(entry.completedAt, entry.hostCompletionObservedAt) &&
                        dateNotLater(entry.hostCompletionObservedAt, updatedAt));
        break;
    case SubagentDelivery::deliveryPrepared:
        // With a maximum of 3, attempt 2 needs a next retry time at or after the last attempt,
        // while attempt 3 must have none.
        requireBridgeSnapshot(hostEvidence && entry.deliveryAttemptCount >= 1 && entry.lastAttemptAt && attemptRule &&
                        activeAttempt && noTransport && noIngestion);
        requireBridgeSnapshot(dateNotLater(entry.completedAt, entry.hostCompletionObservedAt) &&
                        dateNotLater(entry.hostCompletionObservedAt, entry.lastAttemptAt) &&
                        dateNotLater(entry.lastAttemptAt, updatedAt));
        break;
    case SubagentDelivery::delivered:
        // Reaching the parent is not yet ingestion, so the attempt's identifiers and its retry
        // time stay until the parent acknowledges.
        requireBridgeSnapshot(hostEvidence && entry.deliveryAttemptCount >= 1 && entry.lastAttemptAt && attemptRule &&
                        activeAttempt && transport && noIngestion);
        requireBridgeSnapshot(dateNotLater(entry.completedAt, entry.hostCompletionObservedAt) &&
                        dateNotLater(entry.hostCompletionObservedAt, entry.lastAttemptAt) &&
                        dateNotLater(entry.lastAttemptAt, entry.deliveredAt) && dateNotLater(entry.deliveredAt, updatedAt));
        break;
    case SubagentDelivery::acknowledged:
        // Acknowledgement ends the delivery, so no retry time may remain even when attempts are
        // left.
        requireBridgeSnapshot(entry.deliveryAttemptCount >= 1 && entry.lastAttemptAt && !entry.nextRetryAt &&
                        activeAttempt && transport && ingestion);
        requireBridgeSnapshot(dateNotLater(entry.lastAttemptAt, entry.deliveredAt) &&
                        dateNotLater(entry.deliveredAt, entry.acknowledgedAt) &&
                        dateNotLater(entry.acknowledgedAt, updatedAt));
        break;
    case SubagentDelivery::recoveryRequired:
        // Entries arrive here from several stages, so the evidence they carry differs and is not
        // fixed. The shared rule is that no retry is scheduled, since only a recovery can move the
        // delivery on.
        requireBridgeSnapshot(!entry.nextRetryAt);
        break;
    }
}

SubagentCompletionBridge SubagentCompletionBridge::restore(const SubagentCompletionBridgeSnapshot& snapshot) {
    // The schema is judged before anything else, identifiers in NFC after it.
    if (snapshot.schemaVersion != SubagentCompletionBridgeSnapshot::currentSchemaVersion) {
        throw SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::unsupportedSnapshot);
    }
    // Works on a normalised copy, so the caller's snapshot stays untouched and a refused one
    // yields no bridge.
    SubagentCompletionBridgeSnapshot normalized{snapshot.schemaVersion, snapshot.configuration, {}};
    normalized.entries.reserve(snapshot.entries.size());
    for (const auto& entry : snapshot.entries) normalized.entries.push_back(normalizedSnapshotEntry(entry));
    // Must follow normalisation: two spellings of one pair become equal only in NFC and are then
    // caught as duplicates.
    validate(normalized);
    SubagentCompletionBridge bridge(normalized.configuration);
    bridge.configuration_ = normalized.configuration;
    bridge.ledger_.reserve(normalized.entries.size());
    for (auto& entry : normalized.entries) {
        SubagentCompletionLedgerEntry restored;
        // Only the base part is filled, so the restored entry has no completion text. The move
        // empties the normalised entries, which must not be read afterwards.
        static_cast<SubagentCompletionBridgeSnapshotEntry&>(restored) = std::move(entry);
        bridge.ledger_.push_back(std::move(restored));
    }
    bridge.normalizeMetadataRestore();
    return bridge;
}

void SubagentCompletionBridge::normalizeMetadataRestore() {
    for (std::size_t index = 0; index < ledger_.size(); ++index) {
        const auto& entry = ledger_[index];
        if (entry.childExecutionState == SubagentChild::completed &&
            (entry.deliveryState == SubagentDelivery::deliveryPending || entry.deliveryState == SubagentDelivery::deliveryPrepared ||
             entry.deliveryState == SubagentDelivery::delivered)) {
            // With no clock in the bridge, the entry's own last update serves as the time of the
            // marking, so updatedAt does not move past what the snapshot recorded. Entries with
            // state none, acknowledged or recoveryRequired are left as they are.
            markRecoveryRequired(index, entry.updatedAt);
        }
    }
}

// Prints a chosen few fields per entry; child names, digests, receipts and dates are left out.
// Each call copies the metadata of the whole ledger through customMirror.
std::ostream& operator<<(std::ostream& stream, const SubagentCompletionBridge& bridge) {
    const auto mirror = bridge.customMirror();
    stream << "SubagentCompletionBridge(configuration: {maxDeliveryAttempts: "
           << mirror.configuration.maxDeliveryAttempts << ", retryDelay: " << mirror.configuration.retryDelay
           << "}, metadataSnapshot: {schemaVersion: " << mirror.metadataSnapshot.schemaVersion << ", entries: [";
    const char* separator = "";
    for (const auto& entry : mirror.metadataSnapshot.entries) {
        stream << separator << "{parentTaskID: " << entry.parentTaskID << ", childTaskID: " << entry.childTaskID
               << ", childExecutionState: " << platform::toRaw(entry.childExecutionState)
               << ", deliveryState: " << platform::toRaw(entry.deliveryState)
               << ", deliveryAttemptCount: " << entry.deliveryAttemptCount << "}";
        separator = ", ";
    }
    return stream << "]})";
}

} // namespace tessory::collaboration

// The bridge's snapshot, its validation and its restore, and what debug
// output shows of a bridge.

#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"

#include <cmath>
#include <string>
#include <unordered_set>

namespace tessory::collaboration {

namespace {

using Delivery = SubagentCompletionDeliveryState;
using Child = SubagentChildExecutionState;

void requireSnapshot(bool holds) {
    if (!holds) throw SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::invalidSnapshot);
}

bool finiteWherePresent(const std::optional<SubagentDate>& date) { return !date || isFiniteDate(*date); }

bool notLater(const std::optional<SubagentDate>& earlier, const std::optional<SubagentDate>& later) {
    return earlier && later && earlier->secondsSinceReferenceDate <= later->secondsSinceReferenceDate;
}

bool presentIdentifier(const std::optional<std::string>& identifier) {
    return identifier && isValidSubagentIdentifier(*identifier);
}

// Byte counts keep "a|b" + "c" and "a" + "b|c" apart.
std::string pairKey(const SubagentCompletionBridgeSnapshotEntry& entry) {
    return std::to_string(entry.parentTaskID.size()) + ":" + entry.parentTaskID + "|" +
           std::to_string(entry.childTaskID.size()) + ":" + entry.childTaskID;
}

// The snapshot's entries with their identifiers in NFC, as the bridge keeps them.
SubagentCompletionBridgeSnapshotEntry normalizedEntry(const SubagentCompletionBridgeSnapshotEntry& entry) {
    auto normalized = entry;
    normalized.parentTaskID = subagentIdentifier(entry.parentTaskID);
    normalized.childTaskID = subagentIdentifier(entry.childTaskID);
    normalized.childName = subagentIdentifier(entry.childName);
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
    for (const auto& entry : ledger_) {
        snapshot.entries.push_back(static_cast<const SubagentCompletionBridgeSnapshotEntry&>(entry));
    }
    return snapshot;
}

void SubagentCompletionBridge::validate(const SubagentCompletionBridgeSnapshot& snapshot) {
    if (snapshot.schemaVersion != SubagentCompletionBridgeSnapshot::currentSchemaVersion) {
        throw SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::unsupportedSnapshot);
    }
    const auto& configuration = snapshot.configuration;
    requireSnapshot(configuration.maxDeliveryAttempts >= 1);
    requireSnapshot(std::isfinite(configuration.retryDelay) && configuration.retryDelay >= 0);
    std::unordered_set<std::string> pairs;
    pairs.reserve(snapshot.entries.size());
    for (const auto& entry : snapshot.entries) {
        requireSnapshot(isValidSubagentIdentifier(entry.parentTaskID) && isValidSubagentIdentifier(entry.childTaskID) &&
                        isValidSubagentIdentifier(entry.childName));
        requireSnapshot(isFiniteDate(entry.updatedAt));
        requireSnapshot(entry.deliveryAttemptCount >= 0 &&
                        entry.deliveryAttemptCount <= configuration.maxDeliveryAttempts);
        requireSnapshot(finiteWherePresent(entry.lastAttemptAt) && finiteWherePresent(entry.nextRetryAt) &&
                        finiteWherePresent(entry.closedAt));
        requireSnapshot(isFiniteDate(entry.spawnedAt) && entry.spawnedAt <= entry.updatedAt);
        requireSnapshot(finiteWherePresent(entry.completedAt) && finiteWherePresent(entry.hostCompletionObservedAt) &&
                        finiteWherePresent(entry.deliveredAt) && finiteWherePresent(entry.acknowledgedAt));
        requireSnapshot(pairs.insert(pairKey(entry)).second);
        switch (entry.childExecutionState) {
        case Child::spawned:
        case Child::awaitingCompletion:
            requireSnapshot(entry.deliveryState == Delivery::none && !entry.completionDigest && !entry.receipt &&
                            entry.deliveryAttemptCount == 0 && !entry.lastAttemptAt && !entry.nextRetryAt &&
                            !entry.closedAt && !entry.completedAt && !entry.hostCompletionEventID &&
                            !entry.hostCompletionObservedAt && !entry.activeAttemptID && !entry.activeWakeID &&
                            !entry.transportHostEventID && !entry.deliveredAt && !entry.parentIngestionHostEventID &&
                            !entry.acknowledgedAt);
            break;
        case Child::timedOut:
        case Child::failed:
        case Child::cancelled:
            requireSnapshot(entry.deliveryState ==
                            (entry.childExecutionState == Child::timedOut ? Delivery::recoveryRequired : Delivery::none));
            requireSnapshot(!entry.completionDigest && !entry.receipt && entry.deliveryAttemptCount == 0 &&
                            !entry.lastAttemptAt && !entry.nextRetryAt);
            break;
        case Child::completed:
            validateCompletedSnapshotEntry(entry, configuration);
            break;
        }
    }
}

void SubagentCompletionBridge::validateCompletedSnapshotEntry(
    const SubagentCompletionBridgeSnapshotEntry& entry, const SubagentCompletionBridgeConfiguration& configuration) {
    requireSnapshot(entry.completionDigest && hasSubagentDigestForm(*entry.completionDigest));
    requireSnapshot(entry.receipt && entry.receipt->childExecutionState == Child::completed &&
                    entry.receipt->deliveryState == entry.deliveryState);
    const auto& receipt = *entry.receipt;
    requireSnapshot(receipt.idempotencyKey.completionDigest == *entry.completionDigest);
    requireSnapshot(hasSubagentDigestForm(receipt.idempotencyKey.rawValue));
    requireSnapshot(SubagentCompletionIdempotencyKey::make(entry.parentTaskID, entry.childTaskID, entry.childName,
                                                           *entry.completionDigest) == receipt.idempotencyKey);
    requireSnapshot(receipt.receiptID == subagentReceiptID(receipt.idempotencyKey));
    requireSnapshot(isFiniteDate(receipt.createdAt) && isFiniteDate(receipt.updatedAt));
    requireSnapshot(entry.completedAt.has_value());
    requireSnapshot(entry.spawnedAt <= *entry.completedAt && receipt.createdAt == *entry.completedAt &&
                    receipt.createdAt <= receipt.updatedAt && receipt.updatedAt <= entry.updatedAt);

    const bool hostEvidence = presentIdentifier(entry.hostCompletionEventID) && entry.hostCompletionObservedAt;
    const bool noHostEvidence = !entry.hostCompletionEventID && !entry.hostCompletionObservedAt;
    const bool activeAttempt = presentIdentifier(entry.activeAttemptID) && presentIdentifier(entry.activeWakeID);
    const bool noActiveAttempt = !entry.activeAttemptID && !entry.activeWakeID;
    const bool transport = presentIdentifier(entry.transportHostEventID) && entry.deliveredAt;
    const bool noTransport = !entry.transportHostEventID && !entry.deliveredAt;
    const bool ingestion = presentIdentifier(entry.parentIngestionHostEventID) && entry.acknowledgedAt;
    const bool noIngestion = !entry.parentIngestionHostEventID && !entry.acknowledgedAt;
    const std::optional<SubagentDate> updatedAt = entry.updatedAt;
    // No attempt left: no next time; otherwise one not before the last attempt.
    const bool attemptRule = entry.deliveryAttemptCount == configuration.maxDeliveryAttempts
                                 ? !entry.nextRetryAt
                                 : notLater(entry.lastAttemptAt, entry.nextRetryAt);

    switch (entry.deliveryState) {
    case Delivery::none:
        requireSnapshot(noHostEvidence && entry.deliveryAttemptCount == 0 && !entry.lastAttemptAt &&
                        !entry.nextRetryAt && noActiveAttempt && noTransport && noIngestion);
        break;
    case Delivery::deliveryPending:
        requireSnapshot(hostEvidence && !entry.lastAttemptAt && !entry.nextRetryAt && noActiveAttempt &&
                        noTransport && noIngestion);
        requireSnapshot(notLater(entry.completedAt, entry.hostCompletionObservedAt) &&
                        notLater(entry.hostCompletionObservedAt, updatedAt));
        break;
    case Delivery::deliveryPrepared:
        requireSnapshot(hostEvidence && entry.deliveryAttemptCount >= 1 && entry.lastAttemptAt && attemptRule &&
                        activeAttempt && noTransport && noIngestion);
        requireSnapshot(notLater(entry.completedAt, entry.hostCompletionObservedAt) &&
                        notLater(entry.hostCompletionObservedAt, entry.lastAttemptAt) &&
                        notLater(entry.lastAttemptAt, updatedAt));
        break;
    case Delivery::delivered:
        requireSnapshot(hostEvidence && entry.deliveryAttemptCount >= 1 && entry.lastAttemptAt && attemptRule &&
                        activeAttempt && transport && noIngestion);
        requireSnapshot(notLater(entry.completedAt, entry.hostCompletionObservedAt) &&
                        notLater(entry.hostCompletionObservedAt, entry.lastAttemptAt) &&
                        notLater(entry.lastAttemptAt, entry.deliveredAt) && notLater(entry.deliveredAt, updatedAt));
        break;
    case Delivery::acknowledged:
        requireSnapshot(entry.deliveryAttemptCount >= 1 && entry.lastAttemptAt && !entry.nextRetryAt &&
                        activeAttempt && transport && ingestion);
        requireSnapshot(notLater(entry.lastAttemptAt, entry.deliveredAt) &&
                        notLater(entry.deliveredAt, entry.acknowledgedAt) &&
                        notLater(entry.acknowledgedAt, updatedAt));
        break;
    case Delivery::recoveryRequired:
        requireSnapshot(!entry.nextRetryAt);
        break;
    }
}

SubagentCompletionBridge SubagentCompletionBridge::restore(const SubagentCompletionBridgeSnapshot& snapshot) {
    // The schema is judged before anything else, identifiers in NFC after it.
    if (snapshot.schemaVersion != SubagentCompletionBridgeSnapshot::currentSchemaVersion) {
        throw SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::unsupportedSnapshot);
    }
    SubagentCompletionBridgeSnapshot normalized{snapshot.schemaVersion, snapshot.configuration, {}};
    normalized.entries.reserve(snapshot.entries.size());
    for (const auto& entry : snapshot.entries) normalized.entries.push_back(normalizedEntry(entry));
    validate(normalized);
    SubagentCompletionBridge bridge(normalized.configuration);
    bridge.configuration_ = normalized.configuration;
    bridge.ledger_.reserve(normalized.entries.size());
    for (auto& entry : normalized.entries) {
        SubagentCompletionLedgerEntry restored;
        static_cast<SubagentCompletionBridgeSnapshotEntry&>(restored) = std::move(entry);
        bridge.ledger_.push_back(std::move(restored));
    }
    bridge.normalizeMetadataRestore();
    return bridge;
}

void SubagentCompletionBridge::normalizeMetadataRestore() {
    for (std::size_t index = 0; index < ledger_.size(); ++index) {
        const auto& entry = ledger_[index];
        if (entry.childExecutionState == Child::completed &&
            (entry.deliveryState == Delivery::deliveryPending || entry.deliveryState == Delivery::deliveryPrepared ||
             entry.deliveryState == Delivery::delivered)) {
            markRecoveryRequired(index, entry.updatedAt);
        }
    }
}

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

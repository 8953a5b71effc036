// The supervisor's restore: the bridge by its own restore, each entry checked
// against the bridge entry of the same child, then the wake states brought in
// line with the deliveries the bridge's restore gave up.

#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessory::collaboration {

namespace {

using SupervisorFault = SubagentLifecycleSupervisorErrorCase;
using SubagentWake = SubagentParentWakeState;
using SubagentDelivery = SubagentCompletionDeliveryState;

// Gives every broken snapshot rule the same invalidSnapshot case; the error does not say which
// rule failed.
void requireSupervisorSnapshot(bool holds) {
    if (!holds) throw SubagentLifecycleSupervisorError(SupervisorFault::invalidSnapshot);
}

// Byte counts keep two references from ever sharing a key.
std::string lifecycleReferenceKey(std::string_view parentTaskID, std::string_view childTaskID) {
    // The pair "ab" and "c" gives "2:ab|1:c", while "a" and "bc" gives "1:a|2:bc". The counts
    // settle where each part ends even if an identifier contains the separators.
    std::string key = std::to_string(parentTaskID.size());
    key += ':';
    key += parentTaskID;
    key += '|';
    key += std::to_string(childTaskID.size());
    key += ':';
    key += childTaskID;
    return key;
}

// The first entry of each pair, as a scan in order would find it.
template <class Entries>
std::unordered_map<std::string, std::size_t> firstIndexByLifecyclePair(const Entries& entries) {
    std::unordered_map<std::string, std::size_t> indices;
    indices.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // try_emplace keeps the index already stored when a key repeats; plain assignment would
        // keep the last one instead.
        indices.try_emplace(lifecycleReferenceKey(entries[index].parentTaskID, entries[index].childTaskID), index);
    }
    return indices;
}

// Lists which wake states may stand beside a delivery state once a receipt exists. With delivery
// none, the completion is known but the host has not observed it, so no wake may exist yet. A
// prepared delivery rules out pending, because prepareDelivery demands an issued wake.
bool wakeStateAllowed(SubagentDelivery delivery, SubagentWake wake, bool hasWakeID) {
    switch (delivery) {
    case SubagentDelivery::none:
        return wake == SubagentWake::none && !hasWakeID;
    case SubagentDelivery::deliveryPending:
        return wake == SubagentWake::pending || wake == SubagentWake::issued || wake == SubagentWake::recoveryRequired;
    case SubagentDelivery::deliveryPrepared:
    case SubagentDelivery::delivered:
        return wake == SubagentWake::issued || wake == SubagentWake::recoveryRequired;
    case SubagentDelivery::acknowledged:
        return wake == SubagentWake::acknowledged;
    case SubagentDelivery::recoveryRequired:
        return wake == SubagentWake::recoveryRequired;
    }
    // Refuses a delivery value outside the listed enumerators.
    return false;
}

} // namespace

SubagentLifecycleSupervisor SubagentLifecycleSupervisor::restore(const SubagentLifecycleSupervisorSnapshot& snapshot) {
    requireSupervisorSnapshot(snapshot.schemaVersion == SubagentLifecycleSupervisorSnapshot::currentSchemaVersion);
    // The lambda lets the bridge be initialised straight from the try block. Its errors keep the
    // bridge's own case, and they come before any complaint about the supervisor's entries.
    auto bridge = [&] {
        try {
            return SubagentCompletionBridge::restore(snapshot.completionBridge);
        } catch (const SubagentCompletionBridgeError& error) {
            throw SubagentLifecycleSupervisorError::bridge(error.errorCase());
        }
    }();
    // Compares the entries with the bridge data as stored, not as restored, since both were
    // captured together. Differences introduced by the bridge's restore are handled by
    // normalizeMetadataRestore.
    validate(snapshot, snapshot.completionBridge);
    SubagentLifecycleSupervisor supervisor(std::move(bridge), snapshot.entries);
    supervisor.normalizeMetadataRestore();
    return supervisor;
}

void SubagentLifecycleSupervisor::validate(const SubagentLifecycleSupervisorSnapshot& snapshot,
                                           const SubagentCompletionBridgeSnapshot& bridgeSnapshot) {
    // Equal counts, distinct pairs and a bridge match for each pair together prove a one-to-one
    // pairing. Without the test for repeats, entries A and A would pass against bridge entries A
    // and B, and B would go unnoticed.
    requireSupervisorSnapshot(snapshot.entries.size() == bridgeSnapshot.entries.size());
    const auto bridgeIndices = firstIndexByLifecyclePair(bridgeSnapshot.entries);
    std::unordered_set<std::string> seen;
    seen.reserve(snapshot.entries.size());
    for (const auto& entry : snapshot.entries) {
        // A malformed reference fails with invalidIdentity here, not with invalidSnapshot.
        validate(entry.reference);
        requireSupervisorSnapshot(isSafeIdentifier(entry.childName) && isFiniteDate(entry.updatedAt));
        const auto key = lifecycleReferenceKey(entry.reference.parentTaskID, entry.reference.childTaskID);
        requireSupervisorSnapshot(seen.insert(key).second);
        const auto found = bridgeIndices.find(key);
        requireSupervisorSnapshot(found != bridgeIndices.end());
        const auto& bridged = bridgeSnapshot.entries[found->second];
        requireSupervisorSnapshot(bridged.childName == entry.childName);
        // Without a receipt there can be no copied identifiers and no wake. The wake state must be
        // none, or recoveryRequired after a timeout, which is what markTimedOut records.
        if (!bridged.receipt) {
            const SubagentWake expected =
                bridged.childExecutionState == SubagentChildExecutionState::timedOut ? SubagentWake::recoveryRequired : SubagentWake::none;
            requireSupervisorSnapshot(!entry.receiptID && !entry.idempotencyKey && !entry.wakeID &&
                                      entry.wakeState == expected);
            continue;
        }
        const auto& receipt = *bridged.receipt;
        requireSupervisorSnapshot(entry.receiptID == receipt.receiptID);
        requireSupervisorSnapshot(entry.idempotencyKey == receipt.idempotencyKey);
        // The wake identifier is recomputed from the key, so one that belongs to another
        // completion is refused.
        requireSupervisorSnapshot(!entry.wakeID || *entry.wakeID == subagentWakeID(receipt.idempotencyKey));
        requireSupervisorSnapshot(wakeStateAllowed(bridged.deliveryState, entry.wakeState, entry.wakeID.has_value()));
    }
}

// Works on the restored bridge, whose delivery states may differ from the snapshot's. A delivery
// now in recovery pulls its wake along, so an issued wake becomes recoveryRequired and
// prepareDelivery refuses it until recovery.
void SubagentLifecycleSupervisor::normalizeMetadataRestore() {
    const auto& bridgeLedger = bridge_.ledger();
    requireSupervisorSnapshot(ledger_.size() == bridgeLedger.size());
    const auto bridgeIndices = firstIndexByLifecyclePair(bridgeLedger);
    for (auto& entry : ledger_) {
        const auto found = bridgeIndices.find(lifecycleReferenceKey(entry.reference.parentTaskID, entry.reference.childTaskID));
        if (found == bridgeIndices.end()) throw SubagentLifecycleSupervisorError::bridge(SubagentCompletionBridgeErrorCase::unknownChild);
        const auto deliveryState = bridgeLedger[found->second].deliveryState;
        // An acknowledgement is final on both sides, so a mismatch is refused here and not
        // repaired.
        if (deliveryState == SubagentDelivery::acknowledged) {
            requireSupervisorSnapshot(entry.wakeState == SubagentWake::acknowledged);
        } else if (deliveryState == SubagentDelivery::recoveryRequired) {
            entry.wakeState = SubagentWake::recoveryRequired;
        }
    }
}

} // namespace tessory::collaboration

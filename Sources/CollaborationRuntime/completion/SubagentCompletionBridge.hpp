#pragma once
// Carries a child task's completion to its parent exactly once. One ledger
// entry per (parent, child) pair, moved through the child's state and the
// delivery's: the completion is accepted once under its key, the host then
// reports that it happened, that an attempt reached the parent and that the
// parent took it in; attempts are numbered, spaced and bounded, and a delivery
// that cannot go on waits for an explicit recovery.
//
// A plain value: no clock (every time is an argument), no input or output.
// A refused call throws SubagentCompletionBridgeError and leaves the value as
// it was; the one exception is prepareNextDelivery's missingCompletion, which
// follows a recovery marking that stays. Whoever owns the value serialises
// the calls.
//
// Identifier arguments are taken in NFC (see entryText), so a
// decomposed spelling finds the entry its composed spelling registered.

#include "CollaborationRuntime/completion/SubagentCompletionRecords.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

// The bridge's metadata: every field of every entry but the completion text.
// An in-memory value; nothing writes it anywhere.
struct SubagentCompletionBridgeSnapshot {
    static constexpr std::string_view currentSchemaVersion = "tessory.subagent_completion_bridge.v2";

    std::string schemaVersion;
    SubagentCompletionBridgeConfiguration configuration;
    std::vector<SubagentCompletionBridgeSnapshotEntry> entries;

    friend bool operator==(const SubagentCompletionBridgeSnapshot&, const SubagentCompletionBridgeSnapshot&) = default;
};

// What debug output shows of a bridge: its configuration and its metadata
// snapshot, never a completion text.
struct SubagentCompletionBridgeMirror {
    SubagentCompletionBridgeConfiguration configuration;
    SubagentCompletionBridgeSnapshot metadataSnapshot;
};

class SubagentCompletionBridge {
public:
    // A maximum below 1 or a delay that is negative or not finite (a decoded
    // configuration can hold either) is corrected as the configuration's own
    // make() corrects it, so every snapshot of the bridge can be restored.
    explicit SubagentCompletionBridge(SubagentCompletionBridgeConfiguration configuration);

    const SubagentCompletionBridgeConfiguration& configuration() const noexcept { return configuration_; }
    const std::vector<SubagentCompletionLedgerEntry>& ledger() const noexcept { return ledger_; }

    void registerSpawn(std::string_view parentTaskID, std::string_view childTaskID, std::string_view childName,
                       SubagentDate at);
    void markAwaitingCompletion(std::string_view parentTaskID, std::string_view childTaskID, SubagentDate at);
    SubagentCompletionIngestOutcome ingest(const SubagentCompletionEvent& event);
    SubagentCompletionReceipt observeHostCompletion(std::string_view parentTaskID, std::string_view childTaskID,
                                                    std::string_view receiptID, std::string_view hostEventID,
                                                    SubagentDate at);
    SubagentCompletionRetryDecision retryDecision(std::string_view parentTaskID, std::string_view childTaskID,
                                                  SubagentDate now) const;
    std::optional<SubagentCompletionDeliveryAttempt> prepareNextDelivery(std::string_view parentTaskID,
                                                                         std::string_view childTaskID,
                                                                         std::string_view wakeID, SubagentDate now);
    SubagentCompletionReceipt confirmTransportDelivered(std::string_view parentTaskID, std::string_view childTaskID,
                                                        std::string_view receiptID, std::string_view attemptID,
                                                        std::string_view wakeID, std::string_view hostEventID,
                                                        SubagentDate at);
    SubagentCompletionReceipt acknowledge(std::string_view parentTaskID, std::string_view childTaskID,
                                          std::string_view receiptID, std::string_view attemptID,
                                          std::string_view wakeID, std::string_view transportHostEventID,
                                          std::string_view parentHostEventID, SubagentDate at);
    void markTimedOut(std::string_view parentTaskID, std::string_view childTaskID, SubagentDate at);
    void markFailed(std::string_view parentTaskID, std::string_view childTaskID, SubagentDate at);
    void markCancelled(std::string_view parentTaskID, std::string_view childTaskID, SubagentDate at);
    SubagentCompletionCloseDecision close(std::string_view parentTaskID, std::string_view childTaskID,
                                          SubagentDate at);
    SubagentCompletionRecoveryDecision recover(std::string_view parentTaskID, std::string_view childTaskID,
                                               SubagentDate at);
    SubagentCompletionPublicProjection projection(std::string_view parentTaskID, std::string_view childTaskID) const;

    SubagentCompletionBridgeSnapshot snapshot() const;
    // Checks the snapshot (unsupportedSnapshot or invalidSnapshot), rebuilds
    // the ledger without completion texts and marks every delivery still under
    // way recovery-required, since it can no longer be carried out.
    static SubagentCompletionBridge restore(const SubagentCompletionBridgeSnapshot& snapshot);

    SubagentCompletionBridgeMirror customMirror() const { return {configuration_, snapshot()}; }

    // Prints customMirror().
    friend std::ostream& operator<<(std::ostream& stream, const SubagentCompletionBridge& bridge);

private:
    std::optional<std::size_t> entryIndex(std::string_view parentTaskID, std::string_view childTaskID) const;
    std::size_t requiredEntryIndex(std::string_view parentTaskID, std::string_view childTaskID) const;
    void updateReceipt(std::size_t index, SubagentCompletionDeliveryState deliveryState, SubagentDate at);
    void markRecoveryRequired(std::size_t index, SubagentDate at);
    void markTerminalWithoutCompletion(SubagentChildExecutionState state, std::string_view parentTaskID,
                                       std::string_view childTaskID, SubagentDate at);
    SubagentCompletionRetryDecision decide(const SubagentCompletionLedgerEntry& entry, SubagentDate now) const;

    static void validate(const SubagentCompletionBridgeSnapshot& snapshot);
    static void validateCompletedSnapshotEntry(const SubagentCompletionBridgeSnapshotEntry& entry,
                                               const SubagentCompletionBridgeConfiguration& configuration);
    void normalizeMetadataRestore();

    SubagentCompletionBridgeConfiguration configuration_;
    std::vector<SubagentCompletionLedgerEntry> ledger_;
};

} // namespace tessory::collaboration

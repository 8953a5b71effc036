#pragma once
// The completion bridge's front towards a host. It owns one bridge and a
// ledger of its own, one entry per child: whether the parent waits, the
// parent's wake state, the wake identifier and copies of the receipt's
// identity. Each host event is checked (a strict ASCII identifier rule, the
// child, the wake state, the recorded identifiers), handed to one bridge
// operation, recorded, and answered with one response; a refusal throws
// SubagentLifecycleSupervisorError and leaves the supervisor's ledger as it
// was (the bridge keeps what a refused bridge call changed there).
//
// A plain value: no files, clock or threads; the caller serialises events.

#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"
#include "CollaborationRuntime/completion/SubagentLifecycleRecords.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct SubagentLifecycleLedgerEntry {
    SubagentLifecycleReference reference;
    std::string childName;
    bool parentWaiterRegistered = false;
    SubagentParentWakeState wakeState = SubagentParentWakeState::none;
    std::optional<std::string> wakeID;
    std::optional<std::string> receiptID;
    std::optional<SubagentCompletionIdempotencyKey> idempotencyKey;
    SubagentDate updatedAt;

    friend bool operator==(const SubagentLifecycleLedgerEntry&, const SubagentLifecycleLedgerEntry&) = default;
};

// An in-memory value; nothing writes it anywhere.
struct SubagentLifecycleSupervisorSnapshot {
    static constexpr std::string_view currentSchemaVersion = "tessory.subagent_lifecycle_supervisor.v2";

    std::string schemaVersion;
    SubagentCompletionBridgeSnapshot completionBridge;
    std::vector<SubagentLifecycleLedgerEntry> entries;

    friend bool operator==(const SubagentLifecycleSupervisorSnapshot&,
                           const SubagentLifecycleSupervisorSnapshot&) = default;
};

// How a host drives a supervisor.
class SubagentLifecycleSupervising {
public:
    virtual ~SubagentLifecycleSupervising() = default;
    virtual SubagentLifecycleHostResponse handle(const SubagentLifecycleHostEvent& event) = 0;
    virtual SubagentLifecycleSupervisorSnapshot snapshot() const = 0;

protected:
    SubagentLifecycleSupervising() = default;
    SubagentLifecycleSupervising(const SubagentLifecycleSupervising&) = default;
    SubagentLifecycleSupervising& operator=(const SubagentLifecycleSupervising&) = default;
};

class SubagentLifecycleSupervisor final : public SubagentLifecycleSupervising {
public:
    explicit SubagentLifecycleSupervisor(SubagentCompletionBridgeConfiguration configuration);

    const SubagentCompletionBridge& completionBridge() const noexcept { return bridge_; }
    const std::vector<SubagentLifecycleLedgerEntry>& ledger() const noexcept { return ledger_; }

    SubagentLifecycleHostResponse handle(const SubagentLifecycleHostEvent& event) override;
    SubagentLifecyclePublicProjection projection(const SubagentLifecycleReference& reference) const;
    SubagentLifecycleSupervisorSnapshot snapshot() const override;

    // Rebuilds the bridge with its own restore, checks every entry against the
    // bridge entry of the same child, and turns the wake state of every
    // delivery the bridge's restore marked to recoveryRequired.
    static SubagentLifecycleSupervisor restore(const SubagentLifecycleSupervisorSnapshot& snapshot);

    // 1 to 128 bytes of ASCII letters, digits, ".", "_", ":" and "-".
    static bool isSafeIdentifier(std::string_view text) noexcept;

private:
    SubagentLifecycleSupervisor(SubagentCompletionBridge bridge, std::vector<SubagentLifecycleLedgerEntry> ledger);

    SubagentLifecycleHostResponse registerSpawn(const SubagentSpawnRegistration& registration);
    SubagentLifecycleHostResponse registerParentWaiter(const SubagentParentWaitRegistration& registration);
    SubagentLifecycleHostResponse ingestCompletion(const SubagentCompletionEvent& event);
    SubagentLifecycleHostResponse observeHostCompletion(const SubagentHostCompletionObservation& observation);
    SubagentLifecycleHostResponse prepareParentWake(const SubagentLifecycleAction& action);
    SubagentLifecycleHostResponse prepareDelivery(const SubagentLifecycleAction& action);
    SubagentLifecycleHostResponse confirmTransportDelivered(const SubagentTransportDeliveryConfirmation& confirmation);
    SubagentLifecycleHostResponse ingestAcknowledgement(const SubagentCompletionAcknowledgement& acknowledgement);
    SubagentLifecycleHostResponse markTimedOut(const SubagentLifecycleAction& action);
    SubagentLifecycleHostResponse recoverAfterRestart(const SubagentLifecycleAction& action);
    SubagentLifecycleHostResponse closeChild(const SubagentLifecycleAction& action);

    static void validate(const SubagentLifecycleReference& reference);
    std::optional<std::size_t> entryIndex(const SubagentLifecycleReference& reference) const;
    std::size_t requiredEntryIndex(const SubagentLifecycleReference& reference) const;
    SubagentCompletionPublicProjection bridgeProjection(const SubagentLifecycleReference& reference) const;
    // Checks the action's reference, its time and the child, in that order.
    std::size_t actionEntry(const SubagentLifecycleAction& action) const;

    static void validate(const SubagentLifecycleSupervisorSnapshot& snapshot,
                         const SubagentCompletionBridgeSnapshot& bridgeSnapshot);
    void normalizeMetadataRestore();

    SubagentCompletionBridge bridge_;
    std::vector<SubagentLifecycleLedgerEntry> ledger_;
};

} // namespace tessory::collaboration

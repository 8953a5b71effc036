#pragma once
// The bridge engine turns one action into one plan: checked against the
// thread the caller expects, refused once expired, suppressed when the
// delivery ledger already holds its key, then acknowledged when the host can
// post or handed to a person as a manual fallback. It never throws and never
// changes the ledger; its clock and acknowledgement are given to it.
//
// The fake host adapter is the one host: synthetic, it plans with its own
// capability set and acknowledges with "fake-ack-". The return sweeper and
// the projection read; nothing is ingested or sent. Pure functions of their
// arguments and closures.

#include "CollaborationBridge/bridge/CollaborationBridgeRecords.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct CollaborationBridgeEngine {
    using Clock = std::function<BridgeTime()>;
    using Acknowledge = std::function<CollaborationBridgeResult(const CollaborationBridgeAction&, BridgeTime)>;

    Clock now;
    Acknowledge acknowledge = CollaborationBridgeResult::sent;

    // Host kind first, then freshness (strictly older than the window is
    // stale), then the list.
    static CollaborationCapabilityEvaluation evaluate(const CollaborationHostCapabilities& capabilities,
                                                      CollaborationHostCapabilityKind required, BridgeTime now);

    // Reads the clock afresh for expiry, capability and acknowledgement.
    CollaborationBridgePlan plan(const CollaborationBridgeAction& action,
                                 const CollaborationBridgeExpectedTarget& expectedTarget,
                                 const CollaborationHostCapabilities& capabilities,
                                 const CollaborationDeliveryLedger& ledger) const;
};

// What a person posts when the message itself may not be carried.
inline constexpr std::string_view kBridgeFixedFallbackBody = "【短回传】\n任务已记录";

class CollaborationHostAdapter {
public:
    virtual ~CollaborationHostAdapter() = default;
    virtual const CollaborationHostCapabilities& capabilities() const = 0;
    virtual CollaborationBridgePlan submit(const CollaborationBridgeAction& action,
                                           const CollaborationBridgeExpectedTarget& expectedTarget,
                                           const CollaborationDeliveryLedger& ledger) const = 0;
};

class CollaborationFakeHostAdapter final : public CollaborationHostAdapter {
public:
    CollaborationFakeHostAdapter(CollaborationHostCapabilities capabilities, CollaborationBridgeEngine::Clock now)
        : capabilities_(std::move(capabilities)), now_(std::move(now)) {}

    const CollaborationHostCapabilities& capabilities() const override { return capabilities_; }
    void setCapabilities(CollaborationHostCapabilities capabilities) { capabilities_ = std::move(capabilities); }
    CollaborationBridgePlan submit(const CollaborationBridgeAction& action,
                                   const CollaborationBridgeExpectedTarget& expectedTarget,
                                   const CollaborationDeliveryLedger& ledger) const override;

private:
    CollaborationHostCapabilities capabilities_;
    CollaborationBridgeEngine::Clock now_;
};

enum class CollaborationBridgeSweepReason { activeSetMatch, activeSetMiss, controllerDrift, malformed, oversized };

struct CollaborationBridgeSweepProposal {
    bool shouldIngest = false;
    CollaborationBridgeSweepReason reason = CollaborationBridgeSweepReason::malformed;

    friend bool operator==(const CollaborationBridgeSweepProposal&, const CollaborationBridgeSweepProposal&) = default;
};

struct CollaborationBridgeActiveSet {
    struct Entry {
        std::string taskID;
        std::string controllerID;
        std::string dispatchBatchID;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> entries;

    friend bool operator==(const CollaborationBridgeActiveSet&, const CollaborationBridgeActiveSet&) = default;
};

namespace CollaborationBridgeReturnSweeper {

// A report of at most 4096 characters naming "controller", "task" and
// "batch" in labelled lines ("：" wins over ":"), of this controller, matching
// an active entry exactly. Text that is not UTF-8 is malformed.
CollaborationBridgeSweepProposal propose(std::string_view text, std::string_view currentControllerID,
                                         const CollaborationBridgeActiveSet& activeSet);

} // namespace CollaborationBridgeReturnSweeper

struct CollaborationBridgeProjection {
    bool isReadOnly = true;
    std::int64_t pendingActionCount = 0;
    std::int64_t manualFallbackCount = 0;
    CollaborationCapabilityEvaluation lastCapabilityState = CollaborationCapabilityEvaluation::unknown;
    std::string summary;
    std::string nextGate;

    CollaborationBridgeProjection(const std::vector<CollaborationBridgePlan>& plans,
                                  const CollaborationHostCapabilities& capabilities, BridgeTime now);

    friend bool operator==(const CollaborationBridgeProjection&, const CollaborationBridgeProjection&) = default;
};

// The gate a later, writing stage of the host bridge would require.
inline constexpr std::string_view kBridgeNextGate = "REQUIRE EXPLICIT OPERATOR APPROVAL BEFORE B2 HOST WRITES";

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationBridgeSweepReason> {
    using Reason = collaboration::CollaborationBridgeSweepReason;
    static constexpr std::array<std::pair<Reason, std::string_view>, 5> entries{{
        {Reason::activeSetMatch, "active_set_match"},
        {Reason::activeSetMiss, "active_set_miss"},
        {Reason::controllerDrift, "controller_drift"},
        {Reason::malformed, "malformed"},
        {Reason::oversized, "oversized"},
    }};
};

} // namespace tessory::platform

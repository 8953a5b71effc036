/*
 * Drives a completion bridge through one delivery, from a spawned child to an acknowledged result,
 * with fixed names and times. Each step calls the one before it and then makes its own bridge
 * call, so every function expects a bridge that has no entry yet. The receipt and attempt IDs are
 * made by the bridge and read back from the first ledger entry, which is why the helpers work with
 * a single child. The table of stages pairs each road with the states it should end in.
 */
#pragma once
// Bridges driven into each state an entry can reach, for the tests of the
// bridge, its restore and the supervisor above it.

#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tessory::collaboration::subagenttest {

inline SubagentDate at(double seconds) { return SubagentDate{seconds}; }
inline const SubagentDate kNotFinite{std::numeric_limits<double>::infinity()};
// NaN is unequal even to itself and every ordering with it is false, so a check written as a
// comparison may let it through where infinity is stopped.
inline const SubagentDate kNaN{std::numeric_limits<double>::quiet_NaN()};

inline constexpr std::string_view kParent = "parent-1";
inline constexpr std::string_view kChild = "child-1";
inline constexpr std::string_view kName = "worker";
inline constexpr std::string_view kPayload = "the child's result";

// The default time fits between the wait at 11 and the host report at 30; payload and time can be
// varied to build a conflicting or late event.
inline SubagentCompletionEvent completionEvent(std::string payload = std::string(kPayload), double time = 20) {
    return {std::string(kParent), std::string(kChild), std::string(kName), std::move(payload), at(time)};
}

// The steps of one delivery, each from the state the one before left.
// Times: spawn 10, wait 11, completion 20, host report 30, attempt 40,
// transport 50, acknowledgement 60.
struct BridgeStage {
    std::string name;
    SubagentChildExecutionState child;
    SubagentCompletionDeliveryState delivery;
    // Takes a bridge without entries through all earlier steps as well, so stages can be run alone
    // and in any order.
    std::function<void(SubagentCompletionBridge&)> reach;
};

// Needs an entry that has a receipt, so it may be called only after the completion was ingested.
inline std::string receiptIDOf(const SubagentCompletionBridge& bridge) {
    return bridge.ledger().front().receipt->receiptID;
}
// Needs an active attempt, so it may be called only once a delivery was prepared.
inline std::string attemptIDOf(const SubagentCompletionBridge& bridge) {
    return *bridge.ledger().front().activeAttemptID;
}

inline void reachSpawned(SubagentCompletionBridge& bridge) { bridge.registerSpawn(kParent, kChild, kName, at(10)); }
inline void reachAwaiting(SubagentCompletionBridge& bridge) {
    reachSpawned(bridge);
    bridge.markAwaitingCompletion(kParent, kChild, at(11));
}
inline void reachCompleted(SubagentCompletionBridge& bridge) {
    reachAwaiting(bridge);
    bridge.ingest(completionEvent());
}
inline void reachPending(SubagentCompletionBridge& bridge) {
    reachCompleted(bridge);
    bridge.observeHostCompletion(kParent, kChild, receiptIDOf(bridge), "host-completion", at(30));
}
inline void reachPrepared(SubagentCompletionBridge& bridge) {
    reachPending(bridge);
    // ASSERT_TRUE returns from the function it stands in, which must therefore return void. It
    // leaves this step only; the caller goes on.
    ASSERT_TRUE(bridge.prepareNextDelivery(kParent, kChild, "wake-1", at(40)));
}
inline void reachDelivered(SubagentCompletionBridge& bridge) {
    reachPrepared(bridge);
    // The confirmation names the receipt, the attempt and the wake-1 under which the delivery was
    // prepared, and the acknowledgement after it repeats these along with host-transport.
    bridge.confirmTransportDelivered(kParent, kChild, receiptIDOf(bridge), attemptIDOf(bridge), "wake-1",
                                     "host-transport", at(50));
}
inline void reachAcknowledged(SubagentCompletionBridge& bridge) {
    reachDelivered(bridge);
    bridge.acknowledge(kParent, kChild, receiptIDOf(bridge), attemptIDOf(bridge), "wake-1", "host-transport",
                       "host-ingestion", at(60));
}
// The road from spawned on, without registering again.
inline void reachAcknowledgedFromSpawned(SubagentCompletionBridge& bridge) {
    bridge.markAwaitingCompletion(kParent, kChild, at(11));
    bridge.ingest(completionEvent());
    bridge.observeHostCompletion(kParent, kChild, receiptIDOf(bridge), "host-completion", at(30));
    // The IDs for the next two calls come from the returned attempt rather than from the ledger.
    const auto attempt = bridge.prepareNextDelivery(kParent, kChild, "wake-1", at(40));
    bridge.confirmTransportDelivered(kParent, kChild, attempt->receiptID, attempt->attemptID, "wake-1",
                                     "host-transport", at(50));
    bridge.acknowledge(kParent, kChild, attempt->receiptID, attempt->attemptID, "wake-1", "host-transport",
                       "host-ingestion", at(60));
}
// Every attempt used: the delivery waits for a recovery, with the text kept.
inline void reachCompletedRecovery(SubagentCompletionBridge& bridge) {
    reachPrepared(bridge);
    // The default bridge is made with 3 and 30. The attempts fall at 40, 70 and 100, each 30
    // seconds after the last, which uses up all three; the call at 101 gets none and leaves the
    // entry waiting for recovery.
    for (const double time : {70.0, 100.0}) ASSERT_TRUE(bridge.prepareNextDelivery(kParent, kChild, "wake-1", at(time)));
    ASSERT_FALSE(bridge.prepareNextDelivery(kParent, kChild, "wake-1", at(101)));
}

inline std::vector<BridgeStage> bridgeStages() {
    using C = SubagentChildExecutionState;
    using D = SubagentCompletionDeliveryState;
    // The states are written out by hand and not read from a bridge, so a test can hold the two
    // against each other. Of the three ways to end without a result, only the timeout asks for a
    // recovery.
    return {
        {"spawned", C::spawned, D::none, reachSpawned},
        {"awaiting", C::awaitingCompletion, D::none, reachAwaiting},
        {"completed", C::completed, D::none, reachCompleted},
        {"pending", C::completed, D::deliveryPending, reachPending},
        {"prepared", C::completed, D::deliveryPrepared, reachPrepared},
        {"delivered", C::completed, D::delivered, reachDelivered},
        {"acknowledged", C::completed, D::acknowledged, reachAcknowledged},
        {"completedRecovery", C::completed, D::recoveryRequired, reachCompletedRecovery},
        {"timedOut", C::timedOut, D::recoveryRequired,
         [](SubagentCompletionBridge& bridge) {
             // All three endings are marked at 15, after the wait at 11 and before the usual
             // completion at 20, so these entries never received a result.
             reachAwaiting(bridge);
             bridge.markTimedOut(kParent, kChild, at(15));
         }},
        {"failed", C::failed, D::none,
         [](SubagentCompletionBridge& bridge) {
             reachAwaiting(bridge);
             bridge.markFailed(kParent, kChild, at(15));
         }},
        {"cancelled", C::cancelled, D::none,
         [](SubagentCompletionBridge& bridge) {
             reachAwaiting(bridge);
             bridge.markCancelled(kParent, kChild, at(15));
         }},
    };
}

inline SubagentCompletionBridge bridgeWithDefaults() {
    return SubagentCompletionBridge(SubagentCompletionBridgeConfiguration::make(3, 30));
}

// The error case a call throws, or nothing when it returns.
template <class Call>
std::optional<SubagentCompletionBridgeErrorCase> bridgeErrorOf(Call&& call) {
    // Only the bridge's own error is caught. Any other exception passes through and fails the test
    // instead of looking like a refusal.
    try {
        call();
    } catch (const SubagentCompletionBridgeError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace tessory::collaboration::subagenttest

#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"

#include "SubagentCompletionBridgeFixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tessory::collaboration;
using namespace tessory::collaboration::subagenttest;
using BridgeFault = SubagentCompletionBridgeErrorCase;
using SubagentChild = SubagentChildExecutionState;
using SubagentDelivery = SubagentCompletionDeliveryState;
using BridgeSnapshotEntry = SubagentCompletionBridgeSnapshotEntry;

constexpr double kRestoreInfinity = std::numeric_limits<double>::infinity();

std::optional<BridgeFault> bridgeRestoreErrorOf(const SubagentCompletionBridgeSnapshot& snapshot) {
    return bridgeErrorOf([&] { SubagentCompletionBridge::restore(snapshot); });
}

SubagentCompletionBridgeSnapshot bridgeSnapshotAt(const std::string& stageName) {
    for (const auto& stage : bridgeStages()) {
        if (stage.name != stageName) continue;
        auto bridge = bridgeWithDefaults();
        stage.reach(bridge);
        return bridge.snapshot();
    }
    ADD_FAILURE() << stageName;
    return {};
}

TEST(SubagentCompletionBridgeRestoreTest, EverySnapshotTheBridgeMakesRestores) {
    for (const auto& stage : bridgeStages()) {
        auto bridge = bridgeWithDefaults();
        stage.reach(bridge);
        // A second child under another parent, in a state of its own.
        bridge.registerSpawn("parent-2", kChild, kName, at(5));
        const auto snapshot = bridge.snapshot();
        ASSERT_EQ(bridgeRestoreErrorOf(snapshot), std::nullopt) << stage.name;
        const auto restored = SubagentCompletionBridge::restore(snapshot);
        ASSERT_EQ(restored.ledger().size(), 2u);
        const auto& entry = restored.ledger().front();
        EXPECT_FALSE(entry.completionPayload) << stage.name;
        EXPECT_FALSE(restored.projection(kParent, kChild).hasRetainedCompletion);
        const bool underWay = stage.delivery == SubagentDelivery::deliveryPending ||
                              stage.delivery == SubagentDelivery::deliveryPrepared || stage.delivery == SubagentDelivery::delivered;
        EXPECT_EQ(entry.deliveryState, underWay ? SubagentDelivery::recoveryRequired : stage.delivery) << stage.name;
        if (!underWay) {
            EXPECT_EQ(static_cast<const BridgeSnapshotEntry&>(entry), snapshot.entries.front()) << stage.name;
        }
        // What a restored bridge makes restores again, and to itself.
        const auto again = restored.snapshot();
        ASSERT_EQ(bridgeRestoreErrorOf(again), std::nullopt) << stage.name;
        EXPECT_EQ(SubagentCompletionBridge::restore(again).snapshot(), again) << stage.name;
    }
}

TEST(SubagentCompletionBridgeRestoreTest, ADeliveryUnderWayComesBackRequiringRecovery) {
    const auto snapshot = bridgeSnapshotAt("delivered");
    const auto& stored = snapshot.entries.front();
    auto restored = SubagentCompletionBridge::restore(snapshot);
    const auto& entry = restored.ledger().front();
    EXPECT_EQ(entry.deliveryState, SubagentDelivery::recoveryRequired);
    EXPECT_FALSE(entry.nextRetryAt);
    EXPECT_EQ(entry.updatedAt, stored.updatedAt);
    EXPECT_EQ(entry.transportHostEventID, stored.transportHostEventID);
    EXPECT_EQ(entry.deliveredAt, stored.deliveredAt);
    EXPECT_EQ(entry.deliveryAttemptCount, stored.deliveryAttemptCount);
    EXPECT_EQ(entry.receipt->deliveryState, SubagentDelivery::recoveryRequired);
    EXPECT_EQ(entry.receipt->updatedAt, entry.updatedAt);
    EXPECT_EQ(restored.recover(kParent, kChild, at(90)), SubagentCompletionRecoveryDecision::noAction);
}

TEST(SubagentCompletionBridgeRestoreTest, AnEmptyBridgeRoundTrips) {
    const auto snapshot = bridgeWithDefaults().snapshot();
    EXPECT_EQ(snapshot.schemaVersion, "tessory.subagent_completion_bridge.v2");
    EXPECT_TRUE(snapshot.entries.empty());
    EXPECT_TRUE(SubagentCompletionBridge::restore(snapshot).ledger().empty());
}

// Before the mend an infinite delay passed the configuration and every
// snapshot of that bridge was then refused.
TEST(SubagentCompletionBridgeRestoreTest, NoConfigurationMakesABridgeWhoseSnapshotsAreRefused) {
    for (const auto& configuration : {SubagentCompletionBridgeConfiguration::make(2, kRestoreInfinity),
                                      SubagentCompletionBridgeConfiguration{2, kRestoreInfinity},
                                      SubagentCompletionBridgeConfiguration{0, -1}}) {
        SubagentCompletionBridge bridge(configuration);
        reachPrepared(bridge);
        EXPECT_EQ(bridgeRestoreErrorOf(bridge.snapshot()), std::nullopt) << configuration.retryDelay;
    }
}

// An infinite delay means no second attempt ever, before a restart and after it.
TEST(SubagentCompletionBridgeRestoreTest, AnInfiniteDelayNeverRetriesAndSurvivesARestore) {
    SubagentCompletionBridge bridge(SubagentCompletionBridgeConfiguration::make(2, kRestoreInfinity));
    reachPrepared(bridge);
    const SubagentDate later{1e15};
    EXPECT_EQ(bridge.retryDecision(kParent, kChild, later).kind(), SubagentCompletionRetryDecision::Kind::wait);
    EXPECT_FALSE(bridge.prepareNextDelivery(kParent, kChild, "wake-2", later));
    // Its snapshot, with the far time of the next attempt, is restored with the same delay.
    const auto snapshot = bridge.snapshot();
    EXPECT_EQ(bridgeRestoreErrorOf(snapshot), std::nullopt);
    EXPECT_EQ(SubagentCompletionBridge::restore(snapshot).snapshot().configuration.retryDelay,
              std::numeric_limits<double>::max());
}

// Before the mend a step dated before the entry's last change set its time
// back, and the snapshot then broke the order of times that restore checks.
TEST(SubagentCompletionBridgeRestoreTest, AStepDatedBeforeTheLastChangeLeavesARestorableSnapshot) {
    const std::vector<std::pair<std::string, std::function<void(SubagentCompletionBridge&)>>> steps{
        {"waiting before the spawn",
         [](SubagentCompletionBridge& bridge) { bridge.markAwaitingCompletion(kParent, kChild, at(5)); }},
        {"failing before the spawn", [](SubagentCompletionBridge& bridge) { bridge.markFailed(kParent, kChild, at(5)); }},
        {"closing a completion before it came",
         [](SubagentCompletionBridge& bridge) {
             bridge.ingest(completionEvent());
             bridge.close(kParent, kChild, at(12));
         }},
        {"closing an acknowledgement before it came",
         [](SubagentCompletionBridge& bridge) {
             reachAcknowledgedFromSpawned(bridge);
             bridge.close(kParent, kChild, at(55));
         }},
    };
    for (const auto& [name, step] : steps) {
        auto bridge = bridgeWithDefaults();
        reachSpawned(bridge);
        step(bridge);
        EXPECT_EQ(bridgeRestoreErrorOf(bridge.snapshot()), std::nullopt) << name;
    }
}

TEST(SubagentCompletionBridgeRestoreTest, TheSchemaIsJudgedFirst) {
    auto snapshot = bridgeSnapshotAt("prepared");
    snapshot.schemaVersion = "tessory.subagent_completion_bridge.v1";
    snapshot.configuration.maxDeliveryAttempts = 0;
    snapshot.entries.front().childTaskID = " broken";
    EXPECT_EQ(bridgeRestoreErrorOf(snapshot), BridgeFault::unsupportedSnapshot);
}

struct BridgeMutation {
    std::string stage;
    std::string name;
    std::function<void(SubagentCompletionBridgeSnapshot&)> apply;
    std::optional<BridgeFault> expected;
};

TEST(SubagentCompletionBridgeRestoreTest, ValidationRefusesWhatNoBridgeCouldHold) {
    const auto invalid = std::optional(BridgeFault::invalidSnapshot);
    const std::optional<BridgeFault> passes;
    auto entry = [](SubagentCompletionBridgeSnapshot& snapshot) -> BridgeSnapshotEntry& { return snapshot.entries.front(); };
    const std::vector<BridgeMutation> mutations{
        {"prepared", "no attempts allowed", [](auto& s) { s.configuration.maxDeliveryAttempts = 0; }, invalid},
        {"prepared", "zero delay", [](auto& s) { s.configuration.retryDelay = 0; }, passes},
        {"prepared", "negative zero delay", [](auto& s) { s.configuration.retryDelay = -0.0; }, passes},
        {"prepared", "negative delay", [](auto& s) { s.configuration.retryDelay = -1; }, invalid},
        {"prepared", "infinite delay", [](auto& s) { s.configuration.retryDelay = kRestoreInfinity; }, invalid},
        {"prepared", "NaN delay", [](auto& s) { s.configuration.retryDelay = std::nan(""); }, invalid},
        {"spawned", "negative count", [&](auto& s) { entry(s).deliveryAttemptCount = -1; }, invalid},
        {"acknowledged", "count at the maximum",
         [&](auto& s) { s.configuration.maxDeliveryAttempts = 1; }, passes},
        {"spawned", "padded child", [&](auto& s) { entry(s).childTaskID += " "; }, invalid},
        {"spawned", "child with a newline", [&](auto& s) { entry(s).childTaskID += "\n"; }, invalid},
        {"spawned", "update before spawn", [&](auto& s) { entry(s).updatedAt = at(1); }, invalid},
        {"spawned", "infinite close", [&](auto& s) { entry(s).closedAt = kNotFinite; }, invalid},
        {"spawned", "duplicate pair",
         [&](auto& s) {
             auto twin = entry(s);
             twin.childName = "someone else";
             s.entries.push_back(twin);
         },
         invalid},
        {"spawned", "equivalent duplicate pair",
         [&](auto& s) {
             entry(s).parentTaskID = "p\xC3\xA9";
             auto twin = entry(s);
             twin.parentTaskID = "pe\xCC\x81";
             s.entries.push_back(twin);
         },
         invalid},
        {"spawned", "pairs that only join alike",
         [&](auto& s) {
             entry(s).parentTaskID = "a|b";
             entry(s).childTaskID = "c";
             auto other = entry(s);
             other.parentTaskID = "a";
             other.childTaskID = "b|c";
             s.entries.push_back(other);
         },
         passes},
        {"timedOut", "timed out without recovery", [&](auto& s) { entry(s).deliveryState = SubagentDelivery::none; }, invalid},
        {"failed", "failed requiring recovery",
         [&](auto& s) { entry(s).deliveryState = SubagentDelivery::recoveryRequired; }, invalid},
        {"cancelled", "cancelled and closed", [&](auto& s) { entry(s).closedAt = at(15); }, passes},
        {"spawned", "spawned and closed", [&](auto& s) { entry(s).closedAt = at(15); }, invalid},
        {"pending", "pending after two attempts", [&](auto& s) { entry(s).deliveryAttemptCount = 2; }, passes},
        {"completed", "none after two attempts", [&](auto& s) { entry(s).deliveryAttemptCount = 2; }, invalid},
        {"prepared", "last attempt with a next time",
         [&](auto& s) { entry(s).deliveryAttemptCount = s.configuration.maxDeliveryAttempts; }, invalid},
        {"prepared", "attempts left without a next time", [&](auto& s) { entry(s).nextRetryAt.reset(); }, invalid},
        {"prepared", "next time at the attempt", [&](auto& s) { entry(s).nextRetryAt = entry(s).lastAttemptAt; },
         passes},
        {"prepared", "upper-case digest",
         [&](auto& s) {
             for (auto& character : *entry(s).completionDigest) character = static_cast<char>(std::toupper(character));
         },
         invalid},
        {"prepared", "receipt with 23 key digits",
         [&](auto& s) { entry(s).receipt->receiptID.pop_back(); }, invalid},
        {"prepared", "receipt with 25 key digits",
         [&](auto& s) { entry(s).receipt->receiptID += entry(s).receipt->idempotencyKey.rawValue.substr(24, 1); },
         invalid},
        {"prepared", "receipt created after the completion",
         [&](auto& s) { entry(s).receipt->createdAt = at(21); }, invalid},
        {"prepared", "receipt state differs",
         [&](auto& s) { entry(s).receipt->deliveryState = SubagentDelivery::delivered; }, invalid},
        {"prepared", "key of another child",
         [&](auto& s) { entry(s).childName = "other"; }, invalid},
        {"acknowledged", "acknowledged with a next time", [&](auto& s) { entry(s).nextRetryAt = at(90); }, invalid},
        {"acknowledged", "acknowledged without host report",
         [&](auto& s) {
             entry(s).hostCompletionEventID.reset();
             entry(s).hostCompletionObservedAt.reset();
         },
         passes},
        {"delivered", "delivered before the attempt", [&](auto& s) { entry(s).deliveredAt = at(39); }, invalid},
        {"delivered", "padded transport event", [&](auto& s) { *entry(s).transportHostEventID += " "; }, invalid},
        {"completedRecovery", "recovery with a next time", [&](auto& s) { entry(s).nextRetryAt = at(300); }, invalid},
    };
    for (const auto& mutation : mutations) {
        auto snapshot = bridgeSnapshotAt(mutation.stage);
        mutation.apply(snapshot);
        EXPECT_EQ(bridgeRestoreErrorOf(snapshot), mutation.expected) << mutation.name;
    }
}

TEST(SubagentCompletionBridgeRestoreTest, RestoreLeavesTheSnapshotAsItWas) {
    const auto snapshot = bridgeSnapshotAt("delivered");
    const auto copy = snapshot;
    SubagentCompletionBridge::restore(snapshot);
    EXPECT_EQ(snapshot, copy);
}

} // namespace

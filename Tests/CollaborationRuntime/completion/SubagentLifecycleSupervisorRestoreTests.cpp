/*
 * Takes snapshots of a supervisor at named stages and restores them, both untouched and with one
 * thing altered. Untouched snapshots must be accepted, and a delivery that was under way comes
 * back marked for recovery. Altered ones show which disagreements between the supervisor's entries
 * and the bridge's entries are refused, and with which error. Snapshots come from real event
 * sequences, so an altered one differs from a valid state only by its mutation.
 */
#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include "SubagentLifecycleSupervisorFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tessory::collaboration;
using namespace tessory::collaboration::subagenttest;
using SubagentWake = SubagentParentWakeState;
using SubagentDelivery = SubagentCompletionDeliveryState;

// The restored supervisor is thrown away; only the error, or its absence, matters here.
std::optional<SupervisorFailure> supervisorRestoreErrorOf(const SubagentLifecycleSupervisorSnapshot& snapshot) {
    return supervisorErrorOf([&] { SubagentLifecycleSupervisor::restore(snapshot); });
}

// Runs the stage on a new driver for each call, so a caller may change the snapshot freely. An
// unknown name is recorded as a test failure, and the empty snapshot after it merely satisfies the
// return type.
SubagentLifecycleSupervisorSnapshot supervisorSnapshotAt(const std::string& stageName) {
    for (const auto& stage : supervisorStages()) {
        if (stage.name != stageName) continue;
        SupervisorDriver driver;
        stage.reach(driver);
        return driver.supervisor.snapshot();
    }
    ADD_FAILURE() << stageName;
    return {};
}

TEST(SubagentLifecycleSupervisorRestoreTest, EverySnapshotTheSupervisorMakesRestores) {
    for (const auto& stage : supervisorStages()) {
        SupervisorDriver driver;
        stage.reach(driver);
        // A second child, registered under another parent and left spawned.
        driver.send(Event::registerSpawn({{"parent-2", std::string(kChild)}, std::string(kName), at(5)}));
        // The snapshot now holds two children with the same child identifier under different
        // parents, so restoring has to match entries by the whole reference.
        const auto snapshot = driver.supervisor.snapshot();
        // Stops the test on a refusal, because the restore below would otherwise throw out of the
        // loop without the stage's name.
        ASSERT_EQ(supervisorRestoreErrorOf(snapshot), std::nullopt) << stage.name;
        const auto restored = SubagentLifecycleSupervisor::restore(snapshot);
        const auto bridgeState = restored.completionBridge().ledger().front().deliveryState;
        // The expected wake follows the bridge as restored, not as it was saved. For the stage
        // prepared the live wake is issued, but the bridge comes back requiring recovery, and the
        // wake must agree with it.
        const bool requiresRecovery = bridgeState == SubagentDelivery::recoveryRequired;
        EXPECT_EQ(restored.ledger().front().wakeState, requiresRecovery ? SubagentWake::recoveryRequired : stage.wake)
            << stage.name;
        // Moving an entry into recovery during a restore does not count as an event, so its time
        // stays that of the last real one.
        EXPECT_EQ(restored.ledger().front().updatedAt, driver.entry().updatedAt);
        // And the restored supervisor's own snapshot restores too.
        EXPECT_EQ(supervisorRestoreErrorOf(restored.snapshot()), std::nullopt) << stage.name;
    }
}

TEST(SubagentLifecycleSupervisorRestoreTest, ADeliveryUnderWayComesBackRequiringRecovery) {
    // Two of these stages have no attempt yet. Once the host has reported the completion, a wake
    // that is pending or issued is already enough to require recovery.
    for (const auto* stage : {"prepared", "delivered", "observed", "wakeIssued"}) {
        const auto restored = SubagentLifecycleSupervisor::restore(supervisorSnapshotAt(stage));
        EXPECT_EQ(restored.ledger().front().wakeState, SubagentWake::recoveryRequired) << stage;
        EXPECT_TRUE(restored.projection(kReference).requiresRecovery) << stage;
    }
    // With nothing in flight the entries come back exactly as saved, times and identifiers
    // included.
    for (const auto* stage : {"acknowledged", "spawned", "waiting"}) {
        const auto snapshot = supervisorSnapshotAt(stage);
        EXPECT_EQ(SubagentLifecycleSupervisor::restore(snapshot).ledger(), snapshot.entries) << stage;
    }
}

struct SupervisorMutation {
    std::string stage;
    std::string name;
    std::function<void(SubagentLifecycleSupervisorSnapshot&)> apply;
    // Empty means that the altered snapshot must still be accepted.
    std::optional<SupervisorFailure> expected;
};

TEST(SubagentLifecycleSupervisorRestoreTest, RestoreRefusesWhatTheSupervisorCouldNotHold) {
    const auto invalid = std::optional(failure(SupervisorCase::invalidSnapshot));
    // Returns a reference, so the mutations change the snapshot itself and not a copy. The table's
    // functions capture this helper by reference, and it outlives the loop that calls them.
    auto entry = [](SubagentLifecycleSupervisorSnapshot& s) -> SubagentLifecycleLedgerEntry& { return s.entries.front(); };
    // Faults found by the bridge keep the bridge's own case, and a malformed parent identifier
    // gives invalidIdentity; the remaining refusals share invalidSnapshot. One row is accepted: an
    // observed completion whose wake is set to issued is the same situation as the stage
    // wakeIssued. The reverse, a prepared delivery with a wake that is only pending, cannot arise
    // from events and is refused.
    const std::vector<SupervisorMutation> mutations{
        {"acknowledged", "another schema", [](auto& s) { s.schemaVersion = "tessory.subagent_lifecycle_supervisor.v1"; },
         invalid},
        {"acknowledged", "bridge of another schema", [](auto& s) { s.completionBridge.schemaVersion = "v1"; },
         bridgeFailure(SubagentCompletionBridgeErrorCase::unsupportedSnapshot)},
        {"acknowledged", "broken bridge", [](auto& s) { s.completionBridge.configuration.maxDeliveryAttempts = 0; },
         bridgeFailure(SubagentCompletionBridgeErrorCase::invalidSnapshot)},
        {"acknowledged", "an entry missing", [](auto& s) { s.entries.clear(); }, invalid},
        {"spawned", "two entries for one reference",
         [](auto& s) {
             // The bridge gets a second, valid child under parent-2, so both sides hold two
             // entries. The refusal therefore comes from the repeated reference and not from a
             // difference in number.
             auto extra = s.completionBridge.entries.front();
             extra.parentTaskID = "parent-2";
             s.completionBridge.entries.push_back(extra);
             s.entries.push_back(s.entries.front());
         },
         invalid},
        {"spawned", "no matching bridge entry",
         [&](auto& s) { entry(s).reference.childTaskID = "child-9"; }, invalid},
        {"spawned", "invalid parent", [&](auto& s) { entry(s).reference.parentTaskID = "bad parent"; },
         failure(SupervisorCase::invalidIdentity)},
        {"spawned", "another child name", [&](auto& s) { entry(s).childName = "other"; }, invalid},
        {"spawned", "unsafe child name", [&](auto& s) { entry(s).childName = "a name"; }, invalid},
        {"spawned", "receipt without a completion",
         [&](auto& s) { entry(s).receiptID = "subagent-receipt-x"; }, invalid},
        {"timedOut", "timed out without recovery", [&](auto& s) { entry(s).wakeState = SubagentWake::none; }, invalid},
        {"prepared", "another wake identifier", [&](auto& s) { entry(s).wakeID = "subagent-wake-0-1"; }, invalid},
        {"prepared", "another key", [&](auto& s) { entry(s).idempotencyKey->completionDigest = std::string(64, '0'); },
         invalid},
        {"acknowledged", "acknowledged but issued", [&](auto& s) { entry(s).wakeState = SubagentWake::issued; }, invalid},
        {"completed", "a wake before the host's report",
         [&](auto& s) { entry(s).wakeID = subagentWakeID(*entry(s).idempotencyKey); }, invalid},
        {"observed", "pending wake issued", [&](auto& s) { entry(s).wakeState = SubagentWake::issued; }, std::nullopt},
        {"prepared", "prepared but only pending", [&](auto& s) { entry(s).wakeState = SubagentWake::pending; }, invalid},
        {"exhausted", "recovery but issued", [&](auto& s) { entry(s).wakeState = SubagentWake::issued; }, invalid},
    };
    for (const auto& mutation : mutations) {
        // A new snapshot for each row keeps one mutation from reaching the next.
        auto snapshot = supervisorSnapshotAt(mutation.stage);
        mutation.apply(snapshot);
        EXPECT_EQ(supervisorRestoreErrorOf(snapshot), mutation.expected) << mutation.name;
    }
}

} // namespace

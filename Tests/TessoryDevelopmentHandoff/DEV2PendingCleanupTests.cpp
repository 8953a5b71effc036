// Left-over records: an inspection returns the record as stored, and an
// abandon or purge removes it only while it is still exactly that record.

#include "DEV2HandoffTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::dev2::testing {
namespace {

using storage::DesktopSwitchError;
using storage::testing::switchErrorOf;
using Code = DesktopSwitchError::Case;

const auto kFresh = [] {};

// A handoff of the world's source whose launch never got confirmed.
DEV2HostPending leaveUnsettled(DEV2World& world, std::optional<DEV2HostSource> source = {}) {
    world.failBarrier = DEV2HostBarrier::beforeLaunch;
    EXPECT_EQ(world.failure(world.perform(platform::Uuid::random(), "acct-target", true, source)),
              Code::replacementActivationUnknown);
    const auto leaf = world.handoff->storage().leafURL(world.scope, source.value_or(world.source));
    auto record = world.pending(leaf);
    EXPECT_TRUE(record);
    return *record;
}

TEST(DEV2PendingCleanupTests, AnInspectedRecordIsPurgedOnlyWhileItIsExactlyWhatWasInspected) {
    DEV2World world;
    const auto left = leaveUnsettled(world);
    ASSERT_EQ(left.stage, DEV2HostStage::outcomeUnknown);
    auto& handoff = *world.handoff;
    const auto binding = DEV2HostRemovalBinding::owned(world.source.bindingID);

    EXPECT_EQ(handoff.inspectOwnPending(world.scope, world.source, kFresh), left);
    const auto inspected = handoff.inspectOwnBindingPending(world.scope, binding, kFresh);
    ASSERT_EQ(inspected, left);

    auto advanced = *inspected;
    advanced.stage = DEV2HostStage::launched;
    EXPECT_EQ(switchErrorOf([&] { handoff.purgeOwnBindingPending(world.scope, binding, advanced, kFresh); }), Code::conflict);
    EXPECT_TRUE(world.pendingText(world.ownedLeaf()));
    EXPECT_EQ(switchErrorOf([&] {
                  handoff.purgeOwnBindingPending(world.scope, DEV2HostRemovalBinding::owned(platform::Uuid::random()),
                                                 *inspected, kFresh);
              }),
              Code::conflict);

    handoff.purgeOwnBindingPending(world.scope, binding, *inspected, kFresh);
    EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
    EXPECT_FALSE(handoff.inspectOwnBindingPending(world.scope, binding, kFresh));
    EXPECT_EQ(switchErrorOf([&] { handoff.purgeOwnBindingPending(world.scope, binding, *inspected, kFresh); }),
              Code::conflict);
    // Resolved: the next handoff runs.
    (void)world.run(world.perform(platform::Uuid::random(), "acct-target"));
    EXPECT_FALSE(handoff.busy());
}

TEST(DEV2PendingCleanupTests, AnAbandonRemovesTheOwnRecordAtAnyStageWhenItIsUnchanged) {
    DEV2World world;
    const auto left = world.run(world.perform(platform::Uuid::random(), "acct-target", false));
    ASSERT_EQ(left.stage, DEV2HostStage::launched);
    auto& handoff = *world.handoff;

    auto other = left;
    other.launchedInstanceDigest = std::string(64, 'f');
    EXPECT_EQ(switchErrorOf([&] { handoff.abandonOwnPending(other, kFresh); }), Code::conflict);
    EXPECT_TRUE(world.pendingText(world.ownedLeaf()));

    handoff.abandonOwnPending(left, kFresh);
    EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
    EXPECT_FALSE(handoff.inspectOwnPending(world.scope, world.source, kFresh));
    EXPECT_EQ(switchErrorOf([&] { handoff.abandonOwnPending(left, kFresh); }), Code::conflict);
}

TEST(DEV2PendingCleanupTests, OwnedAssociationsFindTheRecordByBindingOrRow) {
    DEV2World world;
    const auto left = leaveUnsettled(world);
    auto& handoff = *world.handoff;
    const std::set<platform::Uuid> none;
    const std::set<platform::Uuid> row{world.source.row.rowID};
    const std::set<platform::Uuid> elsewhere{platform::Uuid::random()};

    EXPECT_EQ(handoff.inspectOwnedAssociationsPending(world.scope, none, row, kFresh), left);
    EXPECT_FALSE(handoff.inspectOwnedAssociationsPending(world.scope, elsewhere, elsewhere, kFresh));
    EXPECT_TRUE(world.pendingText(world.ownedLeaf()));
    EXPECT_EQ(switchErrorOf([&] { (void)handoff.inspectOwnedAssociationsPending(world.scope, none, none, kFresh); }),
              Code::conflict);
    std::set<platform::Uuid> tooMany;
    while (tooMany.size() < 513) tooMany.insert(platform::Uuid::random());
    EXPECT_EQ(switchErrorOf([&] { (void)handoff.inspectOwnedAssociationsPending(world.scope, tooMany, none, kFresh); }),
              Code::conflict);

    auto sharedExpected = left;
    sharedExpected.source = sharedSource();
    EXPECT_EQ(switchErrorOf([&] { handoff.purgeOwnedAssociationsPending(world.scope, none, row, sharedExpected, kFresh); }),
              Code::conflict);
    EXPECT_EQ(switchErrorOf([&] { handoff.purgeOwnedAssociationsPending(world.scope, elsewhere, none, left, kFresh); }),
              Code::conflict);
    handoff.purgeOwnedAssociationsPending(world.scope, {world.source.bindingID}, none, left, kFresh);
    EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
}

TEST(DEV2PendingCleanupTests, ASharedBindingLooksOnlyAtItsOwnLeaf) {
    DEV2World world;
    const auto shared = sharedSource();
    const auto left = leaveUnsettled(world, shared);
    auto& handoff = *world.handoff;
    const auto binding = DEV2HostRemovalBinding::shared(shared.bindingID, shared.row.rowID);
    EXPECT_EQ(handoff.inspectOwnBindingPending(world.scope, binding, kFresh), left);
    EXPECT_FALSE(handoff.inspectOwnBindingPending(world.scope, DEV2HostRemovalBinding::owned(shared.bindingID), kFresh));
    // The owned leaf holds no record of its own.
    EXPECT_FALSE(handoff.inspectOwnedAssociationsPending(world.scope, {shared.bindingID}, {}, kFresh));
    handoff.purgeOwnBindingPending(world.scope, binding, left, kFresh);
    EXPECT_FALSE(world.pending(handoff.storage().leafURL(world.scope, shared)));
}

TEST(DEV2PendingCleanupTests, WithoutACodexHomeInspectionsFindNothingAndPurgesRefuse) {
    DEV2World world;
    const auto left = leaveUnsettled(world);
    std::filesystem::remove_all(world.sandbox.codex);
    auto& handoff = *world.handoff;
    const auto binding = DEV2HostRemovalBinding::owned(world.source.bindingID);
    int calls = 0;
    const auto counted = [&] { ++calls; };
    EXPECT_FALSE(handoff.inspectOwnBindingPending(world.scope, binding, counted));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(handoff.inspectOwnedAssociationsPending(world.scope, {world.source.bindingID}, {}, kFresh));
    EXPECT_EQ(switchErrorOf([&] { handoff.purgeOwnBindingPending(world.scope, binding, left, kFresh); }), Code::conflict);
    EXPECT_EQ(switchErrorOf([&] {
                  handoff.purgeOwnedAssociationsPending(world.scope, {world.source.bindingID}, {}, left, kFresh);
              }),
              Code::conflict);
    EXPECT_FALSE(handoff.busy());
}

TEST(DEV2PendingCleanupTests, AWithdrawnIntentOrACancelledTaskStopsAtOnceAndLeavesTheRecord) {
    DEV2World world;
    const auto left = leaveUnsettled(world);
    auto& handoff = *world.handoff;
    const auto binding = DEV2HostRemovalBinding::owned(world.source.bindingID);
    int calls = 0;
    const auto secondFails = [&] {
        if (++calls == 2) throw std::runtime_error("the confirming view was closed");
    };
    EXPECT_THROW(handoff.purgeOwnBindingPending(world.scope, binding, left, secondFails), std::runtime_error);
    EXPECT_FALSE(handoff.busy());
    EXPECT_EQ(world.pending(world.ownedLeaf()), left);
    // The locks were released: another process can take the host lease.
    EXPECT_NO_THROW((void)handoff.inspectOwnBindingPending(world.scope, binding, kFresh));

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(handoff.purgeOwnBindingPending(world.scope, binding, left, kFresh, stop.get_token()),
                 platform::CancellationError);
    EXPECT_EQ(world.pending(world.ownedLeaf()), left);
}

TEST(DEV2PendingCleanupTests, NoCleanupRunsWhileAHandoffOfTheSameObjectRuns) {
    DEV2World world;
    const auto left = leaveUnsettled(world);
    world.handoff->abandonOwnPending(left, kFresh);
    std::vector<Code> seen;
    world.host->duringQuit = [&] {
        auto& handoff = *world.handoff;
        const auto binding = DEV2HostRemovalBinding::owned(world.source.bindingID);
        const std::vector<std::function<void()>> operations{
            [&] { (void)handoff.inspectOwnPending(world.scope, world.source, kFresh); },
            [&] { handoff.abandonOwnPending(left, kFresh); },
            [&] { (void)handoff.inspectOwnBindingPending(world.scope, binding, kFresh); },
            [&] { handoff.purgeOwnBindingPending(world.scope, binding, left, kFresh); },
            [&] { (void)handoff.inspectOwnedAssociationsPending(world.scope, {world.source.bindingID}, {}, kFresh); },
            [&] { handoff.purgeOwnedAssociationsPending(world.scope, {world.source.bindingID}, {}, left, kFresh); },
        };
        for (const auto& operation : operations) seen.push_back(switchErrorOf(operation));
    };
    (void)world.run(world.perform(platform::Uuid::random(), "acct-target"));
    EXPECT_EQ(seen, std::vector<Code>(6, Code::busy));
}

} // namespace
} // namespace tessory::dev2::testing

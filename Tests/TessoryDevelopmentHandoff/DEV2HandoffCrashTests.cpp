// A handoff killed at every point where it changes something: what it left
// is inspected and removed (an abandon, or a purge of the inspected record),
// and the next handoff runs to its end with the host running.

#include "DEV2HandoffTestSupport.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessory::dev2::testing {
namespace {

const auto kFreshIntent = [] {};

TEST(DEV2HandoffCrashTests, KilledAtEveryPointTheLeftRecordIsRemovedAndTheNextHandoffCompletes) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::unique_ptr<DEV2World> world;
    const auto operation = platform::Uuid::random();
    const auto prepare = [&] { world = std::make_unique<DEV2World>(); };
    const auto scenario = [&] { (void)world->run(world->perform(operation, "acct-target")); };

    prepare();
    const auto points = tessory::testing::enumerateFaultPoints(scenario);
    ASSERT_FALSE(points.empty());
    std::set<std::string> readPointsSeen;
    std::set<DEV2HostStage> stagesLeft;
    std::size_t runs = 0;
    for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
        const auto& name = points[ordinal - 1];
        // A read's re-proof is passed in every guard pass; once is enough.
        if (name == "secureDirectory.reproveRead" && !readPointsSeen.insert(name).second) continue;
        SCOPED_TRACE("fault point " + std::to_string(ordinal) + " \"" + name + "\"");
        prepare();
        const auto crash = tessory::testing::runCrashScenario(scenario, tessory::testing::CrashPoint::at(ordinal));
        ASSERT_TRUE(crash.crashedAtPoint()) << crash.exceptionMessage;
        ++runs;

        // The next start of the application: a new handoff object over the
        // same home inspects what was left and removes exactly that.
        world->handoff = std::make_unique<DEV2CurrentAccessHandoff>(world->host, world->options());
        auto& handoff = *world->handoff;
        if (ordinal % 2 == 0) {
            if (const auto left = handoff.inspectOwnPending(world->scope, world->source, kFreshIntent)) {
                stagesLeft.insert(left->stage);
                handoff.abandonOwnPending(*left, kFreshIntent);
            }
        } else {
            const auto binding = DEV2HostRemovalBinding::owned(world->source.bindingID);
            if (const auto left = handoff.inspectOwnBindingPending(world->scope, binding, kFreshIntent)) {
                stagesLeft.insert(left->stage);
                handoff.purgeOwnBindingPending(world->scope, binding, *left, kFreshIntent);
            }
        }
        EXPECT_FALSE(world->pendingText(world->ownedLeaf()));

        const auto credential = world->targetCredential("acct-next");
        const auto record = world->run(world->perform(platform::Uuid::random(), "acct-next"));
        EXPECT_EQ(record.stage, DEV2HostStage::launched);
        EXPECT_EQ(world->read(world->auth()), credential);
        EXPECT_TRUE(world->host->running());
        EXPECT_FALSE(world->pendingText(world->ownedLeaf()));
    }
    EXPECT_GE(runs, 10u);
    // Every stage the handoff writes was left behind by some kill.
    for (const auto stage : {DEV2HostStage::prepared, DEV2HostStage::stopped, DEV2HostStage::writeIntent,
                             DEV2HostStage::written, DEV2HostStage::launchIntent, DEV2HostStage::launched}) {
        EXPECT_TRUE(stagesLeft.contains(stage)) << toRaw(stage);
    }
}

} // namespace
} // namespace tessory::dev2::testing

// The coordinator's integration and collaboration refreshes: one at a time,
// the discovery on the workers, the model updated back on the main thread.

#include "App/Surface/support/SurfaceFakes.hpp"

#include "CollaborationControlCenter/integrations/SyntheticIntegrationFixtureAdapter.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Drives a PreviewPanelCoordinator over fakes, with the main-thread executor and the worker queue
// run by hand so that a refresh can be inspected between its hops. A request passes from the
// executor to the workers, and its result waits on the executor again before it reaches the
// surface model. With a health reader there is a second trip to the workers before anything lands.
// The order of the run calls is therefore part of each test.
struct CountingDiscoverer final : collaboration::LocalIntegrationDiscovering {
    int discoveries = 0;
    // The clock gives the same default time on each call, so the fixtures do not depend on when
    // the test runs.
    collaboration::SyntheticIntegrationFixtureAdapter fixtures{2, [] { return platform::SystemTime{}; }};
    collaboration::LocalIntegrationSnapshot discover() override {
        ++discoveries;
        return fixtures.discover();
    }
};

class PreviewPanelCoordinatorCollaborationTests : public ::testing::Test, protected testing::CoordinatorWorld {
protected:
    std::shared_ptr<CountingDiscoverer> discoverer = std::make_shared<CountingDiscoverer>();
    // Shared with the reader lambda, which holds its own copy of the pointer, so the count stays
    // valid for a read that outlives the coordinator.
    std::shared_ptr<int> healthReads = std::make_shared<int>(0);
    // Only make() reads this, and SetUp() has already called it, so a test that sets the flag must
    // build the coordinator again.
    bool withHealth = false;

    void SetUp() override { make(); }
    void make() {
        displays.records = {testing::FakeDisplays::screen(1, 0, 1280, 800)};
        PreviewPanelCoordinator::Dependencies dependencies;
        // Scheduler, displays and workers are passed by address and must outlive the coordinator.
        dependencies.scheduler = &scheduler;
        dependencies.displays = &displays;
        dependencies.workers = &workers;
        dependencies.runtime = runtime;
        dependencies.integrationDiscoverer = discoverer;
        if (withHealth) {
            dependencies.codexHealthDiscoverer = [reads = healthReads] {
                ++*reads;
                auto health = CodexHealthSurfaceProjection::failClosed();
                // The count is raised first, so the first read is named codex.health.read.1 and a
                // test can tell which read landed.
                health.source = "codex.health.read." + std::to_string(*reads);
                return health;
            };
        }
        dependencies.makePanel = [this](PreviewPanelCoordinator&) {
            auto made = std::make_unique<testing::FakePanel>();
            // Ownership leaves with the return; this pointer is only borrowed and is good for as
            // long as the panel lives.
            panel = made.get();
            return made;
        };
        coordinator = std::make_unique<PreviewPanelCoordinator>(std::move(dependencies));
    }
};

TEST_F(PreviewPanelCoordinatorCollaborationTests, AnIntegrationRefreshRunsOnceAtATimeOffTheMainThread) {
    coordinator->refreshIntegrations();
    EXPECT_TRUE(coordinator->integrationInteractionInFlight());
    EXPECT_TRUE(coordinator->surfaceModel().integrationInteractionInFlight());
    // Made while the first refresh is in flight, so it must be dropped rather than queued; the
    // single worker task below proves it.
    coordinator->refreshIntegrations();
    executor.runAll();
    EXPECT_EQ(discoverer->discoveries, 0) << "nothing is discovered on the main thread";
    EXPECT_EQ(workers.runAll(), 1u) << "the second request started no second discovery";
    // The worker has finished, but its result still waits on the executor, so the model must not
    // have changed yet.
    EXPECT_TRUE(coordinator->surfaceModel().integrations().records.empty());
    executor.runUntilIdle();
    EXPECT_EQ(discoverer->discoveries, 1);
    EXPECT_EQ(coordinator->surfaceModel().integrations().records.size(), 2u);
    EXPECT_EQ(coordinator->surfaceModel().selectedIntegrationID(), "synthetic.integration.alpha");
    EXPECT_FALSE(coordinator->integrationInteractionInFlight());
    EXPECT_FALSE(coordinator->surfaceModel().integrationInteractionInFlight());

    coordinator->refreshIntegrations();
    executor.runAll();
    workers.runAll();
    // Destroyed between the worker's finish and the return to the main thread, so the waiting
    // result has no coordinator to land in.
    coordinator.reset();
    EXPECT_NO_FATAL_FAILURE(executor.runUntilIdle()) << "a discovery that comes back after the coordinator is gone";
}

TEST_F(PreviewPanelCoordinatorCollaborationTests, TheCodexHealthIsReadAfterTheIntegrationsAndLandsWithThem) {
    withHealth = true;
    // Without this, make() would construct the new coordinator while the old one was still alive
    // on the same fakes.
    coordinator.reset();
    make();
    auto& model = coordinator->surfaceModel();
    coordinator->refreshIntegrations();
    executor.runAll();
    EXPECT_EQ(workers.runAll(), 1u);
    EXPECT_EQ(*healthReads, 0) << "the health is read after the integrations, not beside them";
    // Brings the integrations back to the main thread and sends the health read to the workers,
    // without publishing either.
    executor.runAll();
    EXPECT_TRUE(model.integrations().records.empty()) << "neither lands before the health has been read";
    EXPECT_TRUE(coordinator->integrationInteractionInFlight());
    // Asked between the two worker trips: the flag must span both, so the one task that runs next
    // is the health read.
    coordinator->refreshIntegrations();
    EXPECT_EQ(workers.runAll(), 1u) << "still one refresh: the second request started nothing";
    EXPECT_EQ(*healthReads, 1) << "the health is read on the workers";
    executor.runUntilIdle();
    EXPECT_EQ(model.integrations().records.size(), 2u);
    EXPECT_EQ(model.codexHealth().source, "codex.health.read.1");
    EXPECT_FALSE(coordinator->integrationInteractionInFlight());
    EXPECT_FALSE(model.integrationInteractionInFlight());

    // Two rounds of executor and workers carry this refresh past both trips, leaving the health
    // result as the one still waiting when the coordinator goes.
    coordinator->refreshIntegrations();
    executor.runAll();
    workers.runAll();
    executor.runAll();
    workers.runAll();
    coordinator.reset();
    EXPECT_NO_FATAL_FAILURE(executor.runUntilIdle()) << "a health read that comes back after the coordinator is gone";
    EXPECT_EQ(*healthReads, 2);
}

TEST_F(PreviewPanelCoordinatorCollaborationTests, WithoutAProjectTheConsoleKeepsWhatTheStartChose) {
    auto& model = coordinator->surfaceModel();
    model.setCollaboration(collaboration::CollaborationConsoleProjection::unavailable(),
                           collaboration::SubagentReceiptProjection::synthetic(
                               collaboration::PreviewSubagentReceiptScenario::recovery));
    EXPECT_EQ(model.subagentReceipts().recoveryCount, 1);
    EXPECT_FALSE(coordinator->selectedCollaborationProjectRoot());
    coordinator->refreshCollaboration();
    // With no project root the request ends at once: the flag is already down before the executor
    // runs, and no worker task follows.
    EXPECT_FALSE(coordinator->collaborationInteractionInFlight());
    executor.runUntilIdle();
    EXPECT_EQ(workers.pendingCount(), 0u);
    // Drives the model directly, without the coordinator: completing with a message must both show
    // it as the status and end the interaction.
    model.beginCollaborationRefresh();
    model.completeCollaborationRefresh({collaboration::CollaborationConsoleProjection::unavailable()}, "本地状态板不可用");
    EXPECT_EQ(model.collaborationSelectionStatus(), "本地状态板不可用");
    EXPECT_FALSE(model.collaborationInteractionInFlight());
}

} // namespace
} // namespace tessory::app

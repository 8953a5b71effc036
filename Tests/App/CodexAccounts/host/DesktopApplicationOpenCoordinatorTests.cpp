#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "CodexAccounts/host/DesktopApplicationOpenCoordinator.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using storage::DesktopSwitchError;
using Instance = DesktopApplicationOpenCoordinator::Instance;
using SwitchCode = DesktopSwitchError::Case;

std::optional<SwitchCode> switchCaseOfDesktopApplicationOpenCoordinator(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DesktopSwitchError& thrown) {
        return thrown.errorCase();
    } catch (...) {
    }
    return std::nullopt;
}

// The system as the coordinator sees it, moved by the test.
struct FakeSystem {
    std::vector<Instance> running;
    bool ready = true;
    int opens = 0;
    int activations = 0;
    double now = 100.0;
    DesktopApplicationOpenCoordinator::Completion completion;
    // When set, the open reports this at once.
    std::optional<std::optional<Instance>> immediate;
    DesktopApplicationResolver::Identity identity;

    FakeSystem() { identity.application.bundleURL = "/opt/var.erizoz.avodu"; }

    DesktopApplicationOpenCoordinator make() {
        DesktopApplicationOpenCoordinator::Functions functions;
        functions.resolve = [this]() -> platform::Task<DesktopApplicationResolver::Identity> { co_return identity; };
        functions.validate = [](const auto&) {};
        functions.instances = [this] { return running; };
        functions.isReady = [this](const Instance&) { return ready; };
        functions.activate = [this](const Instance&) {
            ++activations;
            return true;
        };
        functions.requestOpen = [this](const std::filesystem::path&, DesktopApplicationOpenCoordinator::Completion done) {
            ++opens;
            completion = std::move(done);
            if (immediate) completion(*immediate);
        };
        functions.clock = [this] { return now; };
        functions.pause = [this]() -> platform::Task<void> {
            now += 0.1;
            co_return;
        };
        return DesktopApplicationOpenCoordinator(std::move(functions));
    }
    Instance instance(std::int32_t pid = 42) const {
        return {pid, platform::WallTime(std::chrono::seconds(1000)), identity.application.bundleURL};
    }
};

TEST(DesktopApplicationOpenCoordinatorTests, ARunningReadyCopyIsActivatedWithoutAnAttempt) {
    platform::ManualTaskRuntime runtime;
    FakeSystem system;
    auto coordinator = system.make();
    system.running = {system.instance()};
    EXPECT_FALSE(testing::driveVoid(runtime, coordinator.openOrReconcile()).error);
    EXPECT_EQ(system.activations, 1);
    EXPECT_EQ(system.opens, 0);
    EXPECT_FALSE(coordinator.hasPendingAttempt());

    system.ready = false;
    EXPECT_EQ(switchCaseOfDesktopApplicationOpenCoordinator(testing::driveVoid(runtime, coordinator.openOrReconcile()).error), SwitchCode::launchFailed);
    system.running.push_back(system.instance(43));
    try {
        const auto result = testing::driveVoid(runtime, coordinator.openOrReconcile());
        if (result.error) std::rethrow_exception(result.error);
        FAIL() << "two copies opened";
    } catch (const DesktopApplicationDiscoveryError& error) {
        EXPECT_EQ(error.errorCase(), DesktopApplicationDiscoveryError::Case::ambiguousInstallation);
    }
}

TEST(DesktopApplicationOpenCoordinatorTests, AnOpenIsConfirmedByItsCompletionOrSettledLater) {
    platform::ManualTaskRuntime runtime;
    FakeSystem system;
    {
        // Reported, but the running copies are not exactly that instance:
        // launchFailed, and the attempt is cleared all the same.
        system.immediate = std::optional<Instance>(system.instance());
        auto coordinator = system.make();
        auto opening = testing::driveVoid(runtime, coordinator.openOrReconcile());
        EXPECT_EQ(switchCaseOfDesktopApplicationOpenCoordinator(opening.error), SwitchCode::launchFailed);
        EXPECT_FALSE(coordinator.hasPendingAttempt());
    }
    {
        // The open reports nothing: launchFailed, cleared.
        system.immediate = std::optional<Instance>();
        auto coordinator = system.make();
        EXPECT_EQ(switchCaseOfDesktopApplicationOpenCoordinator(testing::driveVoid(runtime, coordinator.openOrReconcile()).error),
                  SwitchCode::launchFailed);
        EXPECT_FALSE(coordinator.hasPendingAttempt());
    }
    {
        // No report within 15 s and nothing runs: unknown, still pending; a later
        // call with the report in settles it without opening again.
        system.immediate.reset();
        auto coordinator = system.make();
        const int opens = system.opens;
        EXPECT_EQ(switchCaseOfDesktopApplicationOpenCoordinator(testing::driveVoid(runtime, coordinator.openOrReconcile()).error),
                  SwitchCode::replacementActivationUnknown);
        EXPECT_TRUE(coordinator.hasPendingAttempt());
        system.running = {system.instance()};
        system.completion(system.instance());
        system.completion(std::nullopt); // a second report is ignored
        EXPECT_FALSE(testing::driveVoid(runtime, coordinator.openOrReconcile()).error);
        EXPECT_FALSE(coordinator.hasPendingAttempt());
        EXPECT_EQ(system.opens, opens + 1);
    }
}

TEST(DesktopApplicationOpenCoordinatorTests, AnUnconfirmedOpenIsConfirmedAfterTheWindowWhenTheCopyRuns) {
    platform::ManualTaskRuntime runtime;
    FakeSystem system;
    auto coordinator = system.make();
    EXPECT_EQ(switchCaseOfDesktopApplicationOpenCoordinator(testing::driveVoid(runtime, coordinator.openOrReconcile()).error),
              SwitchCode::replacementActivationUnknown);
    system.running = {system.instance()};
    EXPECT_FALSE(testing::driveVoid(runtime, coordinator.openOrReconcile()).error);
    EXPECT_FALSE(coordinator.hasPendingAttempt());
    EXPECT_EQ(system.activations, 0) << "no activation on this path";
}

TEST(DesktopApplicationOpenCoordinatorTests, TheHostOpensTheInstallationWithoutTheCodexHome) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    ChatGPTDesktopProcess host(fixture.options(runtime.clock));
    host.setRuntime(&runtime.runtime);
    const auto opened = testing::driveVoid(runtime, host.appOpener().openOrReconcile());
    EXPECT_FALSE(opened.error);
    EXPECT_FALSE(host.isOpeningApplication());
    EXPECT_TRUE(testing::waitForReport(fixture, "home=<unset>"));
    EXPECT_TRUE(host.isRunning());
    // Open again: the running copy is brought forward, nothing new starts.
    EXPECT_FALSE(testing::driveVoid(runtime, host.appOpener().openOrReconcile()).error);
    EXPECT_EQ(host.running().size(), 1u);
}

} // namespace
} // namespace tessory::app

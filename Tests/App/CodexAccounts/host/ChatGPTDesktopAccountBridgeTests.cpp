#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using storage::DesktopSwitchError;

std::optional<DesktopSwitchError::Case> switchCaseOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    } catch (...) {}
    return std::nullopt;
}

TEST(ChatGPTDesktopAccountBridgeTests, CommandLineLoginReadsFollowTheEnvironmentPolicy) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    struct Case {
        const char* name;
        DesktopEnvironment environment;
        bool refused;
    };
    for (const auto& [name, environment, refused] : std::vector<Case>{
             {"plain", {}, false},
             {"any command-line path", {{"CODEX_CLI_PATH", "/anything"}, {"CODEX_APP_RUNTIME_CLI_PATH", "x"}}, false},
             {"an API key", {{"OPENAI_API_KEY", "sk-test"}}, true},
             {"a local daemon", {{"CODEX_APP_SERVER_USE_LOCAL_DAEMON", "1"}}, true},
         }) {
        auto options = fixture.options(runtime.clock);
        options.environment = [environment = environment] { return environment; };
        ChatGPTDesktopAccountBridge bridge(options, &runtime.runtime);
        const auto error = switchCaseOf([&] { bridge.cliLoginCandidate(); });
        if (refused) {
            EXPECT_EQ(error, DesktopSwitchError::Case::unsupportedConfiguration) << name;
        } else {
            EXPECT_NE(error, DesktopSwitchError::Case::unsupportedConfiguration) << name;
        }
    }
}

TEST(ChatGPTDesktopAccountBridgeTests, AnAccessSwitchQualificationEndsWhateverReplacedIt) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    ChatGPTDesktopAccountBridge bridge(fixture.options(runtime.clock), &runtime.runtime);
    runtime.runUntilIdle(); // the background preparation adopts the installation
    EXPECT_EQ(bridge.processHost().appURL(), std::optional(fixture.bundle()));
    bridge.beginAccessSwitchQualification();
    EXPECT_TRUE(bridge.processHost().qualificationRequiresQuit());
    bridge.beginReadQualification();
    bridge.endAccessSwitchQualification();
    EXPECT_FALSE(bridge.processHost().qualificationActive());
    EXPECT_FALSE(bridge.processHost().qualificationRequiresQuit());
    EXPECT_FALSE(bridge.hasRecovery());
    EXPECT_FALSE(bridge.isRunning());

    // A second instance of this application holds the lock: busy.
    auto second = fixture.options(runtime.clock);
    ChatGPTDesktopAccountBridge other(second, &runtime.runtime);
    bridge.ensureExclusiveHostMutation();
    EXPECT_EQ(switchCaseOf([&] { other.ensureExclusiveHostMutation(); }), DesktopSwitchError::Case::busy);
}

TEST(ChatGPTDesktopAccountBridgeTests, TheRecoveryDiagnosticDescribesTheLastCheck) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    ChatGPTDesktopAccountBridge bridge(fixture.options(runtime.clock), &runtime.runtime);
    using Diagnostic = storage::DesktopRecoveryPresenceDiagnostic;
    EXPECT_EQ(bridge.recoveryPresenceDiagnostic(), Diagnostic{});
    EXPECT_FALSE(bridge.hasRecovery());
    EXPECT_NE(bridge.recoveryPresenceDiagnostic().source, Diagnostic::Source::notObserved);
    EXPECT_EQ(bridge.recoveryPresenceDiagnostic(), bridge.switcher().recoveryPresenceDiagnostic());
}

TEST(ChatGPTDesktopAccountBridgeTests, AnAdmissionChangesWithARelaunchOfTheApplication) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    fixture.writeLogin("acct-old", "rt_old", runtime.clock.wallNow());
    ChatGPTDesktopAccountBridge bridge(fixture.options(runtime.clock), &runtime.runtime);
    runtime.runUntilIdle();
    const auto launch = [&] {
        fixture.clearControl("report");
        ASSERT_FALSE(testing::driveVoid(runtime, bridge.processHost().launch()).error) << "launch failed";
        ASSERT_TRUE(testing::waitForReport(fixture, "ready"));
    };

    // As the controller reviews: under a prepared read qualification.
    const auto admit = [&] {
        const auto scope = bridge.beginReadQualification();
        EXPECT_FALSE(testing::driveVoid(runtime, bridge.prepareAccessQualification()).error);
        auto admission = bridge.authorizationUpdateAdmission("review");
        bridge.endReadQualification(scope);
        return admission;
    };

    launch();
    const auto first = admit();
    ASSERT_EQ(first.hostInstances.size(), 1u);
    EXPECT_EQ(first.hostInstances.front().canonicalBundle, fixture.bundle());
    EXPECT_TRUE(first.accessDescriptor.has_value());
    EXPECT_EQ(admit(), first) << "nothing changed in between";

    ASSERT_FALSE(testing::driveVoid(runtime, bridge.processHost().quitNormally()).error) << "quit failed";
    const auto stopped = admit();
    EXPECT_TRUE(stopped.hostInstances.empty());
    EXPECT_NE(stopped, first);
    EXPECT_EQ(stopped.source, first.source);

    launch();
    const auto relaunched = admit();
    ASSERT_EQ(relaunched.hostInstances.size(), 1u);
    EXPECT_NE(relaunched, first) << "another process, another launch";
    EXPECT_EQ(relaunched.source, first.source);
    EXPECT_EQ(relaunched.accessDescriptor, first.accessDescriptor);

    // Exclusive first: while this instance holds the host, another one is
    // refused before the engine is asked.
    ChatGPTDesktopAccountBridge other(fixture.options(runtime.clock), &runtime.runtime);
    EXPECT_EQ(switchCaseOf([&] { other.authorizationUpdateAdmission("review"); }), DesktopSwitchError::Case::busy);
    testing::stopFixtureProcesses(fixture.bundle());
}

TEST(ChatGPTDesktopAccountBridgeTests, TheEngineOperationsPassThroughTheInterface) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    ChatGPTDesktopAccountBridge concrete(fixture.options(runtime.clock), &runtime.runtime);
    ChatGPTDesktopBridging& bridge = concrete;
    EXPECT_FALSE(bridge.currentAccessHandoffSnapshot().has_value());
    EXPECT_FALSE(bridge.replacementSnapshot().has_value());
    EXPECT_FALSE(bridge.settledOutcome().has_value());
    EXPECT_FALSE(bridge.ordinaryFinalizationWitness().has_value());
    EXPECT_FALSE(bridge.ordinaryRemovalWitness("account", "user").has_value());
    EXPECT_FALSE(bridge.isRunning());
    EXPECT_FALSE(bridge.isOpeningApplication());
    bool ran = false;
    bridge.withNoOwnedAccountRecoveryArtifacts("account", "user", [&](const std::function<void()>& revalidate) {
        revalidate();
        ran = true;
    });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace tessory::app

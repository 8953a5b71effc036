#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using storage::DesktopSwitchError;

std::optional<DesktopSwitchError::Code> switchCaseOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    } catch (...) {
    }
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
            EXPECT_EQ(error, DesktopSwitchError::Code::unsupportedConfiguration) << name;
        } else {
            EXPECT_NE(error, DesktopSwitchError::Code::unsupportedConfiguration) << name;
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
    EXPECT_EQ(switchCaseOf([&] { other.ensureExclusiveHostMutation(); }), DesktopSwitchError::Code::busy);
}

} // namespace
} // namespace tessory::app

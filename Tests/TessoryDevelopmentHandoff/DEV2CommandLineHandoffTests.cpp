// The handoff where no desktop application is installed: the command-line
// host stands in, nothing is quit or launched, and the real Codex command
// line reads the login written. A command-line session on the home, or a
// lock on "auth.lock" held by another process, refuses the handoff at once
// with nothing written. The census sees only the processes the test starts.

#include "DEV2HandoffTestSupport.hpp"

#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"
#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "../App/CodexAccounts/host/CommandLineSessionFixture.hpp"

#include <gtest/gtest.h>

namespace tessory::dev2::testing {
namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;

struct CommandLineHandoff {
    DEV2World world;
    tessory::testing::TemporaryDirectory data{"tessory-dev2-cli-data"};
    std::shared_ptr<app::CodexCommandLineHost> host;
    std::unique_ptr<DEV2CurrentAccessHandoff> handoff;

    CommandLineHandoff() {
        world.host->stop();
        app::ChatGPTDesktopProcessOptions options;
        options.home = world.sandbox.codex;
        options.search.dataFolders = {data.path()};
        options.clock = &world.runtime.clock;
        options.exclusiveInstance = std::make_shared<app::DesktopExclusiveInstance>(world.sandbox.home / "host.lock");
        options.commandLineSessions = app::testing::ownProcessesCensus();
        host = std::make_shared<app::CodexCommandLineHost>(options);
        handoff = std::make_unique<DEV2CurrentAccessHandoff>(host, world.options());
    }

    platform::Task<DEV2HostPending> perform(const platform::Uuid& operation) {
        return handoff->perform(world.scope, world.source, operation, world.target("acct-target"),
                                world.proof(operation), true, [](auto&&...) {},
                                [](DEV2HostBarrier) -> platform::Task<void> { co_return; });
    }

    // Nothing of the handoff in the home, and the login as it was.
    void expectUntouched() {
        EXPECT_EQ(world.read(world.auth()), world.authText("acct-before", "rt_before"));
        EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
    }
};

TEST(DEV2CommandLineHandoffTests, ARunningSessionOrAHeldCredentialLockRefusesAtOnce) {
    {
        CommandLineHandoff cli;
        app::testing::CommandLineSessionFixture session(cli.world.sandbox.home / "bin", "codex",
                                                        {{"HOME", cli.world.sandbox.home.native()}});
        EXPECT_EQ(cli.world.failure(cli.perform(platform::Uuid::random())), Code::commandLineRunning);
        cli.expectUntouched();
        EXPECT_FALSE(std::filesystem::exists(cli.world.sandbox.codex / ".tessory-dev2-handoff"));
    }
    {
        CommandLineHandoff cli;
        storage::testing::ForkedLockHolder holder(cli.world.sandbox.codex / "auth.lock", true);
        ASSERT_TRUE(holder.locked());
        EXPECT_EQ(cli.world.failure(cli.perform(platform::Uuid::random())), Code::busy);
        cli.expectUntouched();
    }
}

#if defined(TESSORY_CODEX_CLI) && defined(TESSORY_NODE)

std::string codexLoginStatus(const std::filesystem::path& userHome) {
    platform::ProcessRequest request;
    request.executable = TESSORY_NODE;
    request.arguments = {TESSORY_CODEX_CLI, "login", "status"};
    request.environment = {{"HOME", userHome.string()}, {"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}};
    request.timeout = std::chrono::minutes(2);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    return std::string(result.standardOutput.begin(), result.standardOutput.end()) +
        std::string(result.standardError.begin(), result.standardError.end());
}

TEST(DEV2CommandLineHandoffTests, TheCommandLineReadsTheLoginHandedOverAndNothingRuns) {
    CommandLineHandoff cli;
    const auto record = cli.world.run(cli.perform(platform::Uuid::random()));
    EXPECT_EQ(record.stage, DEV2HostStage::launched);
    EXPECT_FALSE(record.launchedInstanceDigest);
    EXPECT_EQ(cli.world.read(cli.world.auth()), cli.world.targetCredential("acct-target"));
    EXPECT_FALSE(cli.world.pendingText(cli.world.ownedLeaf()));
    const auto status = codexLoginStatus(cli.world.sandbox.home);
    EXPECT_NE(status.find("Logged in using ChatGPT"), std::string::npos) << status;
}

#endif

} // namespace
} // namespace tessory::dev2::testing

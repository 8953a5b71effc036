// The command line's login, observed and imported by a whole controller: the
// test writes an "auth.json" in the command line's own shape into a private
// Codex home; the desktop bridge's candidate and grant reads are the real
// bridge's over that home, the observation of the command line names the
// file's account. The account appears once in the published list, and stays
// once after a second observation and after a restart.

#include "App/AccountController/support/HarnessController.hpp"
#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccountController;

// After the file's last refresh (2025-01-02), as the command line's clock was.
constexpr std::chrono::seconds kWall{1'780'000'000};

class WholeCLIImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.runtime.setWall(platform::WallTime(kWall));
        codexHome = std::filesystem::canonical(root.path()) / "home/.codex";
        std::filesystem::create_directories(codexHome);
        std::filesystem::permissions(codexHome.parent_path(), std::filesystem::perms::owner_all);
        std::filesystem::permissions(codexHome, std::filesystem::perms::owner_all);

        login.accountID = "acct-cli-workspace";
        login.userID = "user-cli-person";
        login.email = "cli.person@example.com";
        login.name = "CLI Person";
        login.subject = "auth0|cli-person";
        login.refreshToken = "rt_cli_0123456789abcdefREFRESH";
        login.expiry = std::chrono::duration<double>(kWall + std::chrono::days(30)).count();
        writeAuthFile(login.authFile());

        harness.desktop->script.isRunning.returns(true);
        // The real bridge reads the Codex home; the fake answers with it.
        app::ChatGPTDesktopProcessOptions options;
        options.home = codexHome;
        options.clock = &harness.runtime.clock;
        options.environment = [] { return app::DesktopEnvironment{{"PATH", "/usr/bin:/bin"}}; };
        options.managedConfigurationFolder = root.path() / "etc-codex";
        options.exclusiveInstance = std::make_shared<app::DesktopExclusiveInstance>(root.path() / "host.lock");
        options.diagnostics = storage::ProductDiagnostics::create(16, 1024, harness.runtime.clock);
        bridge = std::make_unique<app::ChatGPTDesktopAccountBridge>(options, &harness.runtime.runtime);
        harness.desktop->script.cliLoginCandidate.calls([this] { return bridge->cliLoginCandidate(); });
        harness.desktop->script.grantForAllowedCLICandidate.calls(
            [this](const storage::DesktopLoginCandidate& candidate) {
                return bridge->grantForAllowedCLICandidate(candidate);
            });

        // The service knows the login: its proof and every quota read name it.
        app::ZudoRerazUsage usage;
        usage.account_id = login.accountID;
        usage.user_id = login.userID;
        usage.plan_type = "plus";
        harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(usage));
        harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    }

    void writeAuthFile(const nlohmann::json& auth) {
        const auto path = codexHome / "auth.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << auth.dump(2);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    std::shared_ptr<ZudoRerazAccountController> start() {
        auto controller = makeHarnessController(harness);
        controller->setEnabled(true);
        harness.drain();
        return controller;
    }

    // The command line reports the file's account, as its reader does now.
    void observeCommandLine() {
        boundary::CodexCLIAccountMetadata metadata;
        metadata.mode = boundary::CodexCLIAccountMetadata::Mode::chatGPT;
        metadata.email = login.email;
        metadata.plan = "plus";
        metadata.workspaceID = login.accountID;
        metadata.sourceInstance = sourceInstance;
        metadata.observedAt = platform::SwiftDate::fromSystemTime(harness.runtime.clock.wallNow());
        metadata.identitySource = boundary::CodexCLIAccountMetadata::IdentitySource::officialQuery;
        // The observation tick asks again within a minute.
        for (int tick = 0; tick < 70 && harness.cliReader->reads.pendingCount() == 0; ++tick)
            harness.runtime.advance(std::chrono::seconds(1));
        ASSERT_GT(harness.cliReader->reads.pendingCount(), 0u) << "the command line was never read";
        harness.cliReader->reads.complete(metadata);
        harness.drain();
    }

    std::size_t cardsOfTheLogin(const ZudoRerazAccountController& controller) const {
        const auto seat = login.account().seatID();
        return static_cast<std::size_t>(std::count_if(controller.state().accounts.begin(),
                                                      controller.state().accounts.end(),
                                                      [&](const auto& card) { return card.id == seat; }));
    }

    std::size_t storedAccounts() const { return harness.accounts->contents().accounts.size(); }

    ControllerHarness harness;
    TemporaryDirectory root{"tessory-whole-cli"};
    std::filesystem::path codexHome;
    TestLogin login;
    platform::Uuid sourceInstance = platform::Uuid::random();
    std::unique_ptr<app::ChatGPTDesktopAccountBridge> bridge;
};

TEST_F(WholeCLIImportTest, TheCommandLinesLoginAppearsOnceAlsoAfterASecondObservationAndARestart) {
    {
        auto controller = start();
        ASSERT_EQ(cardsOfTheLogin(*controller), 0u);

        observeCommandLine();
        EXPECT_EQ(cardsOfTheLogin(*controller), 1u) << controller->state().notice.value_or("(no notice)");
        ASSERT_EQ(storedAccounts(), 1u);
        const auto saved = harness.accounts->contents().accounts.at(login.account().seatID());
        EXPECT_EQ(saved.refreshToken, login.refreshToken);
        EXPECT_EQ(saved.accessToken, login.accessToken());

        // The command line still shows the same login a while later.
        harness.runtime.advance(std::chrono::seconds(5));
        observeCommandLine();
        EXPECT_EQ(cardsOfTheLogin(*controller), 1u);
        EXPECT_EQ(storedAccounts(), 1u);
        EXPECT_EQ(controller->state().accounts.size(), 1u);
    }

    harness.restart();
    auto restarted = start();
    EXPECT_EQ(cardsOfTheLogin(*restarted), 1u);
    observeCommandLine();
    EXPECT_EQ(cardsOfTheLogin(*restarted), 1u);
    EXPECT_EQ(restarted->state().accounts.size(), 1u);
    EXPECT_EQ(storedAccounts(), 1u);
}

// Where the command line is the host, its login is the one in use whether or
// not a program runs: it is read and its saved card is the current one. A
// desktop application that is not running leaves the login unread.
struct LoginHostCase {
    const char* name;
    app::DesktopHostKind host;
    bool running;
    bool current;
};

class WholeLoginHostTest : public WholeCLIImportTest, public ::testing::WithParamInterface<LoginHostCase> {
protected:
    // The default identity reader: what the application reads the login with.
    std::shared_ptr<FakeDefaultCLIIdentityReader> identityReader = std::make_shared<FakeDefaultCLIIdentityReader>();
};

TEST_P(WholeLoginHostTest, TheHostsLoginIsReadAndItsSavedCardIsCurrentOnlyWhileTheHostIsLive) {
    const auto& c = GetParam();
    harness.accounts->put(login.account());
    harness.desktop->script.hostKind.returns(c.host);
    harness.desktop->script.isRunning.returns(c.running);
    auto controller = makeHarnessController(harness, HarnessControllerOptions{.cliReader = identityReader});
    controller->setEnabled(true);
    harness.drain();
    ASSERT_EQ(cardsOfTheLogin(*controller), 1u);
    EXPECT_EQ(controller->state().loginHostIsCommandLine, c.host == app::DesktopHostKind::commandLine);

    // The command line names the file's account, verified, as its reader does.
    for (int tick = 0; tick < 10 && identityReader->reads.pendingCount() == 0; ++tick)
        harness.runtime.advance(std::chrono::seconds(1));
    if (!c.current) {
        EXPECT_EQ(identityReader->reads.startedCount(), 0u) << "a closed application's login was read";
        EXPECT_EQ(controller->state().currentDisplayMatchedSeatID(), std::nullopt);
        return;
    }
    ASSERT_GT(identityReader->reads.pendingCount(), 0u) << "the login was never read";
    boundary::CodexCLIAccountMetadata metadata;
    metadata.mode = boundary::CodexCLIAccountMetadata::Mode::chatGPT;
    metadata.email = login.email;
    metadata.workspaceID = login.accountID;
    metadata.verifiedUserID = login.userID;
    metadata.workspaceVerified = true;
    metadata.identitySource = boundary::CodexCLIAccountMetadata::IdentitySource::defaultCLIFile;
    metadata.observedAt = platform::SwiftDate::fromSystemTime(harness.runtime.clock.wallNow());
    identityReader->reads.complete(metadata);
    harness.drain();
    EXPECT_EQ(controller->state().currentDisplayMatchedSeatID(), login.account().seatID());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, WholeLoginHostTest,
    ::testing::Values(LoginHostCase{"commandLineHost", app::DesktopHostKind::commandLine, false, true},
                      LoginHostCase{"desktopApplicationRunning", app::DesktopHostKind::desktopApplication, true, true},
                      LoginHostCase{"desktopApplicationClosed", app::DesktopHostKind::desktopApplication, false,
                                    false}),
    [](const ::testing::TestParamInfo<LoginHostCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing

// The command line's login as the automatic import takes it: an "auth.json"
// written in the command line's own shape into a private Codex home, read
// through the desktop bridge, becomes exactly one account with the file's
// identity and tokens, and a second reading of the same file names the same
// seat (so once saved, it is not imported again).

#include "AccountController/loginobservation/LoginObservationDecisions.hpp"
#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

class CommandLineLoginImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // After the file's last refresh (2025-01-02), as the command line's clock was.
        runtime.clock.setWall(platform::WallTime(std::chrono::seconds(1'780'000'000)));
        home = std::filesystem::canonical(root.path()) / "home/.codex";
        std::filesystem::create_directories(home);
        std::filesystem::permissions(home.parent_path(), std::filesystem::perms::owner_all);
        std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    }

    void writeAuthFile(const nlohmann::json& auth) {
        const auto path = home / "auth.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << auth.dump(2);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    std::unique_ptr<ChatGPTDesktopAccountBridge> bridge() {
        ChatGPTDesktopProcessOptions options;
        options.home = home;
        options.clock = &runtime.clock;
        options.environment = [] { return DesktopEnvironment{{"PATH", "/usr/bin:/bin"}}; };
        options.managedConfigurationFolder = root.path() / "etc-codex";
        options.exclusiveInstance = std::make_shared<DesktopExclusiveInstance>(root.path() / "host.lock");
        options.diagnostics = storage::ProductDiagnostics::create(16, 1024, runtime.clock);
        return std::make_unique<ChatGPTDesktopAccountBridge>(options, &runtime.runtime);
    }

    // A login valid for an hour after the runtime's clock.
    testing::TestLogin freshLogin() const {
        testing::TestLogin login;
        login.expiry = std::chrono::duration<double>(runtime.clock.wallNow().time_since_epoch()).count() + 3600;
        return login;
    }

    testing::TemporaryDirectory root{"tessory-cli-login"};
    std::filesystem::path home;
    platform::ManualTaskRuntime runtime;
};

TEST_F(CommandLineLoginImportTest, TheCommandLinesAuthFileBecomesOneAccount) {
    const auto login = freshLogin();
    writeAuthFile(login.authFile());

    auto desktop = bridge();
    const auto candidate = desktop->cliLoginCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->accountID, login.accountID);
    EXPECT_EQ(candidate->userID, login.userID);

    const auto account = accountFromCachedLogin(desktop->grantForAllowedCLICandidate(*candidate));
    EXPECT_EQ(account.accountID, login.accountID);
    EXPECT_EQ(account.userID, login.userID);
    EXPECT_EQ(account.accessToken, login.accessToken());
    EXPECT_EQ(account.refreshToken, login.refreshToken);
    EXPECT_EQ(account.idToken, login.idToken());
    EXPECT_EQ(account.name, login.name);
    EXPECT_FALSE(account.queueBindingID);
    ASSERT_TRUE(account.sourceLastRefreshAt);

    // The same file read again is the same seat: one account, not two.
    const auto again = desktop->cliLoginCandidate();
    ASSERT_TRUE(again);
    EXPECT_EQ(accountFromCachedLogin(desktop->grantForAllowedCLICandidate(*again)).seatID(), account.seatID());

    // Another login in the file is another seat.
    auto other = freshLogin();
    other.accountID = "acct-other";
    other.userID = "user-other";
    writeAuthFile(other.authFile());
    const auto changed = desktop->cliLoginCandidate();
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->userID, candidate->userID);
}

} // namespace
} // namespace tessory::app

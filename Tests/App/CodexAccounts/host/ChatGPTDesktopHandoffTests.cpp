// The current-access handoff end to end through the account bridge, against
// the stand-in desktop application: the running copy is stopped, the chosen
// login written into the Codex home and a new copy started that reads it.

#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"

#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using storage::DesktopCurrentAccessCheckpoint;
using storage::DesktopCurrentAccessSnapshot;

TEST(ChatGPTDesktopHandoffTests, TheApplicationIsRestartedOnTheChosenLogin) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    const auto now = runtime.clock.wallNow();
    fixture.writeLogin("acct-old", "rt_old", now);
    ChatGPTDesktopAccountBridge bridge(fixture.options(runtime.clock), &runtime.runtime);
    runtime.runUntilIdle();
    EXPECT_EQ(bridge.switcher().hostTeamIdentifier(), fixture.pins().team);

    ASSERT_FALSE(testing::driveVoid(runtime, bridge.processHost().launch()).error) << "launch failed";
    ASSERT_TRUE(testing::waitForReport(fixture, "ready"));
    const auto before = bridge.processHost().currentAccessInstances();
    ASSERT_EQ(before.size(), 1u);

    bridge.beginAccessSwitchQualification();
    ASSERT_FALSE(testing::driveVoid(runtime, bridge.prepareAccessQualification()).error);
    const auto admission =
        bridge.currentAccessHandoffAdmission(std::string(storage::DesktopAccountSwitcher::kStableOwner));
    ASSERT_TRUE(admission.grant);
    EXPECT_EQ(admission.grant->accountID, "acct-old");

    const auto targetText = testing::DesktopHostFixture::loginText("acct-new", "rt_new", now);
    const auto grant = storage::DesktopLoginGrant::decodeAuth(platform::toBytes(targetText));
    const storage::DesktopReplacementOperation operation{platform::Uuid::random(), platform::Uuid::random(),
                                                         grant.accountID, grant.userID};
    storage::DesktopCurrentAccessProof proof;
    proof.operationID = operation.id;
    proof.verifiedAt = now;
    proof.validUntil = now + std::chrono::seconds(120);
    proof.accessExpiresAt = now + std::chrono::seconds(3600);
    proof.intentStartedAt = now;
    proof.intentStartedUptime = std::chrono::duration<double>(runtime.clock.uptime()).count();
    const storage::DesktopCurrentAccessTarget target(grant, now - std::chrono::seconds(10));
    const auto written = platform::toString(target.authData(now, true));

    std::vector<DesktopCurrentAccessCheckpoint> checkpoints;
    fixture.clearControl("report");
    ChatGPTDesktopBridging& bridging = bridge;
    const auto handed = testing::drive(
        runtime,
        bridging.handoffCurrentAccess(
            operation, target, proof, admission, std::nullopt,
            [&](const std::optional<DesktopCurrentAccessSnapshot>&, DesktopCurrentAccessCheckpoint checkpoint) {
                if (checkpoint != DesktopCurrentAccessCheckpoint::checking) checkpoints.push_back(checkpoint);
            },
            [](const std::optional<storage::DesktopLoginGrant>&, const std::optional<platform::WallTime>&) {}));
    bridge.endAccessSwitchQualification();
    ASSERT_FALSE(handed.error) << "the handoff failed";
    EXPECT_EQ(handed.value->stage, DesktopCurrentAccessSnapshot::Stage::launched);

    // The stopped copy is gone, a new one runs and read the chosen login.
    const auto after = bridge.processHost().currentAccessInstances();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before.front());
    EXPECT_TRUE(testing::waitForReport(fixture, "ready"));
    EXPECT_NE(fixture.report().find("auth " + written), std::string::npos) << fixture.report();
    EXPECT_EQ(checkpoints.front(), DesktopCurrentAccessCheckpoint::beforeQuit);
    EXPECT_EQ(checkpoints.back(), DesktopCurrentAccessCheckpoint::launched);

    bridging.acknowledgeCurrentAccess(*handed.value, std::nullopt);
    EXPECT_FALSE(bridging.currentAccessHandoffSnapshot().has_value());
    testing::stopFixtureProcesses(fixture.bundle());
}

} // namespace
} // namespace tessory::app

// The desktop switch through the whole controller over the real switcher and
// host and the stand-in desktop application: a click ends with the chosen
// login in "auth.json", the application relaunched on it and every journal
// settled; a switch killed at any of its durable steps leaves one of the two
// logins, and after a restart the next click ends on the chosen one (a
// journal the killed switch left behind its relaunch waits for the recovery,
// and the published state says so); and a settlement whose preference
// clearing does not stick puts back what the rules say.

#include "App/AccountController/settlement/SettlementTestSupport.hpp"
#include "App/AccountController/whole/WholeSwitchFixture.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tessory::testing {
namespace {

using Phase = app::ZudoRerazSurfaceState::Phase;

void answerReads(WholeSwitch& world) { answerReadsFor(world, world.target); }

constexpr std::string_view kLaunched = "CLI 登录信息已交接，ChatGPT 已启动；请核对其中的当前账号。";
constexpr std::string_view kReopened = "CLI 登录信息已交接，ChatGPT 已重新打开；请核对其中的当前账号。";
constexpr std::string_view kAlreadyCurrent = "当前桌面登录信息已对应此账号。";

std::vector<std::string> startedLines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while ((at = report.find("started ", at)) != std::string::npos) {
        const auto end = report.find('\n', at);
        lines.push_back(report.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST(WholeSwitchTests, AClickHandsTheChosenLoginToTheRelaunchedApplicationAndSettlesEveryJournal) {
    WholeSwitch world;
    answerReads(world);
    world.start();
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    const auto before = world.bridge->processHost().currentAccessInstances();
    ASSERT_EQ(before.size(), 1u);
    const auto seat = world.target.seatID();
    world.desktop.clearControl("report");

    world.controller->switchDesktopAccount(seat);
    ASSERT_EQ(world.controller->state().phase, Phase::switching) << world.controller->state().notice.value_or("");
    ASSERT_TRUE(world.runUntilIdle()) << "the switch did not end";

    const auto& state = world.controller->state();
    EXPECT_EQ(state.notice,
              std::optional<std::string>("CLI 登录信息已交接，ChatGPT 已重新打开；请核对其中的当前账号。"));
    // "auth.json" holds the chosen account's login.
    const auto grant = world.authGrant();
    ASSERT_TRUE(grant) << world.authText();
    EXPECT_EQ(*grant, world.target.loginGrant());
    // The running copy was quit and a new one started on the Codex home,
    // reading that login.
    const auto after = world.bridge->processHost().currentAccessInstances();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before.front());
    ASSERT_TRUE(app::testing::waitForReport(world.desktop, "ready"));
    const auto report = world.desktop.report();
    const auto started = startedLines(report);
    ASSERT_EQ(started.size(), 1u) << report;
    EXPECT_NE(started.front().find(" home=" + world.desktop.home().native()), std::string::npos) << report;
    EXPECT_NE(report.find("auth " + world.authText()), std::string::npos) << report;
    // Nothing of the switcher's is left to settle.
    EXPECT_FALSE(world.journalLeft());
    EXPECT_FALSE(world.bridge->currentAccessHandoffSnapshot());
    EXPECT_FALSE(world.bridge->hasRecovery());
    EXPECT_FALSE(state.desktopRecoveryAvailable);
    // The published state shows the new current account.
    EXPECT_EQ(state.selectedSeatID, seat);
    EXPECT_EQ(state.desktopPendingSeatID, seat);
    EXPECT_TRUE(state.verifiedSeatIDs.contains(seat));
    EXPECT_EQ(state.manualSwitchTargetSeatID, std::nullopt);
    auto& defaults = *world.harness.preferences.defaults();
    EXPECT_EQ(defaults.string("codexDisplaySeatID"), seat);
    const auto delegated = defaults.stringArray("codexDesktopDelegatedSeats").value_or(std::vector<std::string>{});
    EXPECT_NE(std::find(delegated.begin(), delegated.end(), seat), delegated.end());
}

// ---- a switch killed at each of its durable steps ----

TEST(WholeSwitchTests, ASwitchKilledAtEachDurableStepEndsOnTheChosenLoginAfterARestart) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
#if defined(__SANITIZE_THREAD__)
    // Each forked child runs a whole switch with the controller's worker
    // threads; ThreadSanitizer reports them as leaked when the child ends and
    // slows the switch past the child's limit.
    GTEST_SKIP() << "ThreadSanitizer does not support fork in a process with threads here: each killed switch "
                    "starts worker threads in its forked child; the sweep runs whole under ASan";
#endif
    KilledSwitch run(WholeSwitchHost::desktopApplication);
    run.prepare();
    const auto points = enumerateFaultPoints([&] { run.scenario(); });
    const auto steps = switchSteps(points);
    std::set<std::string> visited;
    for (const auto& step : steps) {
        const auto& name = step.name;
        SCOPED_TRACE("killed at \"" + name + "\" #" + std::to_string(step.occurrence));
        // "auth.json" holds one of the two logins, whole, after a restart.
        run.killAndRestart(step);
        if (::testing::Test::HasFatalFailure()) return;
        visited.insert(name);
        auto& world = *run.world;

        // The user clicks again: the switch ends on the chosen login with the
        // application running, and says so.
        world.controller->switchDesktopAccount(world.target.seatID());
        ASSERT_TRUE(world.runUntilIdle());
        const auto notice = world.controller->state().notice.value_or("");
        EXPECT_TRUE(notice == kLaunched || notice == kReopened || notice == kAlreadyCurrent) << notice;
        EXPECT_EQ(world.authGrant(), world.target.loginGrant());
        EXPECT_TRUE(world.bridge->isRunning());
        if (notice != kAlreadyCurrent) {
            // The new handoff settled what the killed one left.
            EXPECT_FALSE(world.journalLeft());
            EXPECT_FALSE(world.bridge->hasRecovery());
            EXPECT_EQ(world.controller->state().selectedSeatID, world.target.seatID());
            continue;
        }
        // The killed switch had launched the chosen login already. A journal
        // it left (stopped before its acknowledgement) stays for the
        // recovery, with the protection record, and the user is shown that a
        // recovery waits.
        const auto& state = world.controller->state();
        EXPECT_EQ(state.desktopRecoveryAvailable, world.journalLeft());
        if (world.journalLeft()) {
            EXPECT_GE(state.pendingImportCount, 1);
        }
    }
    for (const char* point : {"importStore.update", "switcher.handoff.host.quit", "switcher.handoff.save.prepared",
                              "switcher.handoff.save.writing", "switcher.handoff.auth.write",
                              "switcher.handoff.save.written", "switcher.handoff.host.launch",
                              "switcher.handoff.save.launched", "switcher.handoff.acknowledge.removeJournal"})
        EXPECT_TRUE(visited.contains(point)) << point;
}

// ---- a settlement step whose clearing does not stick ----
//
// A failing flush puts every cleared value back (the settlement's own tests).
// A flush that succeeds while a value it removed reads back again (another
// writer of the defaults) is a failure too, and then nothing is written back:
// the put-back only runs when every removed key reads as absent, so it never
// overwrites what that writer left.

struct ClearingThatDoesNotStick {
    const char* name;
    bool nonceStep; // else the pending-preference clearing
    std::string_view returningKey;
    std::vector<std::string_view> stayAbsent;
};

class SettlementClearingThatDoesNotStick : public ::testing::TestWithParam<ClearingThatDoesNotStick> {};

TEST_P(SettlementClearingThatDoesNotStick, FailsAsStorageAndPutsBackOnlyWhatTheRulesSay) {
    using namespace settlement;
    const auto& row = GetParam();
    SettlementWorld w;
    w.setPendingSwitch(binding(1), std::vector<std::string>{"retiring-seat"});
    std::optional<Value> returning;
    const auto arm = [&] { returning = w.defaults().object(row.returningKey); };
    (row.nonceStep ? w.beforeFinishMetadata : w.beforeFinalizePending) = arm;
    auto services = w.services();
    services.synchronizePreferences = [&, flush = w.preferences.commit()] {
        const bool flushed = flush();
        if (returning) w.defaults().set(row.returningKey, *returning);
        return flushed;
    };

    std::optional<Code> failure;
    try {
        app::completeOrdinaryDesktopHandoff(services, w.fields(), Outcome::completed, std::nullopt);
    } catch (const storage::DesktopSwitchError& error) {
        failure = error.errorCase();
    }

    ASSERT_TRUE(returning) << "the step ran without the key set";
    EXPECT_EQ(failure, Code::storage);
    EXPECT_EQ(w.defaults().object(row.returningKey), returning);
    for (const auto key : row.stayAbsent) EXPECT_FALSE(w.defaults().object(key)) << key;
    // The ownership commit before the clearing stands.
    EXPECT_EQ(w.desktop.desktopDelegatedSeats.count(w.seat), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    WholeSwitchTests, SettlementClearingThatDoesNotStick,
    ::testing::Values(
        ClearingThatDoesNotStick{
            "retiringSeatsReturn", false, app::kRetiringSeatsKey, {app::kPendingSeatKey, app::kPendingBindingKey}},
        ClearingThatDoesNotStick{
            "pendingSeatReturns", false, app::kPendingSeatKey, {app::kPendingBindingKey, app::kRetiringSeatsKey}},
        ClearingThatDoesNotStick{"nonceReturns",
                                 true,
                                 app::kOrdinaryFinalizationNonceKey,
                                 {app::kPendingSeatKey, app::kPendingBindingKey, app::kRetiringSeatsKey}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing

// Where a click on an account card goes, and whether a remembered click may
// still run: one table per decision, each row changing one fact of a
// controller that would otherwise let the click through.

#include "AccountController/switching/SwitchClickDecisions.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using app::SwitchClickAction;
using app::SwitchClickDecision;
using app::SwitchClickFacts;
using Phase = app::ZudoRerazSurfaceState::Phase;

const app::SeatID kSeatA = "seat-a";
const app::SeatID kSeatB = "seat-b";
const app::SeatID kSeatC = "seat-c";

SwitchClickFacts idleController() {
    SwitchClickFacts facts;
    facts.enabled = true;
    facts.seatSaved = true;
    facts.phase = Phase::idle;
    return facts;
}

// A switch to A runs and may still be cancelled.
SwitchClickFacts switchingToA() {
    auto facts = idleController();
    facts.desktopTaskRunning = true;
    facts.activeSwitchSeatID = kSeatA;
    facts.phase = Phase::switching;
    return facts;
}

struct ClickCase {
    const char* name;
    std::function<void(SwitchClickFacts&)> change;
    SwitchClickFacts (*base)();
    app::SeatID seat;
    SwitchClickDecision expected;
};

TEST(SwitchClickDecisions, EachGuardOfTheEntryDecidesInItsOrder) {
    const auto keep = [](SwitchClickFacts&) {};
    const std::vector<ClickCase> cases{
        {"idle controller switches", keep, idleController, kSeatB, {SwitchClickAction::continueToSwitch, true}},
        {"unresolved rebind refuses before anything",
         [](auto& f) {
             f.unresolvedRebind = true;
             f.enabled = false;
         },
         idleController,
         kSeatB,
         {SwitchClickAction::refuseUnresolvedRebind, false}},
        {"configuration selection ignores",
         [](auto& f) { f.configurationSelectionPresented = true; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"update review ignores",
         [](auto& f) { f.reviewingUpdateAccountRecovery = true; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"update installation ignores",
         [](auto& f) { f.updateInstallationLocked = true; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"disabled asks to finish input",
         [](auto& f) { f.enabled = false; },
         idleController,
         kSeatB,
         {SwitchClickAction::refuseUntilInputFinished, false}},
        {"open import form asks to finish input",
         [](auto& f) { f.importFormPresented = true; },
         idleController,
         kSeatB,
         {SwitchClickAction::refuseUntilInputFinished, false}},
        {"switching phase without task ignores and drops the queue",
         [](auto& f) { f.phase = Phase::switching; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"authorizing ignores and drops a stale queued click",
         [](auto& f) { f.phase = Phase::authorizing; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, true}},
        {"launch in progress ignores",
         [](auto& f) { f.appLaunchInProgress = true; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, true}},
        {"recovery review ignores",
         [](auto& f) { f.reviewingAccountRecovery = true; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, true}},
        {"refresh running remembers the click",
         [](auto& f) {
             f.phase = Phase::refreshing;
             f.refreshTaskRunning = true;
         },
         idleController,
         kSeatB,
         {SwitchClickAction::waitForRefresh, true}},
        {"refresh phase without a task ignores",
         [](auto& f) { f.phase = Phase::refreshing; },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, true}},
        {"second click on the remembered account ignores",
         [](auto& f) {
             f.phase = Phase::refreshing;
             f.refreshTaskRunning = true;
             f.pendingClickForSeat = true;
         },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, true}},
        {"refresh click on an unsaved account ignores",
         [](auto& f) {
             f.phase = Phase::refreshing;
             f.refreshTaskRunning = true;
             f.seatSaved = false;
         },
         idleController,
         kSeatB,
         {SwitchClickAction::ignore, true}},
        // While a switch to A runs.
        {"repeated click on the account being switched",
         keep,
         switchingToA,
         kSeatA,
         {SwitchClickAction::ignore, false}},
        {"another account queues", keep, switchingToA, kSeatB, {SwitchClickAction::queueBehindSwitch, false}},
        {"back to A drops the queued B",
         [](auto& f) { f.queuedSeatID = kSeatB; },
         switchingToA,
         kSeatA,
         {SwitchClickAction::returnToActiveSwitch, false}},
        {"back to A after its task was cancelled queues A",
         [](auto& f) {
             f.queuedSeatID = kSeatB;
             f.desktopTaskCancelled = true;
         },
         switchingToA,
         kSeatA,
         {SwitchClickAction::queueBehindSwitch, false}},
        {"repeated click on the queued account",
         [](auto& f) { f.queuedSeatID = kSeatB; },
         switchingToA,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"a third account replaces the queued one",
         [](auto& f) { f.queuedSeatID = kSeatB; },
         switchingToA,
         kSeatC,
         {SwitchClickAction::queueBehindSwitch, false}},
        {"the open of the application holds the task without a seat",
         [](auto& f) { f.activeSwitchSeatID.reset(); },
         switchingToA,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"deletion in progress ignores",
         [](auto& f) { f.deletionInProgress = true; },
         switchingToA,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"seat under rebind recovery ignores",
         [](auto& f) { f.seatInRebindRecovery = true; },
         switchingToA,
         kSeatB,
         {SwitchClickAction::ignore, false}},
        {"unsaved seat ignores",
         [](auto& f) { f.seatSaved = false; },
         switchingToA,
         kSeatB,
         {SwitchClickAction::ignore, false}},
    };
    for (const auto& row : cases) {
        auto facts = row.base();
        row.change(facts);
        EXPECT_EQ(app::decideSwitchClick(facts, row.seat), row.expected) << row.name;
    }
}

TEST(SwitchClickDecisions, AfterRestorationEveryFactMustStillAdmitTheSwitch) {
    EXPECT_TRUE(app::switchMayStartAfterRestoration(idleController()));
    const std::vector<std::function<void(SwitchClickFacts&)>> changes{
        [](auto& f) { f.enabled = false; },
        [](auto& f) { f.phase = Phase::refreshing; },
        [](auto& f) { f.appLaunchInProgress = true; },
        [](auto& f) { f.reviewingAccountRecovery = true; },
        [](auto& f) { f.desktopTaskRunning = true; },
        [](auto& f) { f.importFormPresented = true; },
        [](auto& f) { f.configurationSelectionPresented = true; },
        [](auto& f) { f.updateInstallationLocked = true; },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        auto facts = idleController();
        changes[index](facts);
        EXPECT_FALSE(app::switchMayStartAfterRestoration(facts)) << "change " << index;
    }
}

TEST(SwitchClickDecisions, OnlyAnAccountWithoutAnyOfTheThreeMarksIsALegacyReexport) {
    auto legacy = savedAccount(1);
    legacy.sourceLastRefreshAt.reset();
    legacy.requiresGrantVerification.reset();
    legacy.desktopOwnershipBindingID.reset();
    EXPECT_TRUE(app::isLegacyReexport(legacy));

    auto unverified = legacy;
    unverified.requiresGrantVerification = false;
    EXPECT_TRUE(app::isLegacyReexport(unverified));

    auto timed = legacy;
    timed.sourceLastRefreshAt = platform::SwiftDate{700'000'000};
    auto verifying = legacy;
    verifying.requiresGrantVerification = true;
    auto owned = legacy;
    owned.desktopOwnershipBindingID = platform::Uuid::random();
    for (const auto& account : {timed, verifying, owned}) EXPECT_FALSE(app::isLegacyReexport(account));
}

// ---- the queued click ----

app::DesktopClick queuedClick() {
    return app::DesktopClick{platform::Uuid::random(), kSeatB, platform::Uuid::random(), "primary", 1000};
}

app::QueuedClickReplayFacts replayableFacts(const app::DesktopClick& click) {
    app::QueuedClickReplayFacts facts;
    facts.enabled = true;
    facts.switcherHasRecovery = [] { return false; };
    facts.updateNamespace = click.namespace_;
    facts.uptime = click.uptime + 30;
    facts.savedBinding = click.binding;
    return facts;
}

TEST(SwitchClickDecisions, AQueuedClickRunsAgainOnlyWhileNothingRelevantChanged) {
    const auto click = queuedClick();
    EXPECT_TRUE(app::queuedClickMayReplay(click, replayableFacts(click)));

    struct Row {
        const char* name;
        std::function<void(app::QueuedClickReplayFacts&)> change;
        bool expected;
    };
    const std::vector<Row> rows{
        {"disabled", [](auto& f) { f.enabled = false; }, false},
        {"switch journal to recover", [](auto& f) { f.switcherHasRecovery = [] { return true; }; }, false},
        {"deletion", [](auto& f) { f.deletionInProgress = true; }, false},
        {"import form", [](auto& f) { f.importFormPresented = true; }, false},
        {"configuration selection", [](auto& f) { f.configurationSelectionPresented = true; }, false},
        {"update installation", [](auto& f) { f.updateInstallationLocked = true; }, false},
        {"another task", [](auto& f) { f.anyTaskRunning = true; }, false},
        {"rebind recovery", [](auto& f) { f.seatInRebindRecovery = true; }, false},
        {"namespace changed", [](auto& f) { f.updateNamespace = "other"; }, false},
        {"exactly 60 s of uptime", [&](auto& f) { f.uptime = click.uptime + 60; }, true},
        {"61 s of uptime", [&](auto& f) { f.uptime = click.uptime + 61; }, false},
        {"uptime went backwards", [&](auto& f) { f.uptime = click.uptime - 1; }, false},
        {"account rebound", [](auto& f) { f.savedBinding = platform::Uuid::random(); }, false},
        {"account gone", [](auto& f) { f.savedBinding.reset(); }, false},
    };
    for (const auto& row : rows) {
        auto facts = replayableFacts(click);
        row.change(facts);
        EXPECT_EQ(app::queuedClickMayReplay(click, facts), row.expected) << row.name;
    }

    auto unbound = click;
    unbound.binding.reset();
    auto facts = replayableFacts(unbound);
    facts.savedBinding.reset();
    EXPECT_TRUE(app::queuedClickMayReplay(unbound, facts)) << "both bindings absent count as equal";
}

TEST(SwitchClickDecisions, TheRecoveryQuestionIsAskedOnlyOfAnEnabledController) {
    const auto click = queuedClick();
    auto facts = replayableFacts(click);
    int asked = 0;
    facts.switcherHasRecovery = [&] {
        ++asked;
        return false;
    };
    facts.enabled = false;
    EXPECT_FALSE(app::queuedClickMayReplay(click, facts));
    EXPECT_EQ(asked, 0);
    facts.enabled = true;
    EXPECT_TRUE(app::queuedClickMayReplay(click, facts));
    EXPECT_EQ(asked, 1);
}

// ---- the click remembered during a refresh ----

struct PendingEnd {
    PendingEnd() {
        click.account = savedAccount(2);
        click.namespace_ = "primary";
        click.refresh = refresh;
        click.clickedAt = platform::WallTime(std::chrono::seconds(1'700'000'000));
        click.uptime = 500;

        facts.now = click.clickedAt + std::chrono::seconds(20);
        facts.uptime = click.uptime + 20;
        facts.saved = click.account;
        facts.enabled = true;
        facts.updateNamespace = "primary";
        facts.refreshGeneration = refresh;
        facts.endedRefresh = refresh;
        facts.phaseIsIdle = true;
    }

    platform::Uuid refresh = platform::Uuid::random();
    app::PendingSwitchClick click;
    app::PendingClickEndFacts facts;
};

TEST(SwitchClickDecisions, AClickRememberedDuringARefreshRunsOnlyWhenFreshAndIdle) {
    using End = app::PendingClickEnd;
    const PendingEnd fresh;
    EXPECT_EQ(app::decidePendingClickEnd(fresh.click, fresh.facts), End::replay);

    struct Row {
        const char* name;
        std::function<void(PendingEnd&)> change;
        End expected;
    };
    const std::vector<Row> rows{
        {"exactly 60 s on both clocks",
         [](auto& e) {
             e.facts.now = e.click.clickedAt + std::chrono::seconds(60);
             e.facts.uptime = e.click.uptime + 60;
         },
         End::replay},
        {"wall clock 61 s later", [](auto& e) { e.facts.now = e.click.clickedAt + std::chrono::seconds(61); },
         End::showChanged},
        {"wall clock set back", [](auto& e) { e.facts.now = e.click.clickedAt - std::chrono::seconds(1); },
         End::showChanged},
        {"uptime 61 s later", [](auto& e) { e.facts.uptime = e.click.uptime + 61; }, End::showChanged},
        {"account removed", [](auto& e) { e.facts.saved.reset(); }, End::showChanged},
        {"account rebound", [](auto& e) { e.facts.saved->queueBindingID = platform::Uuid::random(); },
         End::showChanged},
        {"another user on the seat", [](auto& e) { e.facts.saved->userID = "user-other"; }, End::showChanged},
        {"another workspace on the seat", [](auto& e) { e.facts.saved->accountID = "account-other"; },
         End::showChanged},
        {"namespace changed", [](auto& e) { e.facts.updateNamespace = "other"; }, End::showChanged},
        {"a new refresh run began", [](auto& e) { e.facts.refreshGeneration = platform::Uuid::random(); },
         End::showChanged},
        {"a refresh task still runs", [](auto& e) { e.facts.refreshTaskRunning = true; }, End::showChanged},
        {"import form open", [](auto& e) { e.facts.importFormPresented = true; }, End::showChanged},
        {"configuration selection", [](auto& e) { e.facts.configurationSelectionPresented = true; }, End::showChanged},
        {"update installation", [](auto& e) { e.facts.updateInstallationLocked = true; }, End::showChanged},
        {"a desktop task runs", [](auto& e) { e.facts.desktopTaskRunning = true; }, End::showChanged},
        {"not idle: nothing shown", [](auto& e) { e.facts.phaseIsIdle = false; }, End::silent},
        {"launching: nothing shown", [](auto& e) { e.facts.appLaunchInProgress = true; }, End::silent},
        {"reviewing: nothing shown", [](auto& e) { e.facts.reviewingAccountRecovery = true; }, End::silent},
        {"disabled: silent even when fresh", [](auto& e) { e.facts.enabled = false; }, End::silent},
    };
    for (const auto& row : rows) {
        PendingEnd end;
        row.change(end);
        EXPECT_EQ(app::decidePendingClickEnd(end.click, end.facts), row.expected) << row.name;
    }
}

} // namespace
} // namespace tessory::testing

// The guards of the panel's switch, the deadline the read timer aims at while
// the workspace grid is on screen, and whether a tick admits a pool read.

#include "AccountController/enablement/EnablementDecisions.hpp"

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using app::EnabledChangeGuards;
using app::EnabledChangeRefusal;
using app::ZudoRerazSurfaceState;
using Phase = ZudoRerazSurfaceState::Phase;

// Checks decisions that work on values handed to them, mostly through tables in which a case
// alters a good starting state and names the result. The refusal test counts calls to the
// switcher, since asking it is allowed only after the other guards have passed. The deadline test
// starts from a workspace that wants no early read, so a changed result comes from what the case
// set. The last two tests cover the admission of a tick, with the dates it sets, and the seat
// lookups over a list of accounts.
TEST(EnabledChangeRefusal, EachGuardRefusesInOrderAndTheSwitcherIsAskedLast) {
    struct Case {
        std::string name;
        std::function<void(EnabledChangeGuards&)> set;
        bool switcherRecovery;
        std::optional<EnabledChangeRefusal> refusal;
        bool switcherAsked;
    };
    // The order shows where two reasons hold at once. With the switcher also holding a recovery,
    // configuration selection and the published recovery still win, and the switcher is not asked;
    // the update lock wins over the switching phase.
    const std::vector<Case> cases = {
        {"nothing holds", [](EnabledChangeGuards&) {}, false, std::nullopt, true},
        {"configuration selection", [](EnabledChangeGuards& g) { g.configurationSelectionPresented = true; }, true,
         EnabledChangeRefusal::configurationSelectionPresented, false},
        {"update lock before busy phase",
         [](EnabledChangeGuards& g) {
             g.updateInstallationLocked = true;
             g.phase = Phase::switching;
         },
         false, EnabledChangeRefusal::updateInstallationLocked, false},
        {"switching", [](EnabledChangeGuards& g) { g.phase = Phase::switching; }, false,
         EnabledChangeRefusal::operationInProgress, false},
        {"refreshing", [](EnabledChangeGuards& g) { g.phase = Phase::refreshing; }, false,
         EnabledChangeRefusal::operationInProgress, false},
        {"launch", [](EnabledChangeGuards& g) { g.appLaunchInProgress = true; }, false,
         EnabledChangeRefusal::appLaunchInProgress, false},
        {"review", [](EnabledChangeGuards& g) { g.reviewingAccountRecovery = true; }, false,
         EnabledChangeRefusal::reviewingAccountRecovery, false},
        {"published recovery", [](EnabledChangeGuards& g) { g.desktopRecoveryAvailable = true; }, true,
         EnabledChangeRefusal::desktopRecoveryAvailable, false},
        {"switcher recovery", [](EnabledChangeGuards&) {}, true, EnabledChangeRefusal::switcherHoldsRecovery, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnabledChangeGuards guards;
        c.set(guards);
        // Counting the calls catches a switcher that is asked too early even where the refusal
        // itself comes out right.
        int asked = 0;
        const auto refusal = app::enabledChangeRefusal(guards, [&] {
            ++asked;
            return c.switcherRecovery;
        });
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(asked, c.switcherAsked ? 1 : 0);
    }
}

// Only the observation date can be absent; the quota text is filled in either way.
boundary::CodexAccountFacts card(const std::string& seat, std::optional<double> quotaObservedAt) {
    boundary::CodexAccountFacts facts;
    facts.id = seat;
    facts.remainingQuota = "50%";
    if (quotaObservedAt) facts.quotaObservedAt = platform::SwiftDate{*quotaObservedAt};
    return facts;
}

// The controller's values behind the deadline: the grid on screen, the
// feature enabled and idle, two cards with fresh quotas and healthy bindings.
struct Workspace {
    platform::WallTime now = platform::WallTime(std::chrono::seconds(1'800'000'000));
    // The latest answer the deadline can give: cases where nothing brings the read forward, or
    // something forbids it, end at these 50 s.
    platform::WallTime periodic = now + 50s;
    ZudoRerazSurfaceState state;
    std::map<std::string, platform::WallTime> retryDeadlines;
    // Must come after state and retryDeadlines, which it refers to: cases change those two later
    // and the deadline has to see it. For the same reason a copied Workspace would still look at
    // the original's state. With 20 s since the last admission, a read held to one per 60 s is due
    // in 40 s, and the minimum time as next attempt means no spacing applies.
    app::WorkspaceReadConditions conditions{
        .workspaceAccountGridVisible = true,
        .enabled = true,
        .state = state,
        .workspaceReadRetryDeadlines = retryDeadlines,
        .secondsSinceLastPoolAdmission = 20.0,
        .nextWorkspaceReadAttempt = platform::WallTime::min(),
    };

    Workspace() {
        // Observed at this very moment, so neither card's quota is stale unless a case changes it.
        const double fresh = platform::swiftDate(now).secondsSinceReferenceDate;
        state.loaded = true;
        state.accounts = {card("a", fresh), card("b", fresh)};
        state.healthyBindingSeatIDs = {"a", "b"};
    }

    platform::WallTime deadline() const { return app::workspacePoolReadDeadline(conditions, periodic, now); }
};

// An early read is wanted at some time, is moved back to the end of the spacing if that is later,
// and never goes past the periodic date.
TEST(WorkspacePoolReadDeadline, BringsTheReadForwardOnlyWhileTheGridIsVisibleAndTheControllerIdle) {
    struct Case {
        std::string name;
        std::function<void(Workspace&)> set;
        std::chrono::seconds fromNow;
    };
    const std::vector<Case> cases = {
        {"nothing wanted: the periodic date", [](Workspace&) {}, 50s},
        {"wake read: now", [](Workspace& w) { w.conditions.workspaceWakeReadPending = true; }, 0s},
        {"wake read within the spacing: the spacing's end",
         [](Workspace& w) {
             // The wake read wants 0 s, the spacing ends at 12 s, and the later of the two is
             // still before the periodic 50 s.
             w.conditions.workspaceWakeReadPending = true;
             w.conditions.nextWorkspaceReadAttempt = w.now + 12s;
         },
         12s},
        {"wake read past the periodic date: the periodic date",
         [](Workspace& w) {
             // Here the spacing ends at 55 s, past the periodic date, so the answer is cut to 50
             // s.
             w.conditions.workspaceWakeReadPending = true;
             w.conditions.nextWorkspaceReadAttempt = w.now + 55s;
         },
         50s},
        {"earliest retry deadline",
         [](Workspace& w) {
             // Both retry dates lie ahead of the periodic one, and the earlier of 30 s and 7 s is
             // taken.
             w.retryDeadlines = {{"a", w.now + 30s}, {"b", w.now + 7s}};
         },
         7s},
        {"wake read beats a retry deadline",
         [](Workspace& w) {
             w.retryDeadlines = {{"a", w.now + 30s}};
             w.conditions.workspaceWakeReadPending = true;
         },
         0s},
        {"a card without a quota: 60 s after the last admission",
         [](Workspace& w) { w.state.accounts.push_back(card("c", std::nullopt)); }, 40s},
        {"a card without a healthy binding, no admission yet: now",
         [](Workspace& w) {
             // Without an earlier admission there is no 60 s wait to sit out, so the read is due
             // now and not in 40 s.
             w.state.healthyBindingSeatIDs.erase("b");
             w.conditions.secondsSinceLastPoolAdmission.reset();
         },
         0s},
        {"an admission long ago: now",
         [](Workspace& w) {
             // The wait ended 540 s ago (60 - 600), but the deadline is held at now and does not
             // lie in the past.
             w.state.healthyBindingSeatIDs.erase("b");
             w.conditions.secondsSinceLastPoolAdmission = 600.0;
         },
         0s},
        {"a stale quota", [](Workspace& w) { w.state.accounts[0].quotaObservedAt = platform::SwiftDate{0}; }, 40s},
        {"a connection-failed card is passed over",
         [](Workspace& w) {
             // The missing binding alone would ask for a read at 40 s; the failed connection takes
             // the card out, which leaves the periodic date.
             w.state.healthyBindingSeatIDs.erase("b");
             w.state.connectionFailedSeatIDs.insert("b");
         },
         50s},
        {"grid hidden",
         [](Workspace& w) {
             // From here on each case also sets a wake read, which by itself would give 0 s. The
             // 50 s result thus shows that the condition blocks it, and not that no read was
             // wanted.
             w.conditions.workspaceAccountGridVisible = false;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"disabled",
         [](Workspace& w) {
             w.conditions.enabled = false;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"not loaded",
         [](Workspace& w) {
             w.state.loaded = false;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"no cards",
         [](Workspace& w) {
             w.state.accounts.clear();
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"refreshing",
         [](Workspace& w) {
             w.state.phase = Phase::refreshing;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"launch",
         [](Workspace& w) {
             w.state.appLaunchInProgress = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"recovery",
         [](Workspace& w) {
             w.state.desktopRecoveryAvailable = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"update lock",
         [](Workspace& w) {
             w.conditions.updateInstallationLocked = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"unresolved rebind",
         [](Workspace& w) {
             w.conditions.unresolvedRebind = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"deletion",
         [](Workspace& w) {
             w.conditions.deletionInProgress = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"queued card refresh",
         [](Workspace& w) {
             w.conditions.cardRefreshesQueued = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
        {"a task runs",
         [](Workspace& w) {
             w.conditions.taskRunning = true;
             w.conditions.workspaceWakeReadPending = true;
         },
         50s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the setters change it and leave nothing restored.
        Workspace workspace;
        c.set(workspace);
        EXPECT_EQ(workspace.deadline(), workspace.now + c.fromNow);
    }
}

TEST(AdmitScheduledPoolRead, ATickAtOrPastTheDeadlineSetsTheNextReadAndTheGridSpacing) {
    const platform::WallTime now(std::chrono::seconds(1'800'000'000));
    // One nanosecond before the deadline is still too early; a tick exactly on it is admitted.
    EXPECT_EQ(app::admitScheduledPoolRead(now + 1ns, now), std::nullopt);
    // The next regular read is 60 s away and the grid's spacing 15 s, both counted from the tick
    // and not from the deadline. A tick 5 s late therefore gives the same two dates.
    const app::PoolReadAdmission admitted{now + 60s, now + 15s};
    EXPECT_EQ(app::admitScheduledPoolRead(now, now), admitted);
    EXPECT_EQ(app::admitScheduledPoolRead(now - 5s, now), admitted);
}

TEST(RefreshTaskLookups, FindTheFirstAccountOfASeatAndAskWhetherASeatIsDelegated) {
    TestLogin ada;
    TestLogin grace;
    grace.accountID = "acct-grace";
    grace.userID = "user-grace";
    app::ZudoRerazAccount first = ada.account();
    app::ZudoRerazAccount second = ada.account();
    // Both copies come from one login and share its seat, so the name is what tells which of them
    // the lookup returned.
    second.name = "second copy";
    const std::vector<app::ZudoRerazAccount> accounts = {first, second, grace.account()};
    const std::string adaSeat = first.seatID();
    const std::string graceSeat = grace.account().seatID();

    ASSERT_TRUE(app::accountWithSeat(accounts, adaSeat));
    EXPECT_EQ(app::accountWithSeat(accounts, adaSeat)->name, first.name);
    EXPECT_EQ(app::accountWithSeat(accounts, graceSeat)->userID, "user-grace");
    EXPECT_FALSE(app::accountWithSeat(accounts, "unknown"));

    // Delegation is decided by the caller's predicate on the account, so a seat has to be found in
    // the list before it can count.
    const auto delegated = [&](const app::ZudoRerazAccount& account) { return account.userID == "user-grace"; };
    struct Case {
        std::vector<std::string> seats;
        bool any;
    };
    // No seats gives false, an unknown seat is passed over without counting as delegated, and one
    // delegated seat is enough even when it comes after another that is not.
    const std::vector<Case> cases = {
        {{}, false},         {{adaSeat}, false}, {{"unknown", adaSeat}, false}, {{adaSeat, graceSeat}, true},
        {{graceSeat}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(app::anySeatDelegated(c.seats, accounts, delegated), c.any);
}

} // namespace
} // namespace tessory::testing

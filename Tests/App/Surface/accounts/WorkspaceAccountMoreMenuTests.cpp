// The workspace header's "more" menu and the recovery review it opens. The
// faults they catch: a menu usable while the account navigation is busy or an
// update installs, a review entry offered without a held operation or usable
// while the controller works, an action that starts work enabled while the
// controller is busy, the host section shown when the desktop login is
// already confirmed or the application is closed, a quota refresh taken for
// busy navigation, and an explanation that hides a review's result.

#include "Surface/accounts/AccountPanelRules.hpp"
#include "Surface/accounts/WorkspaceAccountMoreMenu.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using Phase = ZudoRerazSurfaceState::Phase;
using Entry = WorkspaceAccountMoreMenu::Entry;

ZudoRerazSurfaceState idleStateWorkspaceAccountMoreMenu() {
    ZudoRerazSurfaceState state;
    state.loaded = true;
    return state;
}

TEST(WorkspaceAccountMoreMenuTests, NavigationIsBusyForEveryOperationButAQuotaRefresh) {
    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&)> setup;
        bool busy;
    };
    const std::vector<Case> cases{
        {"idle", [](auto&) {}, false},
        {"refreshing", [](auto& s) { s.phase = Phase::refreshing; }, false},
        {"authorizing", [](auto& s) { s.phase = Phase::authorizing; }, true},
        {"importing", [](auto& s) { s.phase = Phase::importing; }, true},
        {"switching", [](auto& s) { s.phase = Phase::switching; }, true},
        {"launching", [](auto& s) { s.appLaunchInProgress = true; }, true},
        {"reviewing", [](auto& s) { s.reviewingAccountRecovery = true; }, true},
        {"refreshing while launching", [](auto& s) {
             s.phase = Phase::refreshing;
             s.appLaunchInProgress = true;
         }, true},
        {"refreshing while reviewing", [](auto& s) {
             s.phase = Phase::refreshing;
             s.reviewingAccountRecovery = true;
         }, true},
    };
    for (const auto& test : cases) {
        auto state = idleStateWorkspaceAccountMoreMenu();
        test.setup(state);
        EXPECT_EQ(workspaceAccountNavigationBusy(state), test.busy) << test.name;
    }
}

TEST(WorkspaceAccountMoreMenuTests, TheMenuOffersItsEntriesWithTheirGuards) {
    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&, WorkspaceAccountMoreMenuFacts&)> setup;
        bool disabled;
        std::vector<Entry> entries;
        std::vector<bool> entriesDisabled;
        bool hostSection;
    };
    const std::vector<Entry> plain{Entry::manage, Entry::openDesktopApplication};
    const std::vector<Case> cases{
        {"idle", [](auto&, auto&) {}, false, plain, {false, false}, false},
        {"a held operation", [](auto& s, auto&) { s.desktopRecoveryAvailable = true; }, false,
         {Entry::reviewAccountOperation, Entry::manage, Entry::openDesktopApplication}, {false, false, false}, false},
        {"a held operation while refreshing", [](auto& s, auto&) {
             s.desktopRecoveryAvailable = true;
             s.phase = Phase::refreshing;
         }, false, {Entry::reviewAccountOperation, Entry::manage, Entry::openDesktopApplication}, {true, false, true},
         false},
        {"imports to save again", [](auto& s, auto&) { s.pendingImportRetryCount = 2; }, false,
         {Entry::manage, Entry::openDesktopApplication, Entry::retrySave}, {false, false, false}, false},
        {"imports to save again while launching", [](auto& s, auto&) {
             s.pendingImportRetryCount = 1;
             s.appLaunchInProgress = true;
         }, true, {Entry::manage, Entry::openDesktopApplication, Entry::retrySave}, {false, true, true}, false},
        {"imports to save again while a note's edit holds the panel", [](auto& s, auto& f) {
             s.pendingImportRetryCount = 1;
             f.departureBlocked = true;
         }, false, {Entry::manage, Entry::openDesktopApplication, Entry::retrySave}, {false, false, true}, false},
        {"switching", [](auto& s, auto&) { s.phase = Phase::switching; }, true, plain, {false, true}, false},
        {"an update installs", [](auto&, auto& f) { f.updateInstallationLocked = true; }, true, plain, {false, false},
         false},
        {"the arrangement is unlocked", [](auto&, auto& f) { f.arrangementUnlocked = true; }, true, plain,
         {false, false}, false},
        {"the host runs with an unconfirmed login", [](auto& s, auto&) { s.desktopHostIsRunning = true; }, false, plain,
         {false, false}, true},
        {"the host runs with the login confirmed", [](auto& s, auto&) {
             s.desktopHostIsRunning = true;
             s.usesDefaultCLIIdentity = true;
             s.cliDisplayMatch = boundary::CodexCLIAccountDisplayMatchResult::matched("A");
         }, false, plain, {false, false}, false},
        {"the host is closed", [](auto& s, auto&) { s.desktopHostIsRunning = false; }, false, plain, {false, false},
         false},
        {"nothing known of the host", [](auto& s, auto&) { s.desktopHostIsRunning.reset(); }, false, plain,
         {false, false}, false},
    };
    for (const auto& test : cases) {
        auto state = idleStateWorkspaceAccountMoreMenu();
        WorkspaceAccountMoreMenuFacts facts;
        facts.observationHint = "hint";
        test.setup(state, facts);
        const auto menu = workspaceAccountMoreMenu(state, facts);
        EXPECT_EQ(menu.disabled, test.disabled) << test.name;
        std::vector<Entry> entries;
        std::vector<bool> disabled;
        for (const auto& item : menu.items) {
            entries.push_back(item.entry);
            disabled.push_back(item.disabled);
        }
        EXPECT_EQ(entries, test.entries) << test.name;
        EXPECT_EQ(disabled, test.entriesDisabled) << test.name;
        EXPECT_EQ(menu.hostSection.has_value(), test.hostSection) << test.name;
        if (menu.hostSection) {
            EXPECT_EQ(menu.hostSection->first, "在 ChatGPT 头像菜单核对账号与工作区") << test.name;
            EXPECT_EQ(menu.hostSection->second, "hint") << test.name;
        }
    }
}

// The entries that start an operation of their own ("打开 ChatGPT" and
// "重试保存") clear the switch the header shows; "管理" and the review open
// views and leave it.
TEST(WorkspaceAccountMoreMenuTests, TheEntriesThatStartAnOperationClearTheSwitchTarget) {
    auto state = idleStateWorkspaceAccountMoreMenu();
    state.desktopRecoveryAvailable = true;
    state.pendingImportRetryCount = 1;
    const auto menu = workspaceAccountMoreMenu(state, {});
    std::vector<std::pair<Entry, bool>> clears;
    for (const auto& item : menu.items) clears.emplace_back(item.entry, item.clearsSwitchTarget);
    EXPECT_EQ(clears, (std::vector<std::pair<Entry, bool>>{{Entry::reviewAccountOperation, false},
                                                          {Entry::manage, false},
                                                          {Entry::openDesktopApplication, true},
                                                          {Entry::retrySave, true}}));
}

TEST(WorkspaceAccountMoreMenuTests, TheCommandLineHostOffersNoApplicationToOpen) {
    ZudoRerazSurfaceState state;
    state.desktopHostIsRunning = true;
    const auto ids = [](const WorkspaceAccountMoreMenu& menu) {
        std::vector<std::string> found;
        for (const auto& item : menu.items) found.push_back(item.id);
        return found;
    };
    WorkspaceAccountMoreMenuFacts facts;
    EXPECT_EQ(ids(workspaceAccountMoreMenu(state, facts)),
              (std::vector<std::string>{"tessory.account.workspace-more.manage", "tessory.account.workspace-more.open"}));
    facts.commandLineHost = true;
    const auto menu = workspaceAccountMoreMenu(state, facts);
    // Manage alone: the menu offers no way to the overview of its own (the
    // status menu and the page tabs lead there).
    EXPECT_EQ(ids(menu), (std::vector<std::string>{"tessory.account.workspace-more.manage"}));
    EXPECT_FALSE(menu.hostSection) << "no desktop profile menu to look in";
}

TEST(WorkspaceAccountMoreMenuTests, TheHelpIsTheRecognitionLineOverTheObservationHint) {
    auto state = idleStateWorkspaceAccountMoreMenu();
    state.desktopHostIsRunning = false;
    WorkspaceAccountMoreMenuFacts facts;
    facts.observationHint = "Read from the command line";
    facts.english = true;
    EXPECT_EQ(workspaceAccountMoreMenu(state, facts).help, "ChatGPT is closed\nRead from the command line");
    facts.english = false;
    EXPECT_EQ(workspaceAccountMoreMenu(state, facts).help, "ChatGPT 未打开\nRead from the command line");
    // The command line's login file that cannot be read is said in the help
    // as in the header's line, not as an account waiting to be confirmed.
    facts.english = true;
    facts.commandLineHost = true;
    facts.loginFileProblem = CodexLoginFileProblem::damaged;
    EXPECT_EQ(workspaceAccountMoreMenu(state, facts).help,
              guiDisplayRecognitionText(state, true, true, CodexLoginFileProblem::damaged) + "\nRead from the command line");
    EXPECT_NE(workspaceAccountMoreMenu(state, facts).help,
              guiDisplayRecognitionText(state, true, true) + "\nRead from the command line");
}

// The menu opens leftwards from the header's end; where that would take it
// past the page's leading edge (the accounts at the card's leading edge, a
// header narrower than the menu), it moves right just as far as the edge.
TEST(WorkspaceAccountMoreMenuTests, TheMenuOpensLeftwardsButNeverPastThePagesLeadingEdge) {
    const struct {
        const char* name;
        double headerWidth, menuWidth, leadingRoom, x;
    } cases[] = {
        {"a header wider than the menu", 300, 236, 0, 64},
        {"a menu as wide as the header", 236, 236, 0, 0},
        {"room enough before a narrow header", 207, 236, 40, -29},
        {"a narrow header at the page's edge", 207, 236, 0, 0},
        {"a little room before it", 207, 236, 10, -10},
        {"a negative room counts as none", 207, 236, -5, 0},
    };
    for (const auto& row : cases)
        EXPECT_DOUBLE_EQ(workspaceAccountMoreMenuX(row.headerWidth, row.menuWidth, row.leadingRoom), row.x) << row.name;
}

TEST(WorkspaceAccountMoreMenuTests, TheReviewExplainsItselfUntilAResultIsHeld) {
    auto state = idleStateWorkspaceAccountMoreMenu();
    EXPECT_EQ(workspaceAccountRecoveryExplanation(state, false),
              std::optional<std::string>("原账号操作尚待核对。本页只显示保护状态，原记录会继续保留。"));
    state.notice = "切换被更新中断";
    EXPECT_EQ(workspaceAccountRecoveryExplanation(state, false), std::optional<std::string>("切换被更新中断"));
    EXPECT_EQ(workspaceAccountRecoveryExplanation(state, true), std::nullopt);
}

} // namespace
} // namespace tessory::app

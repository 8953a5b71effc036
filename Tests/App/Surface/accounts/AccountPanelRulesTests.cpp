// The rules of the account views over the controller's state and the panel's
// facts. The faults they catch: an action offered (or enabled) while an
// update installs or the controller is busy, a removal confirmed for the
// wrong account, a card switch allowed while the panel does not admit
// interaction, a pager that pages past the last page, an add flow opened
// before the accounts are restored, and wrong texts for the empty slot and the
// recognition line.

#include "Surface/accounts/AccountPanelRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tessory::app {
namespace {

using Phase = ZudoRerazSurfaceState::Phase;
using Kind = CodexAccountPanelAction::Kind;
using product::ProductLanguage;

// Builds the baseline the tests start from: a panel where none of the tested holds applies. Each
// test then spoils one fact, so a refused action can be traced to that fact alone. The fields not
// set here keep their defaults, and the tests depend on those defaults holding nothing back; a new
// field that blocks by default would turn the free cases red until it is set here.
AccountPanelFacts openPanel() {
    AccountPanelFacts facts;
    facts.pageEligible = true;
    facts.activity = {true, true};
    facts.accountsCardTransitionPermitted = true;
    facts.savedAccountIDs = {"A", "B"};
    return facts;
}

// The controller's counterpart of openPanel. Only loaded has to be raised, because an unloaded
// controller refuses the add flow; phase, launch, recovery and notice fields stay at their
// defaults, which the tests read as idle with the desktop host running.
ZudoRerazSurfaceState idleState() {
    ZudoRerazSurfaceState state;
    state.loaded = true;
    return state;
}

// Keeps the order of the actions, so comparing the result checks the sequence and the number of
// buttons as well as their names.
std::vector<std::string> ids(const std::vector<CodexAccountPanelAction>& actions) {
    std::vector<std::string> result;
    for (const auto& action : actions) result.push_back(action.id);
    return result;
}

// Runs parallel to ids: entry i tells whether the action with the i-th id is off. Comparing both
// lists pins each flag to its button.
std::vector<bool> disabled(const std::vector<CodexAccountPanelAction>& actions) {
    std::vector<bool> result;
    for (const auto& action : actions) result.push_back(action.isDisabled);
    return result;
}

// Walks one account, A, through the states that change its action list. Every row fixes the ids,
// the disabled flags, and the help and title of the switch action, which is expected first.
TEST(AccountPanelRulesTests, EachAccountOffersItsActionsWithTheirGuards) {
    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&, AccountPanelFacts&)> setup;
        std::vector<std::string> ids;
        std::vector<bool> disabled;
        std::optional<std::string> switchHelp;
        std::string switchTitle;
    };
    // The four actions every account offers while no removal of its own is pending, in display
    // order. The assertions below index into this order: 0 is the switch and 3 is the removal, so
    // inserting an action between them means changing those indices too.
    const std::vector<std::string> plain{"tessory.account.switch.A", "tessory.account.refresh-status-A",
                                         "tessory.account.update-login-A", "tessory.account.remove.A"};
    // The holds differ in reach. An installing update turns off all four actions. Importing spares
    // only the status refresh, while refreshing leaves the switch on too. A pending removal of B
    // takes away A's removal but not its other actions. Rebind recovery and an authorization
    // continuation each append a fifth action after the usual four; recovery also turns the switch
    // off, though its help keeps the ordinary text.
    const std::vector<Case> cases{
        {"idle", [](auto&, auto&) {}, plain, {false, false, false, false}, "切换桌面账号并退出、重新打开 ChatGPT",
         "切换"},
        {"host not running launches", [](auto& s, auto&) { s.desktopHostIsRunning = false; }, plain,
         {false, false, false, false}, "以此账号启动 ChatGPT", "启动"},
        {"update installing disables all", [](auto&, auto& f) { f.updateInstallationLocked = true; }, plain,
         {true, true, true, true}, "正在安装更新…", "切换"},
        {"configuration picker", [](auto&, auto& f) { f.externalConfigurationPickerInFlight = true; }, plain,
         {true, false, false, false}, "请先完成或取消配置文件选择。", "切换"},
        {"importing", [](auto& s, auto&) { s.phase = Phase::importing; }, plain, {true, false, true, true},
         "正在导入账号", "切换"},
        {"refreshing is busy but not for the switch", [](auto& s, auto&) { s.phase = Phase::refreshing; }, plain,
         {false, false, true, true}, "切换桌面账号并退出、重新打开 ChatGPT", "切换"},
        {"another account's removal pending", [](auto&, auto& f) { f.accountToRemove = "B"; }, plain,
         {false, false, false, true}, "切换桌面账号并退出、重新打开 ChatGPT", "切换"},
        {"removal blocked controller-wide", [](auto&, auto& f) { f.removalBlockReason = "no"; }, plain,
         {false, false, false, true}, "切换桌面账号并退出、重新打开 ChatGPT", "切换"},
        {"rebind recovery", [](auto& s, auto&) { s.rebindRecoverySeatIDs = {"A"}; },
         {plain[0], plain[1], plain[2], plain[3], "tessory.account.rebind-reconcile-A"},
         {true, false, false, false, false}, "切换桌面账号并退出、重新打开 ChatGPT", "切换"},
        {"continuation", [](auto& s, auto&) { s.authorizationUpdateContinuationSeats = {"A"}; },
         {plain[0], plain[1], plain[2], plain[3], "tessory.account.continue-update-A"},
         {false, false, false, false, false}, "切换桌面账号并退出、重新打开 ChatGPT", "切换"},
    };
    for (const auto& c : cases) {
        // State and facts are built anew for each row, because the setups change them in place and
        // a hold left from one row would falsify the next.
        auto state = idleState();
        auto facts = openPanel();
        c.setup(state, facts);
        const auto actions = accountPanelActions("A", state, facts);
        EXPECT_EQ(ids(actions), c.ids) << c.name;
        EXPECT_EQ(disabled(actions), c.disabled) << c.name;
        // ASSERT rather than EXPECT: the lines below index the list, and reading element 0 of an
        // empty vector is undefined. A failure here ends the whole test, so the remaining rows do
        // not run.
        ASSERT_FALSE(actions.empty());
        EXPECT_EQ(actions[0].help, c.switchHelp) << c.name;
        EXPECT_EQ(actions[0].title, c.switchTitle) << c.name;
        // The removal stays marked destructive in every row, also where it is disabled, so its
        // styling does not depend on whether it can be pressed.
        EXPECT_TRUE(actions[3].isDestructive) << c.name;
    }
}

// The status refresh of the home's header and of the overview: a press does
// something exactly when the button is on; the isolated run keeps the
// button's state and calls no controller.
TEST(AccountPanelRulesTests, AStatusRefreshActsExactlyWhenItIsOn) {
    using Place = AccountStatusRefreshPlace;
    using Facts = AccountStatusRefreshFacts;
    // The free state needs just one fact raised: without a saved account there is nothing to
    // refresh, and the button is off. The other facts are holds and default to not held.
    const Facts free{.hasSavedAccounts = true};
    // Copies the free facts, applies one change and returns the copy. Rows built this way differ
    // from the free state by exactly the change they name, and free itself is never altered.
    const auto with = [&](auto change) {
        Facts facts = free;
        change(facts);
        return facts;
    };
    constexpr std::string_view kWait = "请等待更新安装完成。";
    struct Case {
        const char* name;
        Facts facts;
        bool headerOn;
        bool overviewOn;
        // Both buttons say why they wait for an installing update.
        std::optional<std::string_view> help;
    };
    // The rows separate the two places. Unlocking the arrangement turns off the header's button
    // but not the overview's, and a blocked departure stops neither. Only the installing update
    // brings a help text; a busy controller or a missing account turns the buttons off without
    // one.
    const Case cases[] = {
        {"free", free, true, true, std::nullopt},
        {"busy", with([](Facts& f) { f.controllerBusy = true; }), false, false, std::nullopt},
        {"no saved account", with([](Facts& f) { f.hasSavedAccounts = false; }), false, false, std::nullopt},
        {"arrangement unlocked", with([](Facts& f) { f.arrangementUnlocked = true; }), false, true, std::nullopt},
        {"update installing", with([](Facts& f) { f.updateInstallationLocked = true; }), false, false, kWait},
        {"departure blocked", with([](Facts& f) { f.departureBlocked = true; }), true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row runs a second time as an isolated run. The expectations differ in a single
        // value, the one that lets the press reach the controller, which shows that isolation does
        // not alter how the button looks.
        for (const bool isolated : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (isolated ? ", isolated" : ""));
            Facts facts = c.facts;
            facts.isolatedRuntime = isolated;
            const auto header = accountStatusRefresh(Place::workspaceHeader, facts);
            // The second value follows the button in the header and stays false in the overview,
            // and the third is the button's state without isolation. For the busy row all three
            // are false; for the free, isolated row the header gives true, true, false. The outer
            // parentheses are needed because the preprocessor would otherwise split the macro's
            // arguments at the commas within the braces.
            EXPECT_EQ(header, (AccountStatusRefresh{c.headerOn, c.headerOn, c.headerOn && !isolated, c.help}));
            const auto overview = accountStatusRefresh(Place::overview, facts);
            EXPECT_EQ(overview, (AccountStatusRefresh{c.overviewOn, false, c.overviewOn && !isolated, c.help}));
        }
    }
}

// While A's own removal is pending, its usual actions give way to confirm and cancel. The same
// pending fact naming B leaves A's list in place, as the first test checks, so the seat asked
// about must match the seat to be removed.
TEST(AccountPanelRulesTests, APendingRemovalLeavesOnlyConfirmAndCancel) {
    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&, AccountPanelFacts&)> setup;
        bool confirmDisabled;
    };
    // Three different sources turn the confirmation off: the controller being busy with a launch,
    // a block on this pending removal, and an installing update. The block is
    // pendingRemovalBlockReason, a different field from the removalBlockReason that disables the
    // ordinary remove action.
    for (const auto& c : std::vector<Case>{
             {"free", [](auto&, auto&) {}, false},
             {"busy", [](auto& s, auto&) { s.appLaunchInProgress = true; }, true},
             {"blocked", [](auto&, auto& f) { f.pendingRemovalBlockReason = "held"; }, true},
             {"update installing", [](auto&, auto& f) { f.updateInstallationLocked = true; }, true},
         }) {
        auto state = idleState();
        auto facts = openPanel();
        // Set before the row's setup runs, so every row shares the pending removal and adds at
        // most one hold to it.
        facts.accountToRemove = "A";
        c.setup(state, facts);
        const auto actions = accountPanelActions("A", state, facts);
        EXPECT_EQ(ids(actions),
                  (std::vector<std::string>{"tessory.account.remove.confirm", "tessory.account.remove.cancel"}))
            << c.name;
        // Cancel is expected on in every row, even during an update: whatever holds the removal
        // back, the user can still leave the question.
        EXPECT_EQ(disabled(actions), (std::vector<bool>{c.confirmDisabled, false})) << c.name;
        // enabledAction finds an action by its id and yields nothing when that action is disabled,
        // so a caller acting on its result cannot carry out a confirmation that is shown but off.
        EXPECT_EQ(enabledAction(actions, "tessory.account.remove.confirm").has_value(), !c.confirmDisabled);
    }
    // The other way to get nothing: with no removal pending, the list has no confirm action at
    // all, and asking for it must not fall back to another one.
    EXPECT_FALSE(enabledAction(accountPanelActions("A", idleState(), openPanel()), "tessory.account.remove.confirm"));
}

// The gate takes only the seat and the panel's facts, not the controller's state. Each refusing
// row changes one thing against the open panel, so every condition is proved to block by itself.
TEST(AccountPanelRulesTests, WorkspaceCardActionsPassTheStableGate) {
    struct Case {
        const char* name;
        std::function<void(AccountPanelFacts&)> setup;
        std::string seat;
        bool allowed;
    };
    // Seat Z is refused with all facts open because openPanel saves only A and B: a card left over
    // from an account that is gone cannot act. Two conditions run the other way from their
    // neighbours: pageEligible and quitConfirmationInactive must be true to allow an action, and
    // most of the others must be false.
    const std::vector<Case> cases{
        {"open panel", [](auto&) {}, "A", true},
        {"unknown seat", [](auto&) {}, "Z", false},
        {"page not eligible", [](auto& f) { f.pageEligible = false; }, "A", false},
        {"interaction not admitted", [](auto& f) { f.activity.acceptsInteraction = false; }, "A", false},
        {"arrangement unlocked", [](auto& f) { f.arrangementUnlocked = true; }, "A", false},
        {"departure blocked", [](auto& f) { f.departureBlocked = true; }, "A", false},
        {"update installing", [](auto& f) { f.updateInstallationLocked = true; }, "A", false},
        {"interaction presented", [](auto& f) { f.accountInteractionPresented = true; }, "A", false},
        {"text entry", [](auto& f) { f.textEntryActive = true; }, "A", false},
        {"add presented", [](auto& f) { f.addPresented = true; }, "A", false},
        {"quit confirming", [](auto& f) { f.quitConfirmationInactive = false; }, "A", false},
        {"login item first choice", [](auto& f) { f.loginItemOffersFirstChoice = true; }, "A", false},
        {"isolated", [](auto& f) { f.isolatedRuntime = true; }, "A", false},
    };
    for (const auto& c : cases) {
        auto facts = openPanel();
        c.setup(facts);
        EXPECT_EQ(workspaceStableAccountActionAllowed(c.seat, facts), c.allowed) << c.name;
    }
}

// Checks two functions over the same state: whether a click on the card may start a switch, and
// the hint the card shows. They are separate answers, and several rows have a card that cannot
// activate while its hint still describes the switch.
TEST(AccountPanelRulesTests, ACompactCardActivatesOnlyWhenASwitchCanStart) {
    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&, AccountPanelFacts&)> setup;
        bool canActivate;
        std::string hint;
    };
    // Makes A the current account. Three fields are set together: the host runs, the command line
    // uses its default identity, and the display match names A. It is shared by the two rows about
    // the current account so that they differ only in the manual target.
    const auto current = [](ZudoRerazSurfaceState& s) {
        s.desktopHostIsRunning = true;
        s.usesDefaultCLIIdentity = true;
        s.cliDisplayMatch = boundary::CodexCLIAccountDisplayMatchResult::matched("A");
    };
    // The hint is computed without the panel's facts, so the open configuration picker stops
    // activation but leaves the text unchanged. Rebind recovery does the same although it lives in
    // the state. A closed host still allows activation and only changes the wording from switching
    // to launching.
    const std::vector<Case> cases{
        {"idle", [](auto&, auto&) {}, true, "切换桌面账号并退出、重新打开 ChatGPT"},
        {"host closed", [](auto& s, auto&) { s.desktopHostIsRunning = false; }, true, "以此账号启动 ChatGPT"},
        {"switching", [](auto& s, auto&) { s.phase = Phase::switching; }, false, "正在切换账号"},
        {"rebind recovery", [](auto& s, auto&) { s.rebindRecoverySeatIDs = {"A"}; }, false,
         "切换桌面账号并退出、重新打开 ChatGPT"},
        {"picker", [](auto&, auto& f) { f.externalConfigurationPickerInFlight = true; }, false,
         "切换桌面账号并退出、重新打开 ChatGPT"},
        {"the current account", [&](auto& s, auto&) { current(s); }, false, "当前账号"},
        {"the current account with a manual target", [&](auto& s, auto&) {
             // Being current normally makes a switch to A pointless. Once the manual target is B,
             // choosing A again is a real change, so the card can be activated, while its hint
             // still calls it the current account.
             current(s);
             s.manualSwitchTargetSeatID = "B";
         }, true, "当前账号"},
    };
    for (const auto& c : cases) {
        auto state = idleState();
        auto facts = openPanel();
        c.setup(state, facts);
        EXPECT_EQ(compactCardCanActivate("A", state, facts, ProductLanguage::simplifiedChinese), c.canActivate)
            << c.name;
        EXPECT_EQ(compactCardActivationHint("A", state, ProductLanguage::simplifiedChinese), c.hint) << c.name;
    }
}

// Compares the rule that opens the add flow with the one that dims the add tile. The tile's rule
// sees only the controller's state, the opening rule sees the panel's facts as well, so the two
// results are not opposites.
TEST(AccountPanelRulesTests, TheAddFlowOpensOnlyFromARestoredIdleController) {
    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&, AccountPanelFacts&)> setup;
        bool canOpen;
        bool tileDisabled;
    };
    // In the isolated, interaction presented and no room rows the flow cannot open although the
    // tile is not disabled, since those are facts of the panel. Every hold from the controller's
    // state does both. Whoever handles a press must therefore ask workspaceCanOpenAccountAdd and
    // not rely on the tile's look.
    const std::vector<Case> cases{
        {"idle", [](auto&, auto&) {}, true, false},
        {"not loaded", [](auto& s, auto&) { s.loaded = false; }, false, true},
        {"isolated", [](auto&, auto& f) { f.isolatedRuntime = true; }, false, false},
        {"refreshing", [](auto& s, auto&) { s.phase = Phase::refreshing; }, false, true},
        {"launching", [](auto& s, auto&) { s.appLaunchInProgress = true; }, false, true},
        {"reviewing", [](auto& s, auto&) { s.reviewingAccountRecovery = true; }, false, true},
        {"recovery available", [](auto& s, auto&) { s.desktopRecoveryAvailable = true; }, false, true},
        {"interaction presented", [](auto&, auto& f) { f.accountInteractionPresented = true; }, false, false},
        {"no room", [](auto&, auto& f) { f.accountsCardTransitionPermitted = false; }, false, false},
    };
    for (const auto& c : cases) {
        auto state = idleState();
        auto facts = openPanel();
        c.setup(state, facts);
        EXPECT_EQ(workspaceCanOpenAccountAdd(state, facts), c.canOpen) << c.name;
        EXPECT_EQ(accountAddTileDisabled(state), c.tileDisabled) << c.name;
    }
}

// Covers the order in which the hint is chosen. Saved accounts come first: the page gets the
// management hint if it holds any of them and no hint if it is empty. Without saved accounts a
// given placeholder wins, and only without one does the possibility of adding decide between the
// invitation and the notice that adding is unavailable.
TEST(AccountPanelRulesTests, TheFirstEmptySlotCarriesOneHint) {
    struct Case {
        bool hasAccounts;
        bool pageHasAccounts;
        std::optional<std::string> placeholder;
        bool canOpenAdd;
        std::optional<std::string> hint;
    };
    for (const auto& c : std::vector<Case>{
             {true, true, std::nullopt, true, "右键管理"},
             {true, false, std::nullopt, true, std::nullopt},
             {false, false, "尚未添加登录态", true, "尚未添加登录态"},
             {false, false, std::nullopt, true, "从上方＋添加账号"},
             {false, false, std::nullopt, false, "添加暂不可用"},
         }) {
        EXPECT_EQ(workspaceAccountEmptyHint(c.hasAccounts, c.pageHasAccounts, c.placeholder, c.canOpenAdd), c.hint);
    }
}

TEST(AccountPanelRulesTests, TheAddTileSaysWhatItOffersOrWhyItIsOffAndDimsItsOutlineWhileOff) {
    // An enabled tile describes what it offers and ignores any reason passed with it, as the next
    // call with a reason shows. A reason counts only for a disabled tile, and a disabled tile
    // without one falls back to the refreshing text.
    EXPECT_EQ(accountAddTileHint(false, std::nullopt), "选择 JSON 或官方登录添加账号");
    EXPECT_EQ(accountAddTileHint(false, std::string("x")), "选择 JSON 或官方登录添加账号");
    EXPECT_EQ(accountAddTileHint(true, std::nullopt), "正在刷新");
    EXPECT_EQ(accountAddTileHint(true, std::string("请稍候")), "请稍候");
    struct Case {
        bool disabled;
        bool hovering;
        double opacity;
    };
    // Hovering brightens the outline from 0.55 to 0.95 only on an enabled tile. A disabled tile
    // stays at 0.3 with or without the pointer, so it does not seem to respond.
    for (const auto& c : {Case{true, false, 0.3}, Case{true, true, 0.3}, Case{false, true, 0.95},
                          Case{false, false, 0.55}}) {
        EXPECT_DOUBLE_EQ(accountAddTileOutlineOpacity(c.disabled, c.hovering), c.opacity)
            << c.disabled << c.hovering;
    }
}

// The result pairs the width to lay the header out in with whether it scrolls. If the texts, the
// least gap and the buttons fit, the width is the row's own; if not, it is their natural width.
TEST(AccountPanelRulesTests, TheOverviewHeaderKeepsOneLineAndScrollsWhereItsTextsAndButtonsDoNotFit) {
    struct Case {
        const char* what;
        double row, texts, buttons;
        AccountOverviewHeaderScroll scroll;
    };
    // Not a number and infinity stand for widths that layout has not settled. They go through the
    // same function as real ones, so the rows check that neither reaches the returned width.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The least gap is 8 points: 300 + 8 + 250 = 558. Natural widths are rounded up, so 320.3 + 8
    // + 220.2 = 548.5 becomes 549. A row of 548.7 is then short by 0.3 and does not scroll, one of
    // 557.5 against 558 is short by exactly 0.5 and does not either, and one of 548.4 is short by
    // 0.6 and scrolls. NaN and negative measures count as 0, and an infinite row is treated like a
    // row of 0.
    for (const auto& c : std::vector<Case>{
             {"room to spare: the gap takes it", 900, 300, 250, {900, false}},
             {"exactly the least gap", 558, 300, 250, {558, false}},
             {"half a point over is no scroll", 557.5, 300, 250, {557.5, false}},
             {"a fraction under the row fits", 548.7, 320.3, 220.2, {548.7, false}},
             {"over by a point: the natural width scrolls", 557, 300, 250, {558, true}},
             {"a long recognition on a narrow page", 480, 520, 260, {788, true}},
             {"measured fractions scroll to a whole point", 480, 320.3, 220.2, {549, true}},
             {"a fraction over the row is a whole point over", 548.4, 320.3, 220.2, {549, true}},
             {"no row laid out yet", 0, 100, 50, {158, true}},
             {"nothing measured yet", 480, 0, 0, {480, false}},
             {"unmeasured widths count as nothing", 480, nan, -20, {480, false}},
             {"a row without a finite width", inf, 100, 50, {158, true}},
         }) {
        EXPECT_EQ(accountOverviewHeaderScroll(c.row, c.texts, c.buttons), c.scroll) << c.what;
    }
}

// The grid's scale and the width of the chrome above it both follow from the card's size, and both
// must stay within bounds for cards that are tiny or not laid out yet.
TEST(AccountPanelRulesTests, ScaleAndChromeWidthMatchOneWorkspaceCard) {
    struct Scale {
        double w, h, scale;
    };
    // A width of 224 is full size: 112 gives 112 / 224 = 0.5, and 448 still gives 1, because the
    // grid is never enlarged. A negative width or a height of 4 gives 0 rather than a negative
    // scale.
    for (const auto& c : std::vector<Scale>{{448, 360, 1}, {112, 400, 0.5}, {-10, 400, 0}, {224, 4, 0}}) {
        EXPECT_DOUBLE_EQ(workspaceAccountGridScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
    }
    struct Chrome {
        double w, h;
        bool reserves;
        double width;
    };
    // The chrome follows the scaled grid between two limits. At 448 by 400 the scale is 1 and the
    // width 224. At 400 by 60 the low height would shrink it too far, so it stops at 120. At 100
    // by 20 even 120 is more than the card has, and the card's own 100 is used.
    for (const auto& c : std::vector<Chrome>{{448, 400, true, 224}, {150, 400, false, 150}, {400, 60, true, 120},
                                            {100, 20, false, 100}, {300, 8 + 88, false, 120}}) {
        EXPECT_DOUBLE_EQ(workspaceAccountChromeWidth(c.w, c.h, c.reserves), c.width) << c.w << "x" << c.h;
    }
}

// The form is chosen by the width of the chrome, not by that of the card. An expanded card or one
// without a known size takes the default, wide form and does not align to the grid.
TEST(AccountPanelRulesTests, TheHomesHeaderIsNarrowInACardUnderTwoHundredPointsAndWideWhenExpanded) {
    using Size = std::optional<std::pair<double, double>>;
    const WorkspaceAccountHeaderForm wide{};
    // The ordinary form for a card that is not expanded: everything default except the alignment
    // to the grid, the chrome's width and the size of the refresh button.
    WorkspaceAccountHeaderForm aligned224{};
    aligned224.alignsToGrid = true;
    aligned224.width = 224;
    aligned224.refreshWidth = 18;
    aligned224.refreshHeight = 18;
    // Spells out every measure of the narrow form, since the comparison covers the whole struct.
    // The refresh button has width 0 here, while overflowReadAccess is set and the more button
    // gets 16 points. The minimum scale of 0.8 is the one the page number's test below uses.
    WorkspaceAccountHeaderForm narrow150{.narrow = true, .overflowReadAccess = true, .alignsToGrid = true,
                                         .spacing = 1, .logoGap = 1, .width = 150, .logoWidth = 12, .addWidth = 14,
                                         .arrowWidth = 15, .refreshWidth = 0, .refreshHeight = 18,
                                         .moreWidth = 16, .indicatorMinimumScale = 0.8};
    // Copies of the two base forms that change only the width. They state that within a form
    // nothing else varies with the size.
    WorkspaceAccountHeaderForm narrow120 = narrow150;
    narrow120.width = 120;
    WorkspaceAccountHeaderForm edge200 = aligned224;
    edge200.width = 200;
    WorkspaceAccountHeaderForm under200 = narrow150;
    under200.width = 199;
    struct Case {
        Size size;
        bool reservesCLI;
        bool expanded;
        WorkspaceAccountHeaderForm form;
    };
    // The change of form lies exactly at 200: a chrome 200 wide is still the ordinary form and 199
    // is narrow. The card of 400 by 60 is narrow in spite of its width, because its low height
    // brings the chrome down to 120. The card of 150 by 400 appears twice and turns wide as soon
    // as it is expanded.
    for (const auto& c : std::vector<Case>{
             {std::nullopt, true, false, wide},
             {std::pair{150.0, 400.0}, false, true, wide},
             {std::pair{448.0, 400.0}, true, false, aligned224},
             {std::pair{448.0, 400.0}, true, true, wide},
             {std::pair{150.0, 400.0}, false, false, narrow150},
             {std::pair{400.0, 60.0}, true, false, narrow120},
             {std::pair{200.0, 400.0}, false, false, edge200},
             {std::pair{199.0, 400.0}, false, false, under200},
         }) {
        EXPECT_EQ(workspaceAccountHeaderForm(c.size, c.reservesCLI, c.expanded), c.form)
            << (c.size ? c.size->first : -1) << "x" << (c.size ? c.size->second : -1) << " expanded " << c.expanded;
    }
}

// The page number keeps the caption's size where it fits; in the narrow form
// it shrinks to the largest size that fits, never under 0.8 of it; the wide
// form never shrinks.
TEST(AccountPanelRulesTests, ThePageNumberShrinksToFitOnlyInTheNarrowFormAndNeverUnderItsMinimum) {
    // "12/13": 3 points a digit or slash at size 10, in proportion below.
    const auto widthAt = [](int size) { return 5 * 0.3 * size; };
    struct Case {
        double room;
        double minimumScale;
        int size;
    };
    // The text measures 1.5 times its size: 15 points at size 10, 13.5 at 9 and 12 at 8. A room of
    // exactly 13.5 therefore takes size 9, and 13.4 drops to 8. Below 12 nothing fits, yet the
    // size stays at 8, which is 0.8 of 10. With a minimum scale of 1, the wide form's case, the
    // size is 10 even in 2 points of room.
    for (const auto& c : std::vector<Case>{{40, 0.8, 10}, {15, 0.8, 10}, {14.9, 0.8, 9}, {13.5, 0.8, 9},
                                           {13.4, 0.8, 8}, {12, 0.8, 8}, {2, 0.8, 8}, {2, 1, 10}, {14, 1, 10},
                                           {0, 0.8, 8}}) {
        EXPECT_EQ(workspaceAccountPageIndicatorPixelSize(c.room, c.minimumScale, widthAt), c.size)
            << c.room << " points at scale " << c.minimumScale;
    }
}

TEST(AccountPanelRulesTests, GridVisibilityAndThePager) {
    // With all three flags off the management tab shows the grid. With the third flag on, the
    // summary tab shows it and the settings tab does not, so the tab's name still decides when the
    // flags are equal.
    EXPECT_TRUE(workspaceAccountGridVisible(false, false, false, "management"));
    EXPECT_TRUE(workspaceAccountGridVisible(false, false, true, "summary"));
    EXPECT_FALSE(workspaceAccountGridVisible(false, false, true, "settings"));
    EXPECT_FALSE(workspaceAccountGridVisible(true, false, false, "summary"));
    EXPECT_FALSE(workspaceAccountGridVisible(false, true, false, "summary"));

    struct Case {
        int count, index;
        bool authorizing;
        bool navigation;
        WorkspaceAccountPager pager;
    };
    // A page holds six accounts unless told otherwise, so 6 make one page, 7 make two and 13 make
    // three. The index is clamped: 9 of three pages becomes 2, and -1 becomes 0. The two flags
    // before the label turn off the back and forward buttons at the first and last page, and both
    // when navigation is unavailable. The leading flag is false for a single page and while
    // authorizing, though position and label are still worked out.
    for (const auto& c : std::vector<Case>{
             {6, 0, false, true, {false, 0, 1, true, true, "1/1"}},
             {7, 0, false, true, {true, 0, 2, true, false, "1/2"}},
             {7, 1, false, true, {true, 1, 2, false, true, "2/2"}},
             {13, 9, false, true, {true, 2, 3, false, true, "3/3"}},
             {13, -1, false, true, {true, 0, 3, true, false, "1/3"}},
             {13, 1, true, true, {false, 1, 3, false, false, "2/3"}},
             {13, 1, false, false, {true, 1, 3, true, true, "2/3"}},
         }) {
        EXPECT_EQ(workspaceAccountPager(c.count, c.index, true, true, c.authorizing, c.navigation), c.pager)
            << c.count << " accounts, page " << c.index;
    }
}

// Each hold of the panel or of the accounts stops the pages alone.
TEST(AccountPanelRulesTests, PageNavigationStopsForEachHoldOfThePanel) {
    // The holds are plain function pointers; lambdas without captures convert to them, so a row
    // cannot depend on anything outside the facts it is given.
    struct Case {
        const char* name;
        void (*hold)(AccountPanelFacts&);
    };
    // Without this check the rows below would prove little: if paging were already refused on the
    // open panel, every one of them would pass for the wrong reason.
    EXPECT_TRUE(accountPageNavigationAvailable(openPanel()));
    for (const auto& c : std::vector<Case>{
             {"update installing", [](AccountPanelFacts& f) { f.updateInstallationLocked = true; }},
             {"arrangement unlocked", [](AccountPanelFacts& f) { f.arrangementUnlocked = true; }},
             {"departure blocked", [](AccountPanelFacts& f) { f.departureBlocked = true; }},
             {"quit question", [](AccountPanelFacts& f) { f.quitConfirmationInactive = false; }},
             {"add choice", [](AccountPanelFacts& f) { f.addPresented = true; }},
             {"import form", [](AccountPanelFacts& f) { f.accountInteractionPresented = true; }},
             {"removal pending", [](AccountPanelFacts& f) { f.accountToRemove = "A"; }},
         }) {
        auto facts = openPanel();
        c.hold(facts);
        EXPECT_FALSE(accountPageNavigationAvailable(facts)) << c.name;
    }
}

// The home's card turns its pages only on the home, with the paging rule
// allowing it, nothing over the grid and no text being typed elsewhere.
TEST(AccountPanelRulesTests, TheHomeCardPagesOnlyOnTheHomeWithNoTextEntryOrReviewOpen) {
    struct Case {
        const char* name;
        void (*hold)(AccountPanelFacts&);
    };
    // Being on the home is not part of openPanel, so it is added here, and the check after it
    // confirms that this base does allow paging before the rows take something away.
    auto home = openPanel();
    home.onHome = true;
    EXPECT_TRUE(workspaceAccountNavigationAvailable(home));
    // The last row uses a hold that belongs to accountPageNavigationAvailable, which shows that
    // the home's rule includes the general one. The first three are the home's own additions, and
    // the general rule's test does not list them.
    for (const auto& c : std::vector<Case>{
             {"another page", [](AccountPanelFacts& f) { f.onHome = false; }},
             {"recovery review", [](AccountPanelFacts& f) { f.recoveryReviewPresented = true; }},
             {"surface text entry", [](AccountPanelFacts& f) { f.surfaceTextEntry = true; }},
             {"add choice", [](AccountPanelFacts& f) { f.addPresented = true; }},
             {"paging rule", [](AccountPanelFacts& f) { f.updateInstallationLocked = true; }},
         }) {
        auto facts = home;
        c.hold(facts);
        EXPECT_FALSE(workspaceAccountNavigationAvailable(facts)) << c.name;
    }
}

// Where the card has room for fewer slots, the pager reaches the accounts
// the page no longer holds.
TEST(AccountPanelRulesTests, ThePagerCountsPagesOfTheSlotsThatFit) {
    // perPage is the number of slots the card has room for and takes the place of the usual six.
    struct Case {
        int count, index, perPage;
        WorkspaceAccountPager pager;
    };
    // Pages are counted rounding up: 3 accounts in 2 slots need 2 pages. The index is clamped
    // against that count, so page 5 of 6 accounts in 2 slots becomes index 2, shown as 3/3; this
    // is what happens when a card changes size while a late page is open. A slot count of 0 is
    // treated as 1, which avoids a division by zero and gives 4 accounts 4 pages.
    for (const auto& c : std::vector<Case>{
             {2, 0, 2, {false, 0, 1, true, true, "1/1"}},
             {3, 0, 2, {true, 0, 2, true, false, "1/2"}},
             {6, 5, 2, {true, 2, 3, false, true, "3/3"}},
             {5, 0, 1, {true, 0, 5, true, false, "1/5"}},
             {4, 0, 0, {true, 0, 4, true, false, "1/4"}},
         }) {
        EXPECT_EQ(workspaceAccountPager(c.count, c.index, true, true, false, true, c.perPage), c.pager)
            << c.count << " accounts, " << c.perPage << " slots";
    }
}

TEST(AccountPanelRulesTests, TheStatusBlockAndRecognitionLine) {
    // A has a name and B deliberately has none. The row with B as the manual target relies on
    // this: a target without a name gives no line, and the ordinary recognition text stands.
    std::vector<boundary::CodexAccountFacts> saved(2);
    saved[0].id = "A";
    saved[0].name = "Ada";
    saved[1].id = "B";

    struct Case {
        const char* name;
        std::function<void(ZudoRerazSurfaceState&)> setup;
        std::optional<std::string> switchTarget;
        WorkspaceAccountStatus::Kind kind;
        std::string text;
        std::string help;
        std::string cancel;
    };
    using K = WorkspaceAccountStatus::Kind;
    // The rows follow the order of precedence. A running operation comes first, with a cancel
    // title that depends on whether an account is being added or updated. A discovered login comes
    // next, and recognition is the rest. Within recognition a target's line beats a notice, which
    // beats the default text. Without a switch target the shared notice wins over the state's own;
    // with one, the own notice wins.
    const std::vector<Case> cases{
        {"authorizing without a notice", [](auto& s) { s.phase = Phase::authorizing; }, std::nullopt, K::operation,
         "请在浏览器完成登录", "", "取消添加"},
        {"authorization update", [](auto& s) {
             s.phase = Phase::authorizing;
             s.notice = "请在浏览器完成登录";
             s.authorizationUpdateSeatID = "A";
         }, std::nullopt, K::operation, "请在浏览器完成登录", "", "取消更新"},
        {"importing beats a discovered login", [](auto& s) {
             s.phase = Phase::importing;
             s.hasDiscoveredLocalLogin = true;
         }, std::nullopt, K::operation, "正在添加账号", "", "取消添加"},
        {"discovered login", [](auto& s) { s.hasDiscoveredLocalLogin = true; }, std::nullopt, K::discoveredLogin,
         "添加当前账号？", "", ""},
        {"nothing to say", [](auto&) {}, std::nullopt, K::recognition, "桌面账号待确认", "hint", ""},
        {"host closed", [](auto& s) { s.desktopHostIsRunning = false; }, std::nullopt, K::recognition,
         "ChatGPT 未打开", "hint", ""},
        {"shared notice without a switch target", [](auto& s) {
             s.notice = "own";
             s.sharedDesktopDiscoveryNotice = "shared";
         }, std::nullopt, K::recognition, "shared", "shared", ""},
        {"own notice with a switch target", [](auto& s) {
             s.notice = "own";
             s.sharedDesktopDiscoveryNotice = "shared";
         }, "A", K::recognition, "own", "own", ""},
        {"switch target line and notice", [](auto& s) {
             s.notice = "own";
             s.manualSwitchTargetSeatID = "A";
         }, "A", K::recognition, "所选账号：Ada", "所选账号：Ada · own", ""},
        {"launch target", [](auto& s) {
             s.manualSwitchTargetSeatID = "A";
             s.manualActivationQualification = ZudoRerazSurfaceState::ManualActivationQualification{"A", true};
         }, std::nullopt, K::recognition, "启动目标：Ada", "启动目标：Ada", ""},
        {"latest target", [](auto& s) {
             s.manualSwitchTargetSeatID = "A";
             s.manualActivationQualification = ZudoRerazSurfaceState::ManualActivationQualification{"A", false};
         }, std::nullopt, K::recognition, "最新切换目标：Ada", "最新切换目标：Ada", ""},
        {"unnamed target gives no line", [](auto& s) { s.manualSwitchTargetSeatID = "B"; }, std::nullopt,
         K::recognition, "桌面账号待确认", "hint", ""},
    };
    for (const auto& c : cases) {
        auto state = idleState();
        c.setup(state);
        // The text hint goes in as the fallback help. Rows expecting it back prove that neither a
        // notice nor a target's line was there to replace it; where both exist, the help joins
        // them with a middle dot, while the text keeps only the line.
        const auto status =
            workspaceAccountStatus(state, saved, c.switchTarget, "hint", ProductLanguage::simplifiedChinese);
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(status.text, c.text) << c.name;
        EXPECT_EQ(status.help, c.help) << c.name;
        EXPECT_EQ(status.cancelTitle, c.cancel) << c.name;
    }

    // One state is used for all the checks that follow, and their order matters: once the host is
    // marked as closed below, it stays closed for the command line and login file checks.
    auto state = idleState();
    // The second argument selects English when true and Chinese when false.
    EXPECT_EQ(guiDisplayRecognitionText(state, true), "Desktop account unconfirmed");
    state.desktopHostIsRunning = false;
    EXPECT_EQ(guiDisplayRecognitionText(state, true), "ChatGPT is closed");
    EXPECT_EQ(workspaceAccountStatus(state, saved, std::nullopt, "", ProductLanguage::english).text,
              "ChatGPT is closed");
    // Where the command line is the host, no application is closed and no
    // desktop account is verified: the line names the command line.
    EXPECT_EQ(guiDisplayRecognitionText(state, true, true), "Codex command line account unconfirmed");
    EXPECT_EQ(guiDisplayRecognitionText(state, false, true), "Codex 命令行账号待确认");
    EXPECT_EQ(workspaceAccountStatus(state, saved, std::nullopt, "", ProductLanguage::english, true).text,
              "Codex command line account unconfirmed");
    // A login file that is there but cannot be read is not a missing one.
    // It says why, so the user knows what to mend.
    const struct {
        CodexLoginFileProblem problem;
        const char* english;
        const char* chinese;
    } problems[] = {
        {CodexLoginFileProblem::damaged, "~/.codex/auth.json cannot be read (damaged)", "无法读取 ~/.codex/auth.json（已损坏）"},
        {CodexLoginFileProblem::tooLarge, "~/.codex/auth.json cannot be read (too large)", "无法读取 ~/.codex/auth.json（过大）"},
        {CodexLoginFileProblem::notAFile, "~/.codex/auth.json cannot be read (not a regular file)",
         "无法读取 ~/.codex/auth.json（不是普通文件）"},
        {CodexLoginFileProblem::noPermission, "~/.codex/auth.json cannot be read (no permission to read it)",
         "无法读取 ~/.codex/auth.json（没有读取权限）"},
        {CodexLoginFileProblem::otherOwner, "~/.codex/auth.json cannot be read (owned by another user)",
         "无法读取 ~/.codex/auth.json（属于其他用户）"},
    };
    // The English text is read through the status block and the Chinese one through the
    // recognition function. Each row thus checks both languages and also that the status block
    // passes the problem on. The host is still marked as closed, so the file's problem must win
    // over that as well.
    for (const auto& c : problems) {
        EXPECT_EQ(workspaceAccountStatus(state, saved, std::nullopt, "", ProductLanguage::english, true, c.problem).text,
                  c.english);
        EXPECT_EQ(guiDisplayRecognitionText(state, false, true, c.problem), c.chinese);
    }
    // The cancel title is bound to a running operation: an idle controller has none in English
    // either, and authorizing brings it back.
    EXPECT_EQ(workspaceAccountStatus(idleState(), saved, std::nullopt, "", ProductLanguage::english).cancelTitle, "");
    auto authorizing = idleState();
    authorizing.phase = Phase::authorizing;
    EXPECT_EQ(workspaceAccountStatus(authorizing, saved, std::nullopt, "", ProductLanguage::english).cancelTitle,
              "Cancel sign-in");
}

// The overview's recognition asks for the permission only while the desktop
// reading is the one in use and the permission is what it lacks.
TEST(AccountPanelRulesTests, TheRecognitionAsksForThePermissionOnlyWhileTheDesktopReadingLacksIt) {
    using U = ChatGPTDisplayUnavailable;
    struct Case {
        const char* name;
        U unavailable;
        bool officialCommandLine;
        bool asks;
    };
    // The two conditions are tested apart. A missing permission does not ask while the command
    // line's reading is in use, since granting it would not change what is shown. The other two
    // reasons do not ask even with the desktop reading in use, because the permission is not what
    // is lacking.
    const Case cases[] = {
        {"permission missing", U::permissionRequired, false, true},
        {"the command line's reading in use", U::permissionRequired, true, false},
        {"not observed yet", U::notObserved, false, false},
        {"host unavailable", U::hostUnavailable, false, false},
    };
    for (const auto& c : cases) {
        auto state = idleState();
        state.guiDisplayUnavailable = c.unavailable;
        state.usesOfficialCLIObservation = c.officialCommandLine;
        EXPECT_EQ(guiDisplayAsksPermission(state), c.asks) << c.name;
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The card's figures: a failed or missing reading must never show a number
// the account did not report, nor a raw quota text that is no percentage,
// and a stale reading must not pass for a current one.
TEST(AccountPanelRulesTests, TheCompactCardShowsOnlyCurrentReadingsAsFigures) {
    // A fixed moment in place of the system clock. All times below are offsets from it, so the
    // figures come out the same on every run.
    const platform::SwiftDate now{800'000'000};
    // Builds an account from the three things the rows vary: the quota text, whether a reading was
    // ever observed, and how many seconds remain until the reset. A negative resetIn puts the
    // reset in the past.
    const auto facts = [&](std::optional<std::string> quota, bool observed, double resetIn) {
        boundary::CodexAccountFacts account;
        account.id = "A";
        account.remainingQuota = std::move(quota);
        account.quotaRefreshCount = 2;
        account.resetsAt = platform::SwiftDate{now.secondsSinceReferenceDate + resetIn};
        // Without an observation the field stays empty while quota, count and reset time are still
        // filled in. The rows for an account never read depend on this: values are present, yet
        // they must not be shown.
        if (observed) account.quotaObservedAt = platform::SwiftDate{now.secondsSinceReferenceDate - 60};
        return account;
    };
    struct Case {
        const char* name;
        boundary::CodexAccountFacts account;
        bool refreshing;
        CompactCardFigures expected;
    };
    // A reset 9,000 seconds away is 2.5 hours and shows as 3H. Never read and stale both blank the
    // count and the reset with a dash, even though the account carries them. An observed reading
    // with an unusable quota, such as 120%, replaces only the quota and keeps the other two
    // figures. Refreshing changes just the wording for a missing quota; the stale row's reset
    // passed one second ago, although it was read a minute before.
    const std::vector<Case> cases{
        {"a current reading", facts("88%", true, 9'000), false, {"88%", "2", "3H"}},
        {"the ends of the range", facts("0%", true, 9'000), false, {"0%", "2", "3H"}},
        {"never read", facts("88%", false, 9'000), false, {"未获取", "\u2014", "\u2014"}},
        {"never read, refreshing", facts("88%", false, 9'000), true, {"读取中", "\u2014", "\u2014"}},
        {"no quota", facts(std::nullopt, true, 9'000), false, {"未获取", "2", "3H"}},
        {"no percentage", facts("120%", true, 9'000), true, {"读取中", "2", "3H"}},
        {"a dash", facts("\u2014", true, 9'000), false, {"未获取", "2", "3H"}},
        {"stale: the reset passed", facts("88%", true, -1), false, {"待更新", "\u2014", "\u2014"}},
    };
    for (const auto& test : cases) {
        // The tile gets the same fixed moment the account was built from; with the real time,
        // every reset here would be judged against another clock. The current login is unknown
        // because the figures are not about it.
        const boundary::CodexAccountTilePresentation tile(test.account, boundary::CodexCurrentLogin::unknown(), now);
        EXPECT_EQ(compactCardFigures(tile, test.account.quotaObservedAt.has_value(), test.refreshing), test.expected)
            << test.name;
    }
}

TEST(AccountManagementDestination, LeadsToTheSavedSignInsAwayFromHomeAndToTheCardsTabAtHome) {
    using Destination = AccountManagementDestination;
    struct Case {
        const char* page;
        bool dialog;
        bool permitted;
        Destination destination;
    };
    // Away from the home the destination is the page of saved sign-ins, even with a dialog open
    // and no permission for the card. On the home the card's management tab needs both: the
    // transition permitted and no dialog. The row with both permitted and dialog shows that the
    // dialog wins, and then nothing happens.
    for (const auto& c : {Case{"accountOverview", false, false, Destination::savedSignInsPage},
                          Case{"settings", true, false, Destination::savedSignInsPage},
                          Case{"home", false, true, Destination::workspaceManagement},
                          Case{"home", true, true, Destination::nothing},
                          Case{"home", false, false, Destination::nothing}}) {
        SCOPED_TRACE(std::string(c.page) + (c.dialog ? " dialog" : "") + (c.permitted ? " permitted" : ""));
        // Starts from bare facts, not from openPanel, so the two fields set below are the only
        // ones that differ from the defaults. The page is passed as a name of its own; onHome is
        // not set even for the home rows.
        AccountPanelFacts facts;
        facts.accountInteractionPresented = c.dialog;
        facts.accountsCardTransitionPermitted = c.permitted;
        EXPECT_EQ(accountManagementDestination(c.page, facts), c.destination);
    }
}

TEST(SavedAccountRemoval, RemoveIsOffOnlyWhileARemovalWaitsOrTheControllerHoldsRemovalsBack) {
    struct Case {
        const char* name;
        std::optional<std::string> pending;
        std::optional<std::string> blocked;
        bool disabled;
    };
    // Either reason is enough and they do not cancel each other. Any pending removal counts,
    // whichever seat it names, since the rule is given no seat to compare it with.
    for (const auto& c : std::vector<Case>{
             {"nothing holds it", std::nullopt, std::nullopt, false},
             {"a removal awaits its confirmation", "seat-1", std::nullopt, true},
             {"the controller holds removals back", std::nullopt, "an update installs", true},
             {"both", "seat-1", "an update installs", true},
         }) {
        SCOPED_TRACE(c.name);
        AccountPanelFacts facts;
        facts.accountToRemove = c.pending;
        facts.removalBlockReason = c.blocked;
        // What the panel knows besides does not hold the button.
        facts.updateInstallationLocked = true;
        facts.departureBlocked = true;
        // This button differs from the remove action in the account's list, which an installing
        // update disables by itself. Here the update lock and the blocked departure are raised in
        // every row, and the first row still expects the button on.
        EXPECT_EQ(savedAccountRemovalDisabled(facts), c.disabled);
    }
}

TEST(AccountInteractionKind, TheRemovalComesFirstThenTheImportThenTheAddChoice) {
    // The flags stand for removal, import and add, in that order. Each call drops the leading one,
    // so every kind is seen to win over those after it; with none set the result is an empty
    // string, not a kind of its own.
    EXPECT_EQ(accountInteractionKind(true, true, true), "removal");
    EXPECT_EQ(accountInteractionKind(false, true, true), "import");
    EXPECT_EQ(accountInteractionKind(false, false, true), "add");
    EXPECT_EQ(accountInteractionKind(false, false, false), "");
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The home's grid, shown on the open control centre with the pool on.
AccountGridConditions shownGrid() {
    // Every condition that makes the grid count as shown, written out in full so that each row
    // below can flip just one. Nine must be true; isolation, text entry and the add choice must be
    // false.
    return {.reportedVisible = true, .workspaceFullyExpanded = true, .onHome = true, .controlCenter = true, .notchVisible = true,
            .surfaceVisible = true, .accountsModuleEnabled = true, .poolEnabled = true, .isolatedRuntime = false,
            .navigationAvailable = true, .textEntryOpen = false, .addChoiceOpen = false};
}

TEST(AccountPanelRulesTests, TheGridCountsAsShownOnlyOnTheOpenHomeAndTheAddChoiceHidesItFromTheReads) {
    // The three values of the report move together in these cases: a shown grid keeps the wake
    // read and refreshes the compact clock, a hidden one drops the read and leaves the clock
    // alone.
    const AccountGridReport shown{.visible = true, .dropsWakeRead = false, .refreshesCompactClock = true};
    const AccountGridReport hidden{.visible = false, .dropsWakeRead = true, .refreshesCompactClock = false};
    EXPECT_EQ(accountGridReport(shownGrid()), shown);
    const std::pair<const char*, void (*)(AccountGridConditions&)> cases[] = {
        {"the views report it gone", [](auto& c) { c.reportedVisible = false; }},
        {"the panel still opening", [](auto& c) { c.workspaceFullyExpanded = false; }},
        {"another page", [](auto& c) { c.onHome = false; }},
        {"the strip", [](auto& c) { c.controlCenter = false; }},
        {"the notch hidden", [](auto& c) { c.notchVisible = false; }},
        {"the surface hidden", [](auto& c) { c.surfaceVisible = false; }},
        {"the accounts module off", [](auto& c) { c.accountsModuleEnabled = false; }},
        {"the pool off", [](auto& c) { c.poolEnabled = false; }},
        {"an isolated panel", [](auto& c) { c.isolatedRuntime = true; }},
        {"pages that may not be left", [](auto& c) { c.navigationAvailable = false; }},
        {"text being entered", [](auto& c) { c.textEntryOpen = true; }},
        // Counted, but not on screen: a wake read waits for the grid again.
        {"the add choice open", [](auto& c) { c.addChoiceOpen = true; }},
    };
    // Each row starts from a fresh shown grid. Comparing with the complete hidden report, and not
    // only its visible flag, also catches a condition that hides the grid but leaves the clock
    // refreshing.
    for (const auto& [name, arrange] : cases) {
        auto conditions = shownGrid();
        arrange(conditions);
        EXPECT_EQ(accountGridReport(conditions), hidden) << name;
    }
}

// The overview scrolls to the card expanded there only while the overview is
// shown and that card is still the expanded one; centred, within the list.
TEST(AccountPanelRulesTests, TheOverviewScrollsToTheCardExpandedThereCentredWithinTheList) {
    const std::optional<std::string> a = "A";
    const std::optional<std::string> b = "B";
    // The entry remembers which card was expanded on the overview. It becomes the target only if
    // the overview is the page shown and the same card is still expanded, so an old entry cannot
    // pull the list to a card the user has since closed or replaced.
    const struct {
        const char* name;
        std::optional<std::string> entry;
        const char* page;
        std::optional<std::string> expanded;
        std::optional<std::string> target;
    } targets[] = {
        {"the card expanded there", a, "accountOverview", a, a},
        {"no entry", std::nullopt, "accountOverview", a, std::nullopt},
        {"another page", a, "home", a, std::nullopt},
        {"another card expanded since", a, "accountOverview", b, std::nullopt},
        {"collapsed since", a, "accountOverview", std::nullopt, std::nullopt},
    };
    for (const auto& row : targets)
        EXPECT_EQ(accountOverviewScrollTarget(row.entry, row.page, row.expanded), row.target) << row.name;

    // Centring puts the card's middle in the middle of the viewport: 600 + 200 / 2 - 400 / 2 =
    // 500. The result is then held between 0 and content minus viewport. The card at 50 gives -100
    // and becomes 0; the one at 1100 gives 950 and becomes 1200 - 400 = 800. Where the content is
    // shorter than the viewport the upper limit would be negative, and 0 is expected.
    const struct {
        const char* name;
        double top, height, viewport, content, contentY;
    } scrolls[] = {
        {"centred", 600, 200, 400, 1200, 500},
        {"near the top: from the top", 50, 100, 400, 1200, 0},
        {"near the end: to the end", 1100, 100, 400, 1200, 800},
        {"a list that does not scroll", 100, 100, 400, 300, 0},
        {"not a number", std::nan(""), 100, 400, 1200, 0},
    };
    // Exact comparison works because these values are whole numbers that a double holds exactly.
    // It also guards the last row: NaN equals nothing, not even itself, so a NaN passed through
    // would fail.
    for (const auto& row : scrolls)
        EXPECT_EQ(accountOverviewCentredScroll(row.top, row.height, row.viewport, row.content), row.contentY) << row.name;
}

} // namespace
} // namespace tessory::app

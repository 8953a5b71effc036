// The home's small decisions: the module switches (the accounts switch
// follows the plug-in, each switch is enabled as the settings answer), the
// collapsed cards' statuses, the plug-in's status text, the accounts card's
// body, the inline tabs and when a removal is refused.

#include "Dashboard/cards/WorkspaceModuleFormat.hpp"
#include "Dashboard/home/WorkspaceHomeRules.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <vector>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;
using foundation::WorkspaceModuleSet;

TEST(WorkspaceHomeRulesTests, EveryModuleHasOneSwitchInCaseOrderWithItsLabelAndIdentifier) {
    // The modules are given out of case order, with weather before accounts, while the expected
    // rows below run in case order. The set therefore decides only whether a switch is on, never
    // where it stands.
    const WorkspaceModuleSet enabled{WorkspaceModule::user, WorkspaceModule::weather, WorkspaceModule::accounts};
    // The pool may change, the stored switches need recovery.
    const auto switches =
        workspaceModuleSwitches(enabled, [](WorkspaceModule module) { return module == WorkspaceModule::accounts; });
    // The columns are the module, identifier, label, whether the module is on, and whether its
    // switch can be used. The last is true for accounts alone because the predicate above answers
    // yes only for that module. User and weather show that a module can be on while its switch is
    // disabled.
    const std::vector<WorkspaceModuleSwitch> expected{
        {WorkspaceModule::user, "tessory.settings.module.user", "我的 Tessory", true, false},
        {WorkspaceModule::accounts, "tessory.settings.module.accounts", "ChatGPT 账号", true, true},
        {WorkspaceModule::music, "tessory.settings.module.music", "音乐", false, false},
        {WorkspaceModule::weather, "tessory.settings.module.weather", "天气", true, false},
        {WorkspaceModule::notes, "tessory.settings.module.notes", "备忘录", false, false},
        {WorkspaceModule::apps, "tessory.settings.module.apps", "常用 App", false, false},
        {WorkspaceModule::files, "tessory.settings.module.files", "文件", false, false},
        {WorkspaceModule::clipboard, "tessory.settings.module.clipboard", "剪贴板", false, false},
        {WorkspaceModule::plugins, "tessory.settings.module.plugins", "ChatGPT 插件", false, false},
    };
    // Comparing the whole vector checks the number of switches, their order and their fields at
    // once, so a new module, a changed label or a moved entry needs its row changed here too.
    EXPECT_EQ(switches, expected);
}

TEST(WorkspaceHomeRulesTests, TheCollapsedCardsStatusIsTheUsersNameOrStatusAndTheCounts) {
    // Both facts carry the name "Ada", so the guest row proves that a name which is present is
    // still not shown until the user is signed in. The last field is optional: nullopt says the
    // clipboard was not counted, which is not the same as a count of zero.
    WorkspaceMinimizedStatusFacts guest{false, "Ada", "未登录", 0, std::nullopt};
    WorkspaceMinimizedStatusFacts signedIn{true, "Ada", "已登录", 3, 12};
    struct Case {
        WorkspaceModule module;
        // The rows refer to the two facts above and do not copy them, so changing guest or
        // signedIn changes what every row using it tests.
        const WorkspaceMinimizedStatusFacts& facts;
        // nullopt means the card has no status at all. It must stay distinct from "0", which is a
        // real status for an empty tray.
        std::optional<std::string> status;
    };
    // The modules without a status are checked with the signed-in facts, where the name and both
    // counts are present, so nothing that could be shown leaks into a card that should have none.
    const Case cases[] = {
        {WorkspaceModule::user, guest, "未登录"},
        {WorkspaceModule::user, signedIn, "Ada"},
        {WorkspaceModule::files, guest, "0"},  // an empty tray still counts
        {WorkspaceModule::files, signedIn, "3"},
        {WorkspaceModule::clipboard, guest, std::nullopt},  // not counted yet
        {WorkspaceModule::clipboard, signedIn, "12"},
        {WorkspaceModule::accounts, signedIn, std::nullopt},
        {WorkspaceModule::music, signedIn, std::nullopt},
        {WorkspaceModule::weather, signedIn, std::nullopt},
        {WorkspaceModule::notes, signedIn, std::nullopt},
        {WorkspaceModule::apps, signedIn, std::nullopt},
        {WorkspaceModule::plugins, signedIn, std::nullopt},
    };
    for (const auto& c : cases) {
        // The raw module name is printed on failure because the rows have no description of their
        // own. Guest and signed-in rows of one module print the same name.
        EXPECT_EQ(workspaceMinimizedStatus(c.module, c.facts), c.status) << foundation::workspaceModuleRaw(c.module);
    }
}

// The compact accounts card reads "Show all" under its heading wherever the
// accounts have no short status of their own (which the collapsed cards'
// rule gives them in no case); a status they have is shown as it is.
TEST(WorkspaceHomeRulesTests, TheCompactAccountsBodyIsTheirStatusOrShowAll) {
    // The flag tells the card's own fallback text from a status passed in. It is true only for the
    // fallback, so a caller can tell the two apart even when the words are identical.
    const WorkspaceStatusPart showAll{"显示全部", true};
    struct Case {
        const char* what;
        std::optional<std::string> status;
        WorkspaceStatusPart body;
    };
    // Two rows take their input from workspaceMinimizedStatus itself, so the two rules are tested
    // in sequence: if the accounts ever got a collapsed status, these rows would stop giving the
    // fallback. The last rows fix that only nullopt selects the fallback. An empty string is
    // passed through as an empty body, and a status spelled like the fallback keeps its flag
    // false.
    const Case cases[] = {
        {"no status", std::nullopt, showAll},
        {"the accounts' status, signed in",
         workspaceMinimizedStatus(WorkspaceModule::accounts, {true, "Ada", "已登录", 3, 12}), showAll},
        {"the accounts' status, as a guest",
         workspaceMinimizedStatus(WorkspaceModule::accounts, {false, "Ada", "未登录", 0, std::nullopt}), showAll},
        {"a status of their own", "2", {"2", false}},
        {"a status named like a text of the table", "显示全部", {"显示全部", false}},
        {"an empty status is still theirs", "", {"", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(workspaceCompactAccountsBody(c.status), c.body) << c.what;
}

TEST(WorkspaceHomeRulesTests, ThePoolDecidesTheStatusTheCardBodyAndTheManagementTab) {
    using Pool = WorkspaceAccountPoolState;
    struct Case {
        Pool pool;
        // Only the card's body depends on this. The status text and the management body are asked
        // with the pool alone, so an open dialog cannot change them.
        bool dialog;
        std::string_view status;
        WorkspaceAccountCardBody body;
        WorkspaceAccountManagementBody management;
    };
    // The card's body is decided in order: an open dialog first, then the accounts if the pool is
    // enabled, otherwise the notice. For a disabled pool the dialog flag thus turns poolNotice
    // into dialog, while the management tab still asks for the plug-in to be enabled first.
    const Case cases[] = {
        {Pool::notInstalled, false, "未安装", WorkspaceAccountCardBody::poolNotice,
         WorkspaceAccountManagementBody::enablePluginFirst},
        {Pool::installedDisabled, false, "已安装 · 已停用", WorkspaceAccountCardBody::poolNotice,
         WorkspaceAccountManagementBody::enablePluginFirst},
        {Pool::enabled, false, "已启用", WorkspaceAccountCardBody::accounts, WorkspaceAccountManagementBody::accounts},
        // An open dialog is shown whatever the pool, so it can be answered.
        {Pool::enabled, true, "已启用", WorkspaceAccountCardBody::dialog, WorkspaceAccountManagementBody::accounts},
        {Pool::installedDisabled, true, "已安装 · 已停用", WorkspaceAccountCardBody::dialog,
         WorkspaceAccountManagementBody::enablePluginFirst},
    };
    for (const auto& c : cases) {
        // The status is checked first because the two checks below use the expected text as their
        // label. Rows that differ only in the dialog flag share that label.
        EXPECT_EQ(workspaceAccountPoolStatus(c.pool), c.status);
        EXPECT_EQ(workspaceAccountCardBody(c.pool, c.dialog), c.body) << c.status;
        EXPECT_EQ(workspaceAccountManagementBody(c.pool), c.management) << c.status;
    }
}

TEST(WorkspaceHomeRulesTests, AnUnknownRouteShowsTheManagementTab) {
    EXPECT_EQ(workspaceAccountInlineTab("summary"), WorkspaceAccountInlineTab::summary);
    EXPECT_EQ(workspaceAccountInlineTab("settings"), WorkspaceAccountInlineTab::settings);
    // This name is also the fallback, so the result is the same whether the route is recognised or
    // falls through. The two checks above show that names are matched at all.
    EXPECT_EQ(workspaceAccountInlineTab("management"), WorkspaceAccountInlineTab::management);
    // An empty route is treated like an unknown one and gives a usable tab, not an error.
    EXPECT_EQ(workspaceAccountInlineTab(""), WorkspaceAccountInlineTab::management);
    // Matching is case-sensitive: a capital S is enough to make the route unknown.
    EXPECT_EQ(workspaceAccountInlineTab("Summary"), WorkspaceAccountInlineTab::management);
}

TEST(WorkspaceHomeRulesTests, AnyAccountWorkOrPendingRemovalRefusesEveryRemoval) {
    struct Case {
        const char* what;
        // Each row names just the fact it changes and leaves the others at their defaults. The
        // idle row passes no facts at all, so it also fixes those defaults: controllerIdle has to
        // start as true and the blocking facts as false, or an empty set of facts would refuse a
        // removal.
        WorkspaceAccountRemovalFacts facts;
        bool disabled;
    };
    // One row per blocking fact shows that each is sufficient by itself. A new reason to refuse
    // needs its own row, since the others would pass without it.
    const Case cases[] = {
        {"idle", {}, false},
        {"a switch runs", {.controllerIdle = false}, true},
        {"the desktop application launches", {.appLaunchInProgress = true}, true},
        {"a recovery is reviewed", {.reviewingAccountRecovery = true}, true},
        {"a removal awaits confirmation", {.removalPending = true}, true},
        {"the controller names a reason", {.controllerBlocksRemoval = true}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(workspaceAccountRemovalDisabled(c.facts), c.disabled) << c.what;

    // The tabs are disabled by either of two flags alone and stay usable only when both are false.
    EXPECT_FALSE(workspaceAccountTabsDisabled(false, false));
    EXPECT_TRUE(workspaceAccountTabsDisabled(true, false));
    EXPECT_TRUE(workspaceAccountTabsDisabled(false, true));
}

TEST(WorkspaceHomeRulesTests, CardsGlideOnlyForANewOrderOrExpansionAndNeverUnderReducedMotion) {
    // Reduced motion is decided first and gives 0. Otherwise an expansion gives 200, and a new
    // order alone gives 180. When both change, the expansion's 200 replaces the 180; the two are
    // not added to 380. Zero stands for no glide, as in a plain resize.
    const struct {
        const char* what;
        bool orderChanged, expansionChanged, reduceMotion;
        int milliseconds;
    } cases[] = {
        {"a new order", true, false, false, 180},
        {"a new expansion", false, true, false, 200},
        {"both", true, true, false, 200},
        {"a resize", false, false, false, 0},
        {"a new order, reduced motion", true, false, true, 0},
        {"a new expansion, reduced motion", false, true, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workspaceCardMotionMilliseconds(c.orderChanged, c.expansionChanged, c.reduceMotion), c.milliseconds)
            << c.what;
    }
}

TEST(WorkspaceHomeRulesTests, EachCardGlidesAsWhatMovedItSaysButTheDraggedOneFollowsThePointer) {
    // Reduced motion and being the dragged card both force 0, whatever else changed. After those,
    // an expansion takes 200, a new order 180, and a changed drag source alone 180 with easing
    // out. If the order changes at the drop as well, the order wins: the time is still 180 but
    // easesOut is false, so neighbouring cards and the dropped one move alike.
    const struct {
        const char* what;
        bool orderChanged, expansionChanged, dragSourceChanged, dragged, reduceMotion;
        int milliseconds;
        // True only for the drop without a new order. Rows with no glide expect false, so a
        // stopped card does not report an easing left over from its drag.
        bool easesOut;
    } cases[] = {
        {"a new order", true, false, false, false, false, 180, false},
        {"a new expansion", false, true, false, false, false, 200, false},
        {"the dropped card going to its place", false, false, true, false, false, 180, true},
        {"a new order at the drop", true, false, true, false, false, 180, false},
        {"the dragged card under a new order", true, false, false, true, false, 0, false},
        {"the card the drag lifts", false, false, true, true, false, 0, false},
        {"a resize", false, false, false, false, false, 0, false},
        {"a drop under reduced motion", false, false, true, false, true, 0, false},
        {"a new expansion under reduced motion", false, true, false, false, true, 0, false},
    };
    for (const auto& c : cases) {
        // The facts are passed by name because five booleans in a row could be swapped without the
        // compiler noticing.
        const auto glide = workspaceCardGlide({.orderChanged = c.orderChanged,
                                               .expansionChanged = c.expansionChanged,
                                               .dragSourceChanged = c.dragSourceChanged,
                                               .dragged = c.dragged,
                                               .reduceMotion = c.reduceMotion});
        EXPECT_EQ(glide.milliseconds, c.milliseconds) << c.what;
        EXPECT_EQ(glide.easesOut, c.easesOut) << c.what;
    }
}

TEST(WorkspaceHomeRulesTests, UnderTheLauncherShelfTheAppsAndPluginsDrawOnlyTheirLightUntilACardIsDragged) {
    using foundation::WorkspaceModule;
    // A card gives up its own surface only when three things hold together: it is apps or plugins,
    // the shelf is planned, and no drag is active. The rows break one condition at a time: a drag
    // brings the surface back, no planned shelf keeps it, and music and accounts keep theirs even
    // over a shelf.
    const struct {
        WorkspaceModule module;
        bool shelfPlanned, dragActive, ownSurface;
    } cases[] = {
        {WorkspaceModule::apps, true, false, false},     {WorkspaceModule::plugins, true, false, false},
        {WorkspaceModule::apps, true, true, true},       {WorkspaceModule::plugins, true, true, true},
        {WorkspaceModule::apps, false, false, true},     {WorkspaceModule::plugins, false, false, true},
        {WorkspaceModule::music, true, false, true},     {WorkspaceModule::accounts, true, false, true},
    };
    for (const auto& c : cases) {
        // The message prints all three inputs, since the module name alone does not identify a
        // row: apps and plugins each appear three times.
        EXPECT_EQ(workspaceCardDrawsOwnSurface(c.module, c.shelfPlanned, c.dragActive), c.ownSurface)
            << foundation::workspaceModuleRaw(c.module) << " shelf " << c.shelfPlanned << " drag " << c.dragActive;
    }
}

TEST(WorkspaceHomeRulesTests, TheEmptyPromptShowsOnlyForAnEmptyBoardWithoutADock) {
    // A dock exists here only if its height is above zero, so 0 and -1 both count as no dock. A
    // board with cards never shows the prompt, whatever the dock's height.
    const struct {
        bool boardEmpty;
        double dockHeight;
        bool shows;
    } cases[] = {
        {true, 0, true},   {true, -1, true},  {true, 68, false},
        {false, 0, false}, {false, 68, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workspaceShowsEmptyState(c.boardEmpty, c.dockHeight), c.shows) << c.boardEmpty << " " << c.dockHeight;
    }
}

// The dock picker is the layout's content width less 16, never wider than 420.
TEST(WorkspaceHomeRulesTests, TheHomeIsNeverTallerThanThePanelGivesIt) {
    // Comparisons with NaN are false and std::min or std::max may return either argument depending
    // on their order, so an unmeasured value has to be tested for on purpose. It must end as 0 for
    // the offer and as no dock for the dock.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The wanted height is the body's 427 plus the dock plus the allowance, then limited by the
    // offer and by the screen. With a dock of 68 that is 495; with an allowance of 120 it is 615.
    // With 500 it would be 995, which the screen cuts to 800 although 900 was offered. A screen of
    // 0 means unknown and sets no limit, and an allowance of -40 is taken as 0.
    const struct {
        const char* name;
        double offered, dock, allowance, screen, height;
    } cases[] = {
        {"the panel's own height: as offered", 495, 68, 0, 800, 495},
        {"a host as tall as the smaller screen: the body and the dock", 800, 68, 0, 800, 495},
        {"a host as tall as the larger screen", 1080, 68, 0, 1080, 495},
        {"no dock: the body alone", 800, 0, 0, 800, 427},
        {"the body grown for a card", 800, 68, 120, 800, 615},
        {"grown past the screen: the screen", 900, 68, 500, 800, 800},
        {"less offered than the body: what is offered", 300, 68, 0, 800, 300},
        {"the screen not known yet: the body and the dock", 1080, 68, 0, 0, 495},
        {"nothing offered", 0, 68, 0, 800, 0},
        {"an offer not measured", nan, 68, 0, 800, 0},
        {"a negative allowance grows nothing", 800, 68, -40, 800, 495},
        {"a dock not measured counts as none", 800, nan, 0, 800, 427},
    };
    for (const auto& c : cases) {
        // The trace adds the row's name to a failure, which the bare numbers would not explain:
        // several rows share the same expected 495.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceHomeHeight(c.offered, c.dock, c.allowance, c.screen), c.height);
    }
}

TEST(WorkspaceHomeRulesTests, TheDockPickerIsTheContentWidthLess16AtMost420) {
    // The rows stand on both sides of each limit. 436 less 16 is exactly 420, and 435 gives 419,
    // the first width below the cap. 16 gives 0, and 4 would give -12 but stops at 0. A width that
    // is not a number gives 0 as well, so no NaN reaches the layout.
    const struct {
        double contentWidth;
        double picker;
    } cases[] = {{1200, 420}, {436, 420}, {435, 419}, {300, 284}, {16, 0}, {4, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(workspaceDockPickerWidth(c.contentWidth), c.picker) << c.contentWidth;
}

TEST(WorkspaceHomeRules, TheDockPickerIsAsHighAsItsContentWithinItsRoom) {
    // The height is the smallest of the content, the room and 350. Content of 245 in a room of 520
    // stays 245, in a room of 200 it becomes 200, and 420 in a room of 800 is held at 350. Content
    // of 0 or NaN means not measured, and then the room of 300 is used. A negative room gives 0.
    struct {
        const char* name;
        double room;
        double content;
        double height;
    } cases[] = {{"a short list in a tall room", 520, 245, 245},
                 {"a home whose cards are low: the content still", 300, 245, 245},
                 {"the room is lower than the content", 200, 245, 200},
                 {"never over 350", 800, 420, 350},
                 {"no content measured yet: the room", 300, 0, 300},
                 {"no room", -12, 245, 0},
                 {"unmeasurable content", 300, std::nan(""), 300}};
    for (const auto& c : cases) EXPECT_EQ(workspaceDockPickerHeight(c.room, c.content), c.height) << c.name;
}

// The picker's top edge never crosses a row of card titles: it stands 4
// above the row's top where the room holds it, else under the titles.
TEST(WorkspaceHomeRules, TheDockPickersTopEdgeStandsClearOfTheCardsTitles) {
    // The picker's top is the bottom less its height, and a title band reaches from a row's top to
    // 30 below it. Content 260 puts the top at 227, inside 205 to 235, so the top rises to 201 and
    // the height becomes 487 - 201 = 286. In a room of 280 that does not fit, so the top drops to
    // 235 and the height to 252. The edges themselves are free: content 282 puts the top exactly
    // on 205 and stays.
    struct {
        const char* name;
        double room;
        double content;
        double bottom;
        // One move can land in another band, so the check has to repeat. With tops 205 and 215,
        // content 245 puts the top at 242; rising above 215 gives 211, which is inside the band
        // from 205, so it rises again to 201 and the height is 286. With tops 205 and 240, content
        // 240 starts at 247 and rises to 236, just clear of 235, giving 251.
        std::vector<double> tops;
        double height;
    } cases[] = {
        // The home 900 by 560: the lower row's titles at 205 to 235, the
        // picker's content 260 from its bottom at 487 (its top at 227).
        {"a top 22 into the titles: over the row's gap", 463, 260, 487, {8, 205}, 286},
        {"a top just inside the band", 463, 253, 487, {8, 205}, 286},
        {"a top under the titles stays", 463, 250, 487, {8, 205}, 250},
        {"a top on the row's top edge stays", 463, 282, 487, {8, 205}, 282},
        {"a top above the row stays", 463, 300, 487, {8, 205}, 300},
        {"the room too low to cover the titles: under them", 280, 270, 487, {8, 205}, 252},
        {"at most 350: under the titles", 800, 360, 487, {8, 130}, 327},
        {"the upper row's titles: 4 above its top", 300, 280, 300, {8, 160}, 296},
        {"a promotion's top in a band of its own", 463, 240, 487, {8, 205, 240}, 251},
        {"a move into another card's titles moves on", 463, 245, 487, {8, 205, 215}, 286},
        {"no cards: the content", 463, 260, 487, {}, 260},
        {"an unknown bottom: the content", 463, 260, std::nan(""), {8, 205}, 260},
    };
    // The cap of 350 applies before the titles are considered. Content 360 is cut to 350, so the
    // top is 137, inside 130 to 160; rising to 126 would need 361, so it goes under the titles at
    // 487 - 160 = 327. Without cards or with an unknown bottom there is nothing to clear, and the
    // content's height stands.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(workspaceDockPickerHeight(c.room, c.content, c.bottom, c.tops), c.height) << c.name;
}

} // namespace
} // namespace tessory::app


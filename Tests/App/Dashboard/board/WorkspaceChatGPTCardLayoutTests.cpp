// The unified ChatGPT card: which columns show for each module, plugins
// switch, width and card state; the widths at the edges of the wide form;
// the heights under the header and the footer; the buttons of the plugins
// column; and when the dashboard clears the card's state.

#include "Dashboard/board/WorkspaceChatGPTCardLayout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;

// Feeds workspaceChatGPTCardLayout tables of card facts and compares the plain layout values it
// returns, so no window or widget is involved. Most rows come from the facts helper, which fills
// in a default set of facts with module, plugins switch, card state and size; a few tests then
// flip one more fact on the result. The heading tests go further and pass the layout's header
// width through workspaceHeadingTitleRoom into workspaceHeadingFit, while the state test calls
// workspaceChatGPTCardStateAfter alone. The tests share no mutable state and can run in any order.
WorkspaceChatGPTCardFacts facts(WorkspaceModule module, bool plugins, double width, bool showsPlugins = false,
                                std::optional<std::string> selected = std::nullopt, double height = 200) {
    WorkspaceChatGPTCardFacts made;
    made.module = module;
    made.pluginsEnabled = plugins;
    made.state = {showsPlugins, std::move(selected)};
    made.width = width;
    made.height = height;
    return made;
}

TEST(WorkspaceChatGPTCardLayoutTests, TheColumnsFollowTheModuleThePluginsTheWidthAndTheCardState) {
    struct Case {
        const char* name;
        WorkspaceChatGPTCardFacts facts;
        bool accounts;
        bool plugins;
        // This is the toggle's rule, not its visibility on screen: the plugins module expects it
        // true at 500 although the accounts column that would hold it is hidden. An accounts card
        // with plugins on expects it true just below 336 and false from 336 up.
        bool toggle;
        // The accounts width is reported even when that column is hidden: the wide toggled card
        // expects 224 beside a false accounts flag. A hidden plugins column, by contrast, reports
        // 0.
        double accountsWidth;
        double pluginsWidth;
    };
    // The wide form gives the accounts 224, leaves a gap of 12 and hands the rest to the plugins:
    // 500 - 224 - 12 = 264. The edge follows from a least plugins width of 100, since 224 + 12 +
    // 100 = 336, and 336 itself still counts as wide. Either the toggle or a selection is enough
    // to make the plugins panel stand alone, and it then takes the full card width.
    const Case cases[] = {
        {"accounts, no plugins", facts(WorkspaceModule::accounts, false, 500), true, false, false, 500, 0},
        {"accounts, no plugins, toggle state ignored", facts(WorkspaceModule::accounts, false, 300, true, "p"), true,
         false, false, 300, 0},
        {"wide: side by side", facts(WorkspaceModule::accounts, true, 500), true, true, false, 224, 264},
        {"wide, toggled: plugins alone", facts(WorkspaceModule::accounts, true, 500, true), false, true, false, 224, 500},
        {"wide, selected: plugins alone", facts(WorkspaceModule::accounts, true, 500, false, "calvessa"), false, true,
         false, 224, 500},
        {"narrow: accounts with the toggle", facts(WorkspaceModule::accounts, true, 300), true, false, true, 300, 0},
        {"narrow, toggled: plugins alone", facts(WorkspaceModule::accounts, true, 300, true), false, true, true, 300,
         300},
        {"narrow, selected: plugins alone", facts(WorkspaceModule::accounts, true, 300, false, "calvessa"), false,
         true, true, 300, 300},
        // The toggle's rule holds, but it sits in the accounts column, which is gone.
        {"plugins module: plugins alone", facts(WorkspaceModule::plugins, true, 500), false, true, true, 500, 500},
        {"plugins module, plugins off: an empty row", facts(WorkspaceModule::plugins, false, 500), false, false,
         false, 500, 0},
        {"exactly 336: side by side", facts(WorkspaceModule::accounts, true, 336), true, true, false, 224, 100},
        {"335.5: accounts alone with the toggle", facts(WorkspaceModule::accounts, true, 335.5), true, false, true,
         335.5, 0},
    };
    for (const auto& c : cases) {
        // The expectations don't stop the loop, so one run can report several bad rows; the trace
        // puts the row's name in each failure.
        SCOPED_TRACE(c.name);
        const auto layout = workspaceChatGPTCardLayout(c.facts);
        EXPECT_EQ(layout.showsAccountsColumn, c.accounts);
        EXPECT_EQ(layout.showsPluginsColumn, c.plugins);
        EXPECT_EQ(layout.showsPluginsToggle, c.toggle);
        EXPECT_DOUBLE_EQ(layout.accountsWidth, c.accountsWidth);
        EXPECT_DOUBLE_EQ(layout.pluginsWidth, c.pluginsWidth);
    }
}

TEST(WorkspaceChatGPTCardLayoutTests, TheHeaderWidthKeepsRoomForTheToggleOnlyWhenItShows) {
    struct Case {
        double width;
        bool plugins;
        double header;
    };
    // The toggle takes 24 from a narrow header, so 300 leaves 276 and 335.5 leaves 311.5. At 20
    // the subtraction would give -4, which must come out as 0 because the value is used as a
    // width.
    const Case cases[] = {
        {500, true, 224},   // side by side: the whole accounts column
        {336, true, 224},
        {300, true, 276},   // narrow: 24 left for the toggle
        {335.5, true, 311.5},
        {20, true, 0},      // never below nothing
        {300, false, 300},  // no plugins, no toggle
        {0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(workspaceChatGPTCardLayout(facts(WorkspaceModule::accounts, c.plugins, c.width)).headerWidth,
                         c.header);
    }
}

TEST(WorkspaceChatGPTCardLayoutTests, TheRowAndBodyKeepTheFootersBandAndTheHeader) {
    struct Case {
        double height;
        double row;
        double body;
    };
    // The row is the height less 30 for the footer's band, and the body is the row less 22 for the
    // header, each held at 0 or above: 200 gives 170, then 148. Heights 52 and 53 lie on either
    // side of the point where the body first gets any room (22 - 22 = 0, 23 - 22 = 1), and at 40 a
    // row of 10 remains with no body.
    const Case cases[] = {{200, 170, 148}, {40, 10, 0}, {20, 0, 0}, {52, 22, 0}, {53, 23, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const auto layout =
            workspaceChatGPTCardLayout(facts(WorkspaceModule::accounts, true, 300, false, std::nullopt, c.height));
        EXPECT_DOUBLE_EQ(layout.rowHeight, c.row);
        EXPECT_DOUBLE_EQ(layout.bodyHeight, c.body);
    }
}

TEST(WorkspaceChatGPTCardLayoutTests, ThePluginsColumnsButtonsHideWhileAPluginIsSelected) {
    struct Case {
        const char* name;
        WorkspaceChatGPTCardFacts facts;
        // The back button needs three things at once: the accounts module, the card toggled to its
        // plugins, and no plugin selected. Side by side there is nothing to go back to, so it
        // stays hidden.
        bool back;
        // The heading asks for less than the back button: a plugins column that shows, with no
        // plugin selected. That is why the side-by-side and plugins-module rows expect a heading
        // without a back button.
        bool heading;
    };
    const Case cases[] = {
        {"side by side", facts(WorkspaceModule::accounts, true, 500), false, true},
        {"toggled narrow", facts(WorkspaceModule::accounts, true, 300, true), true, true},
        {"toggled wide", facts(WorkspaceModule::accounts, true, 500, true), true, true},
        {"toggled with a selection", facts(WorkspaceModule::accounts, true, 300, true, "calvessa"), false, false},
        {"selected wide", facts(WorkspaceModule::accounts, true, 500, false, "calvessa"), false, false},
        {"the plugins module never goes back", facts(WorkspaceModule::plugins, true, 300, true), false, true},
        {"no plugins column, no buttons", facts(WorkspaceModule::accounts, true, 300), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = workspaceChatGPTCardLayout(c.facts);
        EXPECT_EQ(layout.showsBackButton, c.back);
        EXPECT_EQ(layout.showsPluginsHeading, c.heading);
    }
}

TEST(WorkspaceChatGPTCardLayoutTests, ThePluginsColumnLocksApartFromTheTogglesOwnRule) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // that captured would not convert.
        void (*set)(WorkspaceChatGPTCardFacts&);
        bool toggle;
        bool column;
    };
    // Two separate locks are told apart here. Arranging, dragging, installing an update and a note
    // edit each disable the plugins column but leave the toggle enabled, while losing canCollapse
    // does the reverse. The first row changes nothing and shows that the default facts leave both
    // enabled, so each later result comes from its one changed fact.
    const Case cases[] = {
        {"free", [](WorkspaceChatGPTCardFacts&) {}, true, true},
        {"arrangement unlocked: the toggle still follows the collapse rule",
         [](WorkspaceChatGPTCardFacts& f) { f.arrangementUnlocked = true; }, true, false},
        {"a card dragged", [](WorkspaceChatGPTCardFacts& f) { f.dragInFlight = true; }, true, false},
        {"an update installing", [](WorkspaceChatGPTCardFacts& f) { f.utilityActionsDisabled = true; }, true, false},
        {"a note edit holds the workspace", [](WorkspaceChatGPTCardFacts& f) { f.notesBlockDeparture = true; }, true,
         false},
        {"no collapse now", [](WorkspaceChatGPTCardFacts& f) { f.canCollapse = false; }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Facts are built anew for each row, so a flag set by one row can't leak into the next.
        auto f = facts(WorkspaceModule::accounts, true, 300);
        c.set(f);
        const auto layout = workspaceChatGPTCardLayout(f);
        EXPECT_EQ(layout.pluginsToggleEnabled, c.toggle);
        EXPECT_EQ(layout.pluginsColumnEnabled, c.column);
    }
}

TEST(WorkspaceChatGPTCardLayoutTests, TheFooterIsNeverWiderThan380) {
    // The footer takes the card's width up to 380 and stays there: 700 still gives 380, and 380
    // itself is the last width passed through whole.
    const std::pair<double, double> cases[] = {{300, 300}, {380, 380}, {700, 380}};
    for (const auto& [width, footer] : cases) {
        EXPECT_DOUBLE_EQ(workspaceChatGPTCardLayout(facts(WorkspaceModule::accounts, true, width)).footerWidth, footer);
    }
}

// The footer stands under the row in every form, the plugins panel alone
// included, and is off while an update installs or a note edit holds the
// workspace (the arrangement and a drag leave it be).
TEST(WorkspaceChatGPTCardLayoutTests, TheFooterStandsUnderTheRowInEveryFormAndIsOffWhileTheWorkspaceIsHeld) {
    struct Case {
        const char* name;
        WorkspaceChatGPTCardFacts facts;
        double y;
        bool enabled;
    };
    // Builds the narrow accounts card and applies one change to it, so a held row differs from an
    // ordinary one by a single fact. The parameter's pointer type also fixes what auto& means in
    // the lambdas passed below.
    auto held = [](void (*set)(WorkspaceChatGPTCardFacts&)) {
        auto f = facts(WorkspaceModule::accounts, true, 300);
        set(f);
        return f;
    };
    // The footer starts 4 below the row: a height of 200 gives a row of 170 and a y of 174. At a
    // height of 20 the row is held at 0, so the footer lands at 4 and not at a negative place.
    const Case cases[] = {
        {"accounts alone", facts(WorkspaceModule::accounts, false, 300), 200 - 30 + 4, true},
        {"side by side", facts(WorkspaceModule::accounts, true, 500), 174, true},
        {"the plugins panel alone", facts(WorkspaceModule::accounts, true, 300, true), 174, true},
        {"the plugins module", facts(WorkspaceModule::plugins, true, 300), 174, true},
        {"a short card: the row is gone, the footer stays", facts(WorkspaceModule::accounts, true, 300, false, {}, 20), 4,
         true},
        {"an update installing", held([](auto& f) { f.utilityActionsDisabled = true; }), 174, false},
        {"a note edit holds the workspace", held([](auto& f) { f.notesBlockDeparture = true; }), 174, false},
        {"the arrangement unlocked", held([](auto& f) { f.arrangementUnlocked = true; }), 174, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = workspaceChatGPTCardLayout(c.facts);
        EXPECT_DOUBLE_EQ(layout.footerY, c.y);
        EXPECT_EQ(layout.footerEnabled, c.enabled);
    }
}

TEST(WorkspaceChatGPTCardLayoutTests, TheCardStateClearsWhenTheExpansionChangesOrThePluginsGoOff) {
    // Both fields are set on purpose: if clearing reset the toggle but kept the selection, or the
    // other way round, the comparison with an empty state would fail.
    const WorkspaceChatGPTCardState open{true, "calvessa"};
    using M = std::optional<WorkspaceModule>;
    struct Case {
        const char* name;
        M previous;
        M accepted;
        bool plugins;
        WorkspaceChatGPTCardState expected;
    };
    // The state survives when the previous and accepted expansions are equal and plugins are on; a
    // difference in either direction clears it, even from the plugins module to none. Switching
    // plugins off clears it with no change of expansion.
    const Case cases[] = {
        {"nothing moved", std::nullopt, std::nullopt, true, open},
        {"same expansion", WorkspaceModule::accounts, WorkspaceModule::accounts, true, open},
        {"a card expanded", std::nullopt, WorkspaceModule::music, true, {}},
        {"the card collapsed", WorkspaceModule::plugins, std::nullopt, true, {}},
        {"another card", WorkspaceModule::accounts, WorkspaceModule::plugins, true, {}},
        {"plugins switched off", std::nullopt, std::nullopt, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceChatGPTCardStateAfter(open, c.previous, c.accepted, c.plugins), c.expected);
    }
}

// "ChatGPT Plugin" measured 105, 97, 88 and 79 wide at 12, 11, 10 and 9
// pixels in the panel's face.
TEST(WorkspaceChatGPTCardLayoutTests, ThePluginsHeadingStandsOnOneLineAtTheLargestSizeThatFits) {
    // The order carries meaning: the first width belongs to size 12 and each later one to a size
    // one pixel smaller, ending at 9.
    const std::vector<double> widths = {105, 97, 88, 79};
    const struct {
        const char* name;
        std::vector<double> widths;
        double room;
        WorkspaceHeadingFit fit;
    } cases[] = {
        {"room for it at 12", widths, 140, {12, false}},
        {"exactly its width at 12", widths, 105, {12, false}},
        {"short of room at 12: 11", widths, 104.5, {11, false}},
        {"the real panel's column at 1280 (115 less the glyph's 22): 10", widths, 93, {10, false}},
        {"the least side-by-side card (104 less 22): 9", widths, 82, {9, false}},
        {"too narrow even at 9: 9, cut at its end", widths, 70, {9, true}},
        {"no room at all", widths, 0, {9, true}},
        {"nothing measured yet", {}, 200, {9, true}},
        {"a width not measured counts as not fitting", {0, 97, 88, 79}, 100, {11, false}},
        {"a room not measured is no room", widths, std::numeric_limits<double>::quiet_NaN(), {9, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceHeadingFit(c.widths, c.room), c.fit);
    }
}

// The compact accounts' heading beside the plugins toggle: its title has the
// row less the glyph (16) and its spacing (6); "ChatGPT" measured 58, 53, 48
// and 44 wide at 12, 11, 10 and 9 pixels.
TEST(WorkspaceChatGPTCardLayoutTests, TheCompactAccountsHeadingFitsItsTitleBesideItsGlyph) {
    const std::vector<double> chatGPT = {58, 53, 48, 44};
    const struct {
        const char* name;
        double cardWidth;
        double room;
        WorkspaceHeadingFit fit;
    } cases[] = {
        {"a wide narrow form (300 inside): 254 beside the glyph, at 12", 300, 254, {12, false}},
        {"the compact card of a 700 home (104 inside, 80 for the header)", 104, 58, {12, false}},
        {"a little narrower: 11", 100, 54, {11, false}},
        {"narrower again: 9", 90, 44, {9, false}},
        {"too narrow even at 9: cut at its end", 80, 34, {9, true}},
        {"no room", 20, 0, {9, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = workspaceChatGPTCardLayout(facts(WorkspaceModule::accounts, true, c.cardWidth));
        const double room = workspaceHeadingTitleRoom(layout.headerWidth);
        EXPECT_DOUBLE_EQ(room, c.room);
        EXPECT_EQ(workspaceHeadingFit(chatGPT, room), c.fit);
    }
    // An unmeasured header has to give a real 0, since NaN passed on would spoil any arithmetic
    // done with the room.
    EXPECT_EQ(workspaceHeadingTitleRoom(std::numeric_limits<double>::quiet_NaN()), 0);
}

} // namespace
} // namespace tessory::app

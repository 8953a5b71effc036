// Layout metrics and the launcher dock: sanitised widths, column thresholds,
// paddings, rows that let a later card move up past a wide accounts card, and
// the dock's cells, suggestions and scrolling.

#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::foundation {
namespace {

using M = WorkspaceModule;
// Pins the numbers that WorkspaceLayout and WorkspaceLauncherDock derive from plain sizes and
// counts. A layout settles its panel width first, and columns, spans and rows follow from it; the
// dashboard factory applies its own width rules. The dock takes panel width, height and cell
// counts and answers with a size, where a zero size means no dock. Infinity and NaN are fed in as
// widths to show that they end in finite measures.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(WorkspaceLayoutTests, TheGeneralLayoutSanitisesWidthsAndCountsColumns) {
    const WorkspaceLayout layout(1000, 900, false);
    EXPECT_EQ(layout.panelWidth, 900);
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.accountSpan, 2);
    EXPECT_DOUBLE_EQ(layout.contentWidth(), 876);
    // Three columns have two gaps of 12 between them: (876 - 24) / 3 = 284 each. A span of two
    // also covers the gap inside it, so 2 × 284 + 12 = 580.
    EXPECT_DOUBLE_EQ(layout.width(2), 2 * ((876.0 - 24) / 3) + 12);

    struct Case {
        double available, preferred;
        bool margin;
        double panel;
        int columns;
    };
    // Column thresholds lie 224 apart: 484, 708, 932 and 1156, each inclusive. A preferred 100 is
    // raised but held to the 250 available. An infinite or NaN available width gives 1800, while a
    // finite 3000 is capped at 2000; -5 ends at 1. The margin takes 20 from 400 and 32 from 1000.
    const std::vector<Case> cases{
        {400, 2000, true, 380, 1},   {1000, 2000, true, 968, 4},  {250, 100, false, 250, 1},
        {kInfinity, 2000, false, 1800, 5}, {NAN, 2000, false, 1800, 5}, {2000, 483.99, false, 483.99, 1},
        {2000, 484, false, 484, 2},  {2000, 708, false, 708, 3},  {2000, 932, false, 932, 4},
        {2000, 1156, false, 1156, 5}, {3000, 3000, false, 2000, 5}, {-5, 900, false, 1, 1},
    };
    for (const auto& c : cases) {
        const WorkspaceLayout l(c.available, c.preferred, c.margin);
        EXPECT_DOUBLE_EQ(l.panelWidth, c.panel) << c.available << " " << c.preferred;
        EXPECT_EQ(l.columns, c.columns) << c.available << " " << c.preferred;
        // A span wider than the grid could never be placed, so it must shrink with the columns,
        // down to one.
        EXPECT_LE(l.accountSpan, l.columns);
    }
}

TEST(WorkspaceLayoutTests, CountsAreHeldInRangeAndAbsentOnesStayAbsent) {
    // The three counts are account items, pinned apps and plugins. Accounts have a floor of 1, the
    // other two of 0.
    const WorkspaceLayout low(900, 900, false, {0, -3, -1});
    EXPECT_EQ(low.accountItemCount, 1);
    EXPECT_EQ(low.pinnedAppCount, 0);
    EXPECT_EQ(low.pluginCount, 0);
    const WorkspaceLayout high(900, 900, false, {40, 9, 30});
    EXPECT_EQ(high.accountItemCount, 18);
    EXPECT_EQ(high.pinnedAppCount, 6);
    EXPECT_EQ(high.pluginCount, 12);
    const WorkspaceLayout none(900, 900, false);
    // The optionals are tested for presence, so a count of 0 put in place of an absent one would
    // fail here.
    EXPECT_FALSE(none.accountItemCount || none.pinnedAppCount || none.pluginCount);
}

TEST(WorkspaceLayoutTests, TheDashboardHasNoFloorAndRecoversItsRail) {
    const auto narrow = WorkspaceLayout::dashboard(200, {}, {});
    EXPECT_EQ(narrow.panelWidth, 200);
    EXPECT_LE(narrow.trailingPadding(), 2);
    EXPECT_EQ(narrow.operationColumnSpaceRecovered, 12);
    EXPECT_EQ(WorkspaceLayout::dashboard(240, {}, {}).dashboardRailSpaceRecovered, 8);
    EXPECT_EQ(WorkspaceLayout::dashboard(80, {}, {}).dashboardRailSpaceRecovered, 4);
    EXPECT_EQ(WorkspaceLayout::dashboard(kInfinity, {}, {}).panelWidth, 1800);
    EXPECT_DOUBLE_EQ(WorkspaceLayout::dashboard(500, {}, {}).notesWidthTierContentWidth(), 464);
    // dashboardWidth has a floor of 1, unlike the factory above, which takes 200 as it is.
    EXPECT_EQ(WorkspaceLayout::dashboardWidth(50), 1);
    // The inline-plugins answer narrows the padding cap to gap − 5.
    EXPECT_DOUBLE_EQ(WorkspaceLayout::dashboard(1000, {}, {false, false, false, true}).horizontalPadding(), 7);
}

TEST(WorkspaceLayoutTests, RowsLetALaterCardMoveUpPastAccounts) {
    const WorkspaceLayout three(900, 900, false);
    // Accounts spans two of the three columns, and after user and music only one is free. Weather
    // fits there and moves up; accounts opens the next row.
    EXPECT_EQ(three.rows({M::user, M::music, M::accounts, M::weather}),
              (std::vector<std::vector<M>>{{M::user, M::music, M::weather}, {M::accounts}}));
    const WorkspaceLayout one(300, 300, false);
    // With a single column the accounts span is one as well, so each card gets its own row in the
    // given order.
    EXPECT_EQ(one.rows({M::accounts, M::user}), (std::vector<std::vector<M>>{{M::accounts}, {M::user}}));
    EXPECT_TRUE(one.rows({}).empty());
}

TEST(WorkspaceLayoutTests, LauncherPreviewAndPromotionMediaMeasures) {
    struct Slots {
        double width;
        int slots;
    };
    // The bounds are inclusive: 57.9 holds no slot and 58 holds one. Width 500 still gives 3, the
    // most in this table, and NaN gives none.
    for (auto c : std::vector<Slots>{{57.9, 0}, {58, 1}, {122, 2}, {500, 3}, {NAN, 0}})
        EXPECT_EQ(WorkspaceLayout::launcherPreviewSlots(c.width), c.slots) << c.width;
    EXPECT_EQ(WorkspaceLayout::visibleLauncherCount(5, 500), 5);
    EXPECT_EQ(WorkspaceLayout::visibleLauncherCount(0, 500), 0);
    // When items outnumber slots one slot is held back, so 5 items in 3 slots show 2; 3 items in 3
    // slots all show.
    EXPECT_EQ(WorkspaceLayout::launcherPreviewItemCount(5, 3), 2);
    EXPECT_EQ(WorkspaceLayout::launcherPreviewItemCount(3, 3), 3);
    EXPECT_EQ(WorkspaceLayout::launcherPreviewItemCount(0, 0), 0);
    EXPECT_EQ(WorkspaceLayout::promotionMediaSize({400, 100}), (WorkspaceSize{400, 100}));
    // A 300 by 100 area is under four times its height, so the width falls to 1.5 × 100 = 150; 400
    // by 100 is kept whole.
    EXPECT_EQ(WorkspaceLayout::promotionMediaSize({300, 100}), (WorkspaceSize{150, 100}));
}

TEST(WorkspaceLauncherDockTests, PinnedAppsCountInFullAndSuggestionsFillWhatIsLeft) {
    struct Case {
        const char* name;
        double panel, height;
        int apps;
        bool enabled;
        int suggestions;
        bool add;
        WorkspaceSize size;
        bool scrolls;
        int visible;
    };
    // The add cell alone is 60 wide, and a 400 panel allows 360, room for six such cells. Three
    // apps and the add cell leave two for suggestions, so 2 of 5 show. Eight apps and the add cell
    // exceed six, so the dock scrolls and shows no suggestions. A negative app count reads as
    // zero.
    const std::vector<Case> cases{
        {"fits", 400, 300, 3, true, 5, true, {360, 68}, false, 2},
        {"scrolls", 400, 300, 8, true, 5, true, {360, 68}, true, 0},
        {"short with add", 400, 259.9, 3, true, 0, true, {0, 0}, false, 0},
        {"short without add", 400, 495.9, 3, true, 0, false, {0, 0}, false, 0},
        {"narrow", 99.9, 600, 3, true, 0, true, {0, 0}, false, 0},
        {"disabled", 400, 600, 3, false, 0, true, {0, 0}, false, 0},
        {"negative apps", 400, 300, -4, true, 0, true, {60, 68}, false, 0},
        {"nothing to show", 900, 900, 0, true, 0, false, {0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        const WorkspaceLauncherDock dock(c.panel, c.height, c.apps, c.enabled, c.suggestions, c.add);
        EXPECT_EQ(dock.size, c.size) << c.name;
        EXPECT_EQ(dock.scrolls, c.scrolls) << c.name;
        EXPECT_EQ(dock.visibleSuggestionCount, c.visible) << c.name;
        // Attachment is tied to the size: a dock refused for any reason has zero height and must
        // not count as attached.
        EXPECT_EQ(dock.isAttached(), c.size.height > 0) << c.name;
    }
    const WorkspaceLauncherDock many(400, 300, 50, true, 0, true);
    EXPECT_EQ(many.size.width, 360);
    EXPECT_TRUE(many.scrolls);
    EXPECT_EQ(WorkspaceLauncherDock::canvasHeight(10), 0);
    // The canvas is 15 lower than the height given, 415 to 400, and stops at zero: 10 - 15 would
    // be negative.
    EXPECT_EQ(WorkspaceLauncherDock::canvasHeight(415), 400);
}

TEST(WorkspaceLauncherDockTests, OnlyAppsAndPluginsStackAndTheUserCardHasNoSmallerForm) {
    const auto& user = WorkspaceGeometryDemand::forModule(M::user);
    EXPECT_EQ(user.minimumNormalWidth, user.minimumCompactWidth);
    EXPECT_EQ(user.minimumNormalHeight, user.minimumCompactHeight);
    // Comparing for equality checks both directions: apps and plugins must allow stacking and
    // every other module must refuse it.
    for (auto module : allWorkspaceModules())
        EXPECT_EQ(WorkspaceGeometryDemand::forModule(module).allowsVerticalStack, module == M::apps || module == M::plugins);
}

} // namespace
} // namespace tessory::foundation

// The viewport planner on worked cases: strips, bands and the grid fallback,
// demotion, the launcher shelf, the expansion search, the promotion band and
// the home plan's height.

#include "WorkspacePlanTestSupport.hpp"

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::foundation {
namespace {

using M = WorkspaceModule;
using P = WorkspaceViewportPlan::Presentation;
using Mode = WorkspaceViewportPlan::Mode;
using testing::describe;
using testing::expectNear;

// Content width 600, gap 12: a general layout 624 wide pads 12 on each side.
WorkspaceLayout layout600(WorkspaceLayoutCounts counts = {}) {
    WorkspaceLayout layout(624, 624, false, counts);
    EXPECT_DOUBLE_EQ(layout.contentWidth(), 600);
    return layout;
}

// Builds a plan and checks the shared invariants on it, so a test that uses this helper states
// just its own numbers. The check is an EXPECT: a broken invariant is reported with the whole plan
// printed, and the test goes on. Mind the argument order: the constructor takes the module order
// before the enabled set, this helper takes it last.
WorkspaceViewportPlan plan(const WorkspaceLayout& layout, double height, WorkspaceModuleSet enabled,
                           std::optional<M> expanded = std::nullopt, WorkspaceModuleOrder order = WorkspaceModuleOrder()) {
    WorkspaceViewportPlan result(layout, height, order, enabled, expanded);
    EXPECT_TRUE(testing::keepsPlanInvariants(result, enabled)) << describe(result);
    return result;
}

// The gap leaves 600 - 12 = 588 to share. User gets 374.84 and weather 213.16, so weather starts
// at 374.84 + 12 = 386.84 and ends exactly at 600. The widths are written to two decimals, hence
// the near comparison.
TEST(WorkspaceViewportPlanTests, TwoCardsShareOneStripByWeight) {
    const auto result = plan(layout600(), 300, {M::user, M::weather});
    EXPECT_EQ(result.mode, Mode::normal) << describe(result);
    expectNear(*result.frames.find(M::user), {0, 0, 374.84, 300}, "user");
    expectNear(*result.frames.find(M::weather), {386.84, 0, 213.16, 300}, "weather");
    EXPECT_EQ(*result.presentations.find(M::user), P::normal);
    EXPECT_EQ(*result.presentations.find(M::weather), P::normal);
    // The plan fits and reports the 300 it was given. That is no general rule for a fitting plan:
    // the single expanded card below reports 136 in a viewport of 300.
    EXPECT_EQ(result.requiredHeight, 300);
    EXPECT_EQ(result.visualOrder, (std::vector<M>{M::user, M::weather}));
    EXPECT_FALSE(result.launcherShelf);
}

// The fallback grid drops the weights: two equal columns of (600 - 12) / 2 = 294, the second at
// 294 + 12 = 306. The frames still fill the given 100, and the missing room shows in the mode and
// in a required height of 138. User stays normal here while weather goes compact.
TEST(WorkspaceViewportPlanTests, AShortViewportFallsBackToTheGridAndAsksForTheLastFailingHeight) {
    const auto result = plan(layout600(), 100, {M::user, M::weather});
    EXPECT_EQ(result.mode, Mode::insufficientSpace) << describe(result);
    expectNear(*result.frames.find(M::user), {0, 0, 294, 100}, "user");
    expectNear(*result.frames.find(M::weather), {306, 0, 294, 100}, "weather");
    EXPECT_EQ(*result.presentations.find(M::user), P::normal);
    EXPECT_EQ(*result.presentations.find(M::weather), P::compact);
    EXPECT_EQ(result.requiredHeight, 138);
    EXPECT_FALSE(result.permitsDetail());
}

// The cards are stacked, not set side by side: each is (300 - 12) / 2 = 144 high and the second
// starts at 144 + 12 = 156. The shelf is the rectangle around both, gap included, so it ends at
// 156 + 144 = 300.
TEST(WorkspaceViewportPlanTests, AppsAndPluginsStackIntoOneLauncherShelf) {
    const auto result = plan(layout600({std::nullopt, std::nullopt, 2}), 300, {M::apps, M::plugins});
    EXPECT_EQ(result.mode, Mode::normal) << describe(result);
    expectNear(*result.frames.find(M::apps), {0, 0, 600, 144}, "apps");
    expectNear(*result.frames.find(M::plugins), {0, 156, 600, 144}, "plugins");
    // The shelf is optional and is dereferenced next, so its absence has to end the test here.
    ASSERT_TRUE(result.launcherShelf);
    expectNear(*result.launcherShelf, {0, 0, 600, 300}, "shelf");
}

// The stack is uneven with the compact entry: apps stops at 44, plugins starts after the gap at 44
// + 12 = 56 and takes the remaining 244 down to 300.
TEST(WorkspaceViewportPlanTests, WithACompactAppEntryTheAppsCardIsExactlyItsMinimumHigh) {
    const auto layout =
        WorkspaceLayout::dashboard(614, {std::nullopt, std::nullopt, 1}, {false, true, std::nullopt, true});
    const auto result = plan(layout, 300, {M::apps, M::plugins});
    ASSERT_TRUE(result.frames.find(M::apps)) << describe(result);
    EXPECT_DOUBLE_EQ(result.frames.find(M::apps)->height, 44) << describe(result);
    EXPECT_DOUBLE_EQ(result.frames.find(M::plugins)->minY(), 56) << describe(result);
    EXPECT_DOUBLE_EQ(result.frames.find(M::plugins)->maxY(), 300) << describe(result);
    // No shelf is reported for the compact entry.
    EXPECT_FALSE(result.launcherShelf);
}

// Music is not among the enabled modules, so selecting it has to give a plan equal in full to the
// one with no selection, not a refused expansion.
TEST(WorkspaceViewportPlanTests, AnEmptySelectionAndAnUnknownSelectionPlanAlike) {
    const auto layout = layout600();
    const auto none = plan(layout, 300, {M::user, M::weather});
    EXPECT_EQ(plan(layout, 300, {M::user, M::weather}, M::music), none);
    const auto empty = plan(layout, 300, {});
    EXPECT_EQ(empty.mode, Mode::empty);
    // With nothing enabled the plan holds no frames, order or regions, yet it is no failure: it
    // has its own mode, asks for no more than the 300 it got and still permits detail.
    EXPECT_TRUE(empty.frames.empty() && empty.visualOrder.empty() && empty.regions.empty());
    EXPECT_FALSE(empty.promotionFrame || empty.launcherShelf);
    EXPECT_EQ(empty.requiredHeight, 300);
    EXPECT_TRUE(empty.permitsDetail());
}

TEST(WorkspaceViewportPlanTests, TheOnlyCardExpandsOverTheWholeViewport) {
    const auto result = plan(layout600(), 300, {M::music}, M::music);
    EXPECT_EQ(result.mode, Mode::expanded) << describe(result);
    EXPECT_EQ(*result.frames.find(M::music), (WorkspaceRect{0, 0, 600, 300}));
    EXPECT_EQ(*result.presentations.find(M::music), P::expanded);
    // The required height stays at 136 although the card fills all 300, so it is not simply the
    // height of the frame.
    EXPECT_EQ(result.requiredHeight, 136);
    EXPECT_TRUE(result.permitsDetail());
}

// A refused expansion keeps the frames of the plan without a selection, so the cards do not move.
// Only the mode and the required height tell of the refusal: 301 is the viewport's 300 plus one
// point, enough to exceed what was offered.
TEST(WorkspaceViewportPlanTests, AnExpansionThatWouldCrowdTheUserCardIsRefused) {
    const auto base = plan(layout600(), 300, {M::user, M::weather});
    const auto result = plan(layout600(), 300, {M::user, M::weather}, M::weather);
    EXPECT_EQ(result.mode, Mode::insufficientSpace) << describe(result);
    EXPECT_EQ(result.requiredHeight, 301);
    EXPECT_EQ(result.frames, base.frames);
}

// The content is 1224 - 24 = 1200 wide, which leaves room for the expansion. The mode is asserted
// first because the position of an unexpanded user card would prove nothing.
TEST(WorkspaceViewportPlanTests, TheUserCardExpandsOnlyFromTheTopLeftCorner) {
    const auto layout = WorkspaceLayout(1224, 1224, false);
    const WorkspaceModuleSet enabled{M::user, M::music, M::weather, M::files};
    const auto result = plan(layout, 400, enabled, M::user);
    ASSERT_EQ(result.mode, Mode::expanded) << describe(result);
    const auto frame = *result.frames.find(M::user);
    EXPECT_EQ(frame.minX(), 0);
    EXPECT_EQ(frame.minY(), 0);
}

// Each other card is expanded in turn and the user frame is compared exactly with the one in the
// plan without a selection. An expanded card must also be at least 220 wide and 136 high.
TEST(WorkspaceViewportPlanTests, AnExpandedCardLeavesTheUserCardWhereItWas) {
    const auto layout = WorkspaceLayout(1224, 1224, false);
    const WorkspaceModuleSet enabled{M::user, M::music, M::weather, M::files, M::clipboard};
    const auto base = plan(layout, 400, enabled);
    int expandedCount = 0;
    for (auto module : {M::music, M::weather, M::files, M::clipboard}) {
        const auto result = plan(layout, 400, enabled, module);
        if (result.mode != Mode::expanded) continue;
        ++expandedCount;
        EXPECT_EQ(*result.frames.find(M::user), *base.frames.find(M::user)) << workspaceModuleRaw(module);
        EXPECT_GE(result.frames.find(module)->width, 220);
        EXPECT_GE(result.frames.find(module)->height, 136);
    }
    // The loop skips refused expansions, so without this count the test would pass even if no card
    // had expanded.
    EXPECT_EQ(expandedCount, 4);
}

// Selecting accounts does not make it the expanded card. With six items it needs 236, more than
// the 200 offered, so the plan is insufficient and asks for exactly that height. The demotion test
// at the end uses the same 236 for its lower band.
TEST(WorkspaceViewportPlanTests, AccountsIsNeverExpandedAndATooSmallAccountsCardAsksForRoom) {
    const auto layout = layout600({6, std::nullopt, std::nullopt});
    const auto result = plan(layout, 200, {M::accounts, M::music}, M::accounts);
    EXPECT_NE(*result.presentations.find(M::accounts), P::expanded);
    EXPECT_EQ(result.mode, Mode::insufficientSpace) << describe(result);
    EXPECT_EQ(result.requiredHeight, 236);
}

// Notes sits at the right edge, at 1000 - 220 = 780. The band fills what lies between music and
// notes with a 12 gap on both sides, so it ends at 768. Its start is derived from the music frame,
// so the test does not fix the width of music.
TEST(WorkspaceViewportPlanTests, NotesGivesUpItsReserveToThePromotionBand) {
    // Content 1000, a plugin count: notes 220 wide, promotion minimum 160.
    const WorkspaceLayout layout(1024, 1024, false, {std::nullopt, std::nullopt, 1}, true);
    const auto result = plan(layout, 200, {M::music, M::notes});
    ASSERT_EQ(result.mode, Mode::normal) << describe(result);
    ASSERT_TRUE(result.promotionFrame) << describe(result);
    const auto music = *result.frames.find(M::music);
    const auto notes = *result.frames.find(M::notes);
    expectNear(notes, {780, 0, 220, 200}, "notes");
    expectNear(*result.promotionFrame, {music.maxX() + 12, 0, 780 - 12 - (music.maxX() + 12), 200}, "promotion");
    EXPECT_GE(result.promotionFrame->width, 160);
}

// An expansion that keeps no band leaves no hole beside the pinned notes:
// the band takes the room it had, touching notes and its neighbour, and
// overlaps no card (the invariants check that).
TEST(WorkspaceViewportPlanTests, AnExpansionLeavesNoHoleWhereTheBandWas) {
    const WorkspaceLayout layout(1024, 1024, false, {std::nullopt, std::nullopt, 1}, true);
    const WorkspaceModuleSet modules{M::user, M::weather, M::music, M::files, M::clipboard, M::accounts, M::notes};
    // The plan without a selection has to show the band first; otherwise there would be no room
    // whose fate after an expansion could be tested.
    const auto home = plan(layout, 420, modules);
    ASSERT_TRUE(home.promotionFrame) << describe(home);
    int filled = 0;
    for (const auto expanded : {M::music, M::accounts}) {
        SCOPED_TRACE(workspaceModuleRaw(expanded));
        const auto result = plan(layout, 420, modules, expanded);
        const auto notes = *result.frames.find(M::notes);
        // Ends up as the left edge the band should have: the rightmost edge among the cards that
        // share notes' rows, plus the gap. It stays 0, the content's left edge, when no card
        // stands beside notes.
        double neighbour = 0;
        for (auto module : modules.members()) {
            const auto frame = *result.frames.find(module);
            // The vertical comparisons are strict, so a card that only touches the top or bottom
            // edge of notes does not count as standing beside it.
            if (module != M::notes && frame.maxY() > notes.minY() && frame.minY() < notes.maxY() &&
                frame.minX() < notes.minX())
                neighbour = std::max(neighbour, frame.maxX() + 12);
        }
        // 160 is the promotion's minimum width in this layout. With less room no band is expected,
        // so the case is skipped and not counted in filled.
        if (notes.minX() - 12 - neighbour < 160) continue; // no room was left
        ASSERT_TRUE(result.promotionFrame) << describe(result);
        expectNear(*result.promotionFrame, {neighbour, notes.minY(), notes.minX() - 12 - neighbour, notes.height},
                   "promotion");
        ++filled;
    }
    EXPECT_GT(filled, 0) << "neither expansion left the band's room";
}

// Whatever card expands, at every width, the room between the pinned notes
// card and its neighbour is the promotion's band or nobody's: a room too
// narrow for the band goes back to notes instead of staying a hole.
TEST(WorkspaceViewportPlanTests, AnExpansionLeavesNoRoomBesideThePinnedNotesThatNoCardOrBandCovers) {
    // A sweep over 15 layouts (five widths, three variants each), three heights and two module
    // sets of eight and seven cards, each card expanded in turn: 15 x 3 x (8 + 7) = 675 plans. It
    // adds to the test above that room too narrow for a band is not acceptable either.
    const WorkspaceModuleSet every{M::user,      M::weather, M::music,    M::files,
                                   M::clipboard, M::plugins, M::accounts, M::notes};
    const WorkspaceModuleSet withoutAccounts{M::user, M::weather, M::music, M::files, M::clipboard, M::plugins, M::notes};
    // The general layout, and the dashboard's with its plugins inline or in their own card.
    std::vector<std::pair<std::string, WorkspaceLayout>> layouts;
    for (const double width : {760.0, 900.0, 1024.0, 1100.0, 1280.0}) {
        const auto wide = std::to_string(static_cast<int>(width)) + " wide";
        layouts.emplace_back(wide, WorkspaceLayout(width, width, false, {std::nullopt, std::nullopt, 1}, true));
        for (const bool inlinePlugins : {true, false})
            layouts.emplace_back(wide + (inlinePlugins ? ", the dashboard, plugins inline" : ", the dashboard"),
                                 WorkspaceLayout::dashboard(width, {6, 2, 1}, {true, true, inlinePlugins, true}));
    }
    for (const auto& [name, layout] : layouts) {
        for (const auto* modules : {&every, &withoutAccounts})
        for (const double height : {440.0, 490.0, 520.0})
        for (auto expanded : modules->members()) {
            // With this many combinations a failure is useless without its inputs, so the trace
            // names the layout, height, expanded card and module set.
            SCOPED_TRACE(name + ", " + std::to_string(static_cast<int>(height)) + " high, " +
                         std::string(workspaceModuleRaw(expanded)) + " expanded" +
                         (modules == &every ? "" : ", no accounts"));
            const auto result = plan(layout, height, *modules, expanded);
            // A refused expansion falls outside this rule, so such combinations are passed over.
            if (result.mode != Mode::expanded) continue;
            const auto* notes = result.frames.find(M::notes);
            if (!notes) continue;
            // Starts at -1, not 0, so that no card beside notes can be told from a real edge; any
            // card found gives at least its right edge plus 12.
            double neighbour = -1;
            for (auto module : modules->members()) {
                const auto* frame = result.frames.find(module);
                if (module == M::notes || !frame) continue;
                // The 0.001 tolerance keeps cards that merely meet notes at an edge from counting
                // as neighbours through floating-point error.
                if (frame->maxY() > notes->minY() + 0.001 && frame->minY() < notes->maxY() - 0.001 &&
                    frame->minX() < notes->minX())
                    neighbour = std::max(neighbour, frame->maxX() + 12);
            }
            if (neighbour < 0) continue; // notes has the row to itself
            const double room = notes->minX() - 12 - neighbour;
            // Up to half a point counts as closed, which absorbs rounding. Above that a band must
            // exist, with no allowance for rooms below the band's minimum width.
            if (room <= 0.5) continue;
            // The failure is added by hand and the loop continues, so the missing band is not
            // dereferenced and the other combinations still run.
            if (!result.promotionFrame) {
                ADD_FAILURE() << room << " points beside notes hold nothing: " << describe(result);
                continue;
            }
            expectNear(*result.promotionFrame, {neighbour, notes->minY(), room, notes->height}, "promotion");
        }
    }
}

// The requested order names notes first on purpose. The last region must still be the notes frame,
// so pinning wins over the order.
TEST(WorkspaceViewportPlanTests, WithNotesPinnedNotesIsAlwaysLastAndCannotBeMovedAhead) {
    const WorkspaceLayout layout(1224, 1224, false, {}, true);
    const WorkspaceModuleOrder order(std::vector<std::string>{"notes", "music", "weather"});
    const auto result = plan(layout, 300, {M::notes, M::music, M::weather}, std::nullopt, order);
    ASSERT_EQ(result.regions.size(), 3u);
    EXPECT_EQ(result.regions.back(), *result.frames.find(M::notes)) << describe(result);
}

// Covers the cap and the lower bound. 500 is capped at 402; 300 gives 275, which is 25 less; 20 is
// below that difference and gives 0 instead of a negative height. A negative or NaN height also
// gives 0, so neither reaches the frames.
TEST(WorkspaceViewportPlanTests, TheHomePlanCapsAndSanitisesItsHeight) {
    struct Case {
        double available;
        double viewport;
    };
    for (auto c : std::vector<Case>{{500, 402}, {300, 275}, {20, 0}, {-50, 0}, {NAN, 0}}) {
        WorkspaceViewportPlan::HomeRequest request;
        request.availableWidth = 1400;
        request.availableHeight = c.available;
        request.preferredWidth = 1400;
        request.enabledModules = {M::user, M::music};
        request.counts = {6, 2, 1};
        request.pinsNotesToTrailingEdge = true;
        request.compactAppEntry = true;
        const auto home = WorkspaceViewportPlan::home(request);
        EXPECT_EQ(home.height(), c.viewport) << c.available;
        // A viewport of zero height is reported as insufficient, and it must ask for at least one
        // point so that the request exceeds what was given.
        if (c.viewport == 0) {
            EXPECT_EQ(home.mode, Mode::insufficientSpace) << c.available;
            EXPECT_GE(home.requiredHeight, 1);
        }
        EXPECT_TRUE(testing::keepsPlanInvariants(home, request.enabledModules)) << describe(home);
    }
}

// Comparing each card with the one before it is enough to prove the whole sequence. The left edge
// decides only when two top edges are exactly equal.
TEST(WorkspaceViewportPlanTests, ReadingOrderGoesTopToBottomThenLeftToRight) {
    // Four cards with user first never put user alone in a top band; whatever
    // the packing, the reading order follows the frames.
    const WorkspaceLayout layout(1224, 1224, false);
    const WorkspaceModuleSet enabled{M::user, M::music, M::weather, M::files, M::clipboard, M::notes};
    const auto result = plan(layout, 420, enabled);
    for (std::size_t index = 1; index < result.visualOrder.size(); ++index) {
        const auto& before = *result.frames.find(result.visualOrder[index - 1]);
        const auto& after = *result.frames.find(result.visualOrder[index]);
        EXPECT_TRUE(before.minY() < after.minY() || (before.minY() == after.minY() && before.minX() <= after.minX()))
            << describe(result);
    }
}

} // namespace
} // namespace tessory::foundation

namespace tessory::foundation {
namespace {

// Adding one point is not enough for large doubles. 9007199254740993 is 2^53 + 1, which a double
// cannot hold: it becomes 2^53, and adding 1 rounds back to 2^53. The required height must
// therefore move to a larger representable value, and the finite check rules out infinity as the
// way to do so.
TEST(WorkspaceViewportPlanTests, AnInsufficientPlanAsksForMoreThanEvenAHugeViewport) {
    // All nine in one narrow column: some card misses its width whatever the
    // height, and one more point than 1e300 is still 1e300.
    const WorkspaceLayout narrow(200, 200, false);
    for (double height : {400.0, 1e300, 9007199254740993.0}) {
        const WorkspaceViewportPlan result(narrow, height, WorkspaceModuleOrder(), WorkspaceModuleSet::all(), std::nullopt);
        ASSERT_EQ(result.mode, WorkspaceViewportPlan::Mode::insufficientSpace) << height;
        EXPECT_GT(result.requiredHeight, result.height()) << height;
        EXPECT_TRUE(std::isfinite(result.requiredHeight)) << height;
    }
}

} // namespace
} // namespace tessory::foundation

namespace tessory::foundation {
namespace {

using M = WorkspaceModule;
using P = WorkspaceViewportPlan::Presentation;

TEST(WorkspaceViewportPlanTests, TheGroupWhoseDemotionCoversTheOverflowGoesCompactAndAccountsLast) {
    // Accounts 310 (six items), music 300 and files 220 wide with two gaps need
    // 854 of 754: both accounts and music would cover the 100 alone; music,
    // without the accounts module, goes compact first and that is enough.
    const WorkspaceLayout layout(778, 778, false, {6, std::nullopt, std::nullopt});
    ASSERT_DOUBLE_EQ(layout.contentWidth(), 754);
    // The local variable hides the plan helper, so the constructor is called directly and the
    // invariant check does not run in this test.
    const WorkspaceViewportPlan plan(layout, 300, WorkspaceModuleOrder(), {M::accounts, M::music, M::files}, std::nullopt);
    // Smart is the mode of a plan that fits after a card was made compact, unlike the normal mode
    // of the earlier strips.
    EXPECT_EQ(plan.mode, WorkspaceViewportPlan::Mode::smart) << testing::describe(plan);
    EXPECT_EQ(*plan.presentations.find(M::music), P::compact) << testing::describe(plan);
    EXPECT_EQ(*plan.presentations.find(M::accounts), P::normal) << testing::describe(plan);
    EXPECT_EQ(*plan.presentations.find(M::files), P::normal) << testing::describe(plan);

    // With 600 the strip would need two demotions (accounts 182, then music
    // 172, to cover 254); two bands lose less: music compact in a top band of
    // 288 − 236 = 52, files and accounts normal in the 236 below.
    const WorkspaceLayout narrower(624, 624, false, {6, std::nullopt, std::nullopt});
    const WorkspaceViewportPlan tight(narrower, 300, WorkspaceModuleOrder(), {M::accounts, M::music, M::files}, std::nullopt);
    EXPECT_EQ(*tight.presentations.find(M::music), P::compact) << testing::describe(tight);
    EXPECT_EQ(*tight.frames.find(M::music), (WorkspaceRect{0, 0, 600, 52})) << testing::describe(tight);
    EXPECT_EQ(*tight.presentations.find(M::accounts), P::normal) << testing::describe(tight);
    EXPECT_EQ(*tight.presentations.find(M::files), P::normal) << testing::describe(tight);
    // The lower band starts after the top band and one gap, 52 + 12 = 64, and 64 + 236 gives the
    // full 300.
    EXPECT_EQ(tight.frames.find(M::files)->minY(), 64) << testing::describe(tight);
}

} // namespace
} // namespace tessory::foundation

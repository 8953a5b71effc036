// The unbounded module grid and the avoidance under a dragged card.

#include "Workspace/placement/WorkspaceModuleAvoidance.hpp"
#include "Workspace/placement/WorkspaceModuleGridPlacement.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::WorkspaceLayout;
using foundation::WorkspaceModuleOrder;
using foundation::WorkspaceRect;
using M = foundation::WorkspaceModule;

// Tests name just the modules whose position they check. The first test names four and still gets
// nine frames, so assertions about the whole grid must allow for the unnamed modules that follow.
WorkspaceModuleOrder orderOf(std::vector<std::string> identifiers) { return WorkspaceModuleOrder(identifiers); }

// The user card and the two-column accounts card use up the three cells of the first row, so music
// starts the second row. Cards sit one column width plus the gap of 12 apart across, and 180 + 12
// = 192 apart down.
TEST(WorkspaceModuleGridPlacementTests, CardsFillRowsAndAccountsSpansItsColumns) {
    const WorkspaceLayout layout(708, 708, false); // three columns, account span 2
    ASSERT_EQ(layout.columns, 3);
    const WorkspaceModuleGridPlacement placement(layout, orderOf({"user", "accounts", "music", "weather"}));
    const double w1 = layout.width(1), pitchY = layout.moduleHeight + layout.gap;
    EXPECT_EQ(*placement.frames().find(M::user), (WorkspaceRect{0, 0, w1, 180}));
    EXPECT_EQ(*placement.frames().find(M::accounts), (WorkspaceRect{w1 + 12, 0, layout.width(2), 180}));
    EXPECT_EQ(*placement.frames().find(M::music), (WorkspaceRect{0, pitchY, w1, 180}));
    EXPECT_EQ(*placement.frames().find(M::weather), (WorkspaceRect{w1 + 12, pitchY, w1, 180}));
    EXPECT_EQ(placement.visualOrder().front(), M::user);
    // All nine modules of the order are placed: four rows.
    EXPECT_EQ(placement.frames().size(), 9u);
}

// Music, expanded, is two columns wide and 2 * 180 + 12 = 372 high, because the gap between its
// two rows becomes part of the card. It keeps its corner at (0, 192), and weather moves from the
// second column to the third, still in the same row.
TEST(WorkspaceModuleGridPlacementTests, AnExpandedCardTakesTwoRowsAndOthersFillTheFirstFreeCells) {
    const WorkspaceLayout layout(708, 708, false);
    const auto order = orderOf({"user", "accounts", "music", "weather"});
    const WorkspaceModuleGridPlacement base(layout, order);
    // Music has to start at the left edge, otherwise the expanded card would not have two free
    // columns to its right and the positions below would not hold.
    ASSERT_EQ(base.frames().find(M::music)->minX(), 0);
    const WorkspaceModuleGridPlacement expanded(layout, order, M::music);
    const double pitchX = layout.width(1) + 12, pitchY = 192;
    EXPECT_EQ(*expanded.frames().find(M::music), (WorkspaceRect{0, pitchY, layout.width(2), 12 + 2 * 180.0}));
    EXPECT_EQ(*expanded.frames().find(M::user), (WorkspaceRect{0, 0, layout.width(1), 180}));
    EXPECT_EQ(*expanded.frames().find(M::accounts), (WorkspaceRect{pitchX, 0, layout.width(2), 180}));
    EXPECT_EQ(*expanded.frames().find(M::weather), (WorkspaceRect{2 * pitchX, pitchY, layout.width(1), 180}));
    EXPECT_EQ((std::vector<M>(expanded.visualOrder().begin(), expanded.visualOrder().begin() + 4)),
              (std::vector<M>{M::user, M::accounts, M::music, M::weather}));

    // With a single column the two-column span is cut down to the one that exists, while the
    // height still doubles to 372.
    const WorkspaceLayout one(300, 300, false);
    const WorkspaceModuleGridPlacement single(one, order, M::accounts);
    EXPECT_EQ(single.frames().find(M::accounts)->width, one.width(1));
    EXPECT_EQ(single.frames().find(M::accounts)->height, 372);
}

class WorkspaceModuleAvoidanceTests : public ::testing::Test {
protected:
    // Three cards in one row, 100 wide, 10 apart, and one below.
    WorkspaceModuleAvoidanceTests() {
        // The centres the tests measure against follow from these frames: music (50, 50), weather
        // (160, 50), files (270, 50) and notes (50, 160).
        frames.set(M::music, {0, 0, 100, 100});
        frames.set(M::weather, {110, 0, 100, 100});
        frames.set(M::files, {220, 0, 100, 100});
        frames.set(M::notes, {0, 110, 100, 100});
    }
    // Music is the dragged card in each call made through this helper. The default viewport
    // contains all four cards, so only a test that passes its own viewport can lose one to it.
    std::optional<M> target(WorkspaceRect floating, std::optional<M> previous = std::nullopt,
                            WorkspaceRect viewport = {0, 0, 400, 400}) const {
        return WorkspaceModuleAvoidance::target(M::music, floating, frames, viewport, order, previous);
    }
    foundation::WorkspaceModuleMap<WorkspaceRect> frames;
    std::vector<M> order{M::music, M::weather, M::files, M::notes};
};

TEST_F(WorkspaceModuleAvoidanceTests, TheNeighbourBecomesTheTargetOnceItsCentreIsCrossed) {
    struct Case {
        const char* name;
        double dx, dy;
        std::optional<M> previous;
        std::optional<M> expected;
    };
    // The dragged card's leading edge decides. Moved by 61 its right edge is at 161, past
    // weather's centre at 160; with weather as the previous target, 158 still holds it and 155
    // does not, as the limit is 160 - 4 = 156. Its own slot wins at 40, where 60 of 100 is still
    // covered, but not at exactly 50.
    const std::vector<Case> cases{
        {"before the centre, still over its own slot", 40, 0, std::nullopt, M::music},
        {"past the neighbour's centre", 61, 0, std::nullopt, M::weather},
        {"back by up to 4 keeps it", 58, 0, M::weather, M::weather},
        {"back by more than 4 falls through", 55, 0, M::weather, std::nullopt},
        {"exactly half its own slot", 50, 0, std::nullopt, std::nullopt},
        {"two centres passed: the farther wins", 175, 0, std::nullopt, M::files},
        {"down past the card below", 0, 61, std::nullopt, M::notes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(target(frames.find(M::music)->offsetBy(c.dx, c.dy), c.previous), c.expected) << c.name;
}

// Clipboard has no frame in the fixture, and the call after it passes no frames at all. In the
// last case the right edge at 161 is past weather's centre, but the overlap in height is 100 - 51
// = 49, under the 50 needed.
TEST_F(WorkspaceModuleAvoidanceTests, UnusableInputAndCardsOutsideTheViewportGiveNoTarget) {
    EXPECT_EQ(target({0, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(WorkspaceModuleAvoidance::target(M::clipboard, {0, 0, 10, 10}, frames, {0, 0, 400, 400}, order, std::nullopt),
              std::nullopt);
    EXPECT_EQ(WorkspaceModuleAvoidance::target(M::music, {0, 0, 10, 10}, {}, {0, 0, 400, 400}, order, std::nullopt),
              std::nullopt);
    // Weather's centre (160, 50) lies outside this viewport, however far it is covered.
    EXPECT_EQ(target(frames.find(M::music)->offsetBy(61, 0), std::nullopt, {0, 0, 150, 400}), std::nullopt);
    // Overlapped by less than half the smaller height: not a candidate.
    EXPECT_EQ(target({61, 51, 100, 100}), std::nullopt);
}

} // namespace
} // namespace tessory::app

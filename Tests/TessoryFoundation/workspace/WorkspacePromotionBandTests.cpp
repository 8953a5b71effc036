// The promotion band's measures on their worked cases: the pinned notes card
// that narrows whether or not a band fits beside it, the height a band needs,
// its aspect, and the band moved below an expansion with what the modules keep.

#include "WorkspacePlanTestSupport.hpp"

#include "TessoryFoundation/workspace/WorkspacePromotionGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tessory::foundation {
namespace {

using M = WorkspaceModule;
using testing::describe;
using testing::expectNear;

struct NarrowingCase {
    const char* name;
    WorkspaceRect notes;
    std::optional<WorkspaceRect> narrowed; // absent: notes is left as it was
    std::optional<WorkspaceRect> band;
};

// A 1000-wide viewport, notes 260 at its own width, gap 12, promotion minimum 160.
TEST(WorkspacePromotionBandTests, PinnedNotesNarrowsAndGivesItsRoomToABandOnlyWhenTheRoomHoldsOne) {
    const NarrowingCase cases[] = {
        {"400 wide: 128 free is under the minimum, notes still narrows", {600, 40, 400, 200}, {{740, 40, 260, 200}},
         std::nullopt},
        {"500 wide: 228 free beside a 200-high notes", {500, 40, 500, 200}, {{740, 40, 260, 200}},
         {{500, 40, 228, 200}}},
        {"exactly the minimum free", {568, 0, 432, 200}, {{740, 0, 260, 200}}, {{568, 0, 160, 200}}},
        {"one point short of the minimum", {569, 0, 431, 200}, {{740, 0, 260, 200}}, std::nullopt},
        {"a 150-high notes is high enough", {500, 0, 500, 150}, {{740, 0, 260, 150}}, {{500, 0, 228, 150}}},
        {"a 140-high notes is not", {500, 0, 500, 140}, {{740, 0, 260, 140}}, std::nullopt},
        {"notes already at its width gives nothing", {740, 0, 260, 200}, {{740, 0, 260, 200}}, std::nullopt},
        {"notes narrower than its width is left", {750, 0, 250, 200}, std::nullopt, std::nullopt},
        {"notes short of the trailing edge is left", {500, 0, 490, 200}, std::nullopt, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = promotion_band::narrowPinnedNotes(row.notes, 1000, 260, 12, 160);
        ASSERT_EQ(result.has_value(), row.narrowed.has_value());
        if (!result) continue;
        expectNear(result->notes, *row.narrowed, "notes");
        ASSERT_EQ(result->band.has_value(), row.band.has_value()) << (result->band ? describe(*result->band) : "");
        if (row.band) expectNear(*result->band, *row.band, "band");
    }
}

TEST(WorkspacePromotionBandTests, ABandIsFourTimesItsHeightAtMostOnceWideElseOneAndAHalf) {
    struct Case {
        double width, height, expected;
    } const cases[] = {
        {500, 200, 500},  // wide (≥ 2 × 200), under 4 × 200
        {900, 200, 800},  // wide, capped at 4 × 200
        {399, 200, 300},  // under 2 × 200: 1.5 × 200
        {250, 200, 250},  // narrow and under 1.5 × 200
        {400, 150, 400},  // a band under 180 is wide from 360 on
        {359, 150, 225},  // and not below it
        {700, 150, 600},  // wide, capped at 4 × 150
    };
    for (const auto& row : cases)
        EXPECT_DOUBLE_EQ(promotion_band::aspectWidth(row.width, row.height), row.expected)
            << row.width << " × " << row.height;
}

TEST(WorkspacePromotionBandTests, ABandMovedBelowTheModulesIsHalfTheEarlyBandAndLeavesTheModulesTheirMinimum) {
    struct Case {
        double earlyBand, viewport;
        std::optional<promotion_band::SeparateHeights> expected;
    } const cases[] = {
        {300, 400, {{150, 238}}},
        {160, 400, {{112, 276}}}, // 80 clamped up
        {400, 400, {{150, 238}}}, // 200 clamped down
        {260, 400, {{130, 258}}},
        {300, 300, {{150, 138}}},
        {300, 298, {{150, 136}}}, // exactly the modules' minimum
        {300, 297, std::nullopt},
        {300, 280, std::nullopt}, // 118 < 136
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << "early band " << row.earlyBand << ", viewport " << row.viewport);
        const auto result =
            promotion_band::separateHeights(row.earlyBand, row.viewport, 12, WorkspaceViewportPlan::detailMinimum);
        ASSERT_EQ(result.has_value(), row.expected.has_value());
        if (!result) continue;
        EXPECT_DOUBLE_EQ(result->band, row.expected->band);
        EXPECT_DOUBLE_EQ(result->modules, row.expected->modules);
    }
}

// The dashboard that centres its band (inline plugins): a last row of notes
// beside another card never gets a centred band at 140; on the dashboard a
// notes card keeps its normal presentation, which the band needs, from 180 on.
TEST(WorkspacePromotionBandTests, ALastRowUnder150HighNeverGetsACentredBand) {
    EXPECT_FALSE(promotion_band::rowHoldsCenteredBand(140));
    EXPECT_FALSE(promotion_band::rowHoldsCenteredBand(149.9));
    EXPECT_TRUE(promotion_band::rowHoldsCenteredBand(150));

    const auto layout = WorkspaceLayout::dashboard(1400, {std::nullopt, std::nullopt, 1},
                                                   {.pinsNotesToTrailingEdge = true, .inlineChatGPTPlugins = true});
    ASSERT_TRUE(layout.inlineChatGPTPlugins && layout.centersDashboardPromotion);
    const WorkspaceModuleSet modules{M::music, M::notes};
    struct Case {
        double height;
        bool band;
    } const cases[] = {{140, false}, {149, false}, {180, true}, {200, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << "viewport " << row.height);
        const WorkspaceViewportPlan plan(layout, row.height, WorkspaceModuleOrder(), modules, std::nullopt);
        EXPECT_TRUE(testing::keepsPlanInvariants(plan, modules)) << describe(plan);
        EXPECT_EQ(plan.promotionFrame.has_value(), row.band) << describe(plan);
        if (plan.promotionFrame) {
            EXPECT_DOUBLE_EQ(plan.promotionFrame->height, row.height) << describe(plan);
        }
    }
}

} // namespace
} // namespace tessory::foundation

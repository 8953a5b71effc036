// The planner over random sizes, counts, flags, orders and selections: every
// plan keeps its invariants, has no NaN, and equal inputs give equal plans.
// Seeded, so a failure names its case and reproduces.

#include "WorkspacePlanTestSupport.hpp"

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlanCache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tessory::foundation {
namespace {

using M = WorkspaceModule;

// Feeds the planner 600 inputs from one seeded generator, checks each plan against the shared
// invariants and plans the same input again to expect an equal result. A RandomCase is one
// complete input, built by randomCase and passed on field by field. The remaining tests use fixed
// boards: a full dashboard expanded module by module, and the plan cache, judged by how many plans
// it computed.
struct RandomCase {
    WorkspaceLayout layout;
    double height;
    WorkspaceModuleOrder order;
    WorkspaceModuleSet enabled;
    std::optional<M> expanded;
};

// Absent about one time in three. Both bounds are inclusive.
std::optional<int> maybeCount(std::mt19937& random, int low, int high) {
    if (random() % 3 == 0) return std::nullopt;
    return std::uniform_int_distribution<int>(low, high)(random);
}

// All draws come from the caller's generator, so each case depends on those before it: adding or
// removing a draw changes the cases that follow.
RandomCase randomCase(std::mt19937& random) {
    const double width = std::uniform_real_distribution<double>(40, 2100)(random);
    // The ranges reach beyond what a layout keeps, below zero and above 18, 6 and 12, so that
    // clamped counts are planned as well.
    const WorkspaceLayoutCounts counts{maybeCount(random, -2, 20), maybeCount(random, -2, 8), maybeCount(random, -2, 14)};
    const bool dashboard = random() % 2 == 0;
    // Three states, each about as likely: absent, true and false. Absent is kept apart from false
    // because the dashboard takes an optional here.
    std::optional<bool> inlinePlugins;
    if (random() % 3 != 0) inlinePlugins = random() % 2 == 0;
    const WorkspaceLayout layout =
        dashboard ? WorkspaceLayout::dashboard(width, counts,
                                               {random() % 2 == 0, random() % 2 == 0, inlinePlugins, random() % 2 == 0})
                  : WorkspaceLayout(width, std::uniform_real_distribution<double>(100, 2100)(random), random() % 2 == 0,
                                    counts, random() % 2 == 0);
    // Starts below zero, so plans for a viewport with no usable height are covered too.
    double height = std::uniform_real_distribution<double>(-20, 900)(random);
    // One height in ten is moved to a multiple of 12, such as 205.3 to 204, so that exact-fit
    // comparisons are met; a continuous draw would hardly ever land on one.
    if (random() % 10 == 0) height = std::round(height / 12) * 12;
    std::vector<std::string> identifiers;
    for (auto module : allWorkspaceModules()) identifiers.emplace_back(workspaceModuleRaw(module));
    std::shuffle(identifiers.begin(), identifiers.end(), random);
    // The mask keeps nine bits, one for each module. Zero is possible and gives an empty board.
    const auto enabled = WorkspaceModuleSet::fromBits(static_cast<std::uint16_t>(random() & 0x1ff));
    std::optional<M> expanded;
    // Drawn from all modules and not just the enabled ones, so the selection may name a card that
    // is not on the board.
    if (random() % 4 != 0) expanded = allWorkspaceModules()[random() % kWorkspaceModuleCount];
    return {layout, height, WorkspaceModuleOrder(identifiers), enabled, expanded};
}

TEST(WorkspaceViewportPlanPropertyTests, RandomInputsGiveValidDeterministicPlans) {
    std::mt19937 random(20260519);
    for (int index = 0; index < 600; ++index) {
        const auto c = randomCase(random);
        const WorkspaceViewportPlan first(c.layout, c.height, c.order, c.enabled, c.expanded);
        // Fatal, so the run stops at the first bad case and prints the values needed to study it.
        ASSERT_TRUE(testing::keepsPlanInvariants(first, c.enabled))
            << "case " << index << " width " << c.layout.panelWidth << " height " << c.height << "\n"
            << testing::describe(first);
        // Built afresh and not copied, so any dependence on state outside the arguments would show
        // as a difference.
        const WorkspaceViewportPlan second(c.layout, c.height, c.order, c.enabled, c.expanded);
        ASSERT_EQ(first, second) << "case " << index;
        // The shared invariants do not look at region values, so they are checked here. One test
        // of the sum is enough: NaN or infinity in a term makes the sum non-finite.
        for (const auto& region : first.regions) ASSERT_TRUE(std::isfinite(region.x + region.y + region.width + region.height));
        if (first.promotionFrame) {
            const auto band = *first.promotionFrame;
            ASSERT_TRUE(std::isfinite(band.x + band.y + band.width + band.height)) << "case " << index;
            // The band must stay within the panel from side to side, with a thousandth allowed for
            // rounding.
            ASSERT_GE(band.minX(), -0.001) << "case " << index;
            ASSERT_LE(band.maxX(), first.bounds.maxX() + 0.001) << "case " << index;
        }
    }
}

TEST(WorkspaceViewportPlanPropertyTests, TheDashboardExpandsEveryExpandableModuleOfAFullBoard) {
    // The panel's own dashboard: nine modules, plugins and accounts counted, a
    // tall wide viewport. Every selection either expands within the viewport
    // or asks for more room; nothing else is disturbed into icons.
    const auto layout = WorkspaceLayout::dashboard(1600, {6, 3, 2}, {true, true, true, true});
    const WorkspaceModuleOrder order;
    const auto enabled = WorkspaceModuleSet::all();
    // The unselected plan is the yardstick: it must show a band itself for the band checks on
    // weather and files to mean anything.
    const WorkspaceViewportPlan base(layout, 402, order, enabled, std::nullopt);
    ASSERT_TRUE(testing::keepsPlanInvariants(base, enabled)) << testing::describe(base);
    int expandedCount = 0;
    for (auto module : allWorkspaceModules()) {
        const WorkspaceViewportPlan expanded(layout, 402, order, enabled, module);
        ASSERT_TRUE(testing::keepsPlanInvariants(expanded, enabled)) << workspaceModuleRaw(module) << "\n"
                                                                     << testing::describe(expanded);
        // A selection that does not expand is accepted here, since it has already passed the
        // invariants; the count after the loop keeps that from hiding a planner that rarely
        // expands.
        if (expanded.mode == WorkspaceViewportPlan::Mode::expanded) {
            ++expandedCount;
            const auto frame = *expanded.frames.find(module);
            EXPECT_GE(frame.width, 220) << workspaceModuleRaw(module);
            // 136 is also the least height that separateHeights leaves the modules when a band
            // moves below them.
            EXPECT_GE(frame.height, 136) << workspaceModuleRaw(module);
            EXPECT_LE(frame.maxX(), expanded.bounds.maxX() + 0.001);
            EXPECT_LE(frame.maxY(), expanded.bounds.maxY() + 0.001);
        }
        // Weather and files sit beside the promotion: their expansion keeps
        // the band the dashboard shows without a selection.
        if (module == WorkspaceModule::weather || module == WorkspaceModule::files) {
            EXPECT_TRUE(expanded.promotionFrame) << workspaceModuleRaw(module) << "\n" << testing::describe(expanded);
        }
    }
    EXPECT_TRUE(base.promotionFrame) << testing::describe(base);
    // At least seven of the nine must have taken the expanded branch, so its size checks did run.
    EXPECT_GE(expandedCount, 7) << "every module but accounts expands on a board this size";
}

TEST(WorkspaceViewportPlanCacheTests, ServesTheTwoLatestInputsAndEvictsTheOlder) {
    const WorkspaceLayout layout(1224, 1224, false);
    const WorkspaceModuleOrder order;
    const WorkspaceModuleSet enabled{M::user, M::music, M::weather};
    struct Input {
        double height;
        std::optional<M> expanded;
    };
    // b differs from a only in height and c only in the selection, so a cache that left either out
    // of its comparison would return the wrong plan.
    const Input a{400, std::nullopt}, b{300, std::nullopt}, c{400, M::music};
    // Compares each answer with a plan built directly, so a wrong hit is caught even when the
    // count comes out right.
    const auto ask = [&](WorkspaceViewportPlanCache& cache, const Input& input) {
        const auto planned = cache.plan(layout, input.height, order, enabled, input.expanded);
        EXPECT_EQ(planned, WorkspaceViewportPlan(layout, input.height, order, enabled, input.expanded));
    };
    struct Case {
        const char* name;
        std::vector<Input> requests;
        std::size_t computed;
    };
    // A hit makes its entry the latest. In a, b, a, c, a the third request renews a, so c pushes
    // out b and the last a is a hit: 3 computed. Ending with b instead computes a fourth. In a, b,
    // c, a nothing renews a, so c pushes it out.
    const std::vector<Case> cases{
        {"repeat", {a, a}, 1},
        {"alternate", {a, b, a, b, a}, 2},
        {"third evicts the first", {a, b, c, a}, 4},
        {"touch keeps a", {a, b, a, c, a}, 3},
        {"touch evicts b", {a, b, a, c, b}, 4},
    };
    for (const auto& test : cases) {
        // A new cache for each row, so the counts start from zero and no entry carries over.
        WorkspaceViewportPlanCache cache;
        for (const auto& request : test.requests) ask(cache, request);
        EXPECT_EQ(cache.computedPlanCount(), test.computed) << test.name;
    }
}

TEST(WorkspaceViewportPlanCacheTests, InputsCompareExactlyButSetsAsSets) {
    const WorkspaceLayout layout(1224, 1224, false);
    WorkspaceViewportPlanCache cache;
    const WorkspaceModuleOrder order;
    cache.plan(layout, 400, order, {M::user, M::music}, std::nullopt);
    // The same members listed the other way round form an equal set, so this is a hit.
    cache.plan(layout, 400, order, {M::music, M::user}, std::nullopt);
    EXPECT_EQ(cache.computedPlanCount(), 1u);
    // Heights are compared without tolerance: a difference of 0.0000001 already needs a new plan.
    cache.plan(layout, 400.0000001, order, {M::user, M::music}, std::nullopt);
    EXPECT_EQ(cache.computedPlanCount(), 2u);
    // Only the order changes from the first request. User still precedes music among the enabled
    // modules, yet it misses: the whole order is compared, hidden modules included.
    cache.plan(layout, 400, order.moving(M::music, M::weather), {M::user, M::music}, std::nullopt);
    EXPECT_EQ(cache.computedPlanCount(), 3u);
}

} // namespace
} // namespace tessory::foundation

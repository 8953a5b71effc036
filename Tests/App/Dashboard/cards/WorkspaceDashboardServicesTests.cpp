// When the module services may run, when the card light may show, and how the
// light follows the pointer across cards and their rounded corners.

#include "Dashboard/cards/WorkspaceDashboardServices.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;
using foundation::WorkspaceModuleSet;

// Checks the rules that decide what the dashboard runs and lights. Two of them are pure functions
// from a set of facts to an answer: which services run, and whether the light is allowed. The
// third is a router that keeps the current light between calls and reports whether a call changed
// it, so the order of calls in its test matters.
TEST(WorkspaceDashboardServicesTests, ServicesRunOnlyOnScreenInTheControlCentreForEnabledModules) {
    struct Case {
        bool visible;
        bool controlCentre;
        WorkspaceModuleSet enabled;
        WorkspaceDashboardServices expected;
    };
    const auto all = WorkspaceModuleSet::all();
    // Both leading flags must be true before the enabled set counts at all. The middle result
    // follows music; the outer two belong to apps and weather.
    const std::vector<Case> cases{
        {false, true, all, {false, false, false}},
        {true, false, all, {false, false, false}},
        {false, false, all, {false, false, false}},
        {true, true, all, {true, true, true}},
        {true, true, {WorkspaceModule::music}, {false, true, false}},
        {true, true, {WorkspaceModule::apps, WorkspaceModule::weather}, {true, false, true}},
        {true, true, {}, {false, false, false}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(workspaceDashboardServices({item.visible, item.controlCentre, item.enabled}), item.expected)
            << item.visible << item.controlCentre << item.enabled.size();
    }
}

TEST(WorkspaceDashboardServicesTests, EveryReasonAloneTurnsTheLightOff) {
    // The default facts must allow the light, or the refusals below would prove nothing.
    EXPECT_TRUE(workspaceAllowsCardLight({}));
    // Pointers to members let one loop set each flag by itself. A new reason has to be added to
    // this list by hand to be covered.
    bool WorkspaceCardLightFacts::*const reasons[] = {
        &WorkspaceCardLightFacts::reduceMotion,        &WorkspaceCardLightFacts::systemReduceMotion,
        &WorkspaceCardLightFacts::productReduceMotion, &WorkspaceCardLightFacts::reduceTransparency,
        &WorkspaceCardLightFacts::utilityActionsDisabled, &WorkspaceCardLightFacts::arrangementUnlocked,
        &WorkspaceCardLightFacts::dragInFlight,        &WorkspaceCardLightFacts::fileDropTargeted,
        &WorkspaceCardLightFacts::noteEditing,         &WorkspaceCardLightFacts::noteCreating,
    };
    for (auto reason : reasons) {
        // Fresh facts on every pass keep exactly one reason set.
        WorkspaceCardLightFacts facts;
        facts.*reason = true;
        EXPECT_FALSE(workspaceAllowsCardLight(facts));
    }
}

TEST(WorkspaceCardLightRouterTests, TheLightFollowsThePointerInsideEachCardsContour) {
    foundation::WorkspaceModuleMap<foundation::WorkspaceRect> plan;
    // The cards span x 0 to 100 and 110 to 210, which leaves a gap of 10 between them.
    plan.set(WorkspaceModule::music, {0, 0, 100, 100});
    plan.set(WorkspaceModule::weather, {110, 0, 100, 100});
    WorkspaceCardLightRouter router;

    EXPECT_TRUE(router.track({50, 50}, plan));
    EXPECT_EQ(router.light(), (WorkspaceCardLightRouter::Light{WorkspaceModule::music, {50, 50}}));
    EXPECT_FALSE(router.track({50, 50}, plan)); // unchanged: nothing to publish
    EXPECT_TRUE(router.track({120, 40}, plan));
    // The light's point is relative to its card: 120 - 110 = 10 across, while y stays 40.
    EXPECT_EQ(router.light(), (WorkspaceCardLightRouter::Light{WorkspaceModule::weather, {10, 40}}));
    EXPECT_TRUE(router.track({105, 50}, plan)); // the gap between cards
    EXPECT_FALSE(router.light().has_value());
    // The result is false because the gap had already put the light out; from a lit state this
    // point would count as a change.
    EXPECT_FALSE(router.track({2, 2}, plan)); // outside the rounded corner
    EXPECT_TRUE(router.track({18, 2}, plan)); // where the corner's arc has ended
    // Clearing reports a change only because the call before it lit the music card.
    EXPECT_TRUE(router.clear());
    EXPECT_FALSE(router.clear());
}

} // namespace
} // namespace tessory::app

// The per-stage catalogues: targets, controls and what they request, the
// interaction and accessibility policy, and focus resolution.

#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceTargetCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceTransitionReducer.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using Stage = SurfaceStage;
using Visible = VisibleSurfaceStage;
using Action = SurfaceControlAction;
using Focus = SurfaceFocusTarget;

// Builds the state the tests below start from. The remembered stage is used only where
// visibleStage gives no value; for a stage that has a visible counterpart, that counterpart wins
// and the argument has no effect.
PreviewSurfaceState at(Stage stage, Visible remembered = Visible::presence, ActivityMode mode = ActivityMode::idle) {
    return {stage, visibleStage(stage).value_or(remembered), mode};
}

// The three expected boxes share y = 0 and nest inside each other: x runs from -120 to 120, then
// -180 to 180, then -260 to 260, while the height grows from 64 to 144 to 280. Changing one size
// means keeping it between its neighbours.
TEST(SurfaceTargetCatalogTests, StagesGrowAroundTheTopCentreAnchor) {
    const auto& descriptors = SurfaceTargetCatalog::orderedVisibleDescriptors();
    // An assertion rather than an expectation, because the loop below indexes three entries.
    ASSERT_EQ(descriptors.size(), 3u);
    const SurfaceTargetDescriptor expected[] = {
        {Visible::presence,
         {-120, 0, 240, 64},
         SurfaceSyntheticAnchor::syntheticTopCenter,
         20,
         1,
         1,
         {true, false, false}},
        {Visible::quick,
         {-180, 0, 360, 144},
         SurfaceSyntheticAnchor::syntheticTopCenter,
         22,
         2,
         1,
         {true, true, false}},
        {Visible::controlCenter,
         {-260, 0, 520, 280},
         SurfaceSyntheticAnchor::syntheticTopCenter,
         24,
         3,
         1,
         {true, true, true}},
    };
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(descriptors[index], expected[index]);
        EXPECT_TRUE(descriptors[index].isValid());
        // Ties x to the width so that each box is centred on x = 0: a width of 360 needs x = -180.
        // A stage made wider without moving x fails here.
        EXPECT_EQ(descriptors[index].bounds.x, -descriptors[index].bounds.width / 2);
        // Lookup by stage and the ordered list must agree, so the two ways to a descriptor cannot
        // drift apart.
        EXPECT_EQ(SurfaceTargetCatalog::descriptor(expected[index].stage), expected[index]);
    }
    EXPECT_TRUE(SurfaceTargetCatalog::satisfiesContainmentInvariants());
    // A hidden state takes the look of the stage it left, stage field included.
    EXPECT_EQ(SurfaceTargetCatalog::descriptor(PreviewSurfaceState{Stage::hidden, Visible::quick, ActivityMode::idle}),
              expected[1]);
    EXPECT_EQ(platform::fromRaw<SurfaceSyntheticAnchor>("syntheticTopCenter"),
              SurfaceSyntheticAnchor::syntheticTopCenter);
}

TEST(SurfaceTargetCatalogTests, InvariantsAndValidityRefuseBrokenDescriptors) {
    // auto makes a copy, so the changes below do not reach the catalogue's own descriptors.
    auto descriptors = SurfaceTargetCatalog::orderedVisibleDescriptors();
    auto reachingLeft = descriptors;
    // One unit past quick's left edge of -180. The width stays 240, so the right edge moves to 59
    // and is still inside quick; only the left side breaks the rule.
    reachingLeft[0].bounds.x = -181; // presence reaches left of quick
    EXPECT_FALSE(SurfaceTargetCatalog::satisfiesContainmentInvariants(reachingLeft));
    // Presence and quick nest correctly, yet the list is refused because control center is absent.
    EXPECT_FALSE(SurfaceTargetCatalog::satisfiesContainmentInvariants({descriptors[0], descriptors[1]}));

    auto descriptor = descriptors[0];
    // Zero is an allowed priority. The descriptor keeps it for the next check, where the opacity
    // of 1.5 is then the only cause of refusal.
    descriptor.layoutPriority = 0;
    EXPECT_TRUE(descriptor.isValid());
    descriptor.shellOpacity = 1.5;
    EXPECT_FALSE(descriptor.isValid());
    // Starting again from the valid descriptor before each change keeps one fault from hiding
    // another.
    descriptor = descriptors[0];
    descriptor.cornerRadius = -1;
    EXPECT_FALSE(descriptor.isValid());
    descriptor = descriptors[0];
    descriptor.bounds.width = 0;
    EXPECT_FALSE(descriptor.isValid());
    descriptor = descriptors[0];
    // A negative x is valid, so x has no simple lower limit to catch this. NaN makes ordered
    // comparisons false, so isValid must refuse it explicitly or through a comparison that has to
    // hold.
    descriptor.bounds.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(descriptor.isValid());
}

TEST(SurfaceInteractionCatalogTests, ControlsAndTheirRequestsPerStage) {
    // The label is passed twice because the descriptor's last two texts are expected to be equal
    // for every control.
    const auto control = [](Action action, std::string symbol, std::string label) {
        return SurfaceControlDescriptor{action, symbol, label, label};
    };
    EXPECT_TRUE(SurfaceControlCatalog::descriptors(at(Stage::hidden)).empty());
    // Vectors compare in sequence, so the order of the controls is fixed as well as their content:
    // collapse, expand, hide, with whatever a stage lacks left out. Presence has nothing to
    // collapse to, and control center nothing to expand to.
    EXPECT_EQ(SurfaceControlCatalog::descriptors(at(Stage::presence)),
              (std::vector{control(Action::expand, "chevron.down", "展开到 Quick"),
                           control(Action::hide, "eye.slash", "隐藏 Tessory Surface")}));
    EXPECT_EQ(SurfaceControlCatalog::descriptors(at(Stage::quick)),
              (std::vector{control(Action::collapse, "chevron.up", "收起到 Presence"),
                           control(Action::expand, "rectangle.3.group", "打开 Control Center"),
                           control(Action::hide, "eye.slash", "隐藏 Tessory Surface")}));
    EXPECT_EQ(SurfaceControlCatalog::descriptors(at(Stage::controlCenter)),
              (std::vector{control(Action::collapse, "chevron.up", "收起到 Quick"),
                           control(Action::hide, "eye.slash", "隐藏 Tessory Surface")}));

    const std::optional<SurfaceRequest> none;
    // One row holds the expected request for each action at a stage. An empty optional means that
    // the action asks for nothing there, which matches the control being absent from that stage's
    // list.
    struct Row {
        Stage stage;
        std::optional<SurfaceRequest> expand, collapse, hide;
    };
    for (const Row& row :
         {Row{Stage::hidden, none, none, none},
          Row{Stage::presence, SurfaceRequest::expand(), none, SurfaceRequest::hide()},
          Row{Stage::quick, SurfaceRequest::expand(), SurfaceRequest::collapse(), SurfaceRequest::hide()},
          Row{Stage::controlCenter, none, SurfaceRequest::collapse(), SurfaceRequest::hide()}}) {
        SCOPED_TRACE(testing::Message() << row.stage);
        EXPECT_EQ(SurfaceActionMapper::request(Action::expand, at(row.stage)), row.expand);
        EXPECT_EQ(SurfaceActionMapper::request(Action::collapse, at(row.stage)), row.collapse);
        EXPECT_EQ(SurfaceActionMapper::request(Action::hide, at(row.stage)), row.hide);
        // Every control a stage offers sends a request the reducer accepts.
        for (const auto& descriptor : SurfaceControlCatalog::descriptors(at(row.stage))) {
            const auto request = SurfaceActionMapper::request(descriptor.action, at(row.stage));
            // Must stop the test on failure, since the next check dereferences the request.
            ASSERT_TRUE(request.has_value());
            EXPECT_NE(SurfaceTransitionReducer::plan(*request, at(row.stage)).classification,
                      SurfaceTransitionClassification::illegal);
        }
    }
}

TEST(SurfaceInteractionCatalogTests, PolicyPerStage) {
    // Control center is remembered on purpose: the accessibility value must still read "Hidden"
    // and no control of the remembered stage may come through.
    const auto hidden = SurfaceInteractionCatalog::policy(at(Stage::hidden, Visible::controlCenter));
    // The flags are joined with ||, so a single one that is set fails the line.
    EXPECT_FALSE(hidden.isVisible || hidden.isHitTestEnabled || hidden.isAccessibilityVisible || hidden.canBecomeKey ||
                 hidden.acceptsFirstClick || hidden.passiveUpdateMayActivate);
    EXPECT_EQ(hidden.escapeRequest, std::nullopt);
    EXPECT_EQ(hidden.outsideClickRequest, std::nullopt);
    EXPECT_EQ(hidden.initialFocus, std::nullopt);
    EXPECT_TRUE(hidden.keyboardOrder.empty());
    EXPECT_FALSE(hidden.accessibility.isIncluded);
    EXPECT_EQ(hidden.accessibility.value, "Hidden");
    EXPECT_TRUE(hidden.accessibility.actions.empty());

    const auto presence = SurfaceInteractionCatalog::policy(at(Stage::presence));
    EXPECT_TRUE(presence.isVisible && presence.isHitTestEnabled && presence.isAccessibilityVisible &&
                presence.acceptsFirstClick);
    EXPECT_FALSE(presence.canBecomeKey); // yet Escape still hides
    EXPECT_EQ(presence.escapeRequest, SurfaceRequest::hide());
    // Presence ignores a click outside, unlike the two larger stages.
    EXPECT_EQ(presence.outsideClickRequest, std::nullopt);
    EXPECT_EQ(presence.initialFocus, std::nullopt);
    EXPECT_EQ(presence.accessibility.value, "Presence");

    const auto quick = SurfaceInteractionCatalog::policy(at(Stage::quick));
    EXPECT_TRUE(quick.canBecomeKey);
    EXPECT_EQ(quick.escapeRequest, SurfaceRequest::collapse());
    // An outside click asks for presence by name instead of collapsing one step. From quick both
    // end at presence, but from control center, where collapse leads to quick, the click skips
    // that stage.
    EXPECT_EQ(quick.outsideClickRequest, SurfaceRequest::request(Stage::presence));
    // Focus starts on the first entry of the keyboard order, and that order follows the order of
    // the stage's controls.
    EXPECT_EQ(quick.initialFocus, Focus::collapse);
    EXPECT_EQ(quick.keyboardOrder, (std::vector{Focus::collapse, Focus::expand, Focus::hide}));
    EXPECT_EQ(quick.accessibility.value, "Quick");

    const auto controlCenter = SurfaceInteractionCatalog::policy(at(Stage::controlCenter));
    EXPECT_EQ(controlCenter.keyboardOrder, (std::vector{Focus::collapse, Focus::hide}));
    EXPECT_EQ(controlCenter.accessibility.value, "Control Center");
    EXPECT_EQ(controlCenter.outsideClickRequest, SurfaceRequest::request(Stage::presence));

    // Rules that hold for every stage, including any added to the enum later. The comparison with
    // runtimeMonitoring changes only the mode for a visible stage; for hidden it changes the
    // remembered stage too, from presence to quick.
    for (Stage stage : platform::allCases<Stage>()) {
        const auto policy = SurfaceInteractionCatalog::policy(at(stage));
        EXPECT_FALSE(policy.passiveUpdateMayActivate);
        EXPECT_EQ(policy.accessibility.label, "Tessory Surface");
        EXPECT_EQ(policy.accessibility.role, SurfaceAccessibilityRole::group);
        // The accessibility actions must be the same descriptors the controls use, so a control
        // added to a stage has to appear in both.
        EXPECT_EQ(policy.accessibility.actions, SurfaceControlCatalog::descriptors(at(stage)));
        // Only the stage matters.
        EXPECT_EQ(policy,
                  SurfaceInteractionCatalog::policy(at(stage, Visible::quick, ActivityMode::runtimeMonitoring)));
        EXPECT_FALSE(policy.accessibility.shouldAnnounce(SurfaceInteractionOrigin::passiveUpdate));
        // Announcing needs both a user's action and a visible stage; either one alone stays
        // silent.
        EXPECT_EQ(policy.accessibility.shouldAnnounce(SurfaceInteractionOrigin::explicitUser), stage != Stage::hidden);
    }
}

// resolve takes the current target, the origin of the change and the policy of the stage that
// applies afterwards. The cases cover both origins against stages with and without an initial
// focus.
TEST(SurfaceInteractionCatalogTests, FocusFollowsUserActionsOnly) {
    const auto quick = SurfaceInteractionCatalog::policy(at(Stage::quick));
    const auto presence = SurfaceInteractionCatalog::policy(at(Stage::presence));
    const auto hidden = SurfaceInteractionCatalog::policy(at(Stage::hidden));
    using Origin = SurfaceInteractionOrigin;
    // A passive update keeps the target, even one outside the keyboard order.
    EXPECT_EQ(SurfaceFocusReducer::resolve(Focus::expand, Origin::passiveUpdate,
                                           SurfaceInteractionCatalog::policy(at(Stage::controlCenter))),
              Focus::expand);
    // Hide is in quick's keyboard order and could have been kept, yet a user's action moves focus
    // to the policy's initial target, collapse.
    EXPECT_EQ(SurfaceFocusReducer::resolve(Focus::hide, Origin::explicitUser, quick), Focus::collapse);
    // Presence has no initial focus, so the same rule clears the target.
    EXPECT_EQ(SurfaceFocusReducer::resolve(Focus::hide, Origin::explicitUser, presence), std::nullopt);
    // Hidden overrides the rule that a passive update keeps its target: focus is dropped whatever
    // the origin.
    EXPECT_EQ(SurfaceFocusReducer::resolve(Focus::hide, Origin::passiveUpdate, hidden), std::nullopt);
    EXPECT_EQ(SurfaceFocusReducer::resolve(Focus::hide, Origin::explicitUser, hidden), std::nullopt);
}

} // namespace
} // namespace tessory::boundary

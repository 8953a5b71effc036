// Rendered motion and chrome: the chrome flags at their thresholds along a
// morph, and that views hear of a write only when a value changes.

#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using Stage = SurfaceStage;

// Size and centre offset are the same in every value built here, so two values differ only through
// the four arguments. A change seen by an observer can then be traced to one of them.
SurfaceRenderedMotionValue motion(Stage target, bool visible, double expansion, bool inFlight) {
    SurfaceRenderedMotionValue value;
    value.targetStage = target;
    value.isVisible = visible;
    value.expansion = expansion;
    value.contourInFlight = inFlight;
    value.size = SurfaceDisplaySize{520, 317};
    value.centerOffsetX = 3;
    return value;
}

// Filled by position, both in the table rows and in flags(), so a new order of the members must be
// carried into both.
struct Flags {
    bool material, admitted, fullyExpanded, promotion;
};

Flags flags(const SurfaceRenderedChromeValue& chrome) {
    return {chrome.expandedMaterial, chrome.interactionAdmitted, chrome.workspaceFullyExpanded,
            chrome.workspacePromotionVisible};
}

TEST(SurfaceRenderedChromeTests, FlagsAtTheirThresholds) {
    struct Case {
        const char* name;
        SurfaceRenderedMotionValue value;
        Flags expected;
    };
    // The rows pin four conditions. The material shows while the target is the control centre or
    // any expansion is left, so quick at 1 keeps it and presence at 0 loses it. Interaction needs
    // a visible surface bound for the control centre and an expansion strictly above 0.55; full
    // expansion needs the same with at least 1, which 1.02 also meets. Promotions wait in addition
    // for the contour to settle.
    const Case cases[] = {
        {"opening starts", motion(Stage::controlCenter, true, 0, true), {true, false, false, false}},
        {"at 0.55 not yet admitted", motion(Stage::controlCenter, true, 0.55, true), {true, false, false, false}},
        {"past 0.55 admitted", motion(Stage::controlCenter, true, 0.5500001, true), {true, true, false, false}},
        {"at 1 fully open", motion(Stage::controlCenter, true, 1, true), {true, true, true, false}},
        {"settled shows promotions", motion(Stage::controlCenter, true, 1, false), {true, true, true, true}},
        {"spring overshoot", motion(Stage::controlCenter, true, 1.02, false), {true, true, true, true}},
        {"hidden towards the control centre",
         motion(Stage::controlCenter, false, 1, false),
         {true, false, false, false}},
        {"collapsing keeps the material", motion(Stage::presence, true, 0.8, true), {true, false, false, false}},
        {"collapsed", motion(Stage::presence, true, 0, false), {false, false, false, false}},
        {"quick while still expanded", motion(Stage::quick, true, 1, false), {true, false, false, false}},
        {"hidden", motion(Stage::hidden, false, 0, false), {false, false, false, false}},
    };
    for (const auto& c : cases) {
        const SurfaceRenderedChromeValue chrome(c.value);
        const Flags got = flags(chrome);
        EXPECT_EQ(got.material, c.expected.material) << c.name;
        EXPECT_EQ(got.admitted, c.expected.admitted) << c.name;
        EXPECT_EQ(got.fullyExpanded, c.expected.fullyExpanded) << c.name;
        EXPECT_EQ(got.promotion, c.expected.promotion) << c.name;
        // Offset, target stage and visibility are carried over as they are in every row, also for
        // a hidden surface.
        EXPECT_EQ(chrome.centerOffsetX, 3) << c.name;
        EXPECT_EQ(chrome.targetStage, c.value.targetStage) << c.name;
        EXPECT_EQ(chrome.isVisible, c.value.isVisible) << c.name;
    }
    EXPECT_EQ(SurfaceRenderedChromeValue(SurfaceRenderedMotionValue{}), SurfaceRenderedChromeValue{});
}

TEST(SurfaceRenderedMotionTests, PublishesOnlyChanges) {
    SurfaceRenderedMotion rendered;
    EXPECT_EQ(rendered.value(), SurfaceRenderedMotionValue{});
    EXPECT_EQ(rendered.value().targetStage, Stage::presence);
    EXPECT_EQ(rendered.value().size, std::nullopt);
    int motionWrites = 0;
    int chromeWrites = 0;
    // Registering does not call the observer: both counts below start with the first update.
    rendered.addObserver([&](const SurfaceRenderedMotionValue&) { ++motionWrites; });
    const auto chromeObserver =
        rendered.chrome().addObserver([&](const SurfaceRenderedChromeValue&) { ++chromeWrites; });

    // A control-centre morph from presence, frame by frame.
    EXPECT_TRUE(rendered.update(motion(Stage::controlCenter, true, 0, true)));
    // Several chrome fields may change in one write, yet the observer hears of it once, with the
    // whole value.
    EXPECT_EQ(chromeWrites, 1);
    // These three differ only in expansion and stay below 0.55. Each is a new motion value, 1 + 3
    // = 4 writes, while the chrome derived from them stays equal.
    for (double expansion : {0.1, 0.3, 0.5}) rendered.update(motion(Stage::controlCenter, true, expansion, true));
    EXPECT_EQ(motionWrites, 4);
    EXPECT_EQ(chromeWrites, 1); // no threshold crossed
    // Going from 0.5 to 0.7 flips only the admission flag.
    rendered.update(motion(Stage::controlCenter, true, 0.7, true));
    EXPECT_EQ(chromeWrites, 2);
    EXPECT_TRUE(rendered.chrome().value().interactionAdmitted);
    rendered.update(motion(Stage::controlCenter, true, 1, true));
    rendered.update(motion(Stage::controlCenter, true, 1, false));
    // Reaching 1 sets the full expansion, and the end of the contour animation then shows the
    // promotions: 2 + 2 = 4.
    EXPECT_EQ(chromeWrites, 4);
    EXPECT_TRUE(rendered.chrome().value().workspacePromotionVisible);

    // Writing the current value publishes nothing on either object.
    EXPECT_FALSE(rendered.update(motion(Stage::controlCenter, true, 1, false)));
    EXPECT_EQ(motionWrites, 7);
    EXPECT_EQ(chromeWrites, 4);

    // Only the chrome observer leaves. The motion observer still counts the next write, and the
    // chrome value is still derived with nobody listening: admission is lost at 0.9 because the
    // target is now presence.
    rendered.chrome().removeObserver(chromeObserver);
    rendered.update(motion(Stage::presence, true, 0.9, true));
    EXPECT_EQ(chromeWrites, 4);
    EXPECT_EQ(motionWrites, 8);
    EXPECT_FALSE(rendered.chrome().value().interactionAdmitted);
}

} // namespace
} // namespace tessory::boundary

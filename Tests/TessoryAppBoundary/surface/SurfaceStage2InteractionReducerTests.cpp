// The interaction reducer's event-by-stage table, the interaction origins, and
// the display adapter's translation of screens into an inventory.

#include "TessoryAppBoundary/surface/SurfaceDisplayAdapter.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage2InteractionReducer.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using Event = SurfaceStage2InteractionEvent;
using Origin = PreviewSurfaceInteractionOrigin;
using Step = SurfaceStage2InteractionStep;
using Stage = SurfaceStage;
using Visible = VisibleSurfaceStage;

// Whole results are compared, so a row fixes the hover effect, the step and the origin together,
// also where nothing is to happen.
TEST(SurfaceStage2InteractionReducerTests, EveryEventAtEveryStage) {
    // The leading false is the hover effect of the result, which is off in every expected value of
    // this test.
    const auto enter = [](Visible stage, Origin origin) {
        return SurfaceStage2InteractionResult{false, Step::enterStage(stage), origin};
    };
    // A result without a stage change still has an origin, pointerHover, even when the event was a
    // click or escape.
    const SurfaceStage2InteractionResult nothing{false, Step::noStep(), Origin::pointerHover};
    const SurfaceStage2InteractionResult complete{false, Step::completeContentTransition(), Origin::pointerHover};
    const auto toControlCenter = enter(Visible::controlCenter, Origin::pointerHover);
    const auto toPresence = enter(Visible::presence, Origin::pointerHover);
    const auto clicked = enter(Visible::controlCenter, Origin::shellSingleClick);

    struct Row {
        Event event;
        SurfaceStage2InteractionResult hidden, presence, quick, controlCenter;
    };
    // Hovering or clicking leads from presence and quick straight to the control centre, and
    // leaving leads back to presence; quick is not entered by any event. A hidden surface ignores
    // everything but the end of a transition, which gives the same step at every stage.
    const Row rows[] = {
        {Event::hoverEntered, nothing, toControlCenter, toControlCenter, nothing},
        {Event::hoverExited, nothing, nothing, toPresence, toPresence},
        {Event::shellSingleClick, nothing, clicked, clicked, nothing},
        // A double click is a single click, origin included.
        {Event::shellDoubleClick, nothing, clicked, clicked, nothing},
        {Event::escape, nothing, nothing, nothing, nothing},
        {Event::resignKey, nothing, nothing, nothing, nothing},
        {Event::transitionCompleted, complete, complete, complete, complete},
    };
    for (const Row& row : rows) {
        // The expected result is the same for both values, so the incoming hover flag may not
        // influence the outcome: 7 events, 4 stages and 2 flags give 56 checks.
        for (bool hover : {false, true}) {
            // The hover effect always ends up off.
            EXPECT_EQ(SurfaceStage2InteractionReducer::reduce(row.event, Stage::hidden, hover), row.hidden);
            EXPECT_EQ(SurfaceStage2InteractionReducer::reduce(row.event, Stage::presence, hover), row.presence);
            EXPECT_EQ(SurfaceStage2InteractionReducer::reduce(row.event, Stage::quick, hover), row.quick);
            EXPECT_EQ(SurfaceStage2InteractionReducer::reduce(row.event, Stage::controlCenter, hover),
                      row.controlCenter);
        }
    }
}

TEST(SurfaceStage2InteractionReducerTests, OriginsThatMayMakeTheKeyWindow) {
    // Running over all cases rather than a list means that a newly added origin is expected not to
    // make the window key until it is named here.
    for (Origin origin : platform::allCases<Origin>()) {
        const bool expected = origin == Origin::shellSingleClick || origin == Origin::shellDoubleClick ||
            origin == Origin::assistiveActivation;
        EXPECT_EQ(mayMakeKey(origin), expected) << platform::toRaw(origin);
        EXPECT_EQ(platform::fromRaw<Origin>(platform::toRaw(origin)), origin);
    }
    // Fails when an origin is added or dropped, as a reminder to decide whether it belongs in the
    // condition above.
    EXPECT_EQ(platform::allCases<Origin>().size(), 7u);
    EXPECT_EQ(platform::fromRaw<Origin>("assistiveActivation"), Origin::assistiveActivation);
    // A text that is no raw value gives nothing instead of falling back to some origin.
    EXPECT_EQ(platform::fromRaw<Origin>("Escape"), std::nullopt);
}

// The visible frame keeps the origin and loses 25 points of height. As y grows upwards, that strip
// lies at the top: a 982 point screen is visible up to 957.
SurfaceScreenRecord screen(std::optional<std::uint32_t> number, SurfaceDisplayRect frame,
                           std::string name = "Display") {
    SurfaceScreenRecord record;
    record.displayNumber = number;
    record.frame = frame;
    record.visibleFrame = {frame.x, frame.y, frame.width, frame.height - 25};
    record.backingScaleFactor = 2;
    record.localizedName = std::move(name);
    return record;
}

TEST(SurfaceDisplayAdapterTests, ScreensBecomeAnInventory) {
    SurfaceDisplayAdapter adapter;
    EXPECT_EQ(adapter.generation(), 0u);

    auto laptop = screen(1, {0, 0, 1512, 982}, "Built-in Retina Display");
    // The inset of 37 matches the areas beside the notch, which start at 945 and end at 945 + 37 =
    // 982, the top of the frame.
    laptop.safeAreaInsets = {37, 0, 0, 0};
    laptop.auxiliaryTopLeftArea = SurfaceDisplayRect{0, 945, 654, 37};
    laptop.auxiliaryTopRightArea = SurfaceDisplayRect{858, 945, 0, 37}; // empty: reported as none
    const auto unnumbered = screen(std::nullopt, {-1920, 0, 1920, 1080});
    // The largest 32-bit number: its identifier must come out unsigned, not as -1. The empty name
    // is there to bring out the substitute text.
    const auto unnamed = screen(4294967295u, {1512, 0, 1920, 1080}, "");

    const auto inventory = adapter.inventory({laptop, unnumbered, unnamed}, unnamed);
    EXPECT_EQ(adapter.generation(), 1u);
    EXPECT_EQ(inventory.generation, 1u);
    // Dropping the unnumbered screen closes the gap and keeps the order, so the third screen is
    // found at index 1 below.
    ASSERT_EQ(inventory.displays.size(), 2u); // the screen without a number is invisible
    const auto& first = inventory.displays[0];
    EXPECT_EQ(first.sessionDisplayID, "nsscreen-1");
    EXPECT_EQ(first.name, "Built-in Retina Display");
    EXPECT_EQ(first.frame, laptop.frame);
    EXPECT_EQ(first.visibleFrame, laptop.visibleFrame);
    EXPECT_EQ(first.safeInsets, laptop.safeAreaInsets);
    EXPECT_EQ(first.auxiliaryTopLeftArea, laptop.auxiliaryTopLeftArea);
    EXPECT_EQ(first.auxiliaryTopRightArea, std::nullopt);
    EXPECT_EQ(first.scale, 2);
    EXPECT_FALSE(first.isMain);
    EXPECT_EQ(inventory.displays[1].sessionDisplayID, "nsscreen-4294967295");
    EXPECT_EQ(inventory.displays[1].name, "Unnamed Display");
    EXPECT_TRUE(inventory.displays[1].isMain);
    EXPECT_TRUE(inventory.isValid());

    // No main screen, or one without a number: nothing is main.
    const auto again = adapter.inventory({laptop}, unnumbered);
    // The generation rises with this second call as well, so inventories from one adapter can be
    // told apart by it.
    EXPECT_EQ(again.generation, 2u);
    EXPECT_FALSE(again.displays[0].isMain);
    EXPECT_EQ(SurfaceDisplayAdapter::sessionDisplayID(std::nullopt), std::nullopt);
    EXPECT_EQ(SurfaceDisplayAdapter::sessionDisplayID(screen(2, {0, 0, 1, 1})), "nsscreen-2");
}

TEST(SurfaceDisplayAdapterTests, DisplayUnderAPoint) {
    SurfaceDisplayAdapter adapter;
    // The right-hand display is listed first on purpose. At x = 1000 both frames touch the point,
    // and the answer nsscreen-1 shows that the position decides, not the order of the list.
    const auto inventory =
        adapter.inventory({screen(2, {1000, 0, 1000, 800}), screen(1, {0, 0, 1000, 800})}, std::nullopt);
    EXPECT_EQ(SurfaceDisplayAdapter::displayID({1000, 400}, inventory), "nsscreen-1"); // shared edge: the left one
    EXPECT_EQ(SurfaceDisplayAdapter::displayID({1000.5, 400}, inventory), "nsscreen-2");
    // The top left corner still counts as inside. One point further left, at -1, no display is
    // reported, not the nearest one.
    EXPECT_EQ(SurfaceDisplayAdapter::displayID({0, 800}, inventory), "nsscreen-1");
    EXPECT_EQ(SurfaceDisplayAdapter::displayID({-1, 400}, inventory), std::nullopt);
}

// The start hands every launch selection an empty list: no display is
// chosen and no motion forced; no argument asks for either.
TEST(SurfaceLaunchSelectionTests, NoListChoosesADisplayOrForcesMotion) {
    // The lists run from empty, through a single text, to texts that look like options, and each
    // must resolve to nothing.
    const std::vector<std::vector<std::string>> lists = {
        {}, {"tessory"}, {"tessory", "--display=1"}, {"tessory", "--reduce-motion"}};
    for (const auto& list : lists) {
        EXPECT_EQ(PreviewSurfaceDisplayLaunchSelection::resolve(list), std::nullopt) << list.size();
        EXPECT_EQ(PreviewSurfaceMotionLaunchSelection::resolve(list), std::nullopt) << list.size();
    }
}

} // namespace
} // namespace tessory::boundary

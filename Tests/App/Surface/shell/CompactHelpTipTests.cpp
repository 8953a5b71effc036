// The strip's help tips: a tip shows only once the pointer has rested on an
// element with a text while the strip shows and takes the pointer, and its
// window lies below the element, inside the screen.

#include "Surface/shell/CompactHelpTip.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Point = foundation::WorkspacePoint;
using Rect = foundation::WorkspaceRect;
using CompactHelpTip::ShowFacts;

// The tip needs all five facts together. The test starts from the passing case and clears one fact
// at a time, so no fact can be ignored unnoticed.
TEST(CompactHelpTipTests, ShowsOnlyWhenEveryConditionHolds) {
    const ShowFacts all{.hovered = true, .hasText = true, .stripShown = true, .stripInteractive = true,
                        .delayElapsed = true};
    EXPECT_TRUE(CompactHelpTip::shows(all));
    const struct {
        const char* name;
        // A pointer to member lets one loop clear a different field for each row; a new fact needs
        // its own row here.
        bool ShowFacts::*fact;
    } missing[] = {
        {"the pointer left", &ShowFacts::hovered},
        {"no help text", &ShowFacts::hasText},
        {"the strip faded out", &ShowFacts::stripShown},
        {"the strip takes no pointer (the surface expands)", &ShowFacts::stripInteractive},
        {"the delay has not passed", &ShowFacts::delayElapsed},
    };
    for (const auto& each : missing) {
        SCOPED_TRACE(each.name);
        auto facts = all;
        facts.*each.fact = false;
        EXPECT_FALSE(CompactHelpTip::shows(facts));
    }
}

// The tip is centred on the element, 6 below it, and kept 4 from the screen's sides.
TEST(CompactHelpTipTests, PlacesTheTipBelowItsElementInsideTheScreen) {
    const Rect screen{0, 0, 1280, 800};
    // Centred: 600 + 40 - 60 = 580. At the left, 0 + 10 - 60 = -50 becomes 4; at the right, 1210
    // becomes 1156. When the tip is too wide for both margins, the left one wins. Below the low
    // element it would end at 770 + 18 + 6 + 22 = 816, past 800, so it goes above. The last two
    // rows check that limits count from the screen's origin.
    const struct {
        const char* name;
        Rect anchor;
        double width;
        double height;
        Rect screen;
        Point expected;
    } cases[] = {
        {"centred below the element", {600, 5, 80, 18}, 120, 22, screen, {580, 5 + 18 + 6}},
        {"kept off the left edge", {0, 5, 20, 18}, 120, 22, screen, {4, 29}},
        {"kept off the right edge", {1260, 5, 20, 18}, 120, 22, screen, {1280 - 4 - 120, 29}},
        {"wider than the screen: from the left margin", {600, 5, 80, 18}, 1400, 22, screen, {4, 29}},
        {"no room below: above the element", {600, 770, 80, 18}, 120, 22, screen, {580, 770 - 6 - 22}},
        {"on a second screen to the right", {1900, 5, 80, 18}, 120, 22, {1280, 0, 1920, 1080}, {1880, 29}},
        {"on a screen whose top is not 0", {600, 105, 80, 18}, 120, 22, {0, 100, 1280, 800}, {580, 129}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(CompactHelpTip::place(each.anchor, each.width, each.height, each.screen), each.expected);
    }
}

} // namespace
} // namespace tessory::app

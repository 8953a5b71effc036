// A control that is off is drawn faint, but its symbol still reads: the
// opacity is raised to the least one that keeps 3:1 against the ground.

#include "Surface/shell/LegibleInk.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using LegibleInk::Colour;

Colour inkOfHex(unsigned rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

TEST(LegibleInkTests, MeasuresContrastByRelativeLuminance) {
    const struct {
        unsigned a, b;
        double ratio;
    } cases[] = {
        {0x000000, 0xffffff, 21.0},
        {0x777777, 0x777777, 1.0},
        {0xffffff, 0x767676, 4.54},
        // The faint purple sparkle on the rail's ground, as it was drawn.
        {0x5f3676, 0x1c1c1e, 1.84},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.a);
        EXPECT_NEAR(LegibleInk::contrast(inkOfHex(each.a), inkOfHex(each.b)), each.ratio, 0.02);
        EXPECT_NEAR(LegibleInk::contrast(inkOfHex(each.b), inkOfHex(each.a)), each.ratio, 0.02);
    }
}

TEST(LegibleInkTests, RaisesAFaintInkToTheLeastOpacityThatStillReads) {
    const Colour rail = inkOfHex(0x1c1c1e);
    const struct {
        const char* name;
        Colour ink;
        Colour ground;
        double opacity;
        double least;  // the answer is at least this
        double most;   // and at most this
    } cases[] = {
        {"white off: 0.45 already reads", inkOfHex(0xffffff), rail, 0.45, 0.45, 0.45},
        {"purple off: raised", inkOfHex(0xbf5af2), rail, 0.45, 0.46, 0.9},
        {"blue off: raised", inkOfHex(0x0a84ff), rail, 0.45, 0.46, 0.95},
        {"drawn whole stays whole", inkOfHex(0xbf5af2), rail, 1, 1, 1},
        {"hidden stays hidden", inkOfHex(0xbf5af2), rail, 0, 0, 0},
        {"grey on grey cannot reach it: opaque", inkOfHex(0x555555), inkOfHex(0x444444), 0.45, 1, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const double answer = LegibleInk::opacity(each.ink, each.ground, each.opacity);
        EXPECT_GE(answer, each.least);
        EXPECT_LE(answer, each.most);
        if (answer > 0 && answer < 1) {
            EXPECT_GE(LegibleInk::contrast(LegibleInk::over(each.ink, answer, each.ground), each.ground), 3.0);
            // The least such opacity: a hundredth less no longer reads (unless given).
            if (answer > each.opacity) {
                EXPECT_LT(LegibleInk::contrast(LegibleInk::over(each.ink, answer - 0.01, each.ground), each.ground), 3.0);
            }
        }
    }
}

// A symbol on a coloured ground (a clipboard chip, a tile's tint) keeps its
// hue where it reads and is lightened on a dark ground, darkened on a light
// one, by the least step that makes 3:1.
TEST(LegibleInkTests, MixesAnInkThatDoesNotReadTowardsTheFartherEnd) {
    const struct {
        const char* name;
        unsigned ink, ground;
        bool unchanged;
        bool lighter;
    } cases[] = {
        {"blue on the panel's black reads as it is", 0x0a84ff, 0x1c1c1e, true, false},
        {"purple on a purple chip: lightened", 0xbf5af2, 0x8e577d, false, true},
        {"blue on a blue tile: lightened", 0x409cff, 0x43658a, false, true},
        {"yellow on white: darkened", 0xffd60a, 0xffffff, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Colour ink = inkOfHex(each.ink);
        const Colour ground = inkOfHex(each.ground);
        const Colour shown = LegibleInk::legible(ink, ground);
        EXPECT_GE(LegibleInk::contrast(shown, ground), 3.0);
        EXPECT_EQ(shown == ink, each.unchanged);
        if (!each.unchanged) {
            EXPECT_EQ(shown.red + shown.green + shown.blue > ink.red + ink.green + ink.blue, each.lighter);
        }
    }
}

} // namespace
} // namespace tessory::app

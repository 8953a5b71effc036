/*
 * Checks the arithmetic of a feedback animation with times passed in as numbers, so no clock or
 * window is needed. A change of hover or press picks a key; the key and a curve then give a
 * duration and the progress reached after an elapsed time. Expected decimals are rounded, hence
 * the 0.0005 tolerances, while ends and plain constants are compared as doubles.
 */
#include "Surface/shell/FeedbackMotion.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::app {
namespace {

using FeedbackMotion::Curve;
using FeedbackMotion::Key;

TEST(FeedbackMotionTests, APressChangeWinsOverAHoverChangeMadeWithIt) {
    struct Case {
        const char* name;
        bool hoverBefore, pressBefore, hoverAfter, pressAfter;
        Key key;
    };
    // Just the fifth row changes both flags together, so it is the one that settles the
    // precedence; the others change one flag or neither.
    const std::vector<Case> cases{
        {"the pointer arrives", false, false, true, false, Key::hover},
        {"the pointer leaves", true, false, false, false, Key::hover},
        {"a press", true, false, true, true, Key::press},
        {"a release", true, true, true, false, Key::press},
        {"pressed and hovered at once", false, false, true, true, Key::press},
        {"nothing keyed changed", true, false, true, false, Key::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackMotion::key(c.hoverBefore, c.pressBefore, c.hoverAfter, c.pressAfter), c.key) << c.name;
    }
}

// A compact account card's hover springs with a response of 0.23 s and
// damping 0.94, its press with 0.19 s and 0.96.
TEST(FeedbackMotionTests, ACompactAccountCardSpringsOnItsOwnCurves) {
    // Both durations are ln 1000 / (ζ · 2π / response): for the hover 6.908 / (0.94 · 27.32) =
    // 0.2690.
    EXPECT_NEAR(FeedbackMotion::duration(Curve::compactCard, Key::hover), 0.2690, 0.0005);
    EXPECT_NEAR(FeedbackMotion::duration(Curve::compactCard, Key::press), 0.2176, 0.0005);
    // Each elapsed time is half the response, where a spring is still visibly short of 1.
    EXPECT_NEAR(FeedbackMotion::progress(Curve::compactCard, Key::hover, 0.115), 0.8488, 0.0005);
    EXPECT_NEAR(FeedbackMotion::progress(Curve::compactCard, Key::press, 0.095), 0.8393, 0.0005);
    EXPECT_DOUBLE_EQ(FeedbackMotion::progress(Curve::compactCard, Key::hover, 0.115),
                     FeedbackMotion::spring(0.115, 0.23, 0.94));
}

TEST(FeedbackMotionTests, TheStandardLookEasesOutAndTheGlyphSprings) {
    EXPECT_DOUBLE_EQ(FeedbackMotion::duration(Curve::standard, Key::hover), 0.14);
    EXPECT_DOUBLE_EQ(FeedbackMotion::duration(Curve::standard, Key::press), 0.08);
    EXPECT_DOUBLE_EQ(FeedbackMotion::duration(Curve::glyph, Key::none), 0);
    // ln 1000 / (ζ · 2π / response)
    EXPECT_NEAR(FeedbackMotion::duration(Curve::glyph, Key::hover), 0.2487, 0.0005);
    EXPECT_NEAR(FeedbackMotion::duration(Curve::glyph, Key::press), 0.1999, 0.0005);

    struct Case {
        const char* name;
        Curve curve;
        Key key;
        double elapsed;
        double progress;
    };
    // The ease depends on elapsed time over duration: 0.07 of 0.14 and 0.04 of 0.08 are both a
    // half, so both give 0.6846. With no key the progress is 1 at any moment, as there is nothing
    // to travel.
    const std::vector<Case> cases{
        {"before the start", Curve::standard, Key::hover, -1, 0},
        {"halfway through the hover's ease", Curve::standard, Key::hover, 0.07, 0.6846},
        {"a quarter through", Curve::standard, Key::hover, 0.035, 0.3781},
        {"halfway through the press's ease", Curve::standard, Key::press, 0.04, 0.6846},
        {"the ease's end", Curve::standard, Key::press, 0.08, 1},
        {"the hover's spring at half its response", Curve::glyph, Key::hover, 0.095, 0.8999},
        {"the hover's spring past its mark", Curve::glyph, Key::hover, 0.19, 1.0070},
        {"the spring settled", Curve::glyph, Key::press, 0.2, 1},
        {"nothing keyed", Curve::glyph, Key::none, 0.01, 1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(FeedbackMotion::progress(c.curve, c.key, c.elapsed), c.progress, 0.0005) << c.name;
    }
}

TEST(FeedbackMotionTests, TheHoverSpringPassesItsMarkByLessThanOnePercent) {
    double highest = 0;
    // Steps of 0.1 ms up to 0.25 s cover the peak, which falls near 0.175 s.
    for (int step = 0; step <= 2500; ++step) highest = std::max(highest, FeedbackMotion::spring(step / 10000.0, 0.19, 0.84));
    EXPECT_NEAR(highest, 1.0077, 0.0005);
    EXPECT_DOUBLE_EQ(FeedbackMotion::spring(0, 0.19, 0.84), 0);
    // With a damping of 1.2, 1 − ζ² is −0.44, which has no real square root for the swing's
    // frequency.
    EXPECT_DOUBLE_EQ(FeedbackMotion::spring(0.1, 0.19, 1.2), 1) << "no underdamped swing: at the mark";
    EXPECT_DOUBLE_EQ(FeedbackMotion::easeOut(0), 0);
    EXPECT_DOUBLE_EQ(FeedbackMotion::easeOut(1), 1);
}

} // namespace
} // namespace tessory::app

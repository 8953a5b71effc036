// The panel window's part of the placement envelope: the contour with its
// margin in every stage, growing at once and shrinking only once the contour
// settled.

#include "Surface/panel/SurfacePanelWindowFit.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

constexpr int m = SurfacePanelWindowFit::kMargin;

TEST(SurfacePanelWindowFitTests, EveryStageCoversTheContourWithItsMargin) {
    struct Case {
        const char* name;
        QSize envelope;
        QRectF contour;
        QRect expected;
    };
    const Case cases[] = {
        {"the strip, centred", {1280, 780}, {490, 0, 300, 32}, {490 - m, 0, 300 + 2 * m, 32 + m}},
        {"off-centre: symmetric about the centre line", {1000, 600}, {520, 0, 100, 40},
         {500 - (120 + m), 0, 2 * (120 + m), 40 + m}},
        {"fractional edges round outward", {1000, 600}, {450.5, 0, 99, 30.25},
         {500 - 66, 0, 132, 47}},
        {"an empty contour (hidden) keeps one margin", {1280, 780}, {}, {640 - m, 0, 2 * m, m}},
        {"an overshoot wider than the envelope is held by it", {400, 300}, {-20, 0, 440, 280}, {0, 0, 400, 296}},
        {"taller than the envelope", {400, 300}, {100, 0, 200, 330}, {84, 0, 232, 300}},
        {"the open control centre: its contour, not the envelope", {1920, 1056}, {580, 0, 760, 540},
         {580 - m, 0, 760 + 2 * m, 540 + m}},
        {"no envelope yet", {0, 0}, {0, 0, 10, 10}, {0, 0, 0, 0}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SurfacePanelWindowFit::needed(testCase.envelope, testCase.contour), testCase.expected);
    }
}

TEST(SurfacePanelWindowFitTests, TheWindowGrowsAtOnceAndShrinksOnlyOnceSettled) {
    const QRect strip(474, 0, 332, 48);
    const QRect whole(0, 0, 1280, 780);
    struct Case {
        const char* name;
        QRect current, needed;
        bool settled;
        QRect expected;
    };
    const Case cases[] = {
        {"first placement", {}, strip, false, strip},
        {"growing mid-morph", strip, whole, false, whole},
        {"a smaller need mid-morph keeps the window", whole, strip, false, whole},
        {"settled: shrinks to the need", whole, strip, true, strip},
        {"a need the window does not hold, even smaller in one side", {0, 0, 400, 48}, {10, 0, 300, 60}, false,
         {10, 0, 300, 60}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SurfacePanelWindowFit::next(testCase.current, testCase.needed, testCase.settled), testCase.expected);
    }
}

} // namespace
} // namespace tessory::app

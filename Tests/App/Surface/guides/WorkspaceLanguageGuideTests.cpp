// Where the language guide's callout stands and when it may show: the
// anchor's bound, the width's bounds, the centre beside the button, the
// wait that the preferences' delay and "Got it" give together.

#include "Surface/guides/WorkspaceLanguageGuide.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Guide = WorkspaceLanguageGuide;

TEST(WorkspaceLanguageGuide, StandsLeftOfTheButtonWithinItsBounds) {
    struct Row {
        double x;
        bool eligible;
        double width;
    } rows[] = {{213.9, false, 195.9}, {214, true, 196}, {400, true, 272}, {10, false, 1}};
    for (const auto& row : rows) {
        const Guide::Anchor anchor{row.x, 20, 24, 24};
        EXPECT_EQ(Guide::eligible(true, true, anchor), row.eligible) << row.x;
        EXPECT_DOUBLE_EQ(Guide::width(anchor), row.width) << row.x;
    }
    EXPECT_EQ(Guide::center({400, 20, 24, 24}), (Guide::Point{261, 32}));
    EXPECT_FALSE(Guide::eligible(false, true, {400, 0, 1, 1})) << "the host withdrew it";
    EXPECT_FALSE(Guide::eligible(true, false, {400, 0, 1, 1})) << "the workspace is not fully open";
}

TEST(WorkspaceLanguageGuide, WaitsForTheLongerOfTheHourAndTheAcknowledgement) {
    const platform::SwiftDate now{1000};
    Guide::State state;
    EXPECT_EQ(Guide::waitSeconds(std::nullopt, state, now), std::nullopt) << "turned off: never";
    EXPECT_EQ(Guide::waitSeconds(0, state, now), 0);
    EXPECT_EQ(Guide::waitSeconds(3000, state, now), 3000) << "fifty minutes after a showing ten minutes ago";
    state.isPresented = true;
    Guide::acknowledge(state, now);
    EXPECT_FALSE(state.isPresented);
    EXPECT_EQ(Guide::waitSeconds(0, state, now), 3600) << "no showing within the hour after Got it";
    EXPECT_EQ(Guide::waitSeconds(0, state, platform::SwiftDate{1000 + 3599}), 1);
    EXPECT_EQ(Guide::waitSeconds(0, state, platform::SwiftDate{1000 + 3601}), 0) << "a past retry time waits no more";
    EXPECT_EQ(Guide::waitSeconds(3500, state, platform::SwiftDate{1000 + 200}), 3500);
}

} // namespace
} // namespace tessory::app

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

// A card the callout stands over starts its content under the callout's
// foot when it keeps the room its content needs there, and keeps it in place
// when it does not (a tray would be squeezed off its plate), standing only
// its corner's actions under the callout; one whose trailing corner it
// reaches moves its corner's actions in from under it; one beside it keeps
// its content where it is.
TEST(WorkspaceLanguageGuide, ACardUnderTheCalloutKeepsItsWordsClearOfIt) {
    using Clearance = Guide::Clearance;
    const Guide::Box callout{915, 31, 272, 85};
    const double under = 31 + 85 + 6 - 23;
    const struct {
        const char* name;
        Guide::Box card;
        double leastRoom;
        Clearance clearance;
    } cases[] = {
        {"the card the callout stands in", {950, 23, 228, 167}, 48, {.top = under}},
        {"a card it covers a third of", {840, 23, 225, 167}, 48, {.top = under}},
        {"a card keeping just the room it needs", {950, 23, 228, under + 48}, 48, {.top = under}},
        // Too short to move its content, a card keeps it in place under the
        // opaque callout and says how far the callout reaches into it: its
        // corner's actions are not stood inside its body (the tray's plate).
        {"a card a point short of it", {950, 23, 228, under + 47}, 48, {.covered = under}},
        {"the tray on a smaller panel, too tall for the room under it", {892, 23, 286, 148}, 10 + 18 + 104,
         {.covered = under}},
        {"a tray keeping just its plate's room under it", {892, 23, 286, under + 10 + 18 + 104}, 10 + 18 + 104,
         {.top = under}},
        {"a card the callout reaches past its foot", {950, 23, 228, 60}, 48, {.covered = 60}},
        {"the card whose corner it reaches", {718, 23, 220, 167}, 48, {.trailing = 938 - 915 + 6}},
        {"a card left of it", {405, 23, 300, 167}, 48, {}},
        {"a card in the row under it", {835, 203, 343, 270}, 48, {}},
        {"a card of no size", {950, 23, 0, 0}, 0, {}},
    };
    for (const auto& each : cases) {
        const Clearance found = Guide::clearance(each.card, callout, 6, each.leastRoom);
        EXPECT_EQ(found, each.clearance) << each.name << ": " << found.top << ", " << found.trailing << ", "
                                         << found.covered;
    }
    EXPECT_EQ(Guide::clearance({950, 23, 228, 167}, {}, 6, 0), Clearance{}) << "no callout drawn";
}

// The home's clipboard card moved under the callout on the larger screen in
// Chinese kept 31 points under its "Show all" strip of 18, and cut its one
// row of 34 across: the strip gives way there, and only there.
TEST(WorkspaceLanguageGuide, TheCornerStripGivesWayOnlyToTheListsOneWholeRow) {
    const struct {
        const char* name;
        double room;
        bool givesWay;
    } cases[] = {
        {"31 under the strip: no whole row, 49 without it", 31, true},
        {"47 under the strip: a whole row, the strip stays", 47, false},
        {"exactly a row under the strip", 34, false},
        {"a row only without the strip, to the point", 16, true},
        {"no row even without the strip: it stays", 15, false},
    };
    for (const auto& each : cases) EXPECT_EQ(Guide::cornerStripGivesWay(each.room, 18, 34), each.givesWay) << each.name;
    EXPECT_FALSE(Guide::cornerStripGivesWay(10, 0, 34)) << "no strip";
    EXPECT_FALSE(Guide::cornerStripGivesWay(10, 18, 0)) << "no rows";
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

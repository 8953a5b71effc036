// Which change counts become capture events.

#include "ClipboardHistory/capture/ClipboardAutomaticCaptureState.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::clipboard {
namespace {

// Feeds clipboard change counts to a capture state and checks which of them come back as events.
// The answer depends on earlier readings, so each case starts from a fresh state: its first
// eligible reading sets a baseline, and later ones are compared with the last count seen. An
// ineligible reading forgets that count and starts a new generation, which also decides whether an
// event already raised is still current. eventsOf reduces a run of readings to the counts that
// raised events, so cases compare as plain lists.
struct Reading {
    std::int64_t count;
    bool eligible;
};

// The counts of the events a sequence of readings raises.
std::vector<std::int64_t> eventsOf(ClipboardAutomaticCaptureState& state, const std::vector<Reading>& readings) {
    std::vector<std::int64_t> events;
    for (const auto& reading : readings) {
        // The state is the caller's, so these readings continue from whatever it has already
        // observed or recorded. Each reading gets the same default time, so no expected result
        // rests on it.
        if (const auto event = state.observe(reading.count, reading.eligible, platform::WallTime{})) {
            events.push_back(event->changeCount);
        }
    }
    return events;
}

TEST(ClipboardAutomaticCaptureState, OnlyNewCountsAfterABaselineAreEvents) {
    const struct {
        std::vector<Reading> readings;
        std::vector<std::int64_t> events;
    } cases[] = {
        {{{5, true}, {5, true}, {6, true}}, {6}},
        // What was copied while capture was off only sets a new baseline.
        {{{5, true}, {9, false}, {12, true}}, {}},
        {{{5, true}, {9, false}, {12, true}, {13, true}}, {13}},
        // Any difference counts, down as well as up.
        {{{5, true}, {3, true}, {3, true}}, {3}},
    };
    // In the third row 5 is the baseline, 9 drops it, 12 becomes the new one without an event, and
    // 13 differs from 12 and is raised.
    for (const auto& [readings, expected] : cases) {
        ClipboardAutomaticCaptureState state;
        EXPECT_EQ(eventsOf(state, readings), expected);
    }
}

TEST(ClipboardAutomaticCaptureState, AReadingWhileIneligibleStartsANewGeneration) {
    ClipboardAutomaticCaptureState state;
    state.observe(5, true, {});
    const auto first = state.generation();
    state.observe(9, false, {});
    EXPECT_NE(state.generation(), first);
    // The ineligible 9 is not kept as a count either, so the next eligible reading has nothing to
    // differ from.
    EXPECT_EQ(state.lastCount(), std::nullopt);
}

TEST(ClipboardAutomaticCaptureState, OurOwnWriteIsNotCapturedUnlessAnotherOwnerOvertookIt) {
    const struct {
        std::int64_t prepared;
        std::int64_t observed;
        bool succeeded;
        std::vector<std::int64_t> events;
    } cases[] = {
        {7, 7, true, {8}},
        {7, 8, true, {7, 8}}, // overtaken: not ours
        {7, 7, false, {7, 8}}, // failed: not ours
    };
    for (const auto& [prepared, observed, succeeded, expected] : cases) {
        ClipboardAutomaticCaptureState state;
        // The baseline of 6 has to come first. Without it 7 would merely become the baseline and
        // raise nothing, whether or not the write was recognised as our own.
        state.observe(6, true, {});
        state.recordOwnWrite(prepared, observed, succeeded);
        EXPECT_EQ(eventsOf(state, {{7, true}, {8, true}}), expected) << prepared << " " << observed;
    }
}

TEST(ClipboardAutomaticCaptureState, AnEventStaysCurrentUntilTheCountMovesOrCapturePauses) {
    ClipboardAutomaticCaptureState state;
    state.observe(5, true, {});
    const auto event = state.observe(6, true, {});
    ASSERT_TRUE(event);
    state.observe(6, true, {});
    EXPECT_TRUE(state.isCurrent(*event));

    // Copies let moving on and pausing each start from the same state, in which the event at 6 is
    // still current.
    auto moved = state;
    moved.observe(7, true, {});
    EXPECT_FALSE(moved.isCurrent(*event));

    auto paused = state;
    paused.pause();
    EXPECT_FALSE(paused.isCurrent(*event));
    paused.observe(6, true, {});
    EXPECT_FALSE(paused.isCurrent(*event)); // same count, new generation
}

} // namespace
} // namespace tessory::clipboard

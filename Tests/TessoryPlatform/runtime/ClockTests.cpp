/*
 * Checks the real clock by comparing readings with each other, since their values cannot be known,
 * and the manual clock by exact values after each move. The manual cases follow three readings
 * that move apart: uptime, continuous time and the calendar.
 */
#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

TEST(ClockTests, SystemClockReadingsAreMonotonicAndContinuousCountsAtLeastUptime) {
    auto& clock = SystemClock::shared();
    const auto uptimeBefore = clock.uptime();
    const auto continuousBefore = clock.continuous();
    const auto uptimeAfter = clock.uptime();
    const auto continuousAfter = clock.continuous();
    EXPECT_LE(uptimeBefore, uptimeAfter);
    EXPECT_LE(continuousBefore, continuousAfter);
    // Sets the last reading against the first. An earlier continuous reading could fall short just
    // because time passed between the two calls.
    EXPECT_GE(continuousAfter, uptimeBefore);
    // Sanity: the calendar is past 2020.
    EXPECT_GT(clock.wallMillisecondsSince1970(), 1'577'836'800'000);
}

TEST(ClockTests, ManualClockSeparatesAwakeSleepAndCalendarChanges) {
    ManualClock clock(WallTime(1'000ms));
    clock.advance(5s);
    EXPECT_EQ(clock.uptime(), 5s);
    EXPECT_EQ(clock.continuous(), 5s);
    EXPECT_EQ(clock.wallMillisecondsSince1970(), 6'000);

    clock.sleep(60s);
    EXPECT_EQ(clock.uptime(), 5s) << "uptime stops during sleep";
    EXPECT_EQ(clock.continuous(), 65s);
    // The calendar runs on through the sleep: 6,000 ms plus 60,000 ms.
    EXPECT_EQ(clock.wallMillisecondsSince1970(), 66'000);

    clock.setWall(WallTime(10ms));
    EXPECT_EQ(clock.wallMillisecondsSince1970(), 10);
    EXPECT_EQ(clock.continuous(), 65s) << "a calendar change moves no monotonic reading";
    EXPECT_THROW(clock.advance(-1ns), std::invalid_argument);
}

TEST(ClockTests, WallMillisecondsRoundTowardNegativeInfinity) {
    ManualClock clock(WallTime(-1ns));
    // The floor of -0.000001 ms is -1, where truncation toward zero would give 0.
    EXPECT_EQ(clock.wallMillisecondsSince1970(), -1);
    clock.setWall(WallTime(1'999'999ns));
    EXPECT_EQ(clock.wallMillisecondsSince1970(), 1);
}

} // namespace
} // namespace tessory::platform

// The command line's login is looked at once a second, the first time one
// second after the start, until the poll is cancelled or the owner ends it,
// on one timer for as long as it runs.

#include "AccountController/observation/CLIObservationPolling.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;

TEST(PollCLIObservation, LooksOnceASecondUntilCancelled) {
    platform::ManualTaskRuntime rt;
    int looks = 0;
    auto poll = app::pollCLIObservation(rt.scheduler, [&] {
        ++looks;
        return true;
    });
    rt.runUntilIdle();
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 1U);
    rt.scheduler.advance(999ms);
    EXPECT_EQ(looks, 0);
    rt.scheduler.advance(1ms);
    EXPECT_EQ(looks, 1);
    rt.scheduler.advance(3s);
    EXPECT_EQ(looks, 4);
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 1U);

    poll.cancel();
    EXPECT_FALSE(poll.isActive());
    rt.scheduler.advance(10s);
    EXPECT_EQ(looks, 4);
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0U);
}

TEST(PollCLIObservation, EndsWhenTheOwnerIsGoneOrObservationIsOff) {
    platform::ManualTaskRuntime rt;
    int looks = 0;
    auto poll = app::pollCLIObservation(rt.scheduler, [&] { return ++looks < 2; });
    rt.scheduler.advance(5s);
    EXPECT_EQ(looks, 2);
    EXPECT_FALSE(poll.isActive());
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0U);
}

TEST(PollCLIObservation, APollReplacedOrDestroyedNeverLooksAgain) {
    platform::ManualTaskRuntime rt;
    int first = 0;
    int second = 0;
    {
        auto poll = app::pollCLIObservation(rt.scheduler, [&] {
            ++first;
            return true;
        });
        rt.scheduler.advance(1s);
        poll = app::pollCLIObservation(rt.scheduler, [&] {
            ++second;
            return true;
        });
        rt.scheduler.advance(2s);
    }
    rt.scheduler.advance(5s);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0U);
}

} // namespace
} // namespace tessory::testing

// The command line's login is looked at once a second, the first time one
// second after the start, until the task is cancelled or the owner ends it.

#include "AccountController/observation/CLIObservationPolling.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;

TEST(PollCLIObservation, LooksOnceASecondUntilCancelled) {
    platform::ManualTaskRuntime rt;
    int looks = 0;
    const auto task = platform::spawnDetached(rt.runtime, app::pollCLIObservation([&] {
                                                  ++looks;
                                                  return true;
                                              }));
    rt.runUntilIdle();
    EXPECT_EQ(looks, 0);
    rt.scheduler.advance(999ms);
    EXPECT_EQ(looks, 0);
    rt.scheduler.advance(1ms);
    EXPECT_EQ(looks, 1);
    rt.scheduler.advance(3s);
    EXPECT_EQ(looks, 4);

    task.cancel();
    rt.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    rt.scheduler.advance(10s);
    EXPECT_EQ(looks, 4);
}

TEST(PollCLIObservation, EndsWhenTheOwnerIsGoneOrObservationIsOff) {
    platform::ManualTaskRuntime rt;
    int looks = 0;
    const auto task = platform::spawnDetached(rt.runtime, app::pollCLIObservation([&] { return ++looks < 2; }));
    rt.scheduler.advance(5s);
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(task.isFinished());
}

TEST(PollCLIObservation, ACancelledStartNeverLooks) {
    platform::ManualTaskRuntime rt;
    int looks = 0;
    std::stop_source stop;
    stop.request_stop();
    const auto task = platform::spawnDetached(rt.runtime, app::pollCLIObservation([&] {
                                                  ++looks;
                                                  return true;
                                              }),
                                              stop);
    rt.scheduler.advance(5s);
    EXPECT_EQ(looks, 0);
    EXPECT_TRUE(task.isFinished());
}

} // namespace
} // namespace tessory::testing

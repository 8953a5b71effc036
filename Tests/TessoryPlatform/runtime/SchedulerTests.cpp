/*
 * Tests timers at three levels. The fixture moves a manual clock and runs callbacks as time
 * passes, which gives exact dates and orders. The stepped schedulers split a firing in two, first
 * queued on the executor and then run, to look at what a cancel or move does in between. The last
 * group uses a real timer thread and waits for callbacks to arrive. Throughout, a timer lives as
 * long as its handle unless the handle is released, so tests keep handles in named variables even
 * when they are not used again.
 */
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/MainExecutorThread.hpp"
#include "TessoryPlatform/runtime/SchedulerCore.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class ManualSchedulerTests : public ::testing::Test {
protected:
    ManualClock clock;
    ManualExecutor executor;
    // Declared last because it is built from the clock and the executor, and so that it is
    // destroyed before them.
    ManualScheduler scheduler{clock, executor};

    // A callback that notes its name and the clock reading it ran at.
    Scheduler::Callback note(Log& log, std::string name, MonotonicClock followed = MonotonicClock::uptime) {
        // The clock is read when the callback runs, not when it is made, and is cut to whole
        // milliseconds. The log is held by reference and must outlive the timer.
        return [this, &log, name = std::move(name), followed] {
            log.push_back(name + "@" + std::to_string(clock.monotonic(followed) / 1ms));
        };
    }
};

TEST_F(ManualSchedulerTests, AOneShotTimerFiresOnceAtItsDateOnTheExecutor) {
    Log log;
    auto timer = scheduler.scheduleAfter(MonotonicClock::uptime, 5s, note(log, "once"));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.fireDate(), 5s);
    // One nanosecond short of the date, to show that a timer does not fire early.
    scheduler.advance(5s - 1ns);
    EXPECT_TRUE(log.empty());
    scheduler.advance(1ns);
    EXPECT_EQ(log, (Log{"once@5000"}));
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(timer.fireDate());
    scheduler.advance(1h);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ManualSchedulerTests, TimersOnBothClocksFireInFireDateOrderThenSchedulingOrder) {
    // From here a date on one clock cannot be compared with a date on the other directly; what
    // counts is the time left on each timer's own clock.
    clock.sleep(100s); // continuous time is now 100 s ahead of uptime
    Log log;
    auto c = scheduler.scheduleAfter(MonotonicClock::uptime, 3s, note(log, "C"));
    // scheduleAt takes an absolute reading: 101 s on a clock that stands at 100 s leaves 1 s.
    auto a = scheduler.scheduleAt(MonotonicClock::continuous, 101s, note(log, "A", MonotonicClock::continuous));
    auto b = scheduler.scheduleAfter(MonotonicClock::uptime, 2s, note(log, "B"));
    auto d = scheduler.scheduleAfter(MonotonicClock::continuous, 2s, note(log, "D", MonotonicClock::continuous));
    auto zero = scheduler.scheduleAfter(MonotonicClock::uptime, 0s, note(log, "now"));
    EXPECT_TRUE(log.empty()) << "nothing fires inline";
    scheduler.advance(10s);
    // Time left is 0 s for now, 1 s for A, 2 s for B and D, and 3 s for C. B goes before D because
    // it was scheduled first. Each entry shows the timer's own clock, so D reads 102000 where B
    // reads 2000.
    EXPECT_EQ(log, (Log{"now@0", "A@101000", "B@2000", "D@102000", "C@3000"}));
}

TEST_F(ManualSchedulerTests, ARepeatingTimerFiresOnItsGridAndKeepsGoing) {
    Log log;
    auto timer = scheduler.scheduleRepeating(MonotonicClock::uptime, 1s, note(log, "tick"));
    scheduler.advance(3500ms);
    EXPECT_EQ(log, (Log{"tick@1000", "tick@2000", "tick@3000"}));
    // The grid is counted from the scheduling time, so the next date is 4 s, not 3.5 s plus the
    // interval.
    EXPECT_EQ(timer.fireDate(), 4s);
    EXPECT_TRUE(timer.isActive());
    timer.cancel();
    scheduler.advance(10s);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_THROW((void)scheduler.scheduleRepeating(MonotonicClock::uptime, 0s, [] {}), std::invalid_argument);
}

TEST_F(ManualSchedulerTests, ACallbackCanSetATimerThatFiresWithinTheSameAdvance) {
    Log log;
    // Kept outside the callback: a handle local to it would be dropped on return, and that would
    // cancel the new timer.
    TimerHandle second;
    auto first = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, [&] {
        log.push_back("first@" + std::to_string(clock.uptime() / 1ms));
        second = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, note(log, "second"));
    });
    scheduler.advance(2s);
    // The second timer is set while the clock stands at 1 s, so it is due at 2 s, the very end of
    // this advance. The clock must therefore stop at each fire date instead of jumping to the end.
    EXPECT_EQ(log, (Log{"first@1000", "second@2000"}));
}

TEST_F(ManualSchedulerTests, FireDatesMoveEarlierOrLaterUntilTheTimerFires) {
    const struct {
        const char* name;
        // An absolute uptime date, not a delay.
        std::chrono::nanoseconds moveTo;
        Log expected;
    } cases[] = {
        {"later", 8s, {"moved@8000"}},
        {"earlier", 2s, {"moved@2000"}},
        {"into the past", -1s, {"moved@1000"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case needs time to start at zero, because its dates are absolute; the fixture's
        // clock would carry over from one case to the next.
        ManualClock localClock;
        ManualExecutor localExecutor;
        ManualScheduler localScheduler(localClock, localExecutor);
        Log log;
        auto timer = localScheduler.scheduleAfter(
            MonotonicClock::uptime, 5s, [&] { log.push_back("moved@" + std::to_string(localClock.uptime() / 1ms)); });
        // Puts now at 1 s, so that 2 s is earlier than the original 5 s yet still ahead, and -1 s
        // lies in the past. A past date fires at the current reading, hence moved@1000.
        localScheduler.advance(1s);
        EXPECT_TRUE(timer.rescheduleAt(testCase.moveTo));
        localScheduler.advance(10s);
        EXPECT_EQ(log, testCase.expected);
        EXPECT_FALSE(timer.rescheduleAfter(1s)) << "a one-shot timer that fired cannot be moved";
    }
}

TEST_F(ManualSchedulerTests, AMovedRepeatingTimerKeepsItsIntervalFromTheNewDate) {
    Log log;
    auto timer = scheduler.scheduleRepeating(MonotonicClock::uptime, 10s, note(log, "tick"));
    scheduler.advance(1s);
    EXPECT_TRUE(timer.rescheduleAfter(2s));
    scheduler.advance(30s);
    // Moved at 1 s to fire 2 s later, it ticks at 3 s and then every 10 s from there. The advance
    // ends at 31 s, before the tick due at 33 s.
    EXPECT_EQ(log, (Log{"tick@3000", "tick@13000", "tick@23000"}));
}

TEST_F(ManualSchedulerTests, CancellingOrDroppingTheHandleStopsTheTimerAndReleasesTheCallback) {
    Log log;
    // The callback will be the token's sole owner, so the weak pointer tells when the callback has
    // been destroyed.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> captured = token;
    auto cancelled = scheduler.scheduleAfter(
        MonotonicClock::uptime, 1s, [&log, token = std::move(token)] { log.push_back("cancelled timer ran"); });
    { auto dropped = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, note(log, "dropped handle")); }
    auto released = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, note(log, "released"));
    // Gives up the handle's hold on the timer, which then fires on its own; the dropped handle
    // above took its timer with it.
    released.release();
    // The cancelled-to-be and the released timer remain; the dropped one no longer counts.
    EXPECT_EQ(scheduler.scheduledTimerCount(), 2u);

    cancelled.cancel();
    EXPECT_TRUE(captured.expired()) << "a cancelled timer lets go of its callback at once";
    EXPECT_FALSE(cancelled.isActive());
    EXPECT_FALSE(cancelled.rescheduleAfter(1s));
    // A second cancel on the same handle has no effect.
    cancelled.cancel();
    scheduler.advance(2s);
    EXPECT_EQ(log, (Log{"released@1000"}));
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
}

TEST_F(ManualSchedulerTests, ACallbackMayCancelItsOwnTimerOrAnotherDueAtTheSameDate) {
    Log log;
    // Both handles are declared ahead of the timers because the callback refers to them, including
    // the one for the timer it runs in.
    TimerHandle repeating;
    TimerHandle sameDate;
    repeating = scheduler.scheduleRepeating(MonotonicClock::uptime, 1s, [&] {
        log.push_back("repeating");
        repeating.cancel();
        sameDate.cancel();
    });
    // Due at the same date but scheduled later, so the repeating callback runs first and can still
    // stop it.
    sameDate = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, note(log, "same date"));
    scheduler.advance(5s);
    EXPECT_EQ(log, (Log{"repeating"}));
}

TEST_F(ManualSchedulerTests, AcrossASystemSleepContinuousTimersFireAtWakeAndUptimeTimersWait) {
    Log log;
    auto uptimeTimer = scheduler.scheduleAfter(MonotonicClock::uptime, 10s, note(log, "uptime"));
    auto continuousTimer =
        scheduler.scheduleAfter(MonotonicClock::continuous, 10s, note(log, "continuous", MonotonicClock::continuous));
    auto repeating =
        scheduler.scheduleRepeating(MonotonicClock::continuous, 3s, note(log, "every3s", MonotonicClock::continuous));
    // Leaves uptime and continuous time both at 4 s, with the repeating timer next due at 6 s.
    scheduler.advance(4s);
    EXPECT_EQ(log, (Log{"every3s@3000"}));

    // Continuous time jumps to 3604 s while uptime stays at 4 s. The repeating timer was due at 6
    // s and the one-shot at 10 s, which gives the order checked below.
    scheduler.sleep(1h);
    EXPECT_EQ(log, (Log{"every3s@3000", "every3s@3604000", "continuous@3604000"}))
        << "each overdue timer fires once at wake, the most overdue first";
    // Multiples of 3 s continue the grid: 3603 s has passed at 3604 s, so the next is 3606 s.
    EXPECT_EQ(repeating.fireDate(), 3606s) << "missed firings are skipped: the next date is on the grid after now";
    EXPECT_EQ(uptimeTimer.fireDate(), 10s);

    scheduler.advance(6s);
    // Uptime goes from 4 s to 10 s. The repeating timer also ticks during these 6 s, so just the
    // last entry is checked.
    EXPECT_EQ(log.back(), "uptime@10000");
}

TEST_F(ManualSchedulerTests, MovingTimeFromACallbackIsRefused) {
    auto timer = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, [&] { scheduler.advance(1s); });
    // The inner call throws inside the callback, and the exception comes out through the outer
    // advance.
    EXPECT_THROW(scheduler.advance(2s), std::logic_error);
    EXPECT_NO_THROW(scheduler.advance(1s)) << "a refused run leaves the scheduler usable";
}

// A scheduler whose firings the test queues one at a time without running the
// executor, to look at the moment between a firing and its callback.
class SteppedScheduler final : public Scheduler {
public:
    // The null argument is the wake hook: there is no timer thread to wake, since the test calls
    // fireNext itself.
    SteppedScheduler(ManualExecutor& executor, ManualClock& clock) : Scheduler(executor, clock, nullptr) {}
    // Shuts down while the derived object is still whole; the base destructor runs after this.
    ~SteppedScheduler() override { shutdown(); }
    // Handles at most one due timer per call. True means that a due timer was found, not that a
    // new job was queued: a repeating timer whose firing is still pending returns true without
    // adding one.
    bool fireNext() { return core().fireNextDue(clock().uptime(), clock().continuous()); }
};

TEST(SchedulerFiringTests, ATimerCancelledOrMovedAfterItsFiringWasQueuedDoesNotRunThatFiring) {
    ManualClock clock;
    ManualExecutor executor;
    SteppedScheduler scheduler(executor, clock);
    Log log;
    auto cancelled = scheduler.scheduleAfter(MonotonicClock::uptime, 0s, [&] { log.push_back("cancelled"); });
    auto moved = scheduler.scheduleAfter(MonotonicClock::uptime, 0s, [&] { log.push_back("moved"); });
    // Both timers are due at once, so two calls put two firings on the executor without running
    // either callback.
    EXPECT_TRUE(scheduler.fireNext());
    EXPECT_TRUE(scheduler.fireNext());
    EXPECT_EQ(executor.pendingCount(), 2u);
    EXPECT_TRUE(moved.isActive()) << "a timer has not fired until its callback starts";

    cancelled.cancel();
    EXPECT_TRUE(moved.rescheduleAfter(1s));
    // The two queued jobs are still there and do run, but each finds its firing out of date and
    // skips the callback.
    executor.runUntilIdle();
    EXPECT_TRUE(log.empty());

    clock.advance(1s);
    // The move replaced the old firing with a new date, so the timer can be fired again once the
    // clock reaches 1 s.
    EXPECT_TRUE(scheduler.fireNext());
    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"moved"}));
}

TEST(SchedulerFiringTests, ARepeatingTimerThatFallsBehindQueuesOneFiringAtATime) {
    ManualClock clock;
    ManualExecutor executor;
    SteppedScheduler scheduler(executor, clock);
    int ticks = 0;
    auto timer = scheduler.scheduleRepeating(MonotonicClock::uptime, 1s, [&] { ++ticks; });
    // Five dates come due while the executor stands still. The dates move on, but the one pending
    // firing stands for them all.
    for (int second = 0; second < 5; ++second) {
        clock.advance(1s);
        EXPECT_TRUE(scheduler.fireNext());
    }
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runUntilIdle();
    EXPECT_EQ(ticks, 1);
    // With the pending callback run, the next date queues a firing of its own again.
    clock.advance(1s);
    scheduler.fireNext();
    executor.runUntilIdle();
    EXPECT_EQ(ticks, 2);
}

TEST(SchedulerFiringTests, FiringsDroppedByTheExecutorOrPendingAtShutdownReleaseTheirCallbacks) {
    ManualClock clock;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> captured = token;
    TimerHandle handle;
    {
        // Declared before the scheduler, so it is destroyed after it and still holds the queued
        // firing at that moment.
        ManualExecutor executor;
        SteppedScheduler scheduler(executor, clock);
        handle = scheduler.scheduleAfter(MonotonicClock::uptime, 0s, [token = std::move(token)] {});
        scheduler.fireNext();
        // Neither queueing the firing nor moving the token has released the callback; something
        // still holds it until the block ends.
        EXPECT_FALSE(captured.expired());
        // The scheduler goes first, then the executor drops the queued firing.
    }
    EXPECT_TRUE(captured.expired());
    EXPECT_FALSE(handle.isActive());
    handle.cancel(); // the scheduler is gone; the handle stays safe to use
}

// The timer thread is woken only when the set of fire dates changes: a
// timer set or cancelled while it waits, not one cancelled after it fired
// (as a sleep cancels its own timer when it ends).
TEST(SchedulerFiringTests, TheTimerThreadIsWokenOnlyWhenTheFireDatesChange) {
    // Counts calls to the wake hook in place of a real timer thread. The counter is held by
    // reference and must outlive the scheduler.
    class CountingScheduler final : public Scheduler {
    public:
        CountingScheduler(ManualExecutor& executor, ManualClock& clock, int& wakes)
            : Scheduler(executor, clock, [&wakes] { ++wakes; }) {}
        ~CountingScheduler() override { shutdown(); }
        bool fireNext() { return core().fireNextDue(clock().uptime(), clock().continuous()); }
    };
    ManualClock clock;
    ManualExecutor executor;
    int wakes = 0;
    CountingScheduler scheduler(executor, clock, wakes);
    int fired = 0;

    auto waiting = scheduler.scheduleAfter(MonotonicClock::uptime, 5s, [&] { ++fired; });
    EXPECT_EQ(wakes, 1) << "a timer set";
    waiting.cancel();
    EXPECT_EQ(wakes, 2) << "a waiting timer cancelled";
    waiting.cancel();
    EXPECT_EQ(wakes, 2) << "cancelled twice";

    // Setting this timer is the third wake. Neither its firing nor the cancel after it adds
    // another, because its date had already left the set of waiting dates.
    auto firing = scheduler.scheduleAfter(MonotonicClock::uptime, 1s, [&] { ++fired; });
    EXPECT_EQ(wakes, 3);
    clock.advance(1s);
    EXPECT_TRUE(scheduler.fireNext());
    executor.runUntilIdle();
    EXPECT_EQ(fired, 1);
    firing.cancel();
    EXPECT_EQ(wakes, 3) << "a timer cancelled after it fired";

    auto queued = scheduler.scheduleAfter(MonotonicClock::uptime, 0s, [&] { ++fired; });
    EXPECT_TRUE(scheduler.fireNext());
    // Taken after the timer was set, since setting it wakes as well; what is measured is the
    // cancel alone.
    const int before = wakes;
    queued.cancel();
    EXPECT_EQ(wakes, before) << "a timer cancelled while its firing waits on the executor";
    executor.runUntilIdle();
    EXPECT_EQ(fired, 1) << "and its firing does not run";
}

// ---- the thread-backed scheduler ----

// Counts callbacks run on a ThreadMainExecutor; the test thread waits for them.
struct Arrivals {
    // Guards the names, which are written on the executor's thread and read on the test's.
    std::mutex mutex;
    std::condition_variable changed;
    Log names;

    void arrive(std::string name) {
        std::lock_guard lock(mutex);
        names.push_back(std::move(name));
        changed.notify_all();
    }
    // Returns true as soon as at least count names have arrived, or false after 30 s, so a missing
    // callback fails the test instead of hanging it.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return names.size() >= count; });
    }
};

TEST(ThreadSchedulerTests, DueTimersFireOnTheMainExecutorInDateOrder) {
    ThreadMainExecutor executor;
    ThreadScheduler scheduler(executor);
    Arrivals arrivals;
    const auto callback = [&](std::string name) {
        // The name is copied into the returned callback because the parameter is gone by the time
        // it runs. A callback on the wrong thread changes its name and so fails the comparison.
        return [&, name] { arrivals.arrive(name + (executor.isCurrentThread() ? "" : " off main")); };
    };
    // Set in date order: whether the timer thread sees them one by one or
    // together, the order of their callbacks is then fixed.
    const auto now = scheduler.clock().uptime();
    // Dates already in the past are accepted and are due at once; the older one comes first.
    auto first = scheduler.scheduleAt(MonotonicClock::uptime, now - 2s, callback("first"));
    auto second = scheduler.scheduleAt(MonotonicClock::uptime, now - 1s, callback("second"));
    auto continuous = scheduler.scheduleAfter(MonotonicClock::continuous, 0s, callback("continuous"));
    ASSERT_TRUE(arrivals.waitFor(3));
    std::lock_guard lock(arrivals.mutex);
    EXPECT_EQ(arrivals.names[0], "first");
    EXPECT_EQ(arrivals.names[1], "second");
    EXPECT_EQ(arrivals.names[2], "continuous");
}

TEST(ThreadSchedulerTests, ATimerCancelledBeforeItsCallbackRunsNeverRunsIt) {
    // Outlives the scheduler, so that the run after the block can show that nothing left in the
    // queue reaches a callback.
    ManualExecutor executor; // nothing runs until the test says
    Log log;
    {
        ThreadScheduler scheduler(executor);
        auto timer = scheduler.scheduleAfter(MonotonicClock::uptime, 0s, [&] { log.push_back("ran"); });
        auto far = scheduler.scheduleAfter(MonotonicClock::uptime, 1h, [&] { log.push_back("far"); });
        // Blocks until the timer thread has queued the firing, which puts the cancel below between
        // the firing and its callback.
        ASSERT_TRUE(executor.waitForJob());
        timer.cancel();
        executor.runUntilIdle();
        EXPECT_TRUE(log.empty());
        // Just the timer set an hour ahead is left.
        EXPECT_EQ(scheduler.scheduledTimerCount(), 1u);
    }
    executor.runUntilIdle();
    EXPECT_TRUE(log.empty());
}

TEST(ThreadSchedulerTests, TimersSetAndCancelledFromManyThreadsLeaveNothingBehind) {
    ThreadMainExecutor executor;
    ThreadScheduler scheduler(executor);
    Arrivals arrivals;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < 50; ++index) {
                auto far = scheduler.scheduleAfter(MonotonicClock::continuous, 1h, [] {});
                // Released below so that it outlives this round of the loop; otherwise the
                // handle's end could cancel it before it fires.
                auto soon = scheduler.scheduleAfter(MonotonicClock::uptime, 0s,
                                                    [&, thread] { arrivals.arrive(std::to_string(thread)); });
                soon.release();
                // Moves the date while other threads change timers too. The handle then goes out
                // of scope, which cancels the timer.
                far.rescheduleAfter(2h);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads set 50 short timers each, hence 200 arrivals.
    ASSERT_TRUE(arrivals.waitFor(200));
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
}

} // namespace
} // namespace tessory::platform

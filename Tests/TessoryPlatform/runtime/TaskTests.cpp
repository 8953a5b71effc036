/*
 * Drives coroutine tasks by hand: queued work moves only when a test runs the executor, the worker
 * pool or the scheduler, so a test can stop between two steps and inspect logs, queue lengths and
 * handles. Tasks start through spawnDetached, often wrapped in recordOutcome, which stores the
 * value or the exception in an Outcome owned by the test. Logs and outcomes travel as raw
 * pointers, so they must outlive the tasks that write to them. Work sent to a worker takes two
 * steps to come back: the pool runs the job, then the executor resumes the coroutine. Weak
 * pointers to a token passed into a coroutine show when its frame is destroyed.
 */
#include "TessoryPlatform/runtime/TaskTestSupport.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;
using testing::errorMessage;
using testing::holds;
using testing::Log;
using testing::Outcome;
using testing::recordOutcome;

// GoogleTest builds a new fixture for each test, so no queued work, timer or clock position
// carries over from one test to the next.
class TaskTests : public ::testing::Test, protected ManualTaskRuntime {};

Task<int> answer(Log* log) {
    log->push_back("answer");
    co_return 42;
}

// The inner task is a by-value parameter, so this frame owns it until the await. "outer" is logged
// before "answer" because the inner body starts only at co_await.
Task<> useAnswer(Log* log, Task<int> inner) {
    log->push_back("outer");
    const int value = co_await std::move(inner);
    log->push_back("got " + std::to_string(value));
}

TEST_F(TaskTests, TasksAreLazyAndStartOnlyWhenTheMainExecutorRunsThem) {
    Log log;
    auto inner = answer(&log);
    auto outer = useAnswer(&log, std::move(inner));
    EXPECT_TRUE(log.empty()) << "creating a task runs nothing";

    const auto handle = spawnDetached(runtime, std::move(outer));
    EXPECT_TRUE(log.empty()) << "spawning queues the start, it does not run inline";
    EXPECT_EQ(executor.pendingCount(), 1u);
    EXPECT_FALSE(handle.isFinished());

    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"outer", "answer", "got 42"}));
    EXPECT_TRUE(handle.isFinished());
}

TEST_F(TaskTests, AnUnawaitedTaskIsDestroyedWithoutRunning) {
    Log log;
    { auto never = answer(&log); }
    EXPECT_TRUE(log.empty());
}

// The yield comes first so that the box is produced after a real suspension and not during the
// caller's first run.
Task<std::unique_ptr<int>> makeBox(int value) {
    co_await yieldToMain();
    co_return std::make_unique<int>(value);
}

// Covers both routes for a move-only result: 5 comes back from an awaited task and 6 from a
// worker, which gives 11.
Task<int> unbox() {
    auto box = co_await makeBox(5);
    auto fromWorker = co_await onWorker([] { return std::make_unique<int>(6); });
    co_return *box + *fromWorker;
}

TEST_F(TaskTests, MoveOnlyValuesTravelThroughTasksAndWorkers) {
    Outcome<int> outcome;
    spawnDetached(runtime, recordOutcome(unbox(), &outcome));
    runUntilIdle();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value, 11);
}

// The name is taken by value because the frame needs its own copy after each yield. A reference to
// the temporary made from "A" would dangle once the spawning statement ended.
Task<> logSteps(Log* log, std::string name) {
    log->push_back(name + "1");
    co_await yieldToMain();
    log->push_back(name + "2");
    co_await yieldToMain();
    log->push_back(name + "3");
}

TEST_F(TaskTests, TasksInterleaveInFifoOrderOnTheMainExecutor) {
    Log log;
    spawnDetached(runtime, logSteps(&log, "A"));
    spawnDetached(runtime, logSteps(&log, "B"));
    // The queue now holds A's start, B's start and this job. A logs A1 and its yield queues it
    // behind the job, then B does the same, so the job runs before A2 and B2.
    executor.post([&] { log.push_back("job"); });
    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"A1", "B1", "job", "A2", "B2", "A3", "B3"}));
}

Task<> workThenContinue(Log* log, const MainExecutor* main) {
    log->push_back("before");
    const int value = co_await onWorker([log] {
        log->push_back("work");
        return 7;
    });
    log->push_back("after " + std::to_string(value) + (main->isCurrentThread() ? " on main" : " elsewhere"));
}

TEST_F(TaskTests, TheContinuationAfterOnWorkerRunsOnlyWhenTheMainExecutorResumesIt) {
    Log log;
    spawnDetached(runtime, workThenContinue(&log, &executor));
    // The executor goes idle while the coroutine still waits: its job sits in the pool, which
    // nothing has run yet.
    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"before"}));
    EXPECT_EQ(workers.pendingCount(), 1u);

    // Posted before the worker runs, so it stands ahead of the continuation. The two pending
    // entries counted below are this job and the resumption queued by the finished work.
    executor.post([&] { log.push_back("queued earlier"); });
    workers.runOne();
    EXPECT_EQ(log, (Log{"before", "work"})) << "the worker does not run the continuation";
    EXPECT_EQ(executor.pendingCount(), 2u);

    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"before", "work", "queued earlier", "after 7 on main"}));
}

Task<int> workerAddingOne(int value) {
    co_return co_await onWorker([value] { return value + 1; });
}

Task<int> chainOfWorkers() {
    int value = 0;
    // Each round awaits a new task that itself suspends on a worker, so value goes 0, 1, 2, 3 only
    // if every result finds its way back to this loop.
    for (int round = 0; round < 3; ++round) value = co_await workerAddingOne(value);
    co_return value;
}

TEST_F(TaskTests, NestedTasksThatSuspendResumeTheirCallers) {
    Outcome<int> outcome;
    spawnDetached(runtime, recordOutcome(chainOfWorkers(), &outcome));
    // One pass runs the coroutine up to its next job and then runs that job. After three jobs, the
    // fourth pass finishes the task and finds no work, which the finished flag allows. The
    // assertion ends the test if neither progress nor completion happens, where the loop would
    // otherwise spin forever.
    while (!outcome.finished) {
        executor.runUntilIdle();
        ASSERT_TRUE(workers.runOne() || outcome.finished);
    }
    EXPECT_EQ(outcome.value, 3);
}

// Finishes without suspending, so control must return to the awaiting caller straight away, not
// through a queue.
Task<> synchronousStep(int* counter) {
    ++*counter;
    co_return;
}

// The counter lives in this frame, and each step is awaited to its end before the next begins, so
// the pointer handed out stays valid.
Task<int> manySynchronousSteps(int count) {
    int counter = 0;
    for (int index = 0; index < count; ++index) co_await synchronousStep(&counter);
    co_return counter;
}

TEST_F(TaskTests, AwaitingManyTasksThatFinishAtOnceDoesNotGrowTheStack) {
    Outcome<int> outcome;
    // If each finished step resumed its caller through an ordinary nested call, 200,000 of them
    // would pile up stack frames. The count also proves that no step was skipped.
    spawnDetached(runtime, recordOutcome(manySynchronousSteps(200'000), &outcome));
    executor.runUntilIdle();
    EXPECT_EQ(outcome.value, 200'000);
}

// ---- exceptions ----

enum class ThrowPoint { beforeAnySuspension, afterSleep, afterYield, insideWorker };

// The first three cases leave the switch and share the throw at the end, so they differ only in
// what was suspended before it. The worker case throws on the pool and has its own message, which
// shows that the error came through the awaited work.
Task<int> throwing(ThrowPoint point) {
    switch (point) {
    case ThrowPoint::beforeAnySuspension: break;
    case ThrowPoint::afterSleep: co_await sleepFor(1s); break;
    case ThrowPoint::afterYield: co_await yieldToMain(); break;
    case ThrowPoint::insideWorker:
        // The explicit int return type is needed: a lambda that only throws would deduce void, and
        // co_return would have no value to pass on.
        co_return co_await onWorker([]() -> int { throw std::out_of_range("from the worker"); });
    }
    throw std::out_of_range("from the task");
}

// The failure line is reached only if the await returns normally, so it catches an exception lost
// on the way up.
Task<int> passesThrough(ThrowPoint point) {
    const int value = co_await throwing(point);
    ADD_FAILURE() << "the exception must skip the rest of the caller";
    co_return value;
}

TEST_F(TaskTests, ExceptionsCrossEveryLevelOfAwaitWithTheirTypeAndMessage) {
    const struct {
        ThrowPoint point;
        const char* message;
    } cases[] = {
        {ThrowPoint::beforeAnySuspension, "from the task"},
        {ThrowPoint::afterSleep, "from the task"},
        {ThrowPoint::afterYield, "from the task"},
        {ThrowPoint::insideWorker, "from the worker"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.message);
        Outcome<int> outcome;
        const auto handle = spawnDetached(runtime, recordOutcome(passesThrough(testCase.point), &outcome));
        // The same three calls serve every case. The start is still queued here, so advance() is
        // relied on to run main executor work as well as to pass the 1s sleep; without that,
        // runAll() would find no job in the worker case. The last drain delivers the worker's
        // exception to the awaiting tasks.
        scheduler.advance(1s);
        workers.runAll();
        executor.runUntilIdle();
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.value);
        EXPECT_TRUE(holds<std::out_of_range>(outcome.error));
        EXPECT_EQ(errorMessage(outcome.error), testCase.message);
        EXPECT_TRUE(handle.isFinished());
    }
}

// The unused parameter is moved into the coroutine frame and dies with it, so a weak_ptr to the
// token tells whether the frame still exists.
Task<> throwsOutOfDetachedTask(std::shared_ptr<int> /*frameToken*/) {
    co_await yieldToMain();
    throw std::runtime_error("nobody awaits this");
}

TEST_F(TaskTests, AnErrorLeavingADetachedTaskIsDroppedAndItsFramesFreed) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> frameAlive = token;
    // Moving the token leaves the test with no strong reference; a copy kept here would stop
    // frameAlive from ever expiring.
    const auto handle = spawnDetached(runtime, throwsOutOfDetachedTask(std::move(token)));
    EXPECT_NO_THROW(executor.runUntilIdle());
    EXPECT_TRUE(handle.isFinished());
    EXPECT_TRUE(frameAlive.expired());
}

TEST_F(TaskTests, AwaitingATaskTwiceOrAnEmptyTaskIsRefused) {
    struct Probe {
        static Task<> awaitEmpty() { co_await Task<>(); }
        static Task<> awaitTwice(Log* log) {
            auto task = answer(log);
            // The first await uses up the task, so the second one finds it moved from. It must
            // throw and not run the body again, hence the single "answer" in the log.
            co_await std::move(task);
            co_await std::move(task); // NOLINT(bugprone-use-after-move): the refusal is the point
        }
    };
    Log log;
    Outcome<bool> empty;
    Outcome<bool> twice;
    spawnDetached(runtime, recordOutcome(Probe::awaitEmpty(), &empty));
    spawnDetached(runtime, recordOutcome(Probe::awaitTwice(&log), &twice));
    executor.runUntilIdle();
    // holds() catches by const reference, so an exception type derived from std::logic_error
    // passes too.
    EXPECT_TRUE(holds<std::logic_error>(empty.error));
    EXPECT_TRUE(holds<std::logic_error>(twice.error));
    EXPECT_EQ(log, (Log{"answer"}));
}

// ---- detached task lifetime ----

Task<> sleepsWithToken(std::shared_ptr<int> /*frameToken*/, Log* log) {
    log->push_back("start");
    co_await sleepFor(1h);
    // Reached only when the sleep runs its full hour. A cancelled sleep leaves by an exception, so
    // a log without this entry is how the tests recognise cancellation.
    log->push_back("woke");
}

TEST_F(TaskTests, ADetachedTaskFreesItsFramesWhenItFinishesEvenWithoutAHandle) {
    Log log;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> frameAlive = token;
    (void)spawnDetached(runtime, sleepsWithToken(std::move(token), &log));
    executor.runUntilIdle();
    EXPECT_FALSE(frameAlive.expired()) << "suspended, the frame lives on";
    scheduler.advance(1h);
    // Checked with no executor call in between: advancing the clock must also run the resumed
    // coroutine to its end.
    EXPECT_EQ(log, (Log{"start", "woke"}));
    EXPECT_TRUE(frameAlive.expired());
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
}

TEST_F(TaskTests, CancelRequestsStopWithoutWaitingForTheTask) {
    Log log;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> frameAlive = token;
    const auto handle = spawnDetached(runtime, sleepsWithToken(std::move(token), &log));
    executor.runUntilIdle();

    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_FALSE(handle.isFinished()) << "cancel() returns before the task reacts";
    EXPECT_EQ(executor.pendingCount(), 1u) << "the early wake-up is queued on the main executor";

    // Runs the queued wake-up: the sleep ends with an exception, the frame unwinds and the token
    // is released, all without moving the clock.
    executor.runUntilIdle();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_TRUE(frameAlive.expired());
    EXPECT_EQ(log, (Log{"start"}));
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u) << "the sleep's timer is released";
    handle.cancel(); // harmless once finished
}

TEST_F(TaskTests, OneStopSourceCancelsSeveralTasks) {
    Log log;
    std::stop_source ownerStop;
    // Copies of a std::stop_source share one stop state, so a single request on ownerStop reaches
    // both tasks.
    const auto first = spawnDetached(runtime, sleepsWithToken(std::make_shared<int>(1), &log), ownerStop);
    const auto second = spawnDetached(runtime, sleepsWithToken(std::make_shared<int>(2), &log), ownerStop);
    executor.runUntilIdle();
    ownerStop.request_stop();
    executor.runUntilIdle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(log, (Log{"start", "start"}));
}

// A task whose only way back in is dropped (its executor, scheduler or pool
// goes away first) is destroyed then, not leaked; ASan checks the frames.
TEST(TaskTeardownTests, ATaskStrandedByTeardownIsDestroyedWhateverGoesFirst) {
    // Names the place where the task waits when its way back is destroyed: its start in the
    // executor, a timer in the scheduler, a job in the pool, or a finished job's resumption back
    // in the executor.
    enum class Stranded { startQueued, sleeping, workQueued, workResultQueued };
    for (const auto stranded :
         {Stranded::startQueued, Stranded::sleeping, Stranded::workQueued, Stranded::workResultQueued}) {
        SCOPED_TRACE(static_cast<int>(stranded));
        ManualClock clock;
        // Held by unique_ptr so that each part can be destroyed on its own, in an order that
        // differs by case.
        auto executor = std::make_unique<ManualExecutor>();
        auto scheduler = std::make_unique<ManualScheduler>(clock, *executor);
        auto workers = std::make_unique<ManualWorkerPool>();
        const TaskRuntime runtime{*executor, *scheduler, *workers};

        struct Body {
            static Task<> run(Stranded stranded, std::shared_ptr<int> /*frameToken*/) {
                if (stranded == Stranded::sleeping) co_await sleepFor(1h);
                co_await onWorker([] { return 1; });
                ADD_FAILURE() << "a stranded task never resumes";
            }
        };
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> frameAlive = token;
        const auto handle = spawnDetached(runtime, Body::run(stranded, std::move(token)));
        // Brings the task to the chosen point. For workResultQueued, the drain gets it to onWorker
        // and runAll() finishes the job, which leaves the resumption queued in the executor that
        // is about to go.
        if (stranded != Stranded::startQueued) executor->runUntilIdle();
        if (stranded == Stranded::workResultQueued) workers->runAll();

        switch (stranded) {
        case Stranded::startQueued:
        case Stranded::workResultQueued: executor.reset(); break;
        case Stranded::sleeping: scheduler.reset(); break;
        case Stranded::workQueued: workers.reset(); break;
        }
        // Checked before the other parts are destroyed, so only the reset in the switch can have
        // freed the frame.
        EXPECT_TRUE(frameAlive.expired());
        EXPECT_TRUE(handle.isFinished());
        // Clears what is left, the scheduler before the executor it was built on. Resetting the
        // pointer already emptied by the switch does nothing.
        workers.reset();
        scheduler.reset();
        executor.reset();
    }
}

// ---- owners held weakly ----

class RefreshingOwner {
public:
    int refreshes = 0;
};

// The pattern for work that must not keep its owner alive: the coroutine takes
// a weak_ptr, holds no strong reference across a suspension, and checks the
// owner after every resumption.
Task<> refreshAfterDelay(std::weak_ptr<RefreshingOwner> weakOwner, Log* log) {
    co_await sleepFor(30s);
    {
        // The enclosing block ends this strong reference before the next co_await; without it the
        // frame would keep the owner alive while the work is pending.
        const auto owner = weakOwner.lock();
        if (!owner) {
            log->push_back("owner gone after sleep");
            co_return;
        }
        ++owner->refreshes;
    }
    const int fetched = co_await onWorker([] { return 2; });
    // Locked again because the owner may have gone during the work, and the earlier check says
    // nothing about that.
    const auto owner = weakOwner.lock();
    if (!owner) {
        log->push_back("owner gone after work");
        co_return;
    }
    owner->refreshes += fetched;
    log->push_back("refreshed");
}

// The expected counts follow from the two updates: 1 after the sleep plus 2 from the worker makes
// 3, a release during the work leaves 1, and a release during the sleep leaves 0.
TEST_F(TaskTests, AWeaklyHeldOwnerIsCheckedAfterEachResumption) {
    enum class ReleaseOwner { never, duringSleep, duringWork };
    const struct {
        ReleaseOwner release;
        Log expected;
        int refreshes;
    } cases[] = {
        {ReleaseOwner::never, {"refreshed"}, 3},
        {ReleaseOwner::duringSleep, {"owner gone after sleep"}, 0},
        {ReleaseOwner::duringWork, {"owner gone after work"}, 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.release));
        Log log;
        auto owner = std::make_shared<RefreshingOwner>();
        int refreshesSeen = 0;
        const auto handle = spawnDetached(runtime, refreshAfterDelay(owner, &log));
        executor.runUntilIdle();
        EXPECT_EQ(owner.use_count(), 1) << "the task holds no strong reference while suspended";
        if (testCase.release == ReleaseOwner::duringSleep) owner.reset();
        scheduler.advance(30s);
        // Sampled before a possible release, since the counter goes away with the owner. By now
        // the sleep has ended and the job is waiting in the pool.
        if (owner) refreshesSeen = owner->refreshes;
        if (testCase.release == ReleaseOwner::duringWork) owner.reset();
        workers.runAll();
        executor.runUntilIdle();
        if (owner) refreshesSeen = owner->refreshes;
        EXPECT_EQ(log, testCase.expected);
        EXPECT_EQ(refreshesSeen, testCase.refreshes);
        EXPECT_TRUE(handle.isFinished());
    }
}

// The same pattern for an owner that is not held by a shared_ptr (a Qt object,
// a member of another controller): it holds a lifetime token, and its tasks
// hold the token weakly. Checked on the main thread after each resumption, the
// token cannot expire between the check and the use.
class TokenOwner {
public:
    int refreshes = 0;

    DetachedTask startRefresh(const TaskRuntime& runtime) { return spawnDetached(runtime, refresh(this, lifetime_)); }

private:
    // Static, with the owner passed as a raw pointer, so a resumed body cannot reach members
    // through an implicit this. self may be dereferenced only after the token check.
    static Task<> refresh(TokenOwner* self, std::weak_ptr<void> alive) {
        co_await sleepFor(30s);
        if (alive.expired()) co_return;
        ++self->refreshes;
    }

    // Only the ownership count matters and the int is never read. The owner must hold the sole
    // strong reference, or the token would outlive it and the check would pass wrongly.
    std::shared_ptr<void> lifetime_ = std::make_shared<int>(0);
};

TEST_F(TaskTests, AnOwnerOutsideSharedPtrIsCheckedThroughItsLifetimeToken) {
    auto kept = std::make_unique<TokenOwner>();
    auto released = std::make_unique<TokenOwner>();
    const auto keptTask = kept->startRefresh(runtime);
    const auto releasedTask = released->startRefresh(runtime);
    executor.runUntilIdle();
    // Destroyed while its task is asleep. That task still wakes with the other one, sees the
    // expired token and finishes without touching the freed owner.
    released.reset();
    scheduler.advance(30s);
    EXPECT_EQ(kept->refreshes, 1);
    EXPECT_TRUE(keptTask.isFinished());
    EXPECT_TRUE(releasedTask.isFinished());
}

} // namespace
} // namespace tessory::platform

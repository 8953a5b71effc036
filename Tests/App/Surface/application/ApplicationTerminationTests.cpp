/*
 * Drives the quit handshake of ApplicationTermination by hand, with a manual clock, executor and
 * scheduler in place of real time and threads. A request first asks for permission, then for
 * preparation, then records the sealing event and starts finishing the diagnostics. The reply
 * comes from whichever is first, the diagnostics completion or the deadline, and the tests check
 * that it is sent once. They also cover a refused request, a repeated request and completions that
 * arrive after the object is gone.
 */
#include "Surface/application/ApplicationTermination.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Reply = ApplicationTermination::Reply;

// The callbacks built here capture the fixture, so an ApplicationTermination from make() must not
// outlive it; each test keeps it in a local variable.
class ApplicationTerminationTests : public ::testing::Test {
protected:
    platform::ManualClock clock;
    platform::ManualExecutor executor;
    // Built from the clock and the executor, so it has to be declared after both.
    platform::ManualScheduler scheduler{clock, executor};
    bool permits = true;
    bool preparationCompletesAtOnce = true;
    // Stays empty unless preparationCompletesAtOnce is false; calling it while empty would throw
    // std::bad_function_call.
    std::function<void()> pendingPreparation;
    std::function<void()> pendingDiagnostics;
    int refusals = 0;
    int sealingEvents = 0;
    int diagnosticsFinishes = 0;
    int replies = 0;

    std::unique_ptr<ApplicationTermination> make() {
        ApplicationTermination::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.permitsTermination = [this] { return permits; };
        dependencies.onRefused = [this] { ++refusals; };
        // Returning true means preparation is already done and the completion is dropped; false
        // means the kept completion will report it later.
        dependencies.prepareForTermination = [this](std::function<void()> completion) {
            if (preparationCompletesAtOnce) return true;
            pendingPreparation = std::move(completion);
            return false;
        };
        dependencies.recordSealingEvent = [this] { ++sealingEvents; };
        // Only stores the completion, so each test decides whether diagnostics finish before the
        // deadline, after it or not at all.
        dependencies.finishDiagnostics = [this](std::function<void()> completion) {
            ++diagnosticsFinishes;
            pendingDiagnostics = std::move(completion);
        };
        dependencies.reply = [this] { ++replies; };
        return std::make_unique<ApplicationTermination>(std::move(dependencies));
    }
};

TEST_F(ApplicationTerminationTests, RepliesOnceWhenDiagnosticsFinishBeforeTheDeadline) {
    auto termination = make();
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_EQ(sealingEvents, 1);
    ASSERT_TRUE(pendingDiagnostics);
    pendingDiagnostics();
    EXPECT_EQ(replies, 0); // carried to the main executor first
    executor.runUntilIdle();
    EXPECT_EQ(replies, 1);
    // Goes past the 500 ms deadline, which must not add a second reply.
    scheduler.advance(1s);
    EXPECT_EQ(replies, 1);
}

TEST_F(ApplicationTerminationTests, DeadlineRepliesWhenDiagnosticsHang) {
    auto termination = make();
    termination->shouldTerminate();
    // Pins the deadline from both sides: nothing at 499 ms, the reply at 499 + 1 = 500 ms.
    scheduler.advance(499ms);
    EXPECT_EQ(replies, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(replies, 1);
    pendingDiagnostics();
    executor.runUntilIdle();
    EXPECT_EQ(replies, 1);
}

// The application quits on the deadline and takes its main executor down;
// the diagnostics session may finish on its own thread after that.
TEST(ApplicationTerminationLifetimeTests, ASessionThatFinishesAfterTheHandshakeAndItsExecutorWentPostsNothing) {
    platform::ManualClock clock;
    // Held by pointer so that the test can destroy the executor and scheduler before the
    // completion runs.
    auto executor = std::make_unique<platform::ManualExecutor>();
    auto scheduler = std::make_unique<platform::ManualScheduler>(clock, *executor);
    std::function<void()> lateCompletion;
    int replies = 0;
    ApplicationTermination::Dependencies dependencies;
    dependencies.scheduler = scheduler.get();
    dependencies.permitsTermination = [] { return true; };
    dependencies.prepareForTermination = [](std::function<void()>) { return true; };
    dependencies.finishDiagnostics = [&](std::function<void()> completion) { lateCompletion = std::move(completion); };
    dependencies.reply = [&] { ++replies; };
    auto termination = std::make_unique<ApplicationTermination>(std::move(dependencies));
    termination->shouldTerminate();
    scheduler->advance(ApplicationTermination::kDiagnosticsDeadline);
    EXPECT_EQ(replies, 1);
    // The handshake goes first because it holds a raw pointer to the scheduler, which in turn was
    // built on the executor.
    termination.reset();
    scheduler.reset();
    executor.reset();
    ASSERT_TRUE(lateCompletion);
    lateCompletion(); // under AddressSanitizer, a post to the freed executor fails here
    EXPECT_EQ(replies, 1);
}

TEST_F(ApplicationTerminationTests, SecondRequestWhilePreparingStartsNothingNew) {
    preparationCompletesAtOnce = false;
    auto termination = make();
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_EQ(sealingEvents, 0);
    pendingPreparation();
    // A repeated completion must not seal or finish diagnostics again; both counts stay at 1.
    pendingPreparation();
    EXPECT_EQ(sealingEvents, 1);
    EXPECT_EQ(diagnosticsFinishes, 1);
    // Diagnostics never complete in this test, so the single reply comes from the deadline.
    scheduler.advance(1s);
    EXPECT_EQ(replies, 1);
}

TEST_F(ApplicationTerminationTests, RefusalSetsNoFlag) {
    permits = false;
    auto termination = make();
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateCancel);
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(termination->prepared());
    // The same object is asked again, which shows that a refusal leaves it able to accept a later
    // request.
    permits = true;
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_TRUE(termination->prepared());
}

TEST_F(ApplicationTerminationTests, LateCompletionAfterDestructionDoesNothing) {
    auto termination = make();
    termination->shouldTerminate();
    // Destroyed with both the diagnostics completion and the deadline outstanding; each is then
    // triggered, and neither may reply.
    termination.reset();
    pendingDiagnostics();
    executor.runUntilIdle();
    scheduler.advance(1s);
    EXPECT_EQ(replies, 0);
}

} // namespace
} // namespace tessory::app

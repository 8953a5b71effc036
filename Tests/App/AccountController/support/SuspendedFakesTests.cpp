// The fakes whose tasks stay open: a read resumes only with the result the
// test hands it, a stop request resumes it cancelled, a read left open when
// its fake goes is destroyed without resuming; the desktop fake logs its calls
// and holds its tasks only when asked to. And the preferences' flush callback.

#include "App/AccountController/support/ControllerHarness.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using platform::Task;

// Lives in the test, outside the coroutine frame, so it can tell three endings apart: returned
// with an email, returned with cancelled set, or neither because the frame was destroyed at its
// await.
struct ReadSeen {
    std::optional<std::string> email;
    bool cancelled = false;
    bool returned = false;
};

// Code after the await runs only if the read resumes, so `returned` stays false for a destroyed
// task and turns true for both a result and a cancellation.
Task<void> readCLI(app::CodexCLIAccountMetadataReading& reader, ReadSeen* seen) {
    try {
        auto metadata = co_await reader.read();
        seen->email = metadata.email;
    } catch (const platform::CancellationError&) {
        seen->cancelled = true;
    }
    seen->returned = true;
}

boundary::CodexCLIAccountMetadata signedIn(std::string email) {
    boundary::CodexCLIAccountMetadata metadata;
    metadata.mode = boundary::CodexCLIAccountMetadata::Mode::chatGPT;
    metadata.email = std::move(email);
    return metadata;
}

TEST(SuspendedFakesTests, AReadResumesOnlyWithTheResultTheTestHandsIt) {
    ControllerHarness h;
    ReadSeen first;
    ReadSeen second;
    spawnDetached(h.runtime.runtime, readCLI(*h.cliReader, &first));
    spawnDetached(h.runtime.runtime, readCLI(*h.cliReader, &second));
    h.drain();
    EXPECT_EQ(h.cliReader->reads.pendingCount(), 2u);
    EXPECT_FALSE(first.returned);

    // Goes to the oldest open read, which is the one spawned first; the second must stay
    // suspended.
    h.cliReader->reads.complete(signedIn("first@example.com"));
    h.drain();
    EXPECT_EQ(first.email, "first@example.com");
    EXPECT_FALSE(second.returned);

    // The reader sees the same exception as after a stop request, but this path does not mark the
    // entry as cancelled, so cancelledCount() would not rise.
    h.cliReader->reads.failWith(platform::CancellationError());
    h.drain();
    EXPECT_TRUE(second.cancelled);
    EXPECT_EQ(h.cliReader->reads.pendingCount(), 0u);
    // Settled entries stay in the list, so this remains 2 while pendingCount() has gone from 2 to
    // 0.
    EXPECT_EQ(h.cliReader->reads.startedCount(), 2u);
}

TEST(SuspendedFakesTests, AStopRequestResumesAnOpenReadCancelled) {
    ControllerHarness h;
    ReadSeen seen;
    const auto task = spawnDetached(h.runtime.runtime, readCLI(*h.cliReader, &seen));
    h.drain();
    task.cancel();
    // The stop request only settles the entry and schedules the resumption on the main executor;
    // the task's catch block runs in this drain.
    h.drain();
    EXPECT_TRUE(seen.cancelled);
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(h.cliReader->reads.cancelledCount(), 1u);
    // Nothing is left for a later completion to resume.
    EXPECT_EQ(h.cliReader->reads.pendingCount(), 0u);
}

TEST(SuspendedFakesTests, AReadLeftOpenWhenItsFakeGoesIsDestroyedWithoutResuming) {
    ControllerHarness h;
    ReadSeen seen;
    // Declared outside the block so that the task can still be asked for its state after the
    // reader is gone.
    platform::DetachedTask task;
    {
        // The reader's entries hold the only way back into the waiting frame, and the frame holds
        // its entry weakly. Leaving this block therefore drops the entry and with it the frame,
        // which ends the task without running readCLI() any further.
        FakeCLIMetadataReader reader;
        task = spawnDetached(h.runtime.runtime, readCLI(reader, &seen));
        h.drain();
        ASSERT_EQ(reader.reads.pendingCount(), 1u);
    }
    h.drain();
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(seen.returned);
}

TEST(SuspendedFakesTests, TheDisplayObserverLogsEachObservationWithItsArguments) {
    ControllerHarness h;
    std::optional<app::ChatGPTDisplayRead> seen;
    const auto revision = platform::Uuid::random();
    // Kept in a named variable because a lambda coroutine reads its captures from the closure
    // object, which must live until the task has finished. A temporary closure would be gone by
    // the time the read resumes.
    const auto observe = [&]() -> Task<void> {
        seen = co_await h.displayObserver->observe(revision, h.runtime.clock.wallNow());
    };
    spawnDetached(h.runtime.runtime, observe());
    h.drain();
    ASSERT_EQ(h.displayObserver->calls().size(), 1u);
    EXPECT_EQ(h.displayObserver->calls().front().catalogRevision, revision);
    EXPECT_FALSE(seen);
    // An unavailable display is still a result, so `seen` becomes set, unlike after an error.
    h.displayObserver->observations.complete(app::ChatGPTDisplayRead{app::ChatGPTDisplayUnavailable::hostUnavailable});
    h.drain();
    EXPECT_TRUE(seen);
}

TEST(SuspendedFakesTests, TheDesktopFakeLogsItsCallsAndHoldsATaskOnlyWhenAsked) {
    ControllerHarness h;
    h.desktop->script.hasRecovery.returns(true);
    // Must be set before the task reaches openOrReconcile(), which otherwise would not wait for
    // the test.
    h.desktop->holds.openOrReconcile = true;
    bool opened = false;
    const auto open = [&]() -> Task<void> {
        h.desktop->ensureExclusiveHostMutation();
        if (h.desktop->hasRecovery()) co_await h.desktop->openOrReconcile();
        co_await h.desktop->prepareAccessQualification(); // not held: ends at once
        opened = true;
    };
    spawnDetached(h.runtime.runtime, open());
    h.drain();
    EXPECT_FALSE(opened);
    EXPECT_EQ(h.desktop->openings.pendingCount(), 1u);
    h.desktop->openings.complete({});
    h.drain();
    EXPECT_TRUE(opened);
    EXPECT_EQ(h.desktop->callLog(),
              (std::vector<std::string>{"ensureExclusiveHostMutation", "hasRecovery", "openOrReconcile",
                                        "prepareAccessQualification"}));
    EXPECT_EQ(h.desktop->script.openOrReconcile.callCount(), 1u);
}

TEST(SuspendedFakesTests, AnUnscriptedMemberWithoutADefaultFailsTheTest) {
    ControllerHarness h;
    // The macro wants exactly one failure with this text, so the inner EXPECT_THROW has to pass:
    // the member must both record a failure that names it and throw std::logic_error.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW(h.desktop->grantForAllowedCandidate({}, h.runtime.clock.wallNow()), std::logic_error),
        "grantForAllowedCandidate");
}

TEST(SuspendedFakesTests, AFailingFlushIsReportedAndLeavesTheWriteOutOfTheNextProcess) {
    ControllerHarness h;
    // The one callback is used for all three flushes, including the one after reopen().
    const auto commit = h.preferences.commit();
    h.preferences.defaults()->set("codexDisplaySeatID", platform::UserDefaultsValue::string("kept"));
    EXPECT_TRUE(commit());

    h.preferences.failFlushes(true);
    h.preferences.defaults()->set("codexDisplaySeatID", platform::UserDefaultsValue::string("lost"));
    EXPECT_FALSE(commit());
    // This process still sees its own write ...
    EXPECT_EQ(h.preferences.defaults()->string("codexDisplaySeatID"), "lost");
    // The failed flush counts as well: one that succeeded and one that did not.
    EXPECT_EQ(h.preferences.commitCount(), 2u);

    // ... the next one only what reached the disk.
    h.preferences.failFlushes(false);
    const auto& reopened = h.preferences.reopen();
    EXPECT_EQ(reopened->string("codexDisplaySeatID"), "kept");
    EXPECT_TRUE(commit());
}

} // namespace
} // namespace tessory::testing

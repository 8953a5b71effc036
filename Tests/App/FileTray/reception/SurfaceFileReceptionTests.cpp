// The background reception: one at a time, results handed on only while
// current, removals honoured, the worker stopping at its next path once
// cancelled, and the termination replies. The worker and the main queue are
// drained by hand, so every interleaving is chosen by the test; one case runs
// a real worker thread against a cancellation.

#include "FileTray/reception/SurfaceFileReception.hpp"

#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace tessory::filetray {
namespace {

namespace fs = std::filesystem;
using Batch = SurfaceFileReception::Batch;

// The id has the same form as the ids that the tests hand to `noteRemoved`; if the two differed, a
// removal would match nothing.
std::optional<SurfaceTrayItem> fakeResolve(const fs::path& path) {
    if (path.filename() == "bad") return std::nullopt;
    return SurfaceTrayItem{"file://" + path.string(), path.filename().string(), "doc", path};
}

// Members are built in the order they are declared, so the two queues must stand before the
// reception that takes them. The resolver notes a path when it is called, which lets a test tell
// "not yet resolved" from "resolved but not delivered".
struct Harness {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    std::vector<fs::path> resolved;
    SurfaceFileReception reception{main, workers, [this](const fs::path& path) {
                                       resolved.push_back(path);
                                       return fakeResolve(path);
                                   }};
    std::vector<std::optional<Batch>> results;
    // Keeps empty answers as well: the number of results counts the completions, and an empty
    // entry is a batch that was dropped.
    SurfaceFileReception::Completion record() {
        return [this](std::optional<Batch> batch) { results.push_back(std::move(batch)); };
    }
    // The worker has to run first because it is what posts the result to the main queue; the other
    // way round the result would stay queued.
    void drain() {
        workers.runAll();
        main.runUntilIdle();
    }
};

// An unresolved entry becomes "-", so its position in the batch stays visible.
std::vector<std::string> names(const Batch& batch) {
    std::vector<std::string> out;
    for (const auto& entry : batch) out.push_back(entry ? entry->name : "-");
    return out;
}

TEST(SurfaceFileReception, ResolvesOffTheMainQueueAndHandsTheBatchBackInOrder) {
    Harness harness;
    ASSERT_TRUE(harness.reception.receive({"/f/a", "/f/bad", "/f/b"}, harness.record()));
    EXPECT_TRUE(harness.reception.busy());
    EXPECT_TRUE(harness.resolved.empty()) << "nothing resolves before the worker runs";
    harness.workers.runAll();
    EXPECT_TRUE(harness.results.empty()) << "the result waits for the main queue";
    harness.main.runUntilIdle();
    ASSERT_EQ(harness.results.size(), 1u);
    ASSERT_TRUE(harness.results[0]);
    EXPECT_EQ(names(*harness.results[0]), (std::vector<std::string>{"a", "-", "b"}));
    EXPECT_FALSE(harness.reception.busy());
}

TEST(SurfaceFileReception, RefusesWhileBusyStoppedOrGivenNothing) {
    Harness harness;
    // An empty drop is refused outright and its completion is not called.
    EXPECT_FALSE(harness.reception.receive({}, harness.record()));
    ASSERT_TRUE(harness.reception.receive({"/f/a"}, harness.record()));
    EXPECT_FALSE(harness.reception.receive({"/f/b"}, harness.record())) << "a second drop is refused, not queued";
    harness.drain();
    EXPECT_TRUE(harness.reception.receive({"/f/b"}, harness.record())) << "free again once wound up";
    harness.drain();
    harness.reception.stop();
    EXPECT_FALSE(harness.reception.receive({"/f/c"}, harness.record()));
    // Five calls were made and two accepted. Refused calls must not reach their completion, or
    // this count would be higher.
    EXPECT_EQ(harness.results.size(), 2u);
}

TEST(SurfaceFileReception, DropsAResultThatIsNoLongerCurrent) {
    struct Row {
        const char* what;
        // Runs after the drop is accepted and before the worker has had a turn.
        std::function<void(SurfaceFileReception&)> meanwhile;
    } rows[] = {
        {"superseded by a clearing", [](SurfaceFileReception& reception) { reception.supersede(); }},
        {"stopped", [](SurfaceFileReception& reception) { reception.stop(); }},
        {"cancelled", [](SurfaceFileReception& reception) { reception.cancellation().cancel(); }},
    };
    for (const auto& row : rows) {
        // A fresh harness for each row, since a stopped reception takes no further drops.
        Harness harness;
        ASSERT_TRUE(harness.reception.receive({"/f/a", "/f/b"}, harness.record()));
        row.meanwhile(harness.reception);
        EXPECT_TRUE(harness.reception.busy()) << row.what << ": busy until the reception winds up";
        harness.drain();
        ASSERT_EQ(harness.results.size(), 1u) << row.what;
        // The completion is still called, with nothing in it, so the caller learns that the
        // reception has ended.
        EXPECT_FALSE(harness.results[0]) << row.what;
        EXPECT_TRUE(harness.resolved.empty()) << row.what << ": the worker stops before its next path";
        EXPECT_FALSE(harness.reception.busy()) << row.what;
    }
}

TEST(SurfaceFileReception, LeavesOutWhatTheUserRemovedMeanwhile) {
    Harness harness;
    harness.reception.noteRemoved("file:///f/a"); // idle: remembered nowhere
    ASSERT_TRUE(harness.reception.receive({"/f/a", "/f/b", "/f/bad"}, harness.record()));
    harness.reception.noteRemoved("file:///f/b");
    harness.drain();
    ASSERT_TRUE(harness.results.at(0));
    // The removed file leaves no entry behind, whereas the unreadable one keeps its "-". "a"
    // survives because its removal was noted before this reception began.
    EXPECT_EQ(names(*harness.results[0]), (std::vector<std::string>{"a", "-"}));
    ASSERT_TRUE(harness.reception.receive({"/f/b"}, harness.record()));
    harness.drain();
    EXPECT_EQ(names(*harness.results.at(1)), (std::vector<std::string>{"b"})) << "the next drop starts afresh";
}

TEST(SurfaceFileReception, TerminationRepliesOnceAfterTheRunningReceptionEnds) {
    Harness idle;
    int idleReplies = 0;
    // True means the caller may terminate at once, and the reply is then not called. Counting on
    // both would answer twice.
    EXPECT_TRUE(idle.reception.prepareForTermination([&] { ++idleReplies; }));
    idle.drain();
    EXPECT_EQ(idleReplies, 0);
    EXPECT_TRUE(idle.reception.stopped());

    Harness busy;
    std::vector<std::string> order;
    // The completion and both replies write to one list, so their order can be compared.
    ASSERT_TRUE(busy.reception.receive({"/f/a"}, [&](std::optional<Batch> batch) {
        order.push_back(batch ? "result" : "nothing");
    }));
    EXPECT_FALSE(busy.reception.prepareForTermination([&] { order.push_back("first reply"); }));
    EXPECT_FALSE(busy.reception.prepareForTermination([&] { order.push_back("second reply"); }));
    busy.drain();
    // A second round shows that the replies are not repeated.
    busy.drain();
    // Preparing for termination stops the reception, so the running batch arrives empty, and it
    // does so before the replies in the order they were asked for.
    EXPECT_EQ(order, (std::vector<std::string>{"nothing", "first reply", "second reply"}));
}

TEST(SurfaceFileReception, AResultArrivingAfterTheReceptionIsGoneIsDropped) {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    bool called = false;
    {
        // The inner scope destroys the reception while its job is still queued; the queues and the
        // flag live outside it because the job runs afterwards.
        SurfaceFileReception reception(main, workers, fakeResolve);
        ASSERT_TRUE(reception.receive({"/f/a"}, [&](std::optional<Batch>) { called = true; }));
    }
    workers.runAll();
    main.runUntilIdle();
    EXPECT_FALSE(called);
}

TEST(SurfaceFileReception, ARealWorkerStopsAtItsNextPathOnceCancelled) {
    platform::ManualExecutor main;
    platform::ThreadWorkerPool workers(1);
    std::promise<void> firstStarted;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> calls = 0;
    SurfaceFileReception reception(main, workers, [&](const fs::path& path) {
        // `fetch_add` returns the old value, so the first path alone reports its start and then
        // blocks until released.
        if (calls.fetch_add(1) == 0) {
            firstStarted.set_value();
            released.wait();
        }
        return fakeResolve(path);
    });
    // The outer optional tells whether the completion has run, the inner one whether it brought a
    // batch.
    std::optional<std::optional<Batch>> result;
    ASSERT_TRUE(reception.receive({"/f/a", "/f/b", "/f/c"}, [&](std::optional<Batch> batch) { result = batch; }));
    // Without this wait the stop could come before the worker's first path, and the count would be
    // 0 instead of 1.
    firstStarted.get_future().wait();
    // Must come before the release, or the worker could go on to its second path before it sees
    // the cancellation.
    reception.stop();
    release.set_value();
    while (!result) {
        // Bounds the wait, so a worker that never answers fails the test instead of hanging it.
        ASSERT_TRUE(main.waitForJob(std::chrono::seconds(30))) << "the worker never answered";
        main.runUntilIdle();
    }
    EXPECT_FALSE(*result);
    // The path already being resolved is finished; "/f/b" and "/f/c" are not begun.
    EXPECT_EQ(calls.load(), 1);
}

} // namespace
} // namespace tessory::filetray

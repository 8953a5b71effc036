// The recorder: limits, starting, bounds of recorded values, the queue limit,
// the wall clock, scopes, coalesced drains and the end of the session. Events
// are inspected in the segment files the drain writes.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace tessory::storage {
namespace {

using namespace std::chrono_literals;
using testing::RecorderFixture;

// Drives a recorder with a manual clock and a worker queue run by hand, then compares its status
// with the JSON it wrote. Recorded events wait in a queue until a drain writes them as numbered
// segments and updates the session record, so a test must start the recorder, record, and flush
// before it reads a file. The two readers here take the session from the fixture's current
// recorder, and files of a replaced recorder are out of their reach. A few tests leave this
// pattern: one records from several threads, one refuses jobs, and the last uses the recorder's
// own thread.
std::vector<nlohmann::json> segmentEvents(const RecorderFixture& fixture, std::uint64_t ordinal) {
    const auto name = diagnostics::segmentFileName(fixture.recorder->session(), ordinal);
    const auto segment = nlohmann::json::parse(fixture.readMember(name));
    return segment["events"].get<std::vector<nlohmann::json>>();
}

// The record exists once a drain or the end of the session has written it, so callers flush or
// finish first.
nlohmann::json sessionRecord(const RecorderFixture& fixture) {
    return nlohmann::json::parse(fixture.readMember(diagnostics::stateFileName(fixture.recorder->session())));
}

// Limits out of range are moved to the nearest bound instead of being refused: a queue of 0 or -5
// becomes 1 and 10,000 becomes 8,192, while a disk limit of 0 becomes 1,024 and 200,000,000
// becomes 134,217,728. The 1,025 in the middle is kept, so values in range are not rounded.
TEST(ProductDiagnosticsRecorder, ClampsItsLimits) {
    struct Case {
        std::int64_t queue;
        std::int64_t queueExpected;
        std::int64_t disk;
        std::int64_t diskExpected;
    };
    for (const auto& testCase :
         std::vector<Case>{{0, 1, 0, 1024}, {-5, 1, 1025, 1025}, {10'000, 8192, 200'000'000, 134'217'728}}) {
        platform::ManualClock clock;
        const auto recorder = ProductDiagnostics::create(testCase.queue, testCase.disk, clock);
        EXPECT_EQ(recorder->queueLimit(), testCase.queueExpected);
        EXPECT_EQ(recorder->diskLimit(), testCase.diskExpected);
    }
}

TEST(ProductDiagnosticsRecorder, RecordsNothingBeforeStartAndStartsOnceWithAValidEnvironment) {
    RecorderFixture fixture;
    // Before start, begin still hands back a usable activity, so callers need no check of their
    // own. Nothing is counted and no drain is scheduled.
    const auto activity =
        fixture.recorder->begin(DiagnosticModule::accounts, DiagnosticOperation::refresh, DiagnosticSource::timer);
    EXPECT_EQ(activity.module, DiagnosticModule::accounts);
    EXPECT_EQ(fixture.recorder->status(), DiagnosticStatus{});
    EXPECT_EQ(fixture.worker->pendingCount(), 0u);

    auto invalid = testing::validEnvironment();
    // Seven version components make the environment invalid. The refused start must not use up the
    // recorder's one start, which the valid start below depends on.
    invalid.appVersion.components = {1, 2, 3, 4, 5, 6, 7};
    fixture.start(invalid);
    EXPECT_FALSE(fixture.recorder->status().enabled);

    fixture.start();
    EXPECT_TRUE(fixture.recorder->status().enabled);
    // A second start with another folder and environment changes nothing.
    fixture.recorder->start(fixture.folder.path() / "elsewhere",
                            testing::validEnvironment(DiagnosticEnvironment::Channel::stable));
    fixture.record(1);
    fixture.flush();
    EXPECT_FALSE(std::filesystem::exists(fixture.folder.path() / "elsewhere"));
    // The channel on disk is the one from the first valid start, not the stable channel of the
    // ignored one.
    EXPECT_EQ(sessionRecord(fixture)["environment"]["channel"], "fixture");
}

// With a queue of two, events 1 and 2 are queued and event 3 is dropped, but it counts as accepted
// and uses up its number. The event after the drain is therefore 4, and the gap in the files shows
// where one was lost. Three are persisted in the end: 1, 2 and 4.
TEST(ProductDiagnosticsRecorder, AFullQueueDropsEventsAndKeepsTheirSequenceNumbers) {
    RecorderFixture fixture(2);
    fixture.start();
    fixture.record(3);
    auto status = fixture.recorder->status();
    EXPECT_EQ(status.accepted, 3u);
    EXPECT_EQ(status.dropped, 1u);
    fixture.flush();
    fixture.record(1);
    status = fixture.flush();
    EXPECT_EQ(status.persisted, 3u);
    const auto second = segmentEvents(fixture, 2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]["sequence"], 4);
}

// A full queue holds more than one segment file may take (1 MiB): the drain
// writes it as several segments in order instead of dropping the whole batch.
TEST(ProductDiagnosticsRecorder, AFullQueueDrainsAsSeveralSegmentsInOrder) {
    // The largest limit is used because a smaller one would be less sure to overflow one segment
    // file.
    constexpr std::size_t kFull = ProductDiagnostics::kMaximumQueueLimit;
    RecorderFixture fixture(kFull);
    fixture.start();
    fixture.record(kFull);
    const auto status = fixture.flush();
    EXPECT_EQ(status.accepted, kFull);
    EXPECT_EQ(status.persisted, kFull);
    EXPECT_EQ(status.dropped, 0u);
    EXPECT_EQ(status.writeFailures, 0u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);

    const auto segments = fixture.recorder->storeForTesting().segmentSequence();
    ASSERT_GE(segments, 2u) << "the batch fits one segment: the case tests nothing";
    // The expected number runs on across the segments and is not reset, so an event lost, repeated
    // or out of order at a segment boundary fails here too. After the last event it stands one
    // past the full count.
    std::uint64_t expected = 1;
    for (std::uint64_t ordinal = 1; ordinal <= segments; ++ordinal) {
        const auto name = diagnostics::segmentFileName(fixture.recorder->session(), ordinal);
        EXPECT_LE(fixture.readMember(name).size(), static_cast<std::size_t>(diagnostics::kMaximumMemberBytes));
        for (const auto& event : segmentEvents(fixture, ordinal)) {
            EXPECT_EQ(event["sequence"], expected++);
        }
    }
    EXPECT_EQ(expected, kFull + 1);
}

// Counts and statuses are bounded differently. A count is clamped to 0 to 1,000,000, so -1 becomes
// 0 and 2,000,000 becomes 1,000,000. A status outside 100 to 599 is left out, because a clamped
// one would claim an answer that no server gave; 100 and 599 are the outermost values kept.
TEST(ProductDiagnosticsRecorder, BoundsCountsAndHttpStatuses) {
    RecorderFixture fixture;
    fixture.start();
    struct Case {
        std::optional<std::int64_t> count;
        std::optional<std::int64_t> status;
        std::optional<std::int64_t> countRecorded;
        std::optional<std::int64_t> statusRecorded;
    };
    const std::vector<Case> cases = {
        {-1, 99, 0, std::nullopt},
        {2'000'000, 600, 1'000'000, std::nullopt},
        {7, 100, 7, 100},
        {std::nullopt, 599, std::nullopt, 599},
    };
    for (const auto& testCase : cases) {
        const auto activity =
            fixture.recorder->begin(DiagnosticModule::quota, DiagnosticOperation::quota, DiagnosticSource::timer);
        fixture.recorder->end(activity, DiagnosticOutcome::failed, DiagnosticFailure::httpRejected, testCase.count,
                              testCase.status);
    }
    fixture.flush();
    const auto events = segmentEvents(fixture, 1);
    // Each case records a begin and an end, so case i has its events at 2i and 2i + 1.
    ASSERT_EQ(events.size(), 2 * cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& began = events[2 * index];
        const auto& finished = events[2 * index + 1];
        EXPECT_EQ(began["phase"], "began");
        EXPECT_EQ(began["outcome"], "pending");
        EXPECT_EQ(began["source"], "timer");
        EXPECT_FALSE(began.contains("count"));
        EXPECT_EQ(finished["phase"], "finished");
        // The source is stored with the begin alone; the shared activity value is what links the
        // end to it.
        EXPECT_EQ(finished["source"], "none");
        EXPECT_EQ(finished["activity"], began["activity"]);
        // An absent value must leave out the key, not write null or 0, so the presence of the key
        // is compared before its value.
        EXPECT_EQ(finished.contains("count"), cases[index].countRecorded.has_value());
        if (cases[index].countRecorded) {
            EXPECT_EQ(finished["count"], *cases[index].countRecorded);
        }
        EXPECT_EQ(finished.contains("httpStatus"), cases[index].statusRecorded.has_value());
        if (cases[index].statusRecorded) {
            EXPECT_EQ(finished["httpStatus"], *cases[index].statusRecorded);
        }
    }
}

// An activity carries its start time, and ending it again measures from that same start. The
// second end comes after 8 days and 1.5 s, or 691,201,500 ms, and is recorded as 604,800,000 ms,
// which is 7 days, the upper bound.
TEST(ProductDiagnosticsRecorder, ElapsedTimeFollowsTheUptimeClock) {
    RecorderFixture fixture;
    fixture.start();
    const auto activity =
        fixture.recorder->begin(DiagnosticModule::accounts, DiagnosticOperation::oauth, DiagnosticSource::user);
    fixture.clock.advance(1'500ms);
    fixture.recorder->end(activity, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    fixture.clock.advance(std::chrono::hours(24 * 8));
    // A plain activity does not remember that it has ended, so this end is recorded as a further
    // event, unlike a second finish on a scope.
    fixture.recorder->end(activity, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    fixture.recorder->event(DiagnosticModule::panel, DiagnosticOperation::presentation, DiagnosticPhase::transition,
                            DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system);
    fixture.flush();
    const auto events = segmentEvents(fixture, 1);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["elapsedMilliseconds"], 0);
    EXPECT_EQ(events[1]["elapsedMilliseconds"], 1500);
    EXPECT_EQ(events[2]["elapsedMilliseconds"], 604'800'000);
    // An event recorded on its own belongs to no activity, so it has neither a duration nor a
    // link.
    EXPECT_FALSE(events[3].contains("elapsedMilliseconds"));
    EXPECT_FALSE(events[3].contains("activity"));
}

TEST(ProductDiagnosticsRecorder, AClockThatGoesBackIsNoticedAndTheEventKeepsItsOwnTime) {
    RecorderFixture fixture;
    fixture.start();
    const auto start = fixture.clock.wallNow();
    fixture.record(1);
    fixture.clock.setWall(start - 10s);
    fixture.record(1);
    fixture.clock.setWall(platform::WallTime(std::chrono::nanoseconds(-5'000'000'000))); // before 1970
    fixture.record(1);
    // The clock is put right again before the status is read, so the flag must have been kept
    // since the events were recorded; a comparison with the present time would not find it.
    fixture.clock.setWall(start);
    EXPECT_TRUE(fixture.recorder->status().clockMovedBack);
    fixture.flush();
    const auto events = segmentEvents(fixture, 1);
    const auto startMilliseconds = ProductDiagnostics::milliseconds(start);
    EXPECT_EQ(events[0]["utcMilliseconds"], startMilliseconds);
    EXPECT_EQ(events[1]["utcMilliseconds"], startMilliseconds - 10'000);
    // A time before 1970 cannot be held in the unsigned milliseconds and is stored as 0.
    EXPECT_EQ(events[2]["utcMilliseconds"], 0);
    const auto record = sessionRecord(fixture);
    // The record keeps the latest time seen, not that of the last event: the later events were 10
    // s earlier and at 0, and neither lowers it.
    EXPECT_EQ(record["lastUTC"], startMilliseconds);
    EXPECT_EQ(record["clockMovedBack"], true);
    EXPECT_EQ(nlohmann::json::parse(
                  fixture.readMember(diagnostics::segmentFileName(fixture.recorder->session(), 1)))["clockMovedBack"],
              true);
}

// One nanosecond before the epoch gives 0, and 1,999,999 ns gives 1 since the fraction is cut off,
// not rounded. The largest value shows that the conversion does not overflow.
TEST(ProductDiagnosticsRecorder, MillisecondsAreClampedAndTruncated) {
    using platform::WallTime;
    EXPECT_EQ(ProductDiagnostics::milliseconds(WallTime(std::chrono::nanoseconds(-1))), 0u);
    EXPECT_EQ(ProductDiagnostics::milliseconds(WallTime(std::chrono::nanoseconds(1'999'999))), 1u);
    EXPECT_EQ(ProductDiagnostics::milliseconds(WallTime(std::chrono::nanoseconds(INT64_MAX))),
              static_cast<std::uint64_t>(INT64_MAX / 1'000'000));
}

TEST(ProductDiagnosticsRecorder, AStoredTimeLaterThanTheClockMarksTheClockAsMovedBack) {
    RecorderFixture fixture;
    fixture.start();
    // The first session writes its event an hour ahead, so the store holds a time that the next
    // recorder's clock has not reached.
    fixture.clock.setWall(fixture.clock.wallNow() + 1h);
    fixture.record(1);
    fixture.flush();
    // The next start runs on a clock that is an hour behind what the store holds.
    fixture.clock.setWall(fixture.clock.wallNow() - 1h);
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    // The new recorder sees just one time of its own and cannot notice a step back from that, so
    // the flag has to come from the times already stored.
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_TRUE(status.clockMovedBack);
}

// A scope records its begin when it is made and one end later, whichever way it is closed. Three
// scopes give six events, with the ends at the odd indexes 1, 3 and 5.
TEST(ProductDiagnosticsRecorder, ScopesEndExactlyOnce) {
    RecorderFixture fixture;
    fixture.start();
    {
        // This scope is left without finish, so its destructor records the end, with the outcome
        // unknown because nobody stated one.
        auto released =
            fixture.recorder->scope(DiagnosticModule::files, DiagnosticOperation::drop, DiagnosticSource::user);
    }
    auto finished =
        fixture.recorder->scope(DiagnosticModule::clipboard, DiagnosticOperation::capture, DiagnosticSource::system);
    finished.finish(DiagnosticOutcome::succeeded, DiagnosticFailure::none, 3);
    // The scope is already closed, so this call is ignored; otherwise the failed outcome would add
    // a seventh event.
    finished.finish(DiagnosticOutcome::failed, DiagnosticFailure::storage);
    EXPECT_FALSE(finished.isOpen());
    auto moved =
        fixture.recorder->scope(DiagnosticModule::settings, DiagnosticOperation::preference, DiagnosticSource::user);
    // The move hands the open end to the target and records nothing itself, so the one end comes
    // from the target's finish.
    auto target = std::move(moved);
    target.finish(DiagnosticOutcome::skipped);
    fixture.flush();
    const auto events = segmentEvents(fixture, 1);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1]["outcome"], "unknown");
    EXPECT_EQ(events[1]["failure"], "none");
    EXPECT_EQ(events[3]["outcome"], "succeeded");
    EXPECT_EQ(events[3]["count"], 3);
    EXPECT_EQ(events[5]["outcome"], "skipped");
}

// Five events share one scheduled drain, due 500 ms after the first of them. At 499 ms nothing may
// run, and one more millisecond makes the job due.
TEST(ProductDiagnosticsRecorder, DrainsAreCoalescedAndScheduledHalfASecondAfterTheFirstEvent) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(5);
    EXPECT_EQ(fixture.worker->pendingCount(), 1u);
    fixture.clock.advance(499ms);
    EXPECT_EQ(fixture.worker->runUntilIdle(), 0u);
    fixture.clock.advance(1ms);
    EXPECT_EQ(fixture.worker->runUntilIdle(), 1u);
    EXPECT_EQ(fixture.recorder->status().persisted, 5u);
    // The drain cleared the schedule: the next event schedules another one.
    fixture.record(1);
    EXPECT_EQ(fixture.worker->pendingCount(), 1u);
}

// Callers on several threads at once, with drains taking batches meanwhile or
// not: every event is numbered once and densely, in each thread's own order
// and in the order threads hand each other the turn; the first queueLimit
// events of a batch are queued and the rest counted dropped; the drains write
// each queued event once, in sequence order. An event's count tells its
// thread and its place in that thread.
TEST(ProductDiagnosticsRecorder, CallersOnSeveralThreadsShareOneOrderOfSequences) {
    struct Case {
        const char* name;
        int threads;
        std::uint32_t perThread;
        std::int64_t queueLimit;
        bool drainWhileRecording; // taking at most kDrains batches
        bool takeTurns; // each thread records only after the one before it did
        // The threads record until the drains are done, so that drains take
        // batches while callers take tickets and write slots.
        bool untilDrained;
    };
    constexpr int kDrains = 8;
    // The span turns a count into a thread and an index. With four threads and 249,999 events
    // each, the largest count is 3 × 250,000 + 249,998 = 999,998, which stays below the 1,000,000
    // at which the recorder clamps counts.
    constexpr std::uint32_t kPerThreadSpan = 250'000; // four threads stay within the largest count
    const std::vector<Case> cases{
        {"all queued", 4, 2'000, 8'192, false, false, false},
        {"over the queue limit", 4, 2'000, 100, false, false, false},
        {"drained while recording", 4, kPerThreadSpan - 1, 256, true, false, true},
        {"taking turns", 3, 300, 1'024, true, true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RecorderFixture fixture(testCase.queueLimit);
        fixture.start();
        std::atomic<int> running{testCase.threads};
        std::atomic<bool> enough{false};
        std::atomic<std::uint32_t> turn{0};
        // Each thread writes its own element and the sums are read after the joins, so the
        // elements need no atomics.
        std::vector<std::uint64_t> recorded(testCase.threads, 0);
        std::vector<std::thread> threads;
        for (int thread = 0; thread < testCase.threads; ++thread) {
            // The thread number is captured by value because the loop variable changes; the rest
            // is captured by reference and outlives the threads, which are joined inside this same
            // pass.
            threads.emplace_back([&, thread] {
                const auto own = static_cast<std::uint32_t>(thread);
                for (std::uint32_t index = 0; index < testCase.perThread && !(testCase.untilDrained && enough.load());
                     ++index) {
                    // A thread waits until the turn counter modulo the thread count is its own
                    // number. The acquire load pairs with the release increment after the event,
                    // so the previous thread's recording happens before this one's.
                    while (testCase.takeTurns && turn.load(std::memory_order_acquire) % testCase.threads != own) {
                        std::this_thread::yield();
                    }
                    fixture.recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation,
                                            DiagnosticPhase::applying, DiagnosticOutcome::succeeded,
                                            DiagnosticFailure::none, DiagnosticSource::user,
                                            own * kPerThreadSpan + index);
                    if (testCase.takeTurns) turn.fetch_add(1, std::memory_order_release);
                    if (testCase.untilDrained) std::this_thread::yield();
                    ++recorded[thread];
                }
                // The count of running threads lets the drain loop stop when the threads finish
                // before all the drains are done; without it that loop could wait for segments
                // that never come.
                running.fetch_sub(1);
            });
        }
        // Only a drain that wrote a segment took a batch.
        for (int drains = 0; testCase.drainWhileRecording && drains < kDrains && running.load() > 0;) {
            const auto before = fixture.recorder->storeForTesting().segmentSequence();
            fixture.flush();
            // A flush that finds the queue empty writes no segment and is not counted, hence the
            // comparison with the number before.
            if (fixture.recorder->storeForTesting().segmentSequence() > before) ++drains;
        }
        // The threads that record until the drains are done watch this flag, so it has to be set
        // before the joins.
        enough = true;
        for (auto& thread : threads) thread.join();
        // The last flush writes what was queued after the final drain; without it the totals below
        // would not add up.
        const auto status = fixture.flush();

        std::uint64_t total = 0;
        for (const auto count : recorded) total += count;
        EXPECT_EQ(status.accepted, total);
        EXPECT_EQ(status.persisted + status.dropped, total);
        EXPECT_EQ(status.writeFailures, 0u);
        if (!testCase.drainWhileRecording) {
            // With no drain in between, the queue is one batch: 8,000 events fit into 8,192 and
            // are all written, while a limit of 100 keeps 100 of them.
            EXPECT_EQ(status.persisted, std::min<std::uint64_t>(total, testCase.queueLimit));
        }
        std::uint64_t previous = 0;
        std::uint64_t written = 0;
        // Starting at -1 lets index 0 pass the strict comparison below.
        std::vector<std::int64_t> lastIndex(testCase.threads, -1);
        const auto segments = fixture.recorder->storeForTesting().segmentSequence();
        for (std::uint64_t ordinal = 1; ordinal <= segments; ++ordinal) {
            for (const auto& event : segmentEvents(fixture, ordinal)) {
                const auto sequence = event["sequence"].get<std::uint64_t>();
                const auto count = event["count"].get<std::uint32_t>();
                // A count of 500,007, for example, is thread 2 with index 7.
                const auto thread = count / kPerThreadSpan;
                const auto index = static_cast<std::int64_t>(count % kPerThreadSpan);
                ++written;
                EXPECT_GT(sequence, previous);
                EXPECT_LE(sequence, total);
                // Without drops the sequences are 1, 2, 3, ...; with a full
                // queue and no drain, the queued ones are the first.
                if (status.dropped == 0 || !testCase.drainWhileRecording) {
                    EXPECT_EQ(sequence, written);
                }
                // The thread number comes from the file and is used as an index next, so it is
                // checked with an ASSERT, which ends the test on a bad value.
                ASSERT_LT(thread, lastIndex.size());
                EXPECT_GT(index, lastIndex[thread]) << "thread " << thread;
                lastIndex[thread] = index;
                if (testCase.takeTurns) {
                    // With three threads, sequence 5 belongs to thread 4 % 3 = 1 and is its event
                    // 4 / 3 = 1, the second one it recorded.
                    EXPECT_EQ(thread, (sequence - 1) % testCase.threads);
                    EXPECT_EQ(index, static_cast<std::int64_t>((sequence - 1) / testCase.threads));
                }
                previous = sequence;
            }
        }
        EXPECT_EQ(written, status.persisted);
    }
}

// A worker queue whose thread cannot start while `refusing` is set.
class RefusingQueue final : public platform::SerialWorkQueue {
public:
    explicit RefusingQueue(const platform::Clock& clock) : queue(clock) {}
    // An immediate job goes through asyncAfter with no delay, so the refusal below covers both
    // ways of adding a job.
    void async(Job job) override { asyncAfter(std::chrono::nanoseconds(0), std::move(job)); }
    void asyncAfter(std::chrono::nanoseconds delay, Job job) override {
        // This is the error the standard library reports when a thread cannot be created. It is
        // thrown before the job is handed on, so the inner queue stays empty.
        if (refusing) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        queue.asyncAfter(delay, std::move(job));
    }
    bool isCurrent() const override { return queue.isCurrent(); }

    platform::ManualSerialWorkQueue queue;
    // The queue refuses from the start, so the first attempt to schedule a drain already fails.
    bool refusing = true;
};

TEST(ProductDiagnosticsRecorder, AQueueThatCannotTakeTheDrainLosesNoEventAndThrowsNothing) {
    RecorderFixture fixture;
    // The queue uses the fixture's clock, so advancing that clock makes the delayed drain due.
    const auto worker = std::make_shared<RefusingQueue>(fixture.clock);
    ProductDiagnostics::Configuration configuration;
    configuration.clock = &fixture.clock;
    configuration.worker = worker;
    configuration.exporter = fixture.exporter;
    configuration.timeouts = fixture.timeouts;
    const auto recorder = ProductDiagnostics::create(configuration);
    recorder->start(fixture.root, testing::validEnvironment());
    // The braces put the scope's end inside the check as well. Both its begin and its end try to
    // schedule a drain and are refused, yet both events must be kept.
    EXPECT_NO_THROW({
        auto scope = recorder->scope(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticSource::user);
        // The scope's destructor records the end as well.
    });
    EXPECT_EQ(recorder->status().accepted, 2u);
    EXPECT_EQ(worker->queue.pendingCount(), 0u);

    // A refused schedule must not be remembered as a pending one, otherwise this event would not
    // ask for a drain and the queue would never empty. The drain it does get writes the two
    // earlier events along with it, three in all.
    worker->refusing = false;
    recorder->event(DiagnosticModule::application, DiagnosticOperation::session, DiagnosticPhase::began,
                    DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system);
    EXPECT_EQ(worker->queue.pendingCount(), 1u);
    fixture.clock.advance(500ms);
    EXPECT_EQ(worker->queue.runUntilIdle(), 1u);
    EXPECT_EQ(recorder->status().persisted, 3u);
}

// The store is created by the first drain that has something to write, so starting the recorder
// and flushing an empty queue leaves no directory and no change in the status.
TEST(ProductDiagnosticsRecorder, AnEmptyDrainTouchesNothing) {
    RecorderFixture fixture;
    fixture.start();
    const auto status = fixture.flush();
    EXPECT_EQ(status, fixture.recorder->status());
    EXPECT_FALSE(std::filesystem::exists(fixture.root));
}

TEST(ProductDiagnosticsRecorder, AScheduledDrainOfAGoneRecorderDoesNothing) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(1);
    // The scheduled job is still in the worker's queue after the recorder is dropped. It must run
    // without reaching the recorder, and since the root does not exist afterwards, neither the job
    // nor the destruction wrote the waiting event.
    fixture.recorder.reset();
    fixture.clock.advance(1s);
    EXPECT_EQ(fixture.worker->runUntilIdle(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.root));
}

// Ending the session writes what is queued, closes the record and is final: later events are not
// counted as accepted or dropped, and a new start on the same recorder does not enable it again.
TEST(ProductDiagnosticsRecorder, AfterTheSessionEndsNothingIsRecorded) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(2);
    const auto status = fixture.finish();
    EXPECT_FALSE(status.enabled);
    EXPECT_EQ(status.persisted, 2u);
    fixture.record(3);
    fixture.recorder->begin(DiagnosticModule::application, DiagnosticOperation::session, DiagnosticSource::system);
    fixture.recorder->start(fixture.root, testing::validEnvironment());
    EXPECT_EQ(fixture.recorder->status().accepted, 2u);
    EXPECT_FALSE(fixture.recorder->status().enabled);
    const auto record = sessionRecord(fixture);
    EXPECT_EQ(record["closed"], true);
    EXPECT_EQ(record["persisted"], 2);
    EXPECT_EQ(record["accepted"], 2);
}

// The first drain makes the directories, the lock file, the segment and the session record.
// Directories must be 0700, including the parent, and the lock file and segment 0600, so that
// other users cannot read them.
TEST(ProductDiagnosticsRecorder, TheFirstDrainCreatesAPrivateStore) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(4);
    const auto status = fixture.flush();
    EXPECT_EQ(status.persisted, 4u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    const auto session = fixture.recorder->session();
    EXPECT_EQ(fixture.storeNames(),
              (std::vector<std::string>{"diagnostics.lock", diagnostics::segmentFileName(session, 1),
                                        diagnostics::stateFileName(session)}));
    struct stat status_ {};
    ASSERT_EQ(::stat(fixture.root.c_str(), &status_), 0);
    // The mask leaves out the file type bits that st_mode also holds.
    EXPECT_EQ(status_.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(fixture.root.parent_path().c_str(), &status_), 0);
    EXPECT_EQ(status_.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((fixture.root / "diagnostics.lock").c_str(), &status_), 0);
    EXPECT_EQ(status_.st_mode & 0777, 0600u);
    EXPECT_EQ(status_.st_size, 0);
    ASSERT_EQ(::stat((fixture.root / diagnostics::segmentFileName(session, 1)).c_str(), &status_), 0);
    EXPECT_EQ(status_.st_mode & 0777, 0600u);

    const auto record = sessionRecord(fixture);
    EXPECT_EQ(record["persisted"], 4);
    EXPECT_EQ(record["accepted"], 4);
    EXPECT_EQ(record["closed"], false);
    EXPECT_EQ(record["retiredEvents"], 0);
    EXPECT_EQ(record["capacityRetiredSegments"], 0);
    // With nothing to summarize, the key is left out and not written as null.
    EXPECT_FALSE(record.contains("recoverySummary"));
    const auto segment = nlohmann::json::parse(fixture.readMember(diagnostics::segmentFileName(session, 1)));
    EXPECT_EQ(segment["schema"], 2);
    EXPECT_EQ(segment["ordinal"], 1);
    EXPECT_EQ(segment["session"], session.uuidString());
}

// No clock or queues are passed in, so the recorder uses its own, and flush has to wait for its
// worker before it can report the event as persisted. Finishing adds no event, so the total
// remains 1.
TEST(ProductDiagnosticsRecorder, BlockingFlushRunsOnTheRecordersOwnThread) {
    const auto recorder = ProductDiagnostics::create(1024, 1'048'576);
    tessory::testing::TemporaryDirectory folder("tessory-diagnostics");
    recorder->start(folder.path() / "ProductDiagnostics-v1", testing::validEnvironment());
    recorder->event(DiagnosticModule::application, DiagnosticOperation::session, DiagnosticPhase::began,
                    DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system);
    EXPECT_EQ(recorder->flush().persisted, 1u);
    EXPECT_EQ(recorder->finishSession().persisted, 1u);
}

} // namespace
} // namespace tessory::storage

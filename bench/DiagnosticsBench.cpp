// The diagnostics log: what recording costs the caller (no disk work on the
// caller's thread), and how fast the worker's drain writes a batch to disk.
//
// Recording runs against a started recorder on a manual worker queue, drained
// outside the timed region before the queue fills, so the caller-side figure
// is the queue and the clock reads, never the drop path.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace tessory;
using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;
using storage::ProductDiagnostics;

std::filesystem::path freshStore() {
    return tessory::bench::scratchFolder("tessory-diagnostics-bench") / "ProductDiagnostics-v1";
}

storage::DiagnosticEnvironment environment() {
    storage::DiagnosticEnvironment value;
    value.appVersion = storage::DiagnosticVersion::parse("1.2.3");
    value.appBuild = storage::DiagnosticVersion::parse("42");
    value.channel = storage::DiagnosticEnvironment::Channel::fixture;
    return value;
}

void reportStatus(benchmark::State& state, const ProductDiagnostics& recorder) {
    const auto status = recorder.status();
    state.counters["accepted"] = static_cast<double>(status.accepted);
    state.counters["dropped"] = static_cast<double>(status.dropped);
}

// A recorder on a manual worker queue, drained outside the timed region each
// time its queue is full, so every timed event takes the accepting path.
// The events' times come from `eventClock` (the manual clock by default);
// the worker queue always runs on the manual one.
struct DrainedRecorder {
    explicit DrainedRecorder(const platform::Clock* eventClock = nullptr)
        : worker(std::make_shared<platform::ManualSerialWorkQueue>(clock)) {
        ProductDiagnostics::Configuration configuration;
        configuration.queueLimit = kBatch;
        configuration.diskLimit = 134'217'728;
        configuration.clock = eventClock != nullptr ? eventClock : &clock;
        configuration.worker = worker;
        recorder = ProductDiagnostics::create(configuration);
        recorder->start(freshStore(), environment());
    }
    void drainEvery(benchmark::State& state, std::int64_t& recorded, std::int64_t eventsPerIteration) {
        recorded += eventsPerIteration;
        if (recorded + eventsPerIteration <= kBatch) return;
        state.PauseTiming();
        clock.advance(std::chrono::milliseconds(500));
        recorder->flush([](storage::DiagnosticStatus) {});
        worker->runUntilIdle();
        recorded = 0;
        state.ResumeTiming();
    }

    static constexpr std::int64_t kBatch = 4096;
    platform::ManualClock clock;
    std::shared_ptr<platform::ManualSerialWorkQueue> worker;
    std::shared_ptr<ProductDiagnostics> recorder;
};

// One event outside an activity: numbered, timed, counted and queued.
void BM_RecordEvent(benchmark::State& state) {
    DrainedRecorder drained;
    std::int64_t recorded = 0;
    for (auto _ : state) {
        drained.recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticPhase::applying,
                                DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::user, 3);
        drained.drainEvery(state, recorded, 1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    reportStatus(state, *drained.recorder);
}
BENCHMARK(BM_RecordEvent)->Iterations(100'000);

// A scope: a random activity identifier, a began and a finished event.
void BM_RecordScope(benchmark::State& state) {
    DrainedRecorder drained;
    std::int64_t recorded = 0;
    for (auto _ : state) {
        auto scope =
            drained.recorder->scope(DiagnosticModule::accounts, DiagnosticOperation::refresh, DiagnosticSource::timer);
        scope.finish(DiagnosticOutcome::succeeded, DiagnosticFailure::none, 1, 200);
        drained.drainEvery(state, recorded, 2);
    }
    state.SetItemsProcessed(2 * static_cast<std::int64_t>(state.iterations()));
    reportStatus(state, *drained.recorder);
}
BENCHMARK(BM_RecordScope)->Iterations(50'000);

// Four threads recording at once into one recorder: the cost of an event
// while the others take their tickets from the same shared word. Every thread pauses after
// kPerThread events and the queue is drained outside the timed region, so no
// event takes the drop path (the "dropped" counter stays 0) and the figure is
// the cost of recording under contention.
//
// The time column is the run's wall time over all four threads' events; what
// one caller waits for each of its events is four times that, and is the
// counter "per_caller_ns": each thread's own time in its recording stretches
// over its own events, averaged over the threads. Target: 300 ns. The events
// are timed by the system clock, as the application's recorder does (the
// manual clock's lock would add contention the application never has).
struct ContendedRecorder {
    static constexpr int kThreads = 4;
    static constexpr std::int64_t kPerThread = DrainedRecorder::kBatch / kThreads;

    // All threads stop here; between the two meetings one drains the queue.
    void drainTogether(benchmark::State& state) {
        state.PauseTiming();
        meeting.arrive_and_wait();
        if (state.thread_index() == 0) drain();
        meeting.arrive_and_wait();
        state.ResumeTiming();
    }
    void drain() {
        drained->clock.advance(std::chrono::milliseconds(500));
        drained->recorder->flush([](storage::DiagnosticStatus) {});
        drained->worker->runUntilIdle();
    }

    // A fresh recorder for each run (repetitions would otherwise start with
    // the last run's events queued and its counters).
    std::unique_ptr<DrainedRecorder> drained;
    std::barrier<> meeting{kThreads};
};

void BM_RecordEventContended(benchmark::State& state) {
    using Steady = std::chrono::steady_clock;
    static ContendedRecorder shared;
    if (state.thread_index() == 0) shared.drained = std::make_unique<DrainedRecorder>(&platform::SystemClock::shared());
    shared.meeting.arrive_and_wait();
    std::int64_t recorded = 0;
    std::int64_t events = 0;
    Steady::duration own{};
    auto stretch = Steady::now();
    for (auto _ : state) {
        shared.drained->recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation,
                                        DiagnosticPhase::applying, DiagnosticOutcome::succeeded,
                                        DiagnosticFailure::none, DiagnosticSource::user, 3);
        ++events;
        if (++recorded == ContendedRecorder::kPerThread) {
            own += Steady::now() - stretch;
            shared.drainTogether(state);
            recorded = 0;
            stretch = Steady::now();
        }
    }
    own += Steady::now() - stretch;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["per_caller_ns"] = benchmark::Counter(
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(own).count()) /
            static_cast<double>(std::max<std::int64_t>(events, 1)),
        benchmark::Counter::kAvgThreads);
    // Every thread ran the same iterations, so all meet here once more.
    shared.meeting.arrive_and_wait();
    if (state.thread_index() == 0) {
        shared.drain();
        reportStatus(state, *shared.drained->recorder);
        shared.drained.reset();
    }
}
BENCHMARK(BM_RecordEventContended)->Iterations(100'000)->Threads(ContendedRecorder::kThreads)->UseRealTime();

// Recording into a recorder that was never started costs next to nothing.
void BM_RecordBeforeStart(benchmark::State& state) {
    static const auto recorder = ProductDiagnostics::create(1024, 1'048'576);
    for (auto _ : state) {
        recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticPhase::applying,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::user);
    }
}
BENCHMARK(BM_RecordBeforeStart)->Iterations(100'000);

// The worker's drain: one pass writes a batch of range(0) events as one
// segment (with the session record saved before and after it, every file
// flushed), on a store that already holds the segments of earlier passes.
void BM_DrainBatch(benchmark::State& state) {
    platform::ManualClock clock;
    ProductDiagnostics::Configuration configuration;
    configuration.queueLimit = state.range(0);
    configuration.diskLimit = 134'217'728;
    configuration.clock = &clock;
    auto worker = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    configuration.worker = worker;
    const auto recorder = ProductDiagnostics::create(configuration);
    const auto store = freshStore();
    recorder->start(store, environment());
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int64_t index = 0; index < state.range(0); ++index) {
            recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticPhase::applying,
                            DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::user, index);
        }
        clock.advance(std::chrono::milliseconds(10));
        state.ResumeTiming();
        std::optional<storage::DiagnosticStatus> status;
        recorder->flush([&](storage::DiagnosticStatus value) { status = value; });
        worker->runUntilIdle();
        if (!status || status->lastFailure != DiagnosticFailure::none) {
            state.SkipWithError("drain failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    reportStatus(state, *recorder);
    tessory::bench::labelFileSystem(state, store);
}
BENCHMARK(BM_DrainBatch)->Arg(1)->Arg(128)->Arg(1024)->Arg(4096)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The diagnostics log: what recording costs the caller (no disk work on the
// caller's thread), and how fast the worker's drain writes a batch to disk.
//
// Recording runs against a started recorder whose worker drains in the
// background every 500 ms, so the caller-side figure includes the queue, the
// clock reads and, once the queue is full between drains, the drop path.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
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

std::shared_ptr<ProductDiagnostics> startedRecorder(std::int64_t queueLimit) {
    auto recorder = ProductDiagnostics::create(queueLimit, 134'217'728);
    recorder->start(freshStore(), environment());
    return recorder;
}

void reportStatus(benchmark::State& state, const ProductDiagnostics& recorder) {
    const auto status = recorder.status();
    state.counters["accepted"] = static_cast<double>(status.accepted);
    state.counters["dropped"] = static_cast<double>(status.dropped);
}

// A recorder on a manual worker queue, drained outside the timed region each
// time its queue is full, so every timed event takes the accepting path.
struct DrainedRecorder {
    DrainedRecorder() : worker(std::make_shared<platform::ManualSerialWorkQueue>(clock)) {
        ProductDiagnostics::Configuration configuration;
        configuration.queueLimit = kBatch;
        configuration.diskLimit = 134'217'728;
        configuration.clock = &clock;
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

// Many threads recording at once into the shared-recorder configuration,
// drained by its own worker thread every 500 ms. The queue holds 1,024 events
// and fills long before a drain, so nearly every event takes the drop path (a
// run drops about 399,000 of 400,000; see the counters): the figure is the cost
// of dropping under contention, not of recording. BM_RecordEvent is recording.
void BM_DropEventContended(benchmark::State& state) {
    static const auto recorder = startedRecorder(1024);
    for (auto _ : state) {
        recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticPhase::applying,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::user, 3);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    if (state.thread_index() == 0) reportStatus(state, *recorder);
}
BENCHMARK(BM_DropEventContended)->Iterations(100'000)->Threads(4);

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

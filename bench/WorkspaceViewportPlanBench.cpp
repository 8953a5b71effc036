// The workspace viewport planner: a cold plan of the full dashboard (all nine
// modules, the panel's own dashboard layout with a plugin count, so the
// promotion band is placed) with each module that can expand expanded in turn,
// and a repeated request answered by the plan cache. The cold figure reports
// the median and 99th percentile of single plans (budget: 1 ms and 4 ms); a
// cache hit must stay under 1 µs. Touches no files.

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlanCache.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace tessory::foundation;

struct Dashboard {
    WorkspaceLayout layout = WorkspaceLayout::dashboard(
        WorkspaceLayout::dashboardWidth(WorkspaceLayout(1800, 1800, true, {6, 3, 1}, true).panelWidth), {6, 3, 1},
        {true, true, true, true});
    double height = 402; // the home plan's viewport under a 500-point panel body
    WorkspaceModuleOrder order;
    WorkspaceModuleSet enabled = WorkspaceModuleSet::all();
    // Every module but accounts, which is never expanded.
    std::vector<WorkspaceModule> expandable{WorkspaceModule::user,  WorkspaceModule::music, WorkspaceModule::weather,
                                            WorkspaceModule::notes, WorkspaceModule::apps,  WorkspaceModule::files,
                                            WorkspaceModule::clipboard, WorkspaceModule::plugins};
};

void ColdPlanEachModuleExpanded(benchmark::State& state) {
    const Dashboard dashboard;
    std::vector<double> samples;
    samples.reserve(1 << 16);
    for (auto _ : state) {
        for (auto module : dashboard.expandable) {
            const auto start = std::chrono::steady_clock::now();
            WorkspaceViewportPlan plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled, module);
            benchmark::DoNotOptimize(plan);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            samples.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
        }
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double fraction) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(samples.size())))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back();
    state.counters["plans"] = static_cast<double>(samples.size());
}
BENCHMARK(ColdPlanEachModuleExpanded)->Unit(benchmark::kMicrosecond);

void ColdPlanNoSelection(benchmark::State& state) {
    const Dashboard dashboard;
    for (auto _ : state) {
        WorkspaceViewportPlan plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled, std::nullopt);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(ColdPlanNoSelection)->Unit(benchmark::kMicrosecond);

void CacheHit(benchmark::State& state) {
    const Dashboard dashboard;
    WorkspaceViewportPlanCache cache;
    cache.plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled, WorkspaceModule::music);
    for (auto _ : state) {
        const auto& plan = cache.plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled,
                                      WorkspaceModule::music);
        benchmark::DoNotOptimize(&plan);
    }
    if (cache.computedPlanCount() != 1) state.SkipWithError("the cache planned again");
}
BENCHMARK(CacheHit)->Unit(benchmark::kNanosecond);

void CacheHitOnTheOlderEntry(benchmark::State& state) {
    const Dashboard dashboard;
    WorkspaceViewportPlanCache cache;
    // Alternating between two inputs: each request swaps the entries.
    cache.plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled, WorkspaceModule::music);
    cache.plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled, WorkspaceModule::notes);
    bool music = true;
    for (auto _ : state) {
        const auto& plan = cache.plan(dashboard.layout, dashboard.height, dashboard.order, dashboard.enabled,
                                      music ? WorkspaceModule::music : WorkspaceModule::notes);
        benchmark::DoNotOptimize(&plan);
        music = !music;
    }
    if (cache.computedPlanCount() != 2) state.SkipWithError("the cache planned again");
}
BENCHMARK(CacheHitOnTheOlderEntry)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();

// What the collaboration console costs the start on the main thread: the
// integration list's first discovery (the Codex adapter over its default
// folders), and the console's bootstrap with no arguments, which loads the
// project kit's manifest, validates the host companion bundle and builds the
// local preview, from the bundles beside the executable as the application
// finds them.

#include "CollaborationControlCenter/console/CollaborationConsoleRefresh.hpp"
#include "CollaborationControlCenter/integrations/CodexIntegrationAdapter.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tessory::collaboration;

namespace {

void discovery(benchmark::State& state) {
    CodexIntegrationAdapter adapter(CodexIntegrationAdapter::defaultCandidateRoots(),
                                    CodexIntegrationAdapter::defaultBundleNames(),
                                    [] { return std::chrono::system_clock::now(); });
    for (auto _ : state) benchmark::DoNotOptimize(adapter.discover());
}

void consoleBootstrap(benchmark::State& state) {
    const std::vector<std::string> arguments;
    for (auto _ : state) {
        auto console = CollaborationLocalMetadataBootstrap::projection(arguments, std::chrono::system_clock::now());
        if (console.source != CollaborationConsoleSource::localPreview) state.SkipWithError("bundles not found");
        benchmark::DoNotOptimize(console);
    }
}

void wholeStart(benchmark::State& state) {
    const std::vector<std::string> arguments;
    for (auto _ : state) {
        CodexIntegrationAdapter adapter(CodexIntegrationAdapter::defaultCandidateRoots(),
                                        CodexIntegrationAdapter::defaultBundleNames(),
                                        [] { return std::chrono::system_clock::now(); });
        benchmark::DoNotOptimize(adapter.discover());
        benchmark::DoNotOptimize(CollaborationLocalMetadataBootstrap::projection(arguments, std::chrono::system_clock::now()));
    }
}

} // namespace

BENCHMARK(discovery)->Unit(benchmark::kMicrosecond);
BENCHMARK(consoleBootstrap)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeStart)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// The dashboard's application catalogue: a scan over 2,048 desktop entries in
// a fresh folder (the first read of each entry by this process), and the
// ranking of 256 candidates with usage records and last-used dates.

#include "BenchSupport.hpp"

#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"
#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <fstream>

namespace tessory::bench {
namespace {

using app::WorkspaceAppCandidate;

// Each round writes its own 2,048 files and deletes them again with the timer paused, so the time
// covers the scan and its result check.
void BM_ScanOf2048Entries(benchmark::State& state) {
    const auto folder = std::filesystem::canonical(scratchFolder("tessory-bench-catalogue"));
    labelFileSystem(state, folder);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder each round: no entry was read before.
        const auto applications = folder / ("round" + std::to_string(round++)) / "applications";
        std::filesystem::create_directories(applications);
        for (int index = 0; index < 2048; ++index) {
            // The stream is a temporary, closed at the end of this statement, so each entry is
            // completely written before the scan starts.
            std::ofstream(applications / ("app" + std::to_string(index) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=Application " << index
                << "\nExec=sh -c true %U\nIcon=app" << index << "\nCategories=Utility;\n";
        }
        app::WorkspaceDesktopEnvironment environment;
        environment.applicationFolders = {applications};
        environment.executableSearchPath = {"/usr/bin", "/bin"};
        state.ResumeTiming();
        auto scan = app::scanWorkspaceApplications(environment, {}, {2048, 4096, 2});
        benchmark::DoNotOptimize(scan);
        if (scan.entries.size() != 2048) state.SkipWithError("the scan missed entries");
        state.PauseTiming();
        // Removes the whole round folder, one level above the applications folder, so that rounds
        // don't pile up on disk.
        std::filesystem::remove_all(applications.parent_path());
        state.ResumeTiming();
    }
}
// The count is fixed because the library would otherwise choose it from the timed part alone,
// while every extra round also costs 2,048 untimed file writes.
BENCHMARK(BM_ScanOf2048Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RankingOf256Candidates(benchmark::State& state) {
    const platform::SwiftDate now{800'000'000};
    std::vector<WorkspaceAppCandidate> candidates;
    app::WorkspaceAppUsageRecord usage;
    std::map<std::string, platform::SwiftDate, std::less<>> recent;
    std::map<std::string, std::string, std::less<>> observed;
    for (int index = 0; index < 256; ++index) {
        // Every fourth identifier is installed twice.
        const auto id = "org.example.app" + std::to_string(index % 4 == 3 ? index - 1 : index);
        // The path stays unique where the identifier repeats: indices 2 and 3 share
        // org.example.app2 but have separate paths. The 256 candidates carry 192 identifiers.
        const auto path = "/apps/" + std::to_string(index) + ".desktop";
        candidates.push_back({path, "App " + std::to_string(index), id, index % 7 != 0});
        // Usage is keyed by identifier, so the record made at index 2 also covers candidate 3,
        // while candidate 1 has none. Ages grow by ten minutes per index.
        if (index % 2 == 0) usage[id] = {1 + index % 50, {now.secondsSinceReferenceDate - index * 600.0}};
        // Last-used dates are keyed by path and grow by an hour per index. Index 6 has both kinds,
        // with different ages: one hour in the usage record, six hours here.
        if (index % 3 == 0) recent[path] = {now.secondsSinceReferenceDate - index * 3600.0};
    }
    for (auto _ : state) {
        // The observed map stays empty, and now is a constant, so every iteration ranks the same
        // input with the same ages.
        auto ranked = app::WorkspaceAppUsageRules::rank(candidates, usage, recent, observed, now);
        benchmark::DoNotOptimize(ranked);
    }
}
BENCHMARK(BM_RankingOf256Candidates)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessory::bench

BENCHMARK_MAIN();

// What a drop of many files costs: resolving each dropped path (links
// followed, one open without following links and two status reads) and
// merging the batch into a tray that already holds files.

#include "BenchSupport.hpp"

#include "FileTray/reception/SurfaceTrayFileReception.hpp"

#include <fstream>

namespace {

using tessory::filetray::SurfaceTrayFileReception;

// One drop of N files, half of them through a link.
void BM_ResolveDroppedFiles(benchmark::State& state) {
    const auto folder = tessory::bench::scratchFolder("tessory-bench-tray");
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::filesystem::path> dropped;
    for (int index = 0; index < count; ++index) {
        const auto file = folder / ("file-" + std::to_string(index) + ".txt");
        std::ofstream(file) << index;
        if (index % 2 == 0) {
            const auto link = folder / ("link-" + std::to_string(index));
            std::filesystem::create_symlink(file, link);
            dropped.push_back(link);
        } else {
            dropped.push_back(file);
        }
    }
    for (auto _ : state) {
        SurfaceTrayFileReception::Batch batch;
        batch.reserve(dropped.size());
        for (const auto& path : dropped) batch.push_back(SurfaceTrayFileReception::resolve(path));
        benchmark::DoNotOptimize(batch);
    }
    state.SetItemsProcessed(state.iterations() * count);
    tessory::bench::labelFileSystem(state, folder);
}
BENCHMARK(BM_ResolveDroppedFiles)->Arg(100)->Arg(1000);

// Merging a batch of N new files into a tray of N files.
void BM_MergeIntoTray(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto item = [](const std::string& name) {
        return tessory::filetray::SurfaceTrayItem{"file:///f/" + name, name, "doc", std::filesystem::path("/f") / name};
    };
    std::vector<tessory::filetray::SurfaceTrayItem> existing;
    SurfaceTrayFileReception::Batch batch;
    for (int index = 0; index < count; ++index) {
        existing.push_back(item("old-" + std::to_string(index)));
        batch.push_back(item("new-" + std::to_string(index)));
    }
    for (auto _ : state) benchmark::DoNotOptimize(SurfaceTrayFileReception::merge(batch, existing));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MergeIntoTray)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();

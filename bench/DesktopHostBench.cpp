// The desktop host's work that runs while a switch waits or before it acts:
// - the census of the process table (running copies and workers), which runs
//   every 100 ms while a quit waits: target under 10 ms with 500 processes;
// - the file-node generation of an installation of 5,000 nodes, taken before
//   every host step: target under 15 ms;
// - the SHA-256 inspection of a 150 MB file, on a worker thread: target at
//   least 1 GB/s.

#include "BenchSupport.hpp"

#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "CodexAccounts/host/DesktopProcessCensus.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <benchmark/benchmark.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tessory;

// 500 processes of this user besides whatever already runs.
class ProcessCrowd {
public:
    explicit ProcessCrowd(int count) {
        platform::ProcessRequest request;
        request.executable = "/bin/sleep";
        request.arguments = {"600"};
        for (int i = 0; i < count; ++i) processes_.push_back(platform::DetachedProcess::start(request));
    }
    ~ProcessCrowd() {
        for (const auto& process : processes_) ::kill(process->pid(), SIGKILL);
        for (const auto& process : processes_) process->waitForExit(std::chrono::seconds(10));
    }

private:
    std::vector<std::shared_ptr<platform::DetachedProcess>> processes_;
};

void BM_DesktopWorkerCensus(benchmark::State& state) {
    const ProcessCrowd crowd(static_cast<int>(state.range(0)));
    const std::set<std::string> paths{"/opt/ChatGPT/resources/codex-cli/codex"};
    state.counters["processes"] = static_cast<double>(platform::listProcessIds().size());
    for (auto _ : state) benchmark::DoNotOptimize(app::DesktopProcessCensus::bundledCLIWorkers(paths, {}));
}
BENCHMARK(BM_DesktopWorkerCensus)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_DesktopRunningCopies(benchmark::State& state) {
    const ProcessCrowd crowd(static_cast<int>(state.range(0)));
    const std::set<std::string> executables{"/opt/ChatGPT/ChatGPT"};
    for (auto _ : state) benchmark::DoNotOptimize(app::DesktopProcessCensus::runningCopies(executables));
}
BENCHMARK(BM_DesktopRunningCopies)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_DesktopGenerationWalk(benchmark::State& state) {
    const auto root = std::filesystem::canonical(bench::scratchFolder("desktop-generation")) / "app";
    // 5,000 nodes: the root, 49 folders of 100 files and one more folder level.
    std::filesystem::create_directories(root);
    std::size_t nodes = 1;
    for (int folder = 0; nodes < 5000; ++folder) {
        const auto path = root / ("folder-" + std::to_string(folder));
        std::filesystem::create_directories(path);
        ++nodes;
        for (int file = 0; file < 100 && nodes < 5000; ++file, ++nodes) {
            std::ofstream(path / ("file-" + std::to_string(file))) << file;
        }
    }
    std::size_t walked = 0;
    for (auto _ : state) walked = app::DesktopBundleQualification::generation(root).size();
    state.counters["nodes"] = static_cast<double>(walked);
    state.SetLabel(bench::fileSystemOf(root));
}
BENCHMARK(BM_DesktopGenerationWalk)->Unit(benchmark::kMillisecond);

void BM_DesktopInspectionDigest(benchmark::State& state) {
    const auto file = bench::scratchFolder("desktop-digest") / "app.asar";
    constexpr std::size_t kSize = 150 * 1000 * 1000;
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::size_t written = 0; written < kSize; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), kSize - written)));
        }
    }
    for (auto _ : state) {
        std::string digest;
        // Off the calling (main) thread, as the inspection runs.
        std::thread worker([&] { digest = app::DesktopBundleQualification::fileDigest(file); });
        worker.join();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.SetLabel(bench::fileSystemOf(file));
}
BENCHMARK(BM_DesktopInspectionDigest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

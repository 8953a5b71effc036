// What the application's own account adds to the start: the stack built
// (device identifier, client, vault over the owner-only keychain files,
// controller) and the restore of an empty vault, which sends nothing. The
// counter "libcurl" is 1 when the HTTP library was loaded by then: it must
// stay 0, as the library loads with the first request only.

#include "Surface/application/StableUserAccountEnvironment.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace tessory;

bool libcurlLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libcurl") != std::string::npos) return true;
    }
    return false;
}

void BM_OwnAccountStartWithNoStoredSession(benchmark::State& state) {
    const auto home = bench::scratchFolder("tessory-own-account-start-bench");
    const auto data = home / "share";
    std::filesystem::create_directories(data);
    ::chmod(data.c_str(), 0700);
    const platform::UserFolderEnvironment folders{
        .home = home.string(), .xdgDataHome = data.string(), .xdgConfigHome = (home / "config").string()};
    const auto keychain = std::make_shared<platform::KeychainFileBackend>(data / "tessory-keychain");
    const app::StableUserAccountEnvironment::Inputs inputs{
        .developmentService = app::UserAccountServiceEndpoint{"https://127.0.0.1:9", std::nullopt},
        .folders = folders,
        .keychain = [&] { return keychain; }};
    for (auto _ : state) {
        auto controller = app::StableUserAccountEnvironment::makeController(inputs);
        controller->restore();
        benchmark::DoNotOptimize(controller->state());
    }
    state.counters["libcurl"] = libcurlLoaded() ? 1 : 0;
    bench::labelFileSystem(state, data);
}
BENCHMARK(BM_OwnAccountStartWithNoStoredSession)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();

// What a user-defaults read costs: with the file unchanged (the identity check
// answers from memory) and when every read parses the file again (a fresh
// object each time), for small and large suites.

#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using tessory::platform::UserDefaults;
using tessory::platform::UserDefaultsValue;

std::filesystem::path benchFolder(std::int64_t keys) {
    static const std::filesystem::path base = tessory::bench::scratchFolder("tessory-bench-defaults");
    const auto folder = base / std::to_string(keys);
    if (!std::filesystem::exists(folder)) {
        UserDefaults defaults(folder, "bench.suite");
        for (std::int64_t index = 0; index < keys; ++index) {
            defaults.set("key." + std::to_string(index),
                         UserDefaultsValue::string("value number " + std::to_string(index)));
        }
    }
    return folder;
}

void BM_ReadUnchangedFile(benchmark::State& state) {
    UserDefaults defaults(benchFolder(state.range(0)), "bench.suite");
    for (auto _ : state) benchmark::DoNotOptimize(defaults.string("key.0"));
    tessory::bench::labelFileSystem(state, benchFolder(state.range(0)));
}
BENCHMARK(BM_ReadUnchangedFile)->Arg(10)->Arg(200);

void BM_ReadParsingTheFileEachTime(benchmark::State& state) {
    const auto folder = benchFolder(state.range(0));
    for (auto _ : state) {
        UserDefaults defaults(folder, "bench.suite");
        benchmark::DoNotOptimize(defaults.string("key.0"));
    }
    tessory::bench::labelFileSystem(state, folder);
}
BENCHMARK(BM_ReadParsingTheFileEachTime)->Arg(10)->Arg(200);

void BM_Write(benchmark::State& state) {
    UserDefaults defaults(benchFolder(state.range(0)), "bench.suite");
    std::int64_t counter = 0;
    for (auto _ : state) defaults.set("counter", UserDefaultsValue::integer(++counter));
    tessory::bench::labelFileSystem(state, benchFolder(state.range(0)));
}
BENCHMARK(BM_Write)->Arg(10)->Arg(200);

} // namespace

BENCHMARK_MAIN();

// Validating the resource bundles the application ships, as found beside
// this executable in its build tree: the host companion's fifteen files
// (each opened without following links, read within its bound, hashed and
// screened) and the project kit's eighteen (hashed against the manifest).

#include "CollaborationHostCompanion/bundle/HostCompanionResources.hpp"
#include "CollaborationProjectKit/verifier/CollaborationProjectKitResourceVerifier.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_HostCompanionBundleValidation(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessory::hostcompanion::HostCompanionResources::validateBundle());
    }
}
BENCHMARK(BM_HostCompanionBundleValidation)->Unit(benchmark::kMicrosecond);

void BM_ProjectKitManifestLoadAndVerify(benchmark::State& state) {
    using namespace tessory::collaboration;
    for (auto _ : state) {
        const auto manifest = CollaborationProjectKitResources::loadManifest();
        benchmark::DoNotOptimize(CollaborationProjectKitResourceVerifier::validateIncludedResources(manifest));
    }
}
BENCHMARK(BM_ProjectKitManifestLoadAndVerify)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

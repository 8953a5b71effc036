// Read-only host discovery at its bounds: six candidates of 64 KiB each, all
// read and five parsed (two foreign hosts before the official one; a plugin
// manifest whose version is dropped, then the one kept, then one only read),
// from the page cache.
// Target: one discovery under 5 ms.

#include "BenchSupport.hpp"

#include "TessoryCodexIntegration/discovery/CodexReadOnlyDiscovery.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace tessory {
namespace {

using namespace codexintegration;
namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 65'536;

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// An XML information list padded with one long string to exactly the size.
std::string infoPlist(const std::string& identifier) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>CFBundleIdentifier</key>\n\t<string>" +
        identifier +
        "</string>\n\t<key>CFBundleShortVersionString</key>\n\t<string>1.2025.7</string>\n"
        "\t<key>Padding</key>\n\t<string>";
    const std::string tail = "</string>\n</dict>\n</plist>\n";
    return head + std::string(kFileBytes - head.size() - tail.size(), 'p') + tail;
}

std::string pluginManifest(const std::string& version) {
    const std::string head = R"({"name":"codex-veltrane","version":")" + version + R"(","padding":")";
    const std::string tail = "\"}";
    return head + std::string(kFileBytes - head.size() - tail.size(), 'p') + tail;
}

void BM_DiscoveryOverSixCandidatesOf64KiB(benchmark::State& state) {
    const auto root = bench::scratchFolder("codex-discovery");
    std::vector<CodexMetadataCandidate> candidates;
    const std::pair<const char*, std::string> hosts[] = {
        {"A.app", "com.example.a"}, {"B.app", "com.example.b"}, {"Codex.app", "var.erizoz.avodu"}};
    for (const auto& [bundle, identifier] : hosts) {
        writeFile(root / bundle / "Contents/Info.plist", infoPlist(identifier));
        candidates.emplace_back(CodexMetadataCandidateKind::hostBundleInfo, root / bundle, "Contents/Info.plist");
    }
    const std::pair<const char*, std::string> plugins[] = {{"p1", "0/2/7"}, {"p2", "0.2.7"}, {"p3", "0.2.8"}};
    for (const auto& [folder, version] : plugins) {
        writeFile(root / folder / "plugin.json", pluginManifest(version));
        candidates.emplace_back(CodexMetadataCandidateKind::pluginManifest, root / folder, "plugin.json");
    }
    const CodexReadOnlyDiscovery discovery(candidates, std::make_shared<CodexBoundedFileMetadataReader>(),
                                           [] { return foundation::FoundationDate{}; });
    const auto check = discovery.discover();
    if (check.hostBundleIdentifier() != "var.erizoz.avodu" || check.observedPluginVersion() != "0.2.7" ||
        check.discoveryDegraded()) {
        state.SkipWithError("the fixture does not discover as intended");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(discovery.discover());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes * candidates.size()));
    state.SetLabel(bench::fileSystemOf(root));
}
BENCHMARK(BM_DiscoveryOverSixCandidatesOf64KiB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessory

BENCHMARK_MAIN();

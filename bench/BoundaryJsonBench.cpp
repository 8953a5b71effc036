// The boundary's strict parser next to nlohmann::json::parse on the same 1 MiB
// document of the boundary's shape (an array of envelope documents with varied
// channels and roots), and the codec on one envelope.

#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"
#include "TessoryAppBoundary/codec/TessoryBoundaryCodec.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace tessory::boundary;

// Both parser benchmarks read one cached text, built by whichever runs first, so their throughput
// figures compare the same bytes. Each benchmark prepares its input before its timed loop, which
// leaves building and encoding out of the measured time.
constexpr std::size_t kDocumentBytes = 1 << 20;

const std::string& boundaryShapedDocument() {
    static const std::string document = [] {
        std::string text = "[";
        // The size is checked before an envelope is added, so the last one may carry the text past
        // kDocumentBytes, and the closing bracket adds one more byte.
        for (std::size_t index = 0; text.size() < kDocumentBytes; ++index) {
            const auto channel = allIdentityChannels[index % allIdentityChannels.size()];
            std::vector<std::string> components = {"fixture", "projection-" + std::to_string(index)};
            // Roots have two to seven components: index 8 gives 8 % 6 = 2, so part_0 and part_1
            // follow the first two.
            for (std::size_t extra = 0; extra < index % 6; ++extra)
                components.push_back("part_" + std::to_string(extra));
            // Index 0 takes no comma; indexes 4, 8 and so on also put whitespace between elements
            // for the parsers to skip.
            if (index > 0) text += index % 4 == 0 ? ",\n  " : ",";
            text += TessoryBoundaryCodec::encode(TessoryBoundaryEnvelope(channel, SyntheticRoot(components)));
        }
        text += "]";
        return text;
    }();
    return document;
}

void BM_StrictJSONParser(benchmark::State& state) {
    const auto& document = boundaryShapedDocument();
    for (auto _ : state) {
        // The value dies at the end of each pass, so freeing it is timed too.
        auto value = StrictJSONParser::parseDocument(document);
        benchmark::DoNotOptimize(value);
    }
    // Uses the text's real size, not the kDocumentBytes threshold.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    const auto& document = boundaryShapedDocument();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(document);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_CodecDecodeOneEnvelope(benchmark::State& state) {
    const std::string bytes = TessoryBoundaryCodec::encode(
        TessoryBoundaryEnvelope(TessoryIdentityChannel::stable, SyntheticRoot::projectionFixture()));
    for (auto _ : state) {
        auto envelope = TessoryBoundaryCodec::decode(bytes);
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(BM_StrictJSONParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecodeOneEnvelope)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// Reading a hostile response head at its bound (64 KiB of lines): one name
// repeated on every line, a distinct name on every line, and one field folded
// over every line, each the costliest shape for merging, finding and
// continuing a field. A head past the bound is read only to the bound.
// Target: at most 10 ms a head in a Release build, the slowest shape
// included; a mean over it ends the benchmark with an error, and the slowest
// single read is kept as "slowest_ms".

#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using tessory::platform::HttpResponseHead;

enum class Shape { repeatedName, distinctNames, foldedField };

// The head's lines, as libcurl hands them over, up to `bytes` in all.
std::vector<std::string> hostileHead(Shape shape, std::size_t bytes) {
    std::vector<std::string> lines{"HTTP/1.1 200 OK\r\n"};
    if (shape == Shape::foldedField) lines.push_back("Authorization: Bearer a\r\n");
    std::size_t used = lines.front().size() + (lines.size() > 1 ? lines.back().size() : 0);
    for (std::size_t number = 0;; ++number) {
        std::string line = shape == Shape::repeatedName ? "Set-Cookie: a\r\n"
            : shape == Shape::distinctNames             ? "X-" + std::to_string(number) + ": a\r\n"
                                                        : " a\r\n";
        if (used + line.size() + 2 > bytes) break;
        used += line.size();
        lines.push_back(std::move(line));
    }
    lines.push_back("\r\n");
    return lines;
}

void readHead(benchmark::State& state, Shape shape, std::size_t bytes) {
    const auto lines = hostileHead(shape, bytes);
    std::size_t taken = 0;
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest{};
    Clock::duration all{};
    for (auto _ : state) {
        const auto begun = Clock::now();
        HttpResponseHead head;
        for (const auto& line : lines) {
            if (head.take(line) == HttpResponseHead::Line::tooLarge) break;
        }
        taken = head.headers().size();
        benchmark::DoNotOptimize(taken);
        const auto took = Clock::now() - begun;
        slowest = std::max(slowest, took);
        all += took;
    }
    const auto milliseconds = [](Clock::duration span) {
        return std::chrono::duration<double, std::milli>(span).count();
    };
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["slowest_ms"] = milliseconds(slowest);
    if (state.iterations() > 0 && milliseconds(all) / static_cast<double>(state.iterations()) > 10.0) {
        state.SkipWithError("a head took more than 10 ms on average");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::min(bytes, HttpResponseHead::kMaximumBytes)));
}

void BM_HeadAtItsBound_RepeatedName(benchmark::State& state) {
    readHead(state, Shape::repeatedName, HttpResponseHead::kMaximumBytes);
}
void BM_HeadAtItsBound_DistinctNames(benchmark::State& state) {
    readHead(state, Shape::distinctNames, HttpResponseHead::kMaximumBytes);
}
void BM_HeadAtItsBound_FoldedField(benchmark::State& state) {
    readHead(state, Shape::foldedField, HttpResponseHead::kMaximumBytes);
}
// About 290 KB sent: read to the bound, then refused.
void BM_HeadPastItsBound_DistinctNames(benchmark::State& state) {
    readHead(state, Shape::distinctNames, 290 * 1024);
}

BENCHMARK(BM_HeadAtItsBound_RepeatedName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadAtItsBound_DistinctNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadAtItsBound_FoldedField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadPastItsBound_DistinctNames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

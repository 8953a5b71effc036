// What a text lookup costs on the redraw path: an English text from a Chinese
// key (short and long keys), Chinese passing through, the language following
// the system, a text that misses the table and falls to the patterns, and a
// text one of the patterns rewrites. The "allocations" counter is the number
// of heap allocations per lookup (0 on the hit path).

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations{0};
} // namespace

// Kept out of line: inlined into a caller, GCC would pair the free() with the
// operator new it sees there and warn of a mismatch that is not one.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using tessory::product::ProductLanguage;
using tessory::product::ProductStrings;

void lookup(benchmark::State& state, std::string_view source, ProductLanguage language) {
    benchmark::DoNotOptimize(ProductStrings::text(source, language)); // builds the table outside the timing
    const auto before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        auto text = ProductStrings::text(source, language);
        benchmark::DoNotOptimize(text.view().data());
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(allocations.load(std::memory_order_relaxed) - before), benchmark::Counter::kAvgIterations);
}

void BM_EnglishShortKey(benchmark::State& state) { lookup(state, "保存", ProductLanguage::english); }
BENCHMARK(BM_EnglishShortKey);

void BM_EnglishLongKey(benchmark::State& state) {
    lookup(state,
           "自动完成客户端退出确认需要 Tessory 的辅助功能权限；未请求退出或替换登录。请在系统设置中授权后重新切换。",
           ProductLanguage::english);
}
BENCHMARK(BM_EnglishLongKey);

void BM_EnglishEveryRow(benchmark::State& state) {
    const auto rows = tessory::product::productStringRows();
    benchmark::DoNotOptimize(ProductStrings::text(rows[0].chinese, ProductLanguage::english));
    const auto before = allocations.load(std::memory_order_relaxed);
    std::size_t index = 0;
    for (auto _ : state) {
        auto text = ProductStrings::text(rows[index].chinese, ProductLanguage::english);
        benchmark::DoNotOptimize(text.view().data());
        index = index + 1 == rows.size() ? 0 : index + 1;
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(allocations.load(std::memory_order_relaxed) - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EnglishEveryRow);

void BM_ChinesePassThrough(benchmark::State& state) { lookup(state, "保存", ProductLanguage::simplifiedChinese); }
BENCHMARK(BM_ChinesePassThrough);

void BM_SystemLanguage(benchmark::State& state) { lookup(state, "保存", ProductLanguage::system); }
BENCHMARK(BM_SystemLanguage);

void BM_EnglishMissFallsToPatterns(benchmark::State& state) {
    lookup(state, "这一句不在表里", ProductLanguage::english);
}
BENCHMARK(BM_EnglishMissFallsToPatterns);

void BM_EnglishPatternRewrite(benchmark::State& state) {
    lookup(state, "额度上次更新 03-15 14:05", ProductLanguage::english);
}
BENCHMARK(BM_EnglishPatternRewrite);

} // namespace

BENCHMARK_MAIN();

// The clipboard history database: appending one item (a full write
// transaction with its flushes), and one search page over 10,000 and 100,000
// stored items, the call a keystroke in the history search makes. Every
// search decrypts and checks every row, so its time grows with the history.
//
// Appends are measured on the disk of $TMPDIR (or /tmp), where
// synchronous=EXTRA pays real flushes, and on /dev/shm, where they cost only
// the work of the store. Search fixtures are built on /dev/shm when it exists
// (a memory file system: the build is quick and the pages are in memory, as
// they are after the first search on any disk).

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"

#include "BenchSupport.hpp"
#include "ClipboardBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tessory::storage::ClipboardHistoryKeyCustody;
using tessory::storage::ClipboardHistoryStore;
using tessory::storage::PersistenceProtectionKeyContext;
using tessory::storage::PersistenceProtectionKeyReference;

using BenchCustody = tessory::bench::FixedKeyCustody;
constexpr auto yes = tessory::bench::permitAlways;

std::filesystem::path makeFolder(bool memory) {
    return tessory::bench::scratchFolder("tessory-clipboard-bench", memory) / "history";
}

// Clipboard-like texts: words, some code, some links, 10 to 400 bytes.
std::string sampleText(std::mt19937& random) {
    static const char* const kWords[] = {
        "the",      "meeting", "notes",   "deploy", "function", "return", "value",  "https://example.com/docs/",
        "token",    "invoice", "address", "budget", "release",  "draft",  "review", "customer",
        "schedule", "error"};
    std::uniform_int_distribution<int> length(2, 60);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::string text;
    const int words = length(random);
    for (int index = 0; index < words; ++index) {
        if (!text.empty()) text += ' ';
        text += kWords[word(random)];
        if (index % 7 == 3) text += std::to_string(random() % 10'000);
    }
    return text;
}

struct Fixture {
    std::filesystem::path folder;
    std::unique_ptr<ClipboardHistoryStore> store;
};

// One database per size, built once per process.
ClipboardHistoryStore& storeWith(std::int64_t items) {
    static std::map<std::int64_t, Fixture> fixtures;
    auto& fixture = fixtures[items];
    if (!fixture.store) {
        fixture.folder = makeFolder(true);
        fixture.store = std::make_unique<ClipboardHistoryStore>(fixture.folder, std::make_shared<BenchCustody>(),
                                                                std::int64_t{1} << 40);
        fixture.store->open(true, yes, yes);
        std::mt19937 random(7);
        for (std::int64_t index = 0; index < items; ++index) {
            fixture.store->append(sampleText(random),
                                  std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + index)),
                                  yes, yes);
        }
    }
    return *fixture.store;
}

void appendBenchmark(benchmark::State& state, bool memory) {
    const auto folder = makeFolder(memory);
    ClipboardHistoryStore store(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 40);
    store.open(true, yes, yes);
    std::mt19937 random(11);
    for (auto _ : state) {
        store.append(sampleText(random), std::chrono::system_clock::now(), yes, yes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    tessory::bench::labelFileSystem(state, folder);
}

void BM_AppendOnDisk(benchmark::State& state) { appendBenchmark(state, false); }
void BM_AppendInMemoryFileSystem(benchmark::State& state) { appendBenchmark(state, true); }

// state.range(0): stored items; range(1): 0 empty query (the first page of
// the history), 1 a common word, 2 a query that matches nothing, 3 the second
// page of a common word (with a cursor).
void BM_SearchPage(benchmark::State& state) {
    auto& store = storeWith(state.range(0));
    static const char* const kQueries[] = {"", "deploy", "zebra crossing", "deploy"};
    const std::string query = kQueries[state.range(1)];
    std::optional<tessory::foundation::ClipboardHistoryPreview> cursor;
    if (state.range(1) == 3) {
        cursor = store.search(query, std::nullopt, false, std::nullopt, 40, true, yes).previews.back();
    }
    for (auto _ : state) {
        auto page = store.search(query, std::nullopt, false, cursor, 40, true, yes);
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_AppendOnDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendInMemoryFileSystem)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchPage)
    ->ArgsProduct({{10'000, 100'000}, {0, 1, 2, 3}})
    ->ArgNames({"items", "query"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

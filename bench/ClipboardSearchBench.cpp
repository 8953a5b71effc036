// The clipboard history search as a keystroke makes it, at 100,000 and
// 200,000 stored items of 200 B to 4 KB, over the in-memory index (the first
// search after the store opens builds it; that build is measured once on its
// own, and so is the first search with a query, which finds the texts'
// common words marked by the build): the 95th percentile of one page, per query, on a quiet machine and
// with every processor this process may run on kept busy by threads of the
// benchmark's own (run it under `taskset -c 0,1` for two cores); and the
// index's memory beside the size of the texts it covers. And what one
// capture costs the home tile at 10,000 items: append, reload the home page,
// count the items.
//
// And a large history of 1,000,000 such items (set TESSORY_BENCH_LARGE_HISTORY
// to a private folder to keep its database between runs: the fill takes
// minutes): the index's build from the rows on a fresh open, its CPU and wall
// time; the search p95 per query; the process's RSS at rest (the history page
// closed, no search running); and the index brought back for the next search.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"

#include "BenchSupport.hpp"
#include "ClipboardBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

using tessory::storage::ClipboardHistoryKeyCustody;
using tessory::storage::ClipboardHistoryStore;
using tessory::storage::PersistenceProtectionKeyContext;
using tessory::storage::PersistenceProtectionKeyReference;
using Clock = std::chrono::steady_clock;

using BenchCustody = tessory::bench::FixedKeyCustody;
constexpr auto yes = tessory::bench::permitAlways;
constexpr auto sampleText = tessory::bench::sampleClipboardText;

struct Fixture {
    std::unique_ptr<ClipboardHistoryStore> store;
    double buildMilliseconds = 0;
    double firstQueryMilliseconds = 0;
};

Fixture& storeWith(std::int64_t items) {
    static std::map<std::int64_t, Fixture> fixtures;
    auto& fixture = fixtures[items];
    if (!fixture.store) {
        const auto folder = tessory::bench::scratchFolder("tessory-clipboard-search", true) / "history";
        fixture.store = std::make_unique<ClipboardHistoryStore>(folder, std::make_shared<BenchCustody>(),
                                                                std::int64_t{1} << 40);
        fixture.store->open(true, yes, yes);
        std::mt19937 random(7);
        for (std::int64_t index = 0; index < items; ++index) {
            fixture.store->append(sampleText(random),
                                  std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + index)),
                                  yes, yes);
        }
        // Reopened, so the first search builds the index from the rows.
        fixture.store->close();
        fixture.store->open(false, yes, yes);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(fixture.store->search("", std::nullopt, false, std::nullopt, 80, false, yes));
        fixture.buildMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The first search with a query: the build has marked the common words.
        const auto first = Clock::now();
        benchmark::DoNotOptimize(fixture.store->search("zebra crossing", std::nullopt, false, std::nullopt, 80, false, yes));
        fixture.firstQueryMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
    }
    return fixture;
}

// Threads that keep every processor of this process's affinity busy while
// they live, at the benchmark's own priority.
class ProcessorLoad {
public:
    explicit ProcessorLoad(bool on) {
        if (!on) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        const int processors = ::sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
        for (int index = 0; index < processors; ++index) {
            threads_.emplace_back([this] {
                std::uint64_t spin = 1;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin * 6364136223846793005u + 1;
                benchmark::DoNotOptimize(spin);
            });
        }
        // Let each start spinning before anything is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ProcessorLoad() {
        stop_.store(true);
        for (auto& thread : threads_) thread.join();
    }
    ProcessorLoad(const ProcessorLoad&) = delete;
    ProcessorLoad& operator=(const ProcessorLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples.at(index);
}

// range(0): items; range(1): 0 empty query, 1 a common word, 2 no match,
// 3 the second page of a common word, 4 an accented word typed without its
// accent (found only in the accented tenth), 5 a single letter; range(2): 1
// with every processor busy.
void BM_SearchPageP95(benchmark::State& state) {
    auto& fixture = storeWith(state.range(0));
    auto& store = *fixture.store;
    static const char* const kQueries[] = {"", "deploy", "zebra crossing", "deploy", "resume", "e"};
    const std::string query = kQueries[state.range(1)];
    std::optional<tessory::foundation::ClipboardHistoryPreview> cursor;
    if (state.range(1) == 3) {
        cursor = store.search(query, std::nullopt, false, std::nullopt, 80, true, yes).previews.back();
    }
    std::vector<double> samples;
    const ProcessorLoad load(state.range(2) != 0);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto page = store.search(query, std::nullopt, false, cursor, 80, true, yes);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(page);
    }
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["index_build_ms"] = fixture.buildMilliseconds;
    state.counters["first_query_ms"] = fixture.firstQueryMilliseconds;
    state.counters["index_MiB"] = static_cast<double>(store.searchIndexBytes()) / (1 << 20);
    state.counters["index_bytes_per_item"] =
        static_cast<double>(store.searchIndexBytes()) / static_cast<double>(state.range(0));
    state.counters["texts_MiB"] = static_cast<double>(store.usedBytes(yes, yes)) / (1 << 20);
}

// One capture as the home tile sees it: append, the home page (80 newest,
// no filter), the saved count.
void captureBenchmark(benchmark::State& state, bool memory) {
    const auto folder = tessory::bench::scratchFolder("tessory-clipboard-capture", memory) / "history";
    ClipboardHistoryStore store(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 40);
    store.open(true, yes, yes);
    std::mt19937 random(11);
    for (int index = 0; index < 10'000; ++index) store.append(sampleText(random), std::chrono::system_clock::now(), yes, yes);
    benchmark::DoNotOptimize(store.search("", std::nullopt, false, std::nullopt, 80, false, yes));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        store.append(sampleText(random), std::chrono::system_clock::now(), yes, yes);
        auto home = store.search("", std::nullopt, false, std::nullopt, 80, false, yes);
        auto count = store.itemCount(yes);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(home);
        benchmark::DoNotOptimize(count);
    }
    state.counters["p95_ms"] = percentile(samples, 0.95);
    tessory::bench::labelFileSystem(state, folder);
}

void BM_CaptureHomeReloadSavedCountOnDisk(benchmark::State& state) { captureBenchmark(state, false); }
void BM_CaptureHomeReloadSavedCountInMemoryFileSystem(benchmark::State& state) { captureBenchmark(state, true); }

// The process's resident memory and the CPU time all its threads used.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// User and system time apart: the system's share (pages the index's memory
// faults in, the database's reads) varies with the machine's state.
struct CpuSeconds {
    double user = 0;
    double system = 0;
};

CpuSeconds processCpuTimes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// The folder of the large history: kept when named, else a scratch one.
std::filesystem::path largeHistoryFolder() {
    if (const char* kept = std::getenv("TESSORY_BENCH_LARGE_HISTORY"); kept != nullptr && *kept != '\0') {
        std::filesystem::create_directories(kept);
        ::chmod(kept, 0700);
        return kept;
    }
    return tessory::bench::scratchFolder("tessory-clipboard-large", true) / "history";
}

// Fills the folder's history to `items` when it holds fewer (by this
// process's own store, which is then closed).
void fillLargeHistory(const std::filesystem::path& folder, std::int64_t items) {
    ClipboardHistoryStore store(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 42);
    store.open(true, yes, yes);
    const auto held = store.itemCount(yes);
    if (held > items) std::abort();
    if (held == items) return;
    // A fill cut short goes on where it stopped, with the same texts.
    std::mt19937 random(7);
    for (std::int64_t index = 0; index < held; ++index) benchmark::DoNotOptimize(sampleText(random));
    for (std::int64_t index = held; index < items; ++index) {
        store.append(sampleText(random),
                     std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + index)), yes, yes);
    }
}

// The system's load average over the last minute.
double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return load;
}

// The system's counts of allocations that waited on reclaim or compaction,
// and of large pages it could not give: what makes a start's system time vary.
double memoryStalls() {
    std::ifstream file("/proc/vmstat");
    std::string name;
    double value = 0;
    double total = 0;
    while (file >> name >> value) {
        if (name.rfind("allocstall_", 0) == 0 || name == "compact_stall" || name == "thp_fault_fallback") total += value;
    }
    return total;
}

// The bytes this process has had read from storage rather than from the
// page cache: a start whose copy was pushed out of memory reads it again.
double storageReadMiB() {
    std::ifstream file("/proc/self/io");
    std::string name;
    double value = 0;
    while (file >> name >> value) {
        if (name == "read_bytes:") return value / (1 << 20);
    }
    return -1;
}

struct Timed {
    double wallMilliseconds = 0;
    double cpuSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
};

template <class Body>
Timed timed(Body body) {
    const auto cpu = processCpuTimes();
    const auto start = Clock::now();
    body();
    const auto wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const auto after = processCpuTimes();
    return {wall, after.user + after.system - cpu.user - cpu.system, after.user - cpu.user, after.system - cpu.system};
}

// range(0): items. One iteration: the figures are the counters.
void BM_LargeHistory(benchmark::State& state) {
    const auto items = state.range(0);
    const auto folder = largeHistoryFolder();
    fillLargeHistory(folder, items);
    static const char* const kQueries[] = {"", "deploy", "zebra crossing", "resume", "e"};
    for (auto _ : state) {
        const double openedMiB = residentMiB();
        // A build from the rows: no copy from an earlier run.
        std::filesystem::remove(folder / "history.search-index");
        ClipboardHistoryStore store(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 42);
        store.open(false, yes, yes);
        // The first search builds the index from the rows.
        const auto build = timed([&] {
            benchmark::DoNotOptimize(store.search("", std::nullopt, false, std::nullopt, 80, true, yes));
        });
        state.counters["build_wall_ms"] = build.wallMilliseconds;
        state.counters["build_cpu_s"] = build.cpuSeconds;
        state.counters["build_user_cpu_s"] = build.userSeconds;
        state.counters["build_system_cpu_s"] = build.systemSeconds;
        state.counters["index_bytes_per_item"] =
            static_cast<double>(store.searchIndexBytes()) / static_cast<double>(items);
        state.counters["open_rss_MiB"] = residentMiB();
        for (std::size_t query = 0; query < std::size(kQueries); ++query) {
            std::vector<double> samples;
            for (int round = 0; round < 40; ++round) {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(store.search(kQueries[query], std::nullopt, false, std::nullopt, 80, true, yes));
                samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            state.counters["p95_ms_q" + std::to_string(query)] = percentile(samples, 0.95);
        }
        // At rest: the page closed, no search running; the index is let go
        // (written to its sealed copy first).
        const auto release = timed([&] { store.releaseSearchIndex(); });
        state.counters["release_wall_ms"] = release.wallMilliseconds;
        state.counters["release_cpu_s"] = release.cpuSeconds;
        state.counters["rest_rss_MiB"] = residentMiB();
        state.counters["before_open_rss_MiB"] = openedMiB;
        // The next opening's first search brings the index back: at once
        // for its newest texts within the slice the service gives it, the
        // rest in steps as the service's background build takes them.
        double firstPageMilliseconds = 0;
        const auto back = timed([&] {
            const auto first = Clock::now();
            benchmark::DoNotOptimize(store.search("deploy", std::nullopt, false, std::nullopt, 80, true, yes, yes,
                                                  std::chrono::milliseconds(50)));
            firstPageMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
            while (!store.extendSearchIndex(yes)) {
            }
        });
        state.counters["back_first_page_ms"] = firstPageMilliseconds;
        state.counters["back_wall_ms"] = back.wallMilliseconds;
        state.counters["back_cpu_s"] = back.cpuSeconds;
        state.counters["back_p95_ms_q1"] = [&] {
            std::vector<double> samples;
            for (int round = 0; round < 40; ++round) {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(store.search("deploy", std::nullopt, false, std::nullopt, 80, true, yes));
                samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            return percentile(samples, 0.95);
        }();
        state.counters["back_complete"] = store.searchIndexComplete() ? 1 : 0;
        store.close();
        // The next start's first search, from the copy the close kept.
        ClipboardHistoryStore next(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 42);
        next.open(false, yes, yes);
        const auto start = timed([&] {
            benchmark::DoNotOptimize(next.search("deploy", std::nullopt, false, std::nullopt, 80, true, yes, yes,
                                                 std::chrono::milliseconds(50)));
            while (!next.extendSearchIndex(yes)) {
            }
        });
        state.counters["start_wall_ms"] = start.wallMilliseconds;
        state.counters["start_cpu_s"] = start.cpuSeconds;
        next.releaseSearchIndex();
    }
}

// The large history's starts from its sealed copy, `kStarts` of them one
// after another, each a store opened afresh whose first search brings the
// index back whole; then a delete while the index rests, and the start after
// it. The figures are each start's user and system CPU seconds, wall time,
// resident memory with the index held, the 1-minute load before it, the
// system's memory stalls during it and what it read from storage; the fewest, median and most CPU seconds;
// the resident memory at rest; and whether the start after the delete read
// the copy rather than the rows.
void BM_LargeHistoryStarts(benchmark::State& state) {
    constexpr int kStarts = 7;
    const auto items = state.range(0);
    const auto folder = largeHistoryFolder();
    fillLargeHistory(folder, items);
    const auto openStore = [&] {
        auto store = std::make_unique<ClipboardHistoryStore>(folder, std::make_shared<BenchCustody>(),
                                                             std::int64_t{1} << 42);
        store->open(false, yes, yes);
        return store;
    };
    const auto startOf = [&](ClipboardHistoryStore& store) {
        return timed([&] {
            benchmark::DoNotOptimize(store.search("deploy", std::nullopt, false, std::nullopt, 80, true, yes, yes,
                                                  std::chrono::milliseconds(50)));
            while (!store.extendSearchIndex(yes)) {
            }
        });
    };
    {
        // A copy that stands for the rows, made once when there is none.
        auto store = openStore();
        startOf(*store);
        store->close();
    }
    for (auto _ : state) {
        double fewest = 1e9;
        double most = 0;
        double wallMost = 0;
        std::vector<double> cpus;
        std::vector<double> walls;
        for (int start = 0; start < kStarts; ++start) {
            const auto number = std::to_string(start);
            // The machine's own load before it: a start's system time follows it.
            state.counters["load_1min_" + number] = loadAverage();
            const double stalls = memoryStalls();
            const double storage = storageReadMiB();
            auto store = openStore();
            const auto figure = startOf(*store);
            state.counters["memory_stalls_" + number] = memoryStalls() - stalls;
            state.counters["storage_read_MiB_" + number] = storageReadMiB() - storage;
            state.counters["start_cpu_s_" + number] = figure.cpuSeconds;
            state.counters["start_user_s_" + number] = figure.userSeconds;
            state.counters["start_system_s_" + number] = figure.systemSeconds;
            state.counters["start_wall_ms_" + number] = figure.wallMilliseconds;
            state.counters["start_held_rss_MiB_" + number] = residentMiB();
            cpus.push_back(figure.cpuSeconds);
            walls.push_back(figure.wallMilliseconds);
            fewest = std::min(fewest, figure.cpuSeconds);
            most = std::max(most, figure.cpuSeconds);
            wallMost = std::max(wallMost, figure.wallMilliseconds);
            if (start + 1 == kStarts) {
                state.counters["first_query_ms"] = timed([&] {
                    benchmark::DoNotOptimize(store->search("zebra crossing", std::nullopt, false, std::nullopt, 80,
                                                           true, yes));
                }).wallMilliseconds;
            }
            store->close();
        }
        // The index's memory per item by part, as the last start left it.
        {
            auto store = openStore();
            startOf(*store);
            const auto parts = store->searchIndexBytesByPart();
            const auto perItem = [&](std::size_t bytes) { return static_cast<double>(bytes) / static_cast<double>(items); };
            state.counters["bytes_per_item"] = perItem(store->searchIndexBytes());
            state.counters["bytes_per_item_records"] = perItem(parts.records);
            state.counters["bytes_per_item_signatures"] = perItem(parts.signatures);
            state.counters["bytes_per_item_keys"] = perItem(parts.keys);
            state.counters["bytes_per_item_planes"] = perItem(parts.planes);
            state.counters["bytes_per_item_folded_heads"] = perItem(parts.foldedHeads);
            state.counters["bytes_per_item_folded_rest"] = perItem(parts.foldedRest);
            state.counters["bytes_per_item_expansions"] = perItem(parts.expansions);
            state.counters["bytes_per_item_capitals"] = perItem(parts.capitals);
            state.counters["bytes_per_item_preview_edits"] = perItem(parts.previewEdits);
            state.counters["bytes_per_item_texts"] = perItem(parts.texts);
            state.counters["bytes_per_item_unused"] = perItem(parts.unused);
            store->close();
        }
        state.counters["start_cpu_s_median"] = percentile(cpus, 0.5);
        state.counters["start_wall_ms_median"] = percentile(walls, 0.5);
        state.counters["rest_rss_MiB"] = residentMiB();
        state.counters["start_cpu_s_min"] = fewest;
        state.counters["start_cpu_s_max"] = most;
        state.counters["start_wall_ms_max"] = wallMost;
        // A delete at rest (no search since the open), then the next start.
        auto store = openStore();
        const auto newest = store->search("", std::nullopt, false, std::nullopt, 1, true, yes, yes,
                                          std::chrono::milliseconds(50));
        store->close();
        store = openStore();
        const auto deletion = timed([&] { store->deleteItem(newest.previews.front().id, yes, yes); });
        state.counters["delete_at_rest_cpu_s"] = deletion.cpuSeconds;
        state.counters["delete_at_rest_wall_ms"] = deletion.wallMilliseconds;
        store->close();
        store = openStore();
        const auto after = startOf(*store);
        state.counters["after_delete_start_cpu_s"] = after.cpuSeconds;
        state.counters["after_delete_from_copy"] = store->searchIndexFromCopy() ? 1 : 0;
        // Put back what was deleted, so the history keeps its size for the next run.
        store->append(std::string(newest.previews.front().preview), std::chrono::system_clock::now(), yes, yes);
        store->close();
    }
}

} // namespace

BENCHMARK(BM_LargeHistoryStarts)->Arg(1'000'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeHistory)->Arg(1'000'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPageP95)
    ->ArgsProduct({{100'000, 200'000}, {0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"items", "query", "busy"})
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureHomeReloadSavedCountOnDisk)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureHomeReloadSavedCountInMemoryFileSystem)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

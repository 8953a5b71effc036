// A large clipboard history as the panel opens it: a new clipboard service
// (the application's own, over real queues and a fixture pasteboard) starts
// on a history of 200,000 or 1,000,000 stored items of 200 B to 4 KB, the
// user opens the history page, and the home tile asks for its rows. Every
// read goes through the service's operations with their permits, as the
// application's do. Measured: the time from the start to the page's first
// rows and to the tile's first rows (goal: 1 s on two cores; run it under
// `taskset -c 0,1`), and to the search index covering the whole history,
// built in the background. One iteration per size: the fill is the long part.

#include "ClipboardHistory/service/ClipboardService.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include "BenchSupport.hpp"
#include "ClipboardBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using tessory::clipboard::ClipboardService;
using tessory::storage::ClipboardHistoryKeyCustody;
using tessory::storage::ClipboardHistoryStore;
using tessory::storage::PersistenceProtectionKeyContext;
using tessory::storage::PersistenceProtectionKeyReference;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using BenchCustody = tessory::bench::FixedKeyCustody;
constexpr auto yes = tessory::bench::permitAlways;
constexpr auto sampleText = tessory::bench::sampleClipboardText;

// One filled history per size for the whole process.
std::filesystem::path historyWith(std::int64_t items) {
    static std::map<std::int64_t, std::filesystem::path> folders;
    auto& folder = folders[items];
    if (folder.empty()) {
        folder = tessory::bench::scratchFolder("tessory-clipboard-service", true) / "history";
        ClipboardHistoryStore store(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 42);
        store.open(true, yes, yes);
        std::mt19937 random(7);
        for (std::int64_t index = 0; index < items; ++index) {
            store.append(sampleText(random),
                         std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + index)), yes, yes);
        }
        store.close();
    }
    return folder;
}

struct Queues {
    tessory::platform::ThreadSerialWorkQueue main{"bench.clip.main"};
    tessory::platform::ThreadSerialWorkQueue store{"bench.clip.store"};
    tessory::platform::ThreadSerialWorkQueue notices{"bench.clip.notices"};
    tessory::platform::ThreadSerialWorkQueue metadata{"bench.clip.meta"};
    tessory::platform::ThreadSerialWorkQueue metadataDeadline{"bench.clip.metadead"};
    tessory::platform::ThreadSerialWorkQueue read{"bench.clip.read"};
    tessory::platform::ThreadSerialWorkQueue readDeadline{"bench.clip.readdead"};
};

template <class Body>
auto onMain(tessory::platform::ThreadSerialWorkQueue& main, Body body) {
    std::promise<decltype(body())> done;
    main.async([&] { done.set_value(body()); });
    return done.get_future().get();
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// range(0): items.
void BM_LargeHistoryFirstRows(benchmark::State& state) {
    const auto folder = historyWith(state.range(0));
    for (auto _ : state) {
        ClipboardHistoryStore store(folder, std::make_shared<BenchCustody>(), std::int64_t{1} << 42);
        const auto preferencesFolder = tessory::bench::scratchFolder("tessory-clipboard-service-defaults", true);
        tessory::platform::UserDefaults preferences(preferencesFolder, "tessory.bench");
        preferences.set(ClipboardService::kInitializedKey, tessory::platform::UserDefaultsValue::boolean(true));
        tessory::platform::SystemClock clock;
        tessory::platform::PasteboardFixture pasteboard;
        Queues queues;
        std::unique_ptr<ClipboardService> service;

        const auto start = Clock::now();
        onMain(queues.main, [&] {
            ClipboardService::Closures closures;
            closures.canInteract = [] { return true; };
            closures.sensitiveInteraction = [] { return false; };
            closures.applicationActive = [] { return true; };
            closures.hasKeyWindow = [] { return true; };
            closures.canPreviewHome = [] { return true; };
            service = std::make_unique<ClipboardService>(
                ClipboardService::Collaborators{pasteboard, store, preferences, clock,
                                                {queues.main, queues.store, queues.notices, queues.metadata,
                                                 queues.metadataDeadline, queues.read, queues.readDeadline}},
                closures);
            service->prepareStorage();
            service->openList(true);
            return true;
        });
        double pageMs = -1, homeMs = -1;
        while ((pageMs < 0 || homeMs < 0) && millisecondsSince(start) < 120'000) {
            onMain(queues.main, [&] {
                service->tick();
                service->contextChanged();
                const auto& now = service->state();
                if (pageMs < 0 && now.previewsAvailable && !now.items.empty()) pageMs = millisecondsSince(start);
                if (homeMs < 0 && now.homeAvailable && !now.homeItems.empty()) homeMs = millisecondsSince(start);
                return true;
            });
            std::this_thread::sleep_for(2ms);
        }
        // The whole history indexed by the background build.
        double wholeMs = -1;
        while (wholeMs < 0 && millisecondsSince(start) < 600'000) {
            std::this_thread::sleep_for(20ms);
            if (store.searchIndexComplete()) wholeMs = millisecondsSince(start);
        }
        state.counters["page_first_rows_ms"] = pageMs;
        state.counters["home_first_rows_ms"] = homeMs;
        state.counters["index_whole_ms"] = wholeMs;
        state.counters["index_MiB"] = static_cast<double>(store.searchIndexBytes()) / (1 << 20);
        state.counters["texts_MiB"] = static_cast<double>(store.usedBytes(yes, yes)) / (1 << 20);

        std::promise<void> ended;
        const bool closed = onMain(queues.main, [&] { return service->prepareForTermination([&] { ended.set_value(); }); });
        if (!closed) ended.get_future().wait();
        onMain(queues.main, [&] {
            service.reset();
            return true;
        });
    }
}

} // namespace

BENCHMARK(BM_LargeHistoryFirstRows)->Arg(200'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

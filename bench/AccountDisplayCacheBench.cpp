// The cached card facts at their bound of 128 entries, each with a full set of
// facts, against 128 saved accounts:
//   Restore  judge the stored bytes and select the snapshots that still belong
//            (what the first restoration of saved accounts does);
//   Persist  select the snapshots to write, order them and encode the record
//            (what every write of the cache does before it compares bytes).
// And the same through a user-defaults file in a scratch folder, as the
// controller runs them:
//   DefaultsRestore          read the stored value and restore from it;
//   DefaultsPersistUnchanged a write of the bytes already stored (compared,
//                            not written);
//   DefaultsPersistChanged   a write whose bytes differ each time (the file is
//                            replaced and flushed; the label names the file
//                            system).
// Target: restore and persist of 128 entries each under 5 ms.

#include "BenchSupport.hpp"

#include "AccountController/displaycache/DisplayCacheDefaults.hpp"
#include "AccountController/displaycache/DisplayCacheDecisions.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessory;

platform::Uuid uuid(int number) { return bench::numberedUuid(number); }

struct Fixture {
    std::string currentNamespace = "primary";
    app::SavedAccountsBySeat accounts;
    app::SeatEpochs epochs;
    std::map<std::string, app::WithheldQuotaBinding> withheld;
    std::set<platform::Uuid> erased;
    app::DisplaySnapshotsBySeat snapshots;

    Fixture() {
        for (int number = 0; number < 128; ++number) {
            app::ZudoRerazAccount account;
            account.accountID = "acct-" + std::to_string(number);
            account.userID = "user-" + std::to_string(number);
            account.accessToken = "eyJ" + std::string(1600, 'a');
            account.idToken = "eyJ" + std::string(1200, 'b');
            account.refreshToken = "rt-" + std::to_string(number);
            account.queueBindingID = uuid(number);
            const std::string seat = account.seatID();
            accounts[seat] = account;
            epochs[seat] = 3;
            boundary::CodexAccountFacts facts;
            facts.id = seat;
            facts.name = "Account holder " + std::to_string(number);
            facts.email = "holder" + std::to_string(number) + "@example.com";
            facts.membership = "plus";
            facts.remainingQuota = "42%";
            facts.quotaRefreshCount = 2;
            facts.resetsAt = platform::SwiftDate{800'003'600};
            facts.profileObservedAt = facts.membershipObservedAt = facts.quotaObservedAt =
                platform::SwiftDate{800'000'000.125};
            facts.quotaWindow = "primary";
            snapshots[seat] = {"primary", account.queueBindingID, 3, facts};
        }
    }

    app::DisplayCacheContext context() const { return {currentNamespace, accounts, epochs, withheld, erased}; }
};

bool plausible(const boundary::CodexAccountFacts&) { return true; }

void DisplayCacheRestore(benchmark::State& state) {
    const Fixture fixture;
    const auto entries = app::displayCacheEntriesToWrite(fixture.snapshots, fixture.context(), plausible);
    const std::string stored = *app::encodeDisplayCache(entries);
    for (auto _ : state) {
        const auto reading = app::readStoredDisplayCache(std::string_view(stored));
        auto restored = app::restoredDisplaySnapshots(*reading.cache, fixture.context(), plausible);
        benchmark::DoNotOptimize(restored);
    }
    state.counters["bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(DisplayCacheRestore)->Unit(benchmark::kMillisecond);

void DisplayCachePersist(benchmark::State& state) {
    const Fixture fixture;
    for (auto _ : state) {
        auto bytes =
            app::encodeDisplayCache(app::displayCacheEntriesToWrite(fixture.snapshots, fixture.context(), plausible));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(DisplayCachePersist)->Unit(benchmark::kMillisecond);

struct DefaultsFixture : Fixture {
    std::filesystem::path folder = bench::scratchFolder("display-cache-bench");
    platform::UserDefaults defaults{folder, "tessory-bench"};
    app::DisplayCacheDefaults cache{defaults, "codexAccountDisplayCacheV1"};

    DefaultsFixture() {
        if (!cache.persist(snapshots, context(), plausible)) std::abort();
        if (!defaults.synchronize()) std::abort();
    }
};

void DisplayCacheDefaultsRestore(benchmark::State& state) {
    DefaultsFixture fixture;
    for (auto _ : state) {
        auto restored = fixture.cache.restore(fixture.context(), plausible, false);
        if (!restored || restored->size() != 128) state.SkipWithError("not every entry was restored");
        benchmark::DoNotOptimize(restored);
    }
}
BENCHMARK(DisplayCacheDefaultsRestore)->Unit(benchmark::kMillisecond);

void DisplayCacheDefaultsPersistUnchanged(benchmark::State& state) {
    DefaultsFixture fixture;
    for (auto _ : state) {
        if (fixture.cache.persist(fixture.snapshots, fixture.context(), plausible)) {
            state.SkipWithError("an unchanged cache was written");
        }
    }
}
BENCHMARK(DisplayCacheDefaultsPersistUnchanged)->Unit(benchmark::kMillisecond);

void DisplayCacheDefaultsPersistChanged(benchmark::State& state) {
    DefaultsFixture fixture;
    state.SetLabel(bench::fileSystemOf(fixture.folder));
    auto& quota = fixture.snapshots.begin()->second.facts.remainingQuota;
    int round = 0;
    for (auto _ : state) {
        quota = std::to_string(round++ % 100) + "%";
        if (!fixture.cache.persist(fixture.snapshots, fixture.context(), plausible)) {
            state.SkipWithError("a changed cache was not written");
        }
    }
}
BENCHMARK(DisplayCacheDefaultsPersistChanged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

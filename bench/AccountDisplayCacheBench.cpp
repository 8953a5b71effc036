// The cached card facts at their bound of 128 entries, each with a full set of
// facts, against 128 saved accounts:
//   Restore  judge the stored bytes and select the snapshots that still belong
//            (what the first restoration of saved accounts does);
//   Persist  select the snapshots to write, order them and encode the record
//            (what every write of the cache does before it compares bytes).
// Target: restore and persist of 128 entries each under 5 ms.

#include "BenchSupport.hpp"

#include "AccountController/displaycache/DisplayCacheDecisions.hpp"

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

} // namespace

BENCHMARK_MAIN();

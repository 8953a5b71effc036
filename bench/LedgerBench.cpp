// The import ledger's digests over a full ledger of 128 pending imports, each a
// generation-4 recovery of a rotation with realistic token sizes:
//   DependencyDigestMap  one record digest per import (what the cached-failure
//                        maintenance computes before it removes anything);
//   LedgerDigest         the digest of the whole list in its order;
//   Load                 the keychain store's load() of the same ledger from
//                        the in-memory keychain (decode and validate each).
// Target: a digest of 128 imports well under 20 ms.

#include "BenchSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessory;
using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;
using app::ZudoRerazRecovery430;

platform::Uuid uuid(int number) { return bench::numberedUuid(number); }

ZudoRerazAccount account(int number, const std::string& refreshToken) {
    ZudoRerazAccount account;
    account.accountID = "acct-" + std::to_string(number);
    account.userID = "user-" + std::to_string(number);
    account.name = "Account " + std::to_string(number);
    account.plan = "plus";
    // JSON web tokens of the sizes the service issues.
    account.accessToken = "eyJ" + std::string(1600, 'a' + number % 26);
    account.idToken = "eyJ" + std::string(1200, 'b');
    account.refreshToken = refreshToken;
    account.refreshAt = platform::SwiftDate{800'000'000};
    account.queueBindingID = uuid(0x10000 + number);
    return account;
}

std::vector<ZudoRerazPendingImport> ledger() {
    std::vector<ZudoRerazPendingImport> records;
    for (int number = 0; number < 128; ++number) {
        ZudoRerazRecovery430 recovery;
        recovery.mode = ZudoRerazRecovery430::Mode::refresh;
        recovery.owner = recovery.channel = "tessory.mac.stable";
        recovery.namespace_ = "primary";
        recovery.expected = account(number, "rt_old_" + std::string(40, 'r'));
        recovery.proposed = account(number, "rt_new_" + std::string(40, 'n'));
        recovery.proposed.queueBindingID = uuid(0x20000 + number);
        recovery.operation = {uuid(number), *recovery.proposed.queueBindingID, recovery.expected.accountID,
                              recovery.expected.userID};
        storage::DesktopAccountUpdateSource source;
        source.owner = source.channel = recovery.owner;
        source.configurationGeneration = "generation";
        source.authDigest = std::string(64, 'd');
        recovery.source = source;
        recovery.preparedAt = platform::SwiftDate{787'000'000.0 + number};
        recovery.dispatchArmedAt = platform::SwiftDate{787'000'001.0 + number};
        recovery.stage = ZudoRerazRecovery430::Stage::dispatchArmed;

        ZudoRerazPendingImport pending;
        pending.version = 4;
        pending.id = uuid(number);
        pending.candidate = recovery.expected;
        pending.recovery430 = std::move(recovery);
        records.push_back(std::move(pending));
    }
    return records;
}

void DependencyDigestMap(benchmark::State& state) {
    const auto records = ledger();
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::ZudoRerazCachedFailurePolicy::dependencyDigestMap(records));
    }
}
BENCHMARK(DependencyDigestMap)->Unit(benchmark::kMillisecond);

void LedgerDigest(benchmark::State& state) {
    const auto records = ledger();
    for (auto _ : state) {
        auto list = nlohmann::json::array();
        for (const auto& record : records) list.push_back(record.toJson());
        benchmark::DoNotOptimize(app::ZudoRerazProtectedValue::digest(list));
    }
}
BENCHMARK(LedgerDigest)->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state) {
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    app::ZudoRerazImportStore store(keychain);
    for (const auto& record : ledger()) store.save(record);
    for (auto _ : state) benchmark::DoNotOptimize(store.load());
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

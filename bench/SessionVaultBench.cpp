// A session save of the own account's vault over the owner-only keychain
// files on the scratch disk: the marker raised, the blob replaced, the marker
// lowered, each flushed as its durable order needs; and the read of the next
// start.

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

using namespace tessory::useraccounts;

// The scope is optional because it can only be built in the constructor's body, once the folder it
// names exists.
struct BenchVault {
    std::filesystem::path root;
    std::optional<StableUserAccountStorageScope> scope;
    std::shared_ptr<AtomicProtectedSessionVault> vault;

    BenchVault() : root(tessory::bench::scratchFolder("tessory-session-vault-bench") / "share") {
        // create_directories leaves the mode to the umask, so the folder is narrowed to its owner
        // before the scope and the vault receive its path.
        std::filesystem::create_directories(root);
        ::chmod(root.c_str(), 0700);
        scope.emplace("https://accounts.tessory.test", AccountEnvironment::production(),
                      UserAccountStoragePlacement{.runningBundleIdentifier = "tessory.mac.stable",
                                                  .productionOrigin = "https://accounts.tessory.test",
                                                  .applicationSupportRoot = root});
        // The keychain files go in a folder below the same root, so the file system labelled in
        // the results is the one the saves are written to.
        vault = AtomicProtectedSessionVault::production(
            *scope, std::make_shared<tessory::platform::KeychainFileBackend>(root / "tessory-keychain"));
    }
};

// The idle expiry lies before the absolute one (800,000,000 against 900,000,000), and the
// credential has a fixed 256 characters, so each run saves a session of the same shape.
ProtectedSession benchSession() {
    return {.credential = OpaqueCredential(std::string(256, 't')),
            .environment = AccountEnvironment::production(),
            .absoluteExpiresAt = tessory::platform::SwiftDate{900'000'000.0},
            .idleExpiresAt = tessory::platform::SwiftDate{800'000'000.0}};
}

// The vault is set up once, outside the timed loop. The same session is saved each time, so from
// the second iteration on a save replaces an earlier one.
void BM_SessionSaveWithTheKeychainFiles(benchmark::State& state) {
    BenchVault bench;
    const auto session = benchSession();
    for (auto _ : state) bench.vault->saveSession(session);
    tessory::bench::labelFileSystem(state, bench.root);
}
// A minimum of two seconds gives the mean more saves to rest on, as the time of a flush varies
// with the disk.
BENCHMARK(BM_SessionSaveWithTheKeychainFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SessionReadWithTheKeychainFiles(benchmark::State& state) {
    BenchVault bench;
    // Saved once before the timing starts, so that the loop reads a stored session and not an
    // empty vault.
    bench.vault->saveSession(benchSession());
    for (auto _ : state) benchmark::DoNotOptimize(bench.vault->read());
    tessory::bench::labelFileSystem(state, bench.root);
}
BENCHMARK(BM_SessionReadWithTheKeychainFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

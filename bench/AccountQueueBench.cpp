// The account queue's generation store at 1 and at 1,000 stored generations:
//   Read/Settled        a read on a store that last changed more than two seconds
//                       ago (the normal case): it reuses the verified state, so it
//                       must not grow with the history;
//   Read/FullVerification  the first read of a store object (every document read,
//                       hashed and decoded: grows with the history);
//   CommitAndRead       the application's write (segmented writer);
//   FlatCommit          commit() on a flat store (snapshots read every file twice).
// Stores are laid out by writing the chain's documents directly, so building
// 1,000 generations takes a moment rather than minutes.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using tessory::foundation::AccountQueueGenerationStore;
using tessory::foundation::AccountQueueMember;
using tessory::foundation::AccountQueueMode;
using tessory::foundation::AccountQueueSettings;
using tessory::foundation::AccountQueueSettingsRepository;
namespace generation = tessory::foundation::queue_generation;
using tessory::platform::Bytes;

std::filesystem::path benchDirectory() {
    static const std::filesystem::path directory = tessory::bench::scratchFolder("tessory-queue-bench");
    return directory;
}

Bytes settingsWith(int round) {
    std::vector<AccountQueueMember> members;
    for (int index = 0; index < 8; ++index) {
        char account[65];
        std::snprintf(account, sizeof account, "%064x", round * 16 + index);
        members.emplace_back(account, tessory::platform::Uuid::random());
    }
    return AccountQueueSettingsRepository::encode(
        AccountQueueSettings(std::move(members), AccountQueueMode::automatic));
}

void writeDocument(const std::filesystem::path& folder, const Bytes& document) {
    const auto path = folder / (generation::digest(document) + ".json");
    tessory::platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file || ::write(file.get(), document.data(), document.size()) != static_cast<ssize_t>(document.size())) {
        std::abort();
    }
}

struct Laid {
    std::filesystem::path folder;
    Bytes tipSettings;
};

// A fresh flat store of `count` generations; returns its folder and current settings.
Laid layOut(int count) {
    static int serial = 0;
    const auto folder = benchDirectory() / ("store-" + std::to_string(++serial));
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::optional<std::string> parent;
    Bytes settings;
    for (int index = 0; index < count; ++index) {
        settings = settingsWith(index);
        const auto document = generation::encode(generation::Generation{1, parent, settings});
        writeDocument(folder, document);
        parent = generation::digest(document);
    }
    return {folder, settings};
}

// One settled store per size, shared by the settled reads.
const Laid& settledStore(int count) {
    static std::map<int, Laid> stores;
    auto found = stores.find(count);
    if (found == stores.end()) {
        found = stores.emplace(count, layOut(count)).first;
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    return found->second;
}

void BM_ReadSettled(benchmark::State& state) {
    const auto& laid = settledStore(static_cast<int>(state.range(0)));
    AccountQueueGenerationStore store(laid.folder, AccountQueueGenerationStore::kMaximumGenerationsLimit);
    if (store.read() != laid.tipSettings) state.SkipWithError("unexpected settings");
    for (auto _ : state) benchmark::DoNotOptimize(store.read());
    tessory::bench::labelFileSystem(state, laid.folder);
}

void BM_ReadFullVerification(benchmark::State& state) {
    const auto& laid = settledStore(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        AccountQueueGenerationStore store(laid.folder, AccountQueueGenerationStore::kMaximumGenerationsLimit);
        benchmark::DoNotOptimize(store.read());
    }
    tessory::bench::labelFileSystem(state, laid.folder);
}

void BM_CommitAndRead(benchmark::State& state) {
    auto laid = layOut(static_cast<int>(state.range(0)));
    AccountQueueGenerationStore store(laid.folder, AccountQueueGenerationStore::kMaximumGenerationsLimit);
    int round = 1'000'000;
    for (auto _ : state) {
        auto next = settingsWith(++round);
        laid.tipSettings = store.commitAndRead(next, laid.tipSettings);
    }
    tessory::bench::labelFileSystem(state, laid.folder);
}

void BM_FlatCommit(benchmark::State& state) {
    auto laid = layOut(static_cast<int>(state.range(0)));
    AccountQueueGenerationStore store(laid.folder, AccountQueueGenerationStore::kMaximumGenerationsLimit);
    int round = 2'000'000;
    for (auto _ : state) {
        auto next = settingsWith(++round);
        store.commit(next, laid.tipSettings);
        laid.tipSettings = std::move(next);
    }
    tessory::bench::labelFileSystem(state, laid.folder);
}

BENCHMARK(BM_ReadSettled)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFullVerification)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitAndRead)->Arg(1)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatCommit)->Arg(1)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// One whole current-access handoff (admission, quit, artefacts, the five
// journal stages, the write of "auth.json", relaunch, verification and the
// acknowledgement) with a host that quits and launches at once. Target: our
// overhead under 1 s, of which the file work under 50 ms.
//
// The 1 ms yields between steps run on a manual scheduler, so the measured
// time is the handoff's own work (files, fsyncs, digests, guards); the
// counter "yieldMs" is the time those yields take in the application, to be
// added for the whole overhead.

#include "BenchSupport.hpp"
#include "HandoffBenchSupport.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace tessory;
using storage::DesktopAccessHostInstance;
using bench::authText;
using bench::InstantAccessHost;

void BM_WholeHandoff(benchmark::State& state) {
    // On the disk the Codex home lives on (ext4 here), not on a memory file system.
    char pattern[] = "/var/tmp/tessory-handoff-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    const std::filesystem::path root = pattern;
    const auto home = root / "home";
    const auto codex = home / ".codex";
    std::filesystem::create_directories(codex);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    std::filesystem::permissions(codex, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);

    auto host = std::make_shared<InstantAccessHost>();
    storage::DesktopAccountSwitcher::Configuration configuration;
    configuration.home = codex;
    configuration.host = host;
    configuration.ownerIdentifier = std::string(storage::DesktopAccountSwitcher::kStableOwner);
    configuration.configurationUserHome = home;
    storage::DesktopAccountSwitcher switcher(std::move(configuration));
    const auto& clock = platform::SystemClock::shared();
    const auto expiry =
        std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count() + 7200;

    double yieldMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(codex / ".tessory-switch");
        {
            std::ofstream(codex / "auth.json", std::ios::trunc) << authText("acct-old", expiry);
            std::filesystem::permissions(codex / "auth.json", std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace);
        }
        host->running = DesktopAccessHostInstance{7, platform::WallTime(std::chrono::seconds(7)), "/opt/chatgpt"};
        const auto grant = storage::DesktopLoginGrant::decodeAuth(platform::toBytes(authText("acct-new", expiry)));
        platform::ManualTaskRuntime runtime;
        state.ResumeTiming();

        const auto now = clock.wallNow();
        storage::DesktopReplacementOperation operation{platform::Uuid::random(), platform::Uuid::random(),
                                                       grant.accountID, grant.userID};
        storage::DesktopCurrentAccessProof proof{operation.id,
                                                 now,
                                                 now + std::chrono::seconds(120),
                                                 now + std::chrono::seconds(7000),
                                                 now,
                                                 std::chrono::duration<double>(clock.uptime()).count()};
        const auto admission = switcher.currentAccessHandoffAdmission("bench");
        std::optional<storage::DesktopCurrentAccessSnapshot> snapshot;
        auto task = [&]() -> platform::Task<void> {
            snapshot = co_await switcher.handoffCurrentAccess(
                operation, storage::DesktopCurrentAccessTarget(grant, now - std::chrono::seconds(1)), proof,
                admission, std::nullopt, [](const auto&, auto) {}, [](const auto&, const auto&) {});
        };
        const auto started = runtime.clock.uptime();
        const auto handle = platform::spawnDetached(runtime.runtime, task());
        while (!handle.isFinished()) {
            runtime.runUntilIdle();
            if (handle.isFinished()) break;
            const auto next = runtime.scheduler.timeUntilNextTimer();
            if (!next) break;
            runtime.scheduler.advance(*next);
        }
        if (!snapshot) {
            state.SkipWithError("the handoff failed");
            break;
        }
        switcher.acknowledgeCurrentAccess(*snapshot);
        yieldMilliseconds = std::chrono::duration<double, std::milli>(runtime.clock.uptime() - started).count();
    }
    state.counters["yieldMs"] = yieldMilliseconds;
    bench::labelFileSystem(state, codex);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_WholeHandoff)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();

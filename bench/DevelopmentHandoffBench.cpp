// The development channel's handoff: one whole handoff (preparation, quit,
// the six pending stages, the write of "auth.json", launch and the
// acknowledgement) with a host that quits and launches at once, on the disk
// the Codex home lives on; and one pending record's round trip (validation,
// canonical encoding, strict decoding with its re-encoding check).

#include "BenchSupport.hpp"
#include "HandoffBenchSupport.hpp"

#include "TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"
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

const dev2::DEV2HostScope& benchScope() {
    static const dev2::DEV2HostScope scope("https://accounts.example.test", "5b0e4c1e-8a3d-4f6b-9c2a-1d7e3f4a5b6c",
                                           "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b");
    return scope;
}

dev2::DEV2HostSource benchSource() {
    return dev2::DEV2HostSource::owned(
        platform::Uuid::random(), dev2::DEV2HostSource::OwnedKind::oauth,
        dev2::DEV2HostRowReference(platform::Uuid::random(), platform::Uuid::random(),
                                   sharing::SharingWire::digest(platform::asBytes("row"))));
}

void BM_WholeDevelopmentHandoff(benchmark::State& state) {
    // On the disk the Codex home lives on, not on a memory file system.
    char pattern[] = "/var/tmp/tessory-dev2-handoff-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    const std::filesystem::path root = pattern;
    const auto home = root / "home";
    const auto codex = home / ".codex";
    std::filesystem::create_directories(codex);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    std::filesystem::permissions(codex, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);

    auto host = std::make_shared<InstantAccessHost>();
    const auto& clock = platform::SystemClock::shared();
    dev2::DEV2CurrentAccessHandoff handoff(host, {.home = codex, .userHome = home, .clock = &clock});
    const auto source = benchSource();
    const auto expiry =
        std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count() + 7200;
    const auto grant = storage::DesktopLoginGrant::decodeAuth(platform::toBytes(authText("acct-new", expiry)));

    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream(codex / "auth.json", std::ios::trunc) << authText("acct-old", expiry);
            std::filesystem::permissions(codex / "auth.json",
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace);
        }
        host->running = DesktopAccessHostInstance{7, platform::WallTime(std::chrono::seconds(7)), "/opt/chatgpt"};
        platform::ManualTaskRuntime runtime;
        state.ResumeTiming();

        const auto now = clock.wallNow();
        const auto operation = platform::Uuid::random();
        const storage::DesktopCurrentAccessProof proof{operation,
                                                       now,
                                                       now + std::chrono::seconds(120),
                                                       now + std::chrono::seconds(7000),
                                                       now,
                                                       std::chrono::duration<double>(clock.uptime()).count()};
        std::optional<dev2::DEV2HostPending> record;
        auto task = [&]() -> platform::Task<void> {
            record = co_await handoff.perform(benchScope(), source, operation,
                                              dev2::DEV2OpaqueHostTarget(grant, now - std::chrono::seconds(1)), proof,
                                              true, [](auto&&...) {},
                                              [](dev2::DEV2HostBarrier) -> platform::Task<void> { co_return; });
        };
        const auto handle = platform::spawnDetached(runtime.runtime, task());
        runtime.runUntilIdle();
        if (!handle.isFinished() || !record) {
            state.SkipWithError("the handoff failed");
            break;
        }
    }
    bench::labelFileSystem(state, codex);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_WholeDevelopmentHandoff)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PendingRecordRoundTrip(benchmark::State& state) {
    const platform::ManualClock clock;
    const dev2::DEV2HandoffStorage storage("/nowhere/.codex", "/nowhere", clock);
    const dev2::DEV2HostPending record{
        .scope = benchScope(),
        .source = benchSource(),
        .operationID = platform::Uuid::random(),
        .createdAt = "2025-03-04T05:06:07.089Z",
        .initialHostDigest = std::string(64, '1'),
        .stoppedHostDigest = std::string(64, '4'),
        .targetHostDigest = std::string(64, '2'),
        .descriptorDigest = std::string(64, '3'),
        .stage = dev2::DEV2HostStage::launched,
        .launchedInstanceDigest = std::string(64, '5'),
    };
    for (auto _ : state) {
        const auto bytes = storage.metadata(record);
        benchmark::DoNotOptimize(storage.decodeMetadata(bytes, record.scope, record.source));
    }
}
BENCHMARK(BM_PendingRecordRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

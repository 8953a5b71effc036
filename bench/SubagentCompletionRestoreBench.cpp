// Restoring a completion bridge's snapshot of 2,500, 5,000 and 10,000
// children: a third only spawned, a third acknowledged and a third caught
// mid-delivery, which the restore marks recovery-required. The check is one
// pass with a set of pairs and the copy touches each entry once, so the time
// per entry should stay flat as the ledger grows.

#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessory::collaboration;

SubagentCompletionBridgeSnapshot snapshotOf(int count) {
    SubagentCompletionBridge bridge(SubagentCompletionBridgeConfiguration::make(3, 30));
    for (int number = 0; number < count; ++number) {
        const std::string parent = "parent-" + std::to_string(number % 50);
        const std::string child = "child-" + std::to_string(number);
        bridge.registerSpawn(parent, child, "worker", SubagentDate{10});
        if (number % 3 == 0) continue;
        const auto receipt = bridge.ingest({parent, child, "worker", "result " + std::to_string(number), SubagentDate{20}}).receipt;
        bridge.observeHostCompletion(parent, child, receipt.receiptID, "host-" + child, SubagentDate{30});
        const auto attempt = bridge.prepareNextDelivery(parent, child, "wake-" + child, SubagentDate{40});
        bridge.confirmTransportDelivered(parent, child, receipt.receiptID, attempt->attemptID, attempt->wakeID,
                                         "transport-" + child, SubagentDate{50});
        if (number % 3 == 1) continue;
        bridge.acknowledge(parent, child, receipt.receiptID, attempt->attemptID, attempt->wakeID, "transport-" + child,
                           "ingestion-" + child, SubagentDate{60});
    }
    return bridge.snapshot();
}

void BM_RestoreBridge(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto snapshot = snapshotOf(count);
    for (auto _ : state) {
        const auto restored = SubagentCompletionBridge::restore(snapshot);
        benchmark::DoNotOptimize(restored.ledger().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_RestoreBridge)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

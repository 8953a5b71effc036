// The controller's two growing structures, at 2,500, 5,000 and 10,000 items:
//   - user turns routed through one routing ledger in a row: creations,
//     amendments, cancellations, repeats and conversation, as a session makes
//     them; the time per turn says whether the ledger's cost grows with its
//     length (it should not: the duplicate test and the amendment count are
//     lookups);
//   - a status board of N lanes merged with N incoming lanes, half of them
//     new and half updates of lanes already there; the time per lane says
//     whether the merge is linear.

#include "CollaborationRuntime/reports/CollaborationStatusBoardRuntime.hpp"
#include "CollaborationRuntime/routing/CVTConversationRoutingLedger.hpp"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tessory::collaboration;

struct Turn {
    std::string id;
    std::string digest;
    CVTUserTurnKind kind;
    std::optional<std::string> task;
};

std::vector<Turn> sessionTurns(int count) {
    std::vector<Turn> turns;
    turns.reserve(static_cast<std::size_t>(count));
    for (int number = 0; number < count; ++number) {
        const auto task = "task-" + std::to_string(number / 8);
        auto id = "turn-" + std::to_string(number);
        auto digest = "digest-" + std::to_string(number);
        switch (number % 8) {
        case 0: turns.push_back({id, digest, CVTUserTurnKind::newIndependentTask, task}); break;
        case 5: turns.push_back({id, digest, CVTUserTurnKind::conversationalOnly, std::nullopt}); break;
        // The same intent again, under a new turn.
        case 6: turns.push_back({id, "digest-" + std::to_string(number - 1), CVTUserTurnKind::extendsExistingTask, task}); break;
        case 7: turns.push_back({id, digest, CVTUserTurnKind::overridesOrCancelsTask, task}); break;
        default: turns.push_back({id, digest, CVTUserTurnKind::extendsExistingTask, task}); break;
        }
    }
    return turns;
}

void BM_RoutingLedgerTurns(benchmark::State& state) {
    const auto turns = sessionTurns(static_cast<int>(state.range(0)));
    const std::optional<std::string> worker("worker");
    for (auto _ : state) {
        CVTConversationRoutingLedger ledger;
        for (const auto& turn : turns) {
            benchmark::DoNotOptimize(ledger.ingest(turn.id, turn.digest, turn.kind, turn.task, std::nullopt, worker));
        }
        benchmark::DoNotOptimize(ledger.records().size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(turns.size()) * state.iterations());
}
BENCHMARK(BM_RoutingLedgerTurns)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

CollaborationStatusBoardLane laneNumber(int number, int second) {
    CollaborationStatusBoardLane lane;
    lane.laneID = "lane-" + std::to_string(number);
    lane.title = "Task " + std::to_string(number);
    lane.worker = "worker-" + std::to_string(number % 16);
    lane.taskID = "task-" + std::to_string(number);
    lane.dispatchBatchID = "batch-" + std::to_string(number / 100);
    lane.sourceThreadID = "thread-" + std::to_string(number % 16);
    lane.conclusion = "done";
    lane.evidence = {"tests pass"};
    lane.nextStep = "merge";
    lane.updatedAt = tessory::platform::SystemTime(std::chrono::seconds(1'800'000'000 + second));
    return lane;
}

void BM_StatusBoardMerge(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    CollaborationStatusBoardSnapshot existing;
    for (int number = 0; number < count; ++number) existing.lanes.push_back(laneNumber(number, 0));
    std::vector<CollaborationStatusBoardLane> incoming;
    for (int number = count / 2; number < count + count / 2; ++number) incoming.push_back(laneNumber(number, 60));
    const CollaborationStatusBoardRuntime runtime;
    for (auto _ : state) {
        const auto merge = runtime.dryRunMerge(existing, incoming);
        benchmark::DoNotOptimize(merge.snapshot.lanes.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(count) * state.iterations());
}
BENCHMARK(BM_StatusBoardMerge)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

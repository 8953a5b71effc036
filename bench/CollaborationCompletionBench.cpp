// Child-task completions appended to one foundation ledger in a row: each is
// a new attempt's event and receipt, appended together. The time per append
// at 1,000, 10,000 and 20,000 completions says whether the cost grows with the
// ledger (it should not: an append touches only its own stream and keys).

#include "CollaborationCore/completion/FoundationCollaborationBridge.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tessory;
namespace f = foundation;

std::vector<collaboration::FoundationCollaborationCompletion> completions(int count) {
    std::vector<collaboration::FoundationCollaborationCompletion> made;
    made.reserve(static_cast<std::size_t>(count));
    const auto at = f::dateFromMillisecondsSince1970(1'800'000'000'000);
    for (int number = 0; number < count; ++number) {
        const collaboration::CanonicalCompletionDescriptor descriptor(
            f::DomainID<f::ProjectDomain>("project"), f::DomainID<f::TaskDomain>("parent"),
            f::DomainID<f::TaskDomain>("child-" + std::to_string(number % 64)), "child",
            f::DomainID<f::ConversationWorkerDomain>("worker"), f::DomainID<f::RunDomain>("run"),
            f::DomainID<f::AttemptDomain>("attempt-" + std::to_string(number)), f::DomainID<f::LeaseDomain>("lease"),
            f::IntegrityMetadata(f::IntegrityMetadata::Algorithm::sha256, std::string(64, 'a' + number % 6)));
        made.push_back(collaboration::FoundationCollaborationBridge::completion(descriptor, at, at));
    }
    return made;
}

void BM_CompletionsInARow(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto made = completions(count);
    for (auto _ : state) {
        f::FoundationLedger ledger;
        for (const auto& completion : made) completion.append(ledger);
        benchmark::DoNotOptimize(ledger.events().size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(count) * state.iterations());
}
BENCHMARK(BM_CompletionsInARow)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

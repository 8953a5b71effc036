// Publication's recomputation of the derived fields over prepared field
// groups at the bounds the controller meets: 64 saved accounts with facts,
// binding-read subjects and membership observations, and the import ledger's
// 128 pending records of mixed kinds (recovery records in every stage,
// authorization updates, records held only in memory), each open one given
// its status line. The judgements of other groups are answered at once, so
// the figure is publication's own work.
// Target: under 2 ms.

#include "BenchSupport.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/publication/ImportStatusText.hpp"
#include "AccountController/publication/PublishedFields.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessory;
using Stage = app::ZudoRerazRecovery430::Stage;
using Mode = app::ZudoRerazRecovery430::Mode;

app::ZudoRerazAccount savedAccount(int number) {
    app::ZudoRerazAccount account;
    account.accountID = "acct-" + std::to_string(number);
    account.userID = "user-" + std::to_string(number);
    account.accessToken = "eyJ" + std::string(1600, 'a');
    account.idToken = "eyJ" + std::string(1200, 'b');
    account.refreshToken = "rt-" + std::to_string(number);
    account.queueBindingID = bench::numberedUuid(number);
    return account;
}

app::ControllerFields preparedFields() {
    app::ControllerFields fields;
    fields.publication.enabled = true;
    fields.saved.restored = true;
    fields.publication.state.loaded = true;
    std::vector<app::SeatID> seats;
    for (int number = 0; number < 64; ++number) {
        const app::ZudoRerazAccount account = savedAccount(number);
        const app::SeatID seat = account.seatID();
        seats.push_back(seat);
        fields.saved.accounts[seat] = account;
        boundary::CodexAccountFacts& facts = fields.saved.facts[seat];
        facts.id = seat;
        facts.name = "Account holder " + std::to_string(number);
        facts.membership = "plus";
        facts.remainingQuota = "42%";
        fields.saved.membershipObservations[seat] = {"primary", account.queueBindingID, 0, "plus", {}};
        const app::BindingReadSubject subject{"primary", 0, account.queueBindingID, "witness"};
        if (number % 4 == 0) {
            fields.bindingHealth.connectionFailureSubjects[seat] = subject;
            fields.scheduledReads.workspaceReadRetryDeadlines[seat] = platform::WallTime{};
        }
        fields.bindingHealth.healthyBindingSubjects[seat] = subject;
        if (number % 8 == 0)
            fields.scheduledReads.pendingCardRefreshes.push_back({seat, 0, account.queueBindingID, "primary"});
        if (number % 16 == 0) fields.publication.state.rebindSuggestedSeatIDs.insert(seat);
    }
    fields.operations.refreshActiveSeatID = seats[3];
    constexpr std::array stages{Stage::prepared,      Stage::dispatchArmed, Stage::responseReceived, Stage::verified,
                                Stage::commitIntent,  Stage::commitUnknown, Stage::committed,        Stage::exported,
                                Stage::launchUnknown, Stage::active,        Stage::revoked};
    constexpr std::array modes{Mode::refresh, Mode::accessHandoff, Mode::targetedOAuthRebind, Mode::localOAuthRebind};
    for (int number = 0; number < 128; ++number) {
        app::ZudoRerazPendingImport record;
        record.id = bench::numberedUuid(1000 + number);
        record.candidate = savedAccount(number % 64);
        record.received = record.candidate;
        record.phase = app::ZudoRerazPendingImport::Phase::received;
        switch (number % 4) {
        case 0: break;
        case 1:
            record.authorizationUpdate = app::ZudoRerazAuthorizationUpdate{};
            record.authorizationUpdate->old = savedAccount((number + 1) % 64);
            record.authorizationUpdate->stage = app::ZudoRerazAuthorizationUpdate::Stage::commitIntent;
            break;
        default:
            record.recovery430 = app::ZudoRerazRecovery430{};
            record.recovery430->mode = modes[number % modes.size()];
            record.recovery430->stage = stages[number % stages.size()];
            break;
        }
        if (number % 5 == 0) fields.ledger.nondurableImports.insert(record.id);
        fields.ledger.pendingImports.emplace(record.id, std::move(record));
    }
    return fields;
}

void PublicationRecompute(benchmark::State& state) {
    app::ControllerFields fields = preparedFields();
    const std::function<bool(const app::ZudoRerazPendingImport&)> canRecover = [](const auto& record) {
        return record.phase == app::ZudoRerazPendingImport::Phase::received && !record.recovery430;
    };
    const app::ImportStatusContext statusContext{fields.ledger.nondurableImports, fields.ledger.activeImportIDs,
                                                 fields.saved.accounts, canRecover};
    const app::PublicationJudgements judgements{
        .bindingReadSubjectIsCurrent = [](const auto&, const auto&) { return true; },
        .hasMatchingMembershipObservation = [](const auto&) { return true; },
        .updateSettlementIsProven = [](const auto&) { return false; },
        .canRecoverImport = canRecover,
        .importStatusText = [&](const auto& record) { return app::importStatusText(record, statusContext); },
    };
    for (auto _ : state) {
        auto confirmation = app::recomputePublishedFields(app::PublishedFieldGroups::of(fields), judgements,
                                                          platform::SwiftDate{800'000'000});
        benchmark::DoNotOptimize(confirmation);
        benchmark::DoNotOptimize(fields.publication.state);
    }
    state.counters["lines"] = static_cast<double>(fields.publication.state.pendingImportStatuses.size());
    state.counters["cards"] = static_cast<double>(fields.publication.state.accounts.size());
}
BENCHMARK(PublicationRecompute)->Unit(benchmark::kMillisecond);

// The copy of the state that publication hands to onChange.
void PublicationStateCopy(benchmark::State& state) {
    app::ControllerFields fields = preparedFields();
    const app::PublicationJudgements judgements{
        .bindingReadSubjectIsCurrent = [](const auto&, const auto&) { return true; },
        .hasMatchingMembershipObservation = [](const auto&) { return true; },
        .updateSettlementIsProven = [](const auto&) { return false; },
        .canRecoverImport = [](const auto&) { return false; },
        .importStatusText = [](const auto&) { return std::string("状态"); },
    };
    app::recomputePublishedFields(app::PublishedFieldGroups::of(fields), judgements, platform::SwiftDate{800'000'000});
    for (auto _ : state) {
        app::ZudoRerazSurfaceState copy = fields.publication.state;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(PublicationStateCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// A periodic refresh pass over 64 saved accounts whose reads the transport
// answers at once: the pass's own work per account (the subject checks with
// their canonical-byte comparisons, the reading's record, the texts, the
// profile-name read and the publications it asks for), with the other
// groups' operations answered at once.
// Target: under 20 ms.

#include "BenchSupport.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/refresh/RefreshPass.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessory;

app::ZudoRerazAccount savedAccount(int number) {
    app::ZudoRerazAccount account;
    account.accountID = "acct-" + std::to_string(number);
    account.userID = "user-" + std::to_string(number);
    account.accessToken = "eyJ" + std::string(1600, 'a');
    account.idToken = "eyJ" + std::string(1200, 'b');
    account.refreshToken = "rt-" + std::to_string(number);
    account.plan = "plus";
    account.queueBindingID = bench::numberedUuid(number);
    return account;
}

class InstantPassHost final : public app::RefreshPassHost {
public:
    app::RefreshPassFields passFields() override {
        return {fields_.publication,    fields_.saved,      fields_.ledger, fields_.operations,
                fields_.scheduledReads, fields_.updateGate, fields_.desktop};
    }
    std::string updateNamespace() const override { return "primary"; }
    platform::WallTime now() const override { return platform::WallTime(std::chrono::seconds(1'700'000'000)); }
    void publish() override { benchmark::DoNotOptimize(fields_.publication.state); }
    bool isDesktopDelegated(const app::ZudoRerazAccount&) override { return false; }
    bool switcherHasRecovery() override { return false; }
    bool holdsImportSession(const app::ZudoRerazAccount&) override { return false; }
    bool hasActiveRetirementReference(const app::ZudoRerazAccount&) override { return false; }
    void restoreStoppedSourceAccounts() override {}
    std::vector<app::ZudoRerazAccount> loadSavedAccounts() override { return {}; }
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override { return {}; }
    void saveReplacing(const app::ZudoRerazAccount&, const app::ZudoRerazAccount&,
                       const std::function<void()>& validate) override {
        validate();
    }
    std::string credentialWitness(const app::ZudoRerazAccount& account) override { return account.refreshToken; }
    void invalidateBindingRead(const app::BindingReadSubject&, const app::SeatID&, const platform::Uuid&) override {}
    void observeConnectionReadFailure(const std::exception_ptr&, const app::ZudoRerazAccount&, const std::string&,
                                      std::uint64_t, bool) override {}
    boundary::CodexAccountFacts recordUsage(const app::ZudoRerazUsage& usage, const app::ZudoRerazAccount& account,
                                            bool) override {
        boundary::CodexAccountFacts facts;
        facts.id = account.seatID();
        facts.name = account.name;
        facts.membership = usage.plan_type;
        facts.remainingQuota = "42%";
        return facts;
    }
    void recordProfile(const std::string&, const app::ZudoRerazAccount&) override {}
    bool hasUnknownRefreshAttempt(const app::ZudoRerazAccount&) override { return false; }
    boundary::CodexAccountFacts unavailableQuotaFacts(const app::ZudoRerazAccount& account,
                                                      const std::exception_ptr&) override {
        return recordUsage({}, account, false);
    }
    boundary::CodexAccountFacts identityFacts(const app::ZudoRerazAccount& account) override {
        return recordUsage({}, account, false);
    }
    std::string readMessage(const std::exception_ptr&) override { return {}; }
    void clearDesktopConfirmation() override {}
    bool hasLocalOwnedRefreshSource(const app::ZudoRerazAccount&) override { return false; }
    app::ZudoRerazAccount prepareOwnedRefreshBinding(const app::ZudoRerazAccount& account,
                                                     app::RefreshDiagnosticMutation&, const std::function<bool()>&,
                                                     const std::function<bool()>&) override {
        return account;
    }
    std::string beginReadQualification() override { return {}; }
    void endReadQualification(const std::string&) override {}
    void finishPendingSwitchClick(const platform::Uuid&, bool) override {}
    void schedulePendingCardRefresh() override {}
    platform::Task<void> prepareAccessQualification() override { co_return; }
    platform::Task<app::ZudoRerazQuotaObservation> performQuotaObservation(app::ZudoRerazAccount account) override {
        app::ZudoRerazUsage usage;
        usage.account_id = account.accountID;
        usage.user_id = account.userID;
        usage.plan_type = "plus";
        co_return app::ZudoRerazQuotaObservation(account, std::move(usage));
    }
    platform::Task<std::optional<std::string>> profileName(app::ZudoRerazAccount account) override {
        co_return account.name;
    }
    platform::Task<app::SynchronizedAccount> syncDesktopGrant(app::ZudoRerazAccount account) override {
        co_return app::SynchronizedAccount{std::move(account), std::nullopt};
    }
    platform::Task<std::optional<app::SynchronizedAccount>>
    syncExternalCurrentAccount(app::ZudoRerazAccount, std::shared_ptr<app::RefreshDiagnosticMutation>) override {
        co_return std::nullopt;
    }
    platform::Task<app::GrantRotationResult> rotateAndSave(app::ZudoRerazAccount,
                                                           std::shared_ptr<app::RefreshDiagnosticMutation>) override {
        throw std::logic_error("no rotation in this benchmark");
    }

    app::ControllerFields fields_;
};

void RefreshPassOver64Accounts(benchmark::State& state) {
    platform::ManualTaskRuntime runtime;
    auto host = std::make_shared<InstantPassHost>();
    auto& f = host->fields_;
    f.publication.enabled = true;
    f.saved.restored = true;
    f.publication.state.loaded = true;
    for (int number = 0; number < 64; ++number) {
        auto account = savedAccount(number);
        account.name = "Account holder " + std::to_string(number);
        f.saved.accounts[account.seatID()] = account;
    }
    for (auto _ : state) {
        // Every pass reads the names again, as one after an hour does.
        f.saved.nextProfileRefresh.clear();
        f.operations.refreshGeneration = platform::Uuid::random();
        std::weak_ptr<InstantPassHost> weak = host;
        platform::spawnDetached(
            runtime.runtime,
            app::runRefreshPass([weak]() -> std::shared_ptr<app::RefreshPassHost> { return weak.lock(); },
                                {nullptr, f.operations.refreshGeneration, std::nullopt, std::nullopt, false}));
        runtime.runUntilIdle();
        if (f.saved.facts.size() != 64) state.SkipWithError("not every account was read");
    }
}
BENCHMARK(RefreshPassOver64Accounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Our own work in one desktop switch, apart from the switcher's handoff and
// the host's quit and launch: the click's decision, the protection record and
// its canonical digest, the snapshot of the saved accounts taken before and
// after the verification, the checks after it, the controller's answers at
// each handoff checkpoint with the retained source, the read-back, and the
// restoration of the stopped source. Target: under 50 ms for a switch beside
// 20 saved accounts (the whole switch of a click, without the fixture's quit
// and launch); each step here should be well under a millisecond.

#include "BenchSupport.hpp"

#include "AccountController/switching/CurrentAccessHandoffRecorder.hpp"
#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "AccountController/switching/StoppedSourceRestoration.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"
#include "AccountController/switching/SwitchFailureNotice.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace {

using namespace tessory;
using namespace std::chrono_literals;
using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;

const platform::WallTime kNow = platform::WallTime(1'700'000'000s);

std::string token(const nlohmann::json& payload) {
    const auto part = [](const std::string& text) { return platform::base64UrlEncode(platform::asBytes(text)); };
    return part(R"({"alg":"RS256","typ":"JWT"})") + "." + part(payload.dump()) + ".c2lnbmF0dXJl";
}

ZudoRerazAccount account(int number) {
    ZudoRerazAccount made;
    made.accountID = "acct-" + std::to_string(number);
    made.userID = "user-" + std::to_string(number);
    made.name = "Account " + std::to_string(number);
    made.plan = "plus";
    const auto auth = nlohmann::json{{"chatgpt_account_id", made.accountID}, {"chatgpt_user_id", made.userID}};
    made.accessToken = token({{"exp", 1'700'000'000 + 86'400}, {"https://api.openai.com/auth", auth}});
    made.idToken =
        token({{"email", "user" + std::to_string(number) + "@example.com"}, {"https://api.openai.com/auth", auth}});
    made.refreshToken = "rt_" + std::to_string(number) + "_0123456789abcdef";
    made.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(kNow - 3600s);
    made.refreshAt = platform::SwiftDate::fromSystemTime(kNow + 80'000s);
    made.queueBindingID = bench::numberedUuid(0x1000 + number);
    return made;
}

// The saved accounts in memory, with the keychain store's compare-and-replace.
class BenchAccountStore final : public app::ZudoRerazAccountStoring {
public:
    app::ZudoRerazAccountLoad load() override {
        app::ZudoRerazAccountLoad loaded;
        for (const auto& [seat, saved] : accounts) loaded.accounts.push_back(saved);
        return loaded;
    }
    void save(const ZudoRerazAccount& saved) override { accounts.insert_or_assign(saved.seatID(), saved); }
    void saveNew(const ZudoRerazAccount& saved, const app::ZudoRerazStoreValidation& validate) override {
        validate();
        save(saved);
    }
    void saveReplacing(const ZudoRerazAccount& saved, const ZudoRerazAccount& expected,
                       const app::ZudoRerazStoreValidation& validate) override {
        validate();
        if (!app::ZudoRerazProtectedValue::same(accounts.at(expected.seatID()), expected))
            throw storage::DesktopSwitchError(storage::DesktopSwitchError::Code::conflict);
        save(saved);
        validate();
    }
    void remove(const std::string& seatID) override { accounts.erase(seatID); }

    std::map<std::string, ZudoRerazAccount> accounts;
};

storage::DesktopCurrentAccessAdmission admissionHolding(const ZudoRerazAccount& source) {
    storage::DesktopCurrentAccessAdmission admission;
    admission.source.owner = "tessory.mac.stable";
    admission.source.channel = "tessory.mac.stable";
    admission.source.configurationGeneration = "generation-1";
    admission.source.authDigest = std::string(64, 'a');
    admission.descriptor = R"({"bundle":"/opt/chatgpt"})";
    admission.instances = {{4242, kNow - 600s, "/opt/chatgpt"}};
    admission.grant = source.loginGrant();
    return admission;
}

void BM_SwitchClickDecision(benchmark::State& state) {
    app::SwitchClickFacts facts;
    facts.enabled = true;
    facts.seatSaved = true;
    const app::SeatID seat(64, 'b');
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::decideSwitchClick(facts, seat));
        benchmark::DoNotOptimize(app::isLegacyReexport(account(1)));
    }
}
BENCHMARK(BM_SwitchClickDecision);

// The snapshot taken before the verification and again after it: the digest
// of every saved account, sorted by seat.
void BM_AccountStoreDigest(benchmark::State& state) {
    BenchAccountStore store;
    for (int number = 1; number <= state.range(0); ++number) store.save(account(number));
    for (auto _ : state) {
        auto accounts = store.load().accounts;
        std::ranges::stable_sort(accounts, {}, [](const ZudoRerazAccount& saved) { return saved.seatID(); });
        benchmark::DoNotOptimize(app::ZudoRerazProtectedValue::digest(accounts));
    }
}
BENCHMARK(BM_AccountStoreDigest)->Arg(1)->Arg(20);

// The protection record, its canonical digest (what each store compares),
// the checks after the verification and the handoff inputs.
void BM_ProtectionRecordAndChecks(benchmark::State& state) {
    const auto target = account(1);
    const auto admission = admissionHolding(account(2));
    const app::VerificationTimes times{kNow - 5s, 100, kNow - 1s, kNow, 105};
    for (auto _ : state) {
        auto record = app::accessHandoffRecord(
            {bench::numberedUuid(7), target, "tessory.mac.stable", "primary", admission, {}, kNow - 5s});
        benchmark::DoNotOptimize(record.digest());
        benchmark::DoNotOptimize(app::verificationWithinClickWindow(times));
        benchmark::DoNotOptimize(app::accessLifetimeSufficient(target.accessToken, kNow));
        const app::ZudoRerazRecovery430::AccessProof access{record.id,
                                                            "full",
                                                            "source",
                                                            platform::SwiftDate::fromSystemTime(kNow),
                                                            platform::SwiftDate::fromSystemTime(kNow + 120s),
                                                            platform::SwiftDate::fromSystemTime(kNow + 86'000s)};
        benchmark::DoNotOptimize(app::handoffInputs(access, target, kNow - 3600s, false, kNow - 5s, 100));
    }
}
BENCHMARK(BM_ProtectionRecordAndChecks);

// The controller's side of one handoff: the checkpoints of a running
// application, the retained source, the read-back.
void BM_HandoffAnswers(benchmark::State& state) {
    using Checkpoint = storage::DesktopCurrentAccessCheckpoint;
    const auto source = account(2);
    app::PublicationFields publication;
    publication.enabled = true;
    app::SavedAccountFields saved;
    saved.accounts.emplace(source.seatID(), source);
    app::ImportLedgerFields ledger;
    ledger.pendingImportsLoaded = true;
    app::UpdateGateFields updateGate;

    app::CurrentAccessSwitch context;
    context.operationID = bench::numberedUuid(7);
    context.target = account(1);
    context.source = source;
    context.sourceEpoch = 0;
    context.admission = admissionHolding(source);
    const app::ZudoRerazRecovery430::AccessProof access{context.operationID,
                                                        "full",
                                                        "source",
                                                        platform::SwiftDate::fromSystemTime(kNow),
                                                        platform::SwiftDate::fromSystemTime(kNow + 120s),
                                                        platform::SwiftDate::fromSystemTime(kNow + 86'000s)};
    context.inputs = app::handoffInputs(access, *context.target, kNow - 3600s, false, kNow - 5s, 100);
    const auto initial = app::accessHandoffRecord(
        {context.operationID, *context.target, "tessory.mac.stable", "primary", *context.admission, {}, kNow});
    const storage::DesktopCurrentAccessSnapshot launched{context.inputs->operation,
                                                         storage::DesktopCurrentAccessSnapshot::Stage::launched,
                                                         std::string(64, 'd'), context.admission->descriptor};
    std::vector<ZudoRerazPendingImport> stored;
    const app::HandoffRecorderServices services{
        .validateRecovery = [](const auto&) {},
        .validateAccessTime = [](const auto&) {},
        .persistRecovery =
            [&](auto& record) {
                // The real store writes the canonical bytes and reads them back.
                benchmark::DoNotOptimize(record.canonicalBytes());
                ledger.pendingImports.insert_or_assign(record.id, record);
                stored.assign(1, record);
            },
        .revokeLocalOwnedFamilies = [](const auto&, const auto&) {},
        .restoreStoppedSourceAccount = [](const auto&) {},
        .taskCancelled = [] { return false; },
        .now = [] { return kNow; },
    };
    const app::HandoffRecorderScope scope{publication, saved, ledger, updateGate};
    for (auto _ : state) {
        ledger.pendingImports.insert_or_assign(initial.id, initial);
        ledger.activeImportIDs.insert(initial.id);
        app::authorizeHandoffCheckpoint(services, scope, context, std::nullopt, Checkpoint::checking);
        app::authorizeHandoffCheckpoint(services, scope, context, std::nullopt, Checkpoint::beforeQuit);
        app::authorizeHandoffCheckpoint(services, scope, context, std::nullopt, Checkpoint::stopped);
        app::preserveStoppedSource(services, scope, context, source.loginGrant(), kNow - 3600s);
        app::authorizeHandoffTransfer(services, scope, context,
                                      storage::DesktopHostTransferPurpose::currentAccessHandoff(context.operationID),
                                      {source.loginGrant()});
        app::authorizeHandoffCheckpoint(services, scope, context, std::nullopt, Checkpoint::beforeWrite);
        app::authorizeHandoffCheckpoint(services, scope, context, launched, Checkpoint::written);
        app::authorizeHandoffCheckpoint(services, scope, context, std::nullopt, Checkpoint::beforeLaunch);
        app::authorizeHandoffCheckpoint(services, scope, context, launched, Checkpoint::launched);
        app::checkHandoffReadBack(stored, ledger, context, launched);
    }
}
BENCHMARK(BM_HandoffAnswers);

// The entry's pass over the pending imports: one access-handoff record whose
// retained login is restored, and 20 unrelated records passed over.
void BM_StoppedSourceRestoration(benchmark::State& state) {
    const auto expected = account(2);
    auto retained = expected;
    retained.refreshToken = "rt_retained";
    auto record = app::accessHandoffRecord(
        {bench::numberedUuid(7), expected, "tessory.mac.stable", "primary", admissionHolding(expected), {}, kNow});
    record.recovery430->stoppedSourceCaptured = true;
    record.recovery430->retainedHostExpected = expected;
    record.recovery430->retainedHostGroup = retained;

    for (auto _ : state) {
        state.PauseTiming();
        BenchAccountStore store;
        app::ZudoRerazMemoryImportStore importStore;
        app::PublicationFields publication;
        publication.enabled = true;
        app::SavedAccountFields saved;
        saved.restored = true;
        app::ImportLedgerFields ledger;
        ledger.pendingImportsLoaded = true;
        for (int number = 1; number <= 20; ++number) {
            store.save(account(number));
            saved.accounts.emplace(account(number).seatID(), account(number));
            ZudoRerazPendingImport other;
            other.id = bench::numberedUuid(0x2000 + number);
            other.candidate = account(number);
            ledger.pendingImports.emplace(other.id, other);
        }
        importStore.save(record);
        ledger.pendingImports.emplace(record.id, record);
        const app::StoppedSourceRestorationServices services{
            .store = store,
            .importStore = importStore,
            .owner = "tessory.mac.stable",
            .updateNamespace = [] { return std::string("primary"); },
            .clearBindingReadObservation = [](const app::SeatID&) {},
            .invalidateAccountCatalogReadiness = [] {},
        };
        state.ResumeTiming();
        app::restoreStoppedSourceAccounts(services, {publication, saved, ledger});
    }
}
BENCHMARK(BM_StoppedSourceRestoration);

void BM_FailureNotice(benchmark::State& state) {
    const auto error =
        std::make_exception_ptr(storage::DesktopSwitchError(storage::DesktopSwitchError::Code::conflict));
    app::SwitchFailureFacts facts;
    facts.qualificationFinished = true;
    facts.accountHasRefreshTime = true;
    facts.step = app::kStepHandingOff;
    for (auto _ : state) benchmark::DoNotOptimize(app::switchFailureNotice(error, facts));
}
BENCHMARK(BM_FailureNotice);

} // namespace

BENCHMARK_MAIN();

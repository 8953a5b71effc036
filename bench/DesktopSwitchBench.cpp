// Our own work in one desktop switch, apart from the switcher's handoff and
// the host's quit and launch: the click's decision, the protection record and
// its canonical digest, the snapshot of the saved accounts taken before and
// after the verification, the checks after it, the controller's answers at
// each handoff checkpoint with the retained source, the read-back, and the
// restoration of the stopped source. Target: under 50 ms for a switch beside
// 20 saved accounts (the whole switch of a click, without the fixture's quit
// and launch); each step here should be well under a millisecond.
//
// BM_WholeSwitch runs that whole switch: a click on a saved account through
// the controller, the real switcher and host, against the stand-in desktop
// application (which quits and starts at once), to the acknowledged login;
// BM_FixtureQuitAndLaunch is the host's plain quit and launch of the same
// application. Our own work in a switch is the difference of the two.
//
// BM_CommandLineSwitch is the same click where no desktop application is
// installed, over the command-line host, beside 10 saved accounts: nothing is
// quit or launched, so all of it is our own work. Target: 50 ms.

#include "BenchSupport.hpp"

#include "AccountController/switching/CurrentAccessHandoffRecorder.hpp"
#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "AccountController/switching/StoppedSourceRestoration.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"
#include "AccountController/switching/SwitchFailureNotice.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#ifdef TESSORY_DESKTOP_FIXTURE_APPLICATION
#include "AccountController/ZudoRerazAccountController.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/host/CodexCommandLineSessions.hpp"
#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#ifdef TESSORY_BENCH_SECRET_SERVICE
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#endif
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#endif

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <cstdio>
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
            throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict);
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
        std::make_exception_ptr(storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict));
    app::SwitchFailureFacts facts;
    facts.qualificationFinished = true;
    facts.accountHasRefreshTime = true;
    facts.step = app::kStepHandingOff;
    for (auto _ : state) benchmark::DoNotOptimize(app::switchFailureNotice(error, facts));
}
BENCHMARK(BM_FailureNotice);

#ifdef TESSORY_DESKTOP_FIXTURE_APPLICATION

// ---- the whole switch against the stand-in application ----

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// "auth.json" of a ChatGPT login whose access lasts an hour after `now`.
std::string loginText(const std::string& workspace, platform::WallTime now) {
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() + 3600;
    const std::string user = "user-of-" + workspace;
    const nlohmann::json claims{{"https://api.openai.com/auth",
                                 {{"chatgpt_account_id", workspace}, {"chatgpt_user_id", user}, {"user_id", user}}},
                                {"iss", "https://auth.openai.com"},
                                {"exp", expiry}};
    return nlohmann::json{{"OPENAI_API_KEY", nullptr},
                          {"tokens",
                           {{"id_token", token(claims)},
                            {"access_token", token(claims)},
                            {"refresh_token", "rt_" + workspace},
                            {"account_id", workspace}}},
                          {"last_refresh", "2023-11-14T22:00:00Z"}}
        .dump(2);
}

ZudoRerazAccount savedLogin(const std::string& workspace, int binding, platform::WallTime now) {
    const auto grant = storage::DesktopLoginGrant::decodeAuth(platform::toBytes(loginText(workspace, now)));
    ZudoRerazAccount made;
    made.accountID = grant.accountID;
    made.userID = grant.userID;
    made.name = workspace;
    made.plan = "plus";
    made.accessToken = grant.accessToken;
    made.refreshToken = grant.refreshToken;
    made.idToken = grant.idToken;
    made.oauthProvenance = grant.oauthProvenance;
    made.loginOwnerID = grant.loginOwnerID;
    made.refreshAt = app::ZudoRerazTokenClaims::refreshDate(made.accessToken, now);
    made.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(now - 300s);
    made.queueBindingID = bench::numberedUuid(binding);
    return made;
}

// A temporary folder of its own (0700), removed at the end of the process.
// The switcher refuses a Codex home below a folder that other users may
// write, so this user's runtime folder comes first when there is one; else
// $TMPDIR or /tmp (which the switcher accepts for its owner, root).
std::filesystem::path privateScratchFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        std::string pattern = (std::filesystem::path(runtime) / "tessory-switch-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            bench::detail::scratchFolders().made.emplace_back(pattern);
            return pattern;
        }
    }
    return bench::scratchFolder("tessory-switch-bench");
}

// Answers every quota read at once; nothing else is asked in a switch.
class InstantTransport final : public app::ZudoRerazTransporting {
public:
    std::optional<app::ZudoRerazDisplayIdentity> currentDisplayIdentity(const ZudoRerazAccount&,
                                                                        std::stop_token) override {
        return std::nullopt;
    }
    app::ZudoRerazAccessIdentityProof currentDisplayWorkspace(const ZudoRerazAccount& account,
                                                              std::stop_token stop) override {
        return app::ZudoRerazAccessIdentityProof(account, usage(account, stop));
    }
    std::string authorizeURL(std::uint16_t, std::string_view, std::string_view) const override { return {}; }
    ZudoRerazAccount exchange(const std::string&, const std::string&, std::uint16_t, std::stop_token) override {
        throw app::ZudoRerazError(app::ZudoRerazError::Case::unavailable);
    }
    ZudoRerazAccount refreshOnce(const ZudoRerazAccount&, const app::ZudoRerazRefreshCheckpoint&,
                                 std::stop_token) override {
        throw app::ZudoRerazError(app::ZudoRerazError::Case::unavailable);
    }
    app::ZudoRerazUsage usage(const ZudoRerazAccount& account, std::stop_token) override {
        app::ZudoRerazUsage reading;
        reading.account_id = account.accountID;
        reading.user_id = account.userID;
        reading.plan_type = "plus";
        return reading;
    }
    std::optional<std::string> profileName(const ZudoRerazAccount&, std::stop_token) override { return std::nullopt; }
    std::optional<std::string> displayEmail(const ZudoRerazAccount&, std::stop_token) override { return std::nullopt; }
};

// The stand-in application installed in a scratch folder with its Codex home,
// the real bridge over it, and a controller holding two saved accounts, the
// application running on the first. With the command-line host instead, no
// installation and `savedAccounts` accounts, the home on the first.
// Counts every call into the keychain it wraps.
class CountingKeychain final : public platform::Keychain {
public:
    explicit CountingKeychain(std::shared_ptr<platform::Keychain> inner) : inner_(std::move(inner)) {}
    platform::KeychainStatus add(const platform::KeychainNewItem& item) override {
        ++calls;
        return inner_->add(item);
    }
    platform::KeychainStatus update(const platform::KeychainQuery& query,
                                    const platform::KeychainChanges& changes) override {
        ++calls;
        return inner_->update(query, changes);
    }
    platform::KeychainCopyResult copyMatching(const platform::KeychainQuery& query, platform::KeychainMatchLimit limit,
                                              bool returnData) override {
        ++calls;
        // Reads by kind: the ledger's records, its deletion intents, listings
        // of every saved account with data, and reads of one item.
        if (query.account) ++singleReads;
        else if (query.service.ends_with(".deletion")) ++deletionReads;
        else if (query.service.ends_with(".oauth") && returnData) ++accountListings;
        else if (returnData) ++ledgerReads;
        return inner_->copyMatching(query, limit, returnData);
    }
    platform::KeychainStatus deleteMatching(const platform::KeychainQuery& query) override {
        ++calls;
        return inner_->deleteMatching(query);
    }
    // Not requests to the keyring: passed on uncounted.
    platform::Expected<bool, platform::KeychainStatus> userInteractionAllowed() const override {
        return inner_->userInteractionAllowed();
    }
    platform::KeychainStatus setUserInteractionAllowed(bool allowed) override {
        return inner_->setUserInteractionAllowed(allowed);
    }
    std::int64_t calls = 0;
    std::int64_t ledgerReads = 0;
    std::int64_t deletionReads = 0;
    std::int64_t accountListings = 0;
    std::int64_t singleReads = 0;

private:
    std::shared_ptr<platform::Keychain> inner_;
};

struct SwitchWorld {
    // With a keychain, the saved accounts and the import ledger are the
    // application's keychain stores over it; without, the bench's memory store.
    explicit SwitchWorld(app::DesktopHostKind kind = app::DesktopHostKind::desktopApplication, int savedAccounts = 2,
                         std::shared_ptr<platform::Keychain> keychain = nullptr)
        : kind(kind) {
        // The Codex home must lie in the user's home folder: a private one.
        ::setenv("HOME", root.c_str(), 1);
        const auto data = root / "data";
        bundle = data / "var.erizoz.avodu";
        std::filesystem::create_directories(bundle / "resources/codex-cli");
        std::filesystem::create_directories(root / "control");
        std::filesystem::create_directories(home);
        writeText(bundle / "info.json",
                  R"({"identifier":"var.erizoz.avodu","packageType":"APPL",)"
                  R"("executable":"ChatGPT","version":"1.0.0","build":"4021"})");
        writeText(bundle / "resources/codex-cli/info.json",
                  R"({"identifier":"var.erizoz.avodu.cli","executable":"ChatGPT"})");
        for (const auto* name : {"ChatGPT", "resources/codex-cli/ChatGPT"})
            std::filesystem::copy_file(TESSORY_DESKTOP_FIXTURE_APPLICATION, bundle / name);
        writeText(bundle / "resources/app.asar", "asar archive");
        const bool commandLine = kind == app::DesktopHostKind::commandLine;

        app::ChatGPTDesktopProcessOptions options;
        options.home = home;
        options.pins.team = "T3SSORYFIX";
        options.pins.accepted.insert(
            {app::DesktopBundleQualification::fileDigest(bundle / "ChatGPT"),
             app::DesktopBundleQualification::fileDigest(bundle / "resources/codex-cli/ChatGPT"),
             app::DesktopBundleQualification::fileDigest(bundle / "resources/app.asar")});
        options.search.dataFolders = {commandLine ? root / "no-data" : data};
        options.clock = &rt.clock;
        options.environment = [control = root / "control"] {
            return app::DesktopEnvironment{{"PATH", "/usr/bin:/bin"}, {"TESSORY_FIXTURE_CONTROL", control.native()}};
        };
        options.managedConfigurationFolder = root / "etc-codex";
        options.exclusiveInstance = std::make_shared<app::DesktopExclusiveInstance>(root / "host.lock");
        options.diagnostics = storage::ProductDiagnostics::create(16, 1024, rt.clock);

        const auto now = rt.clock.wallNow();
        writeText(home / "auth.json", loginText("acct-switch-a", now));
        // As the command line leaves its login: readable by the owner only.
        std::filesystem::permissions(home / "auth.json",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        accounts.push_back(savedLogin("acct-switch-a", 0x3001, now));
        for (int number = 1; number < savedAccounts; ++number)
            accounts.push_back(savedLogin("acct-switch-" + std::to_string(number), 0x3001 + number, now));
        std::shared_ptr<app::ZudoRerazAccountStoring> store;
        if (keychain) {
            app::ZudoRerazAccountStore saving(keychain, std::nullopt, std::nullopt);
            for (const auto& saved : accounts) saving.save(saved);
        } else {
            auto memory = std::make_shared<BenchAccountStore>();
            for (const auto& saved : accounts) memory->save(saved);
            store = memory;
        }

        bridge = std::make_shared<app::ChatGPTDesktopAccountBridge>(app::makeDesktopAccountHost(options, kind), options,
                                                                    &rt.runtime);
        rt.runUntilIdle(); // the installation's identity, prepared in the background
        app::ZudoRerazAccountControllerParameters parameters;
        parameters.transport = std::make_shared<InstantTransport>();
        parameters.store = store;
        parameters.preferences = std::make_shared<platform::UserDefaults>(root / "defaults", "tessory.switch-bench");
        parameters.desktop = bridge;
        app::ZudoRerazAccountControllerEnvironment environment;
        environment.runtime = &rt.runtime;
        environment.clock = &rt.clock;
        environment.bundleIdentifier = "tessory.mac.stable";
        environment.diagnostics = options.diagnostics;
        environment.keychain = keychain;
        controller = app::ZudoRerazAccountController::make(std::move(parameters), std::move(environment));

        if (!commandLine) run(bridge->processHost().launch());
        controller->setEnabled(true);
        runWhile([&] { return controller->state().phase != Phase::idle; });
    }
    ~SwitchWorld() {
        controller.reset();
        bridge.reset();
        rt.runUntilIdle();
        const std::string prefix = bundle.native() + "/";
        for (const auto& process : platform::listProcessExecutables())
            if (process.executable.path.native().starts_with(prefix)) ::kill(process.pid, SIGKILL);
    }

    using Phase = app::ZudoRerazSurfaceState::Phase;

    // Runs the runtime, its clock following real time, while `busy` holds.
    void runWhile(const std::function<bool()>& busy) {
        auto last = std::chrono::steady_clock::now();
        const auto limit = last + 30s;
        while (true) {
            rt.runUntilIdle();
            if (!busy()) return;
            if (std::chrono::steady_clock::now() > limit)
                throw std::runtime_error("did not end: phase " +
                                         std::to_string(static_cast<int>(controller->state().phase)) + " " +
                                         controller->state().notice.value_or(""));
            std::this_thread::sleep_for(100us);
            const auto now = std::chrono::steady_clock::now();
            rt.scheduler.advance(now - last);
            last = now;
        }
    }
    void run(platform::Task<void> task) {
        bool done = false;
        std::exception_ptr error;
        auto wrap = [](platform::Task<void> inner, bool& finished,
                       std::exception_ptr& failure) -> platform::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                failure = std::current_exception();
            }
            finished = true;
        };
        platform::spawnDetached(rt.runtime, wrap(std::move(task), done, error));
        runWhile([&] { return !done; });
        if (error) std::rethrow_exception(error);
    }

    // Switches to the next account, one the home does not hold.
    void switchOnce() {
        const auto& chosen = accounts[next];
        next = (next + 1) % static_cast<int>(accounts.size());
        controller->switchDesktopAccount(chosen.seatID());
        runWhile([&] { return controller->state().phase == Phase::switching; });
        if (controller->state().selectedSeatID != chosen.seatID())
            throw std::runtime_error("switch failed: " + controller->state().notice.value_or(""));
    }

    std::filesystem::path root = privateScratchFolder();
    std::filesystem::path home = root / "home/.codex";
    std::filesystem::path bundle;
    platform::ManualTaskRuntime rt;
    app::DesktopHostKind kind;
    std::vector<ZudoRerazAccount> accounts;
    int next = 1;
    std::shared_ptr<app::ChatGPTDesktopAccountBridge> bridge;
    std::shared_ptr<app::ZudoRerazAccountController> controller;
};

void BM_WholeSwitch(benchmark::State& state) {
    SwitchWorld world;
    for (auto _ : state) world.switchOnce();
}
BENCHMARK(BM_WholeSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_FixtureQuitAndLaunch(benchmark::State& state) {
    SwitchWorld world;
    auto& host = world.bridge->processHost();
    for (auto _ : state) {
        world.run(host.quitNormally());
        world.run(host.launch());
    }
}
BENCHMARK(BM_FixtureQuitAndLaunch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CommandLineSwitch(benchmark::State& state) {
    SwitchWorld world(app::DesktopHostKind::commandLine, 10);
    for (auto _ : state) world.switchOnce();
}
BENCHMARK(BM_CommandLineSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// One census of the command-line sessions on a Codex home over this
// machine's process table, as each check of a switch asks it.
void BM_CommandLineSessionCensus(benchmark::State& state) {
    const auto home = privateScratchFolder() / ".codex";
    std::filesystem::create_directories(home);
    for (auto _ : state) benchmark::DoNotOptimize(app::CodexCommandLineSessions::running(home));
    state.SetLabel(std::to_string(platform::listProcessIds().size()) + " processes");
}
BENCHMARK(BM_CommandLineSessionCensus)->Unit(benchmark::kMicrosecond);

std::int64_t filesBelow(const std::filesystem::path& folder) {
    std::int64_t count = 0;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->is_regular_file(error)) ++count;
    }
    return count;
}

// A run of 100 switches over the command-line host beside 20 saved accounts
// kept in a keychain, each switch timed on its own: does the hundredth cost
// what the first does (target: both under 50 ms), and what do the Codex home
// and the keychain hold afterwards? Counters: the 1st, 10th and 100th switch
// in milliseconds, the mean keychain calls of a switch, the files of the
// Codex home and the keychain's items.
std::int64_t keychainItems(platform::Keychain& keychain, const std::filesystem::path& fileFolder) {
    if (!fileFolder.empty()) return filesBelow(fileFolder);
    // The services of the saved accounts, the import ledger and its deletions.
    const app::ZudoRerazImportStore ledger(nullptr);
    std::int64_t count = 0;
    for (const auto& service : {app::ZudoRerazAccountStore::serviceName(std::nullopt, std::nullopt), ledger.service(),
                                ledger.deletionService()}) {
        const auto found = keychain.copyMatching({.service = service, .account = std::nullopt, .generic = std::nullopt},
                                                 platform::KeychainMatchLimit::all, false);
        if (found.status == platform::KeychainStatus::success) count += static_cast<std::int64_t>(found.items.size());
    }
    return count;
}

// The 1st, the 10th and every tenth switch also go to standard error as they
// end, so that a slow keychain's run shows how far it got.
void runSwitches(benchmark::State& state, const char* label, const std::shared_ptr<platform::Keychain>& keychain,
                 const std::filesystem::path& fileFolder) {
    constexpr int kSwitches = 100;
    auto counting = std::make_shared<CountingKeychain>(keychain);
    SwitchWorld world(app::DesktopHostKind::commandLine, 20, counting);
    const auto callsBefore = counting->calls;
    const std::array readsBefore{counting->ledgerReads, counting->deletionReads, counting->accountListings,
                                 counting->singleReads};
    // Processor time apart from the wall: a flush that waits on a busy disk
    // shows in the one, not in the other.
    const std::clock_t processorBefore = std::clock();
    std::vector<double> milliseconds;
    for (int index = 0; index < kSwitches; ++index) {
        const auto calls = counting->calls;
        const auto started = std::chrono::steady_clock::now();
        world.switchOnce();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (index == 0 || (index + 1) % 10 == 0)
            std::fprintf(stderr, "%s: switch %d took %.1f ms and %lld keychain calls\n", label,
                         index + 1, milliseconds.back(), static_cast<long long>(counting->calls - calls));
    }
    const std::clock_t processorAfter = std::clock();
    state.PauseTiming();
    state.counters["cpu_ms_per_switch"] =
        1000.0 * static_cast<double>(processorAfter - processorBefore) / CLOCKS_PER_SEC / kSwitches;
    state.counters["switch_1_ms"] = milliseconds.front();
    state.counters["switch_10_ms"] = milliseconds[9];
    state.counters["switch_100_ms"] = milliseconds.back();
    // Single switches vary with the machine's load; the medians of the first
    // and the last ten, and the mean of all, say whether the cost grows.
    const auto medianOf = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["first_10_median_ms"] = medianOf({milliseconds.begin(), milliseconds.begin() + 10});
    state.counters["last_10_median_ms"] = medianOf({milliseconds.end() - 10, milliseconds.end()});
    double sum = 0;
    for (const auto value : milliseconds) sum += value;
    state.counters["mean_ms"] = sum / static_cast<double>(milliseconds.size());
    state.counters["keychain_calls_per_switch"] = static_cast<double>(counting->calls - callsBefore) / kSwitches;
    const std::array readsAfter{counting->ledgerReads, counting->deletionReads, counting->accountListings,
                                counting->singleReads};
    const std::array<const char*, 4> readNames{"ledger_reads_per_switch", "deletion_reads_per_switch",
                                               "account_listings_per_switch", "single_item_reads_per_switch"};
    for (std::size_t kind = 0; kind < readNames.size(); ++kind)
        state.counters[readNames[kind]] = static_cast<double>(readsAfter[kind] - readsBefore[kind]) / kSwitches;
    state.counters["codex_home_files"] = static_cast<double>(filesBelow(world.home));
    state.counters["keychain_items"] = static_cast<double>(keychainItems(*keychain, fileFolder));
    state.ResumeTiming();
}

void BM_CommandLineSwitchRun(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = privateScratchFolder();
        state.ResumeTiming();
        runSwitches(state, "file keychain", std::make_shared<platform::KeychainFileBackend>(folder), folder);
    }
}
BENCHMARK(BM_CommandLineSwitchRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#ifdef TESSORY_BENCH_SECRET_SERVICE
// The same run over a real Secret Service: gnome-keyring on a private bus.
void BM_CommandLineSwitchRunSecretService(benchmark::State& state) {
    std::string reason;
    auto* session = platform::testing::PrivateSecretServiceSession::shared(reason);
    if (session == nullptr) {
        state.SkipWithError(("no Secret Service: " + reason).c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        session->removeAllKeychainItems();
        platform::KeychainSecretService::Options options;
        options.busAddress = session->busAddress();
        options.lockFile = session->folder() / "switch-bench-keychain.lock";
        auto connected = platform::KeychainSecretService::connect(options);
        if (!connected) {
            state.SkipWithError(connected.error().c_str());
            return;
        }
        std::shared_ptr<platform::Keychain> keychain = std::move(*connected);
        state.ResumeTiming();
        runSwitches(state, "Secret Service", keychain, {});
    }
}
BENCHMARK(BM_CommandLineSwitchRunSecretService)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

#endif

} // namespace

BENCHMARK_MAIN();

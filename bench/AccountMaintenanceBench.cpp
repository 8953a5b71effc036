// One cached-failure maintenance pass over a ledger of 128 records of about
// 8 KB each: duplicate failed automatic imports of one login, each under a
// binding of its own. The pass runs as the controller runs it: it plans on
// the protected inventory (the ledger proven identical to memory), makes the
// duplicate choice, and removes up to 8 duplicates with its witnesses checked
// before and after each ledger write; defaults in a scratch folder.
//   Pass128          the whole pass over the ledger in memory, reseeded before
//                    each run (not timed); the counter "removed" is how many
//                    duplicates one pass removed, "recordBytes" the canonical
//                    size of one record.
//   Pass128Keychain  the same over the keychain ledger the application uses
//                    (each load reads and decodes every item), in a keychain
//                    held in memory.
//   Choice128        the duplicate choice alone over a plan that decided
//                    nothing yet (a pass decides each record's support, digest
//                    and key at planning, and the worker reads them).
// Target: the pass stays within its own 25 ms budget of uptime, i.e. it
// removes its 8 records in well under 25 ms.

#include "BenchSupport.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/maintenance/CachedFailureMaintenance.hpp"
#include "AccountController/recoveryrecords/ProtectedRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace tessory;
using Mode = app::ZudoRerazRecovery430::Mode;

constexpr const char* kOwner = "tessory.mac.stable";
constexpr const char* kNamespace = "primary";
constexpr double kPreparedAt = 787'000'000;
// An RS256 signature's length in base64url (256 bytes).
const std::string kSignature(342, 's');

std::string token(const nlohmann::json& payload) {
    const std::string header = R"({"alg":"RS256","typ":"JWT"})";
    return platform::base64UrlEncode(platform::asBytes(header)) + "." +
        platform::base64UrlEncode(platform::asBytes(platform::canonicalJson(payload))) + "." + kSignature;
}

app::ZudoRerazAccount login() {
    const nlohmann::json auth{{"chatgpt_account_id", "acct-7f3a"}, {"chatgpt_user_id", "user-91bc"}};
    app::ZudoRerazAccount account;
    account.accountID = "acct-7f3a";
    account.userID = "user-91bc";
    account.name = "Ada Lovelace";
    account.idToken = token({{"iss", std::string(app::ZudoRerazTokenClaims::kIssuerIdentifier)},
                             {"sub", "auth0|ada"},
                             {"aud", nlohmann::json::array({std::string(app::ZudoRerazTokenClaims::kClientID)})},
                             {"email", "ada@example.com"},
                             {std::string(app::ZudoRerazTokenClaims::kAuthClaimsName), auth}});
    account.accessToken = token({{"exp", 1'700'000'000},
                                 {"iat", 1'699'136'000},
                                 {"jti", "5f0c2a9e-3b71-4d2c-9a8e-0c6d1f4b7e21"},
                                 {"session_id", "authsess_Qm9yZWFsaXMgcGFyYWRveCBzZXNzaW9u"},
                                 {"scp", nlohmann::json::array({"openid", "profile", "email", "offline_access"})},
                                 {std::string(app::ZudoRerazTokenClaims::kAuthClaimsName), auth}});
    account.refreshToken = "rt_fedcba9876543210ROTATED";
    account.refreshAt = app::ZudoRerazTokenClaims::refreshDate(account.accessToken);
    account.plan = "plus";
    account.sourceLastRefreshAt = platform::SwiftDate{kPreparedAt - 60};
    account.requiresGrantVerification = true;
    return account;
}

// The failed automatic import number `number`, cancelled with its recovery revoked.
app::ZudoRerazPendingImport cachedFailure(int number) {
    const auto binding = bench::numberedUuid(0x10000 + number);
    const auto id = bench::numberedUuid(0x20000 + number);
    auto account = login();
    account.queueBindingID = binding;

    app::ZudoRerazCachedCLIImportSource source;
    source.owner = source.channel = kOwner;
    source.namespace_ = kNamespace;
    source.operationID = id;
    source.sourceInstance = bench::numberedUuid(0x501);
    source.email = "ada@example.com";
    source.workspaceID = account.accountID;
    source.userID = account.userID;
    source.metadataObservedAt = platform::SwiftDate{kPreparedAt - 30};
    source.capturedAt = platform::SwiftDate{kPreparedAt - 20};
    source.credentialDigest = account.localCredentialDigest();
    source.lastRefreshAt = *account.sourceLastRefreshAt;

    app::ZudoRerazRecovery430 recovery;
    recovery.mode = Mode::cachedCLIImport;
    recovery.owner = recovery.channel = kOwner;
    recovery.namespace_ = kNamespace;
    recovery.operation = {id, binding, account.accountID, account.userID};
    recovery.cachedCLISource = source;
    recovery.expected = recovery.proposed = account;
    recovery.expectedAbsent = true;
    recovery.stage = app::ZudoRerazRecovery430::Stage::revoked;
    recovery.preparedAt = platform::SwiftDate{kPreparedAt + number};

    app::ZudoRerazPendingImport pending;
    pending.version = 4;
    pending.id = id;
    pending.candidate = account;
    pending.received = account;
    pending.cancelled = true;
    pending.recovery430 = std::move(recovery);
    return pending;
}

class EmptyAccountStore final : public app::ZudoRerazAccountStoring {
public:
    app::ZudoRerazAccountLoad load() override { return {}; }
    void save(const app::ZudoRerazAccount&) override {}
    void saveNew(const app::ZudoRerazAccount&, const app::ZudoRerazStoreValidation&) override {}
    void saveReplacing(const app::ZudoRerazAccount&, const app::ZudoRerazAccount&,
                       const app::ZudoRerazStoreValidation&) override {}
    void remove(const std::string&) override {}
};

template <class Ledger>
Ledger makeLedger() {
    if constexpr (std::is_same_v<Ledger, app::ZudoRerazImportStore>) {
        return app::ZudoRerazImportStore(std::make_shared<platform::KeychainMemoryBackend>());
    } else {
        return Ledger{};
    }
}

class EmptyQueueStorage final : public foundation::AccountQueueSettingsDataStorage {
public:
    std::optional<platform::Bytes> read() override { return std::nullopt; }
    void commit(const platform::Bytes&, const std::optional<platform::Bytes>&) override {}
};

template <class Ledger>
struct World {
    std::vector<app::ZudoRerazPendingImport> records;
    Ledger ledger = makeLedger<Ledger>();
    EmptyAccountStore store;
    std::shared_ptr<EmptyQueueStorage> queue = std::make_shared<EmptyQueueStorage>();
    std::filesystem::path folder = bench::scratchFolder("maintenance-defaults");
    platform::UserDefaults preferences{folder, "tessory.maintenance-bench"};
    app::ControllerFields fields;

    World() {
        for (int number = 1; number <= 128; ++number) records.push_back(cachedFailure(number));
        fields.publication.enabled = true;
        fields.publication.state.loaded = true;
        fields.saved.restored = true;
        fields.ledger.pendingImportsLoaded = true;
    }

    void reseed() {
        for (const auto& record : ledger.load()) ledger.remove(record.id);
        fields.ledger.pendingImports.clear();
        for (const auto& record : records) {
            ledger.save(record);
            fields.ledger.pendingImports.emplace(record.id, record);
        }
        fields.cachedCLIImport.cachedFailureMaintenanceNeeded = true;
    }

    app::ProtectedRecordScope scope() {
        return app::ProtectedRecordScope{
            .importStore = ledger,
            .ledger = fields.ledger,
            .cachedFailureRemovalInProgress = fields.cachedCLIImport.cachedFailureRemoval.has_value(),
            .graph = {kOwner, kNamespace, &app::ownedDependencyDigest},
        };
    }

    app::CachedFailureMaintenance maintenance() {
        return app::CachedFailureMaintenance(
            app::CachedFailureMaintenanceFields::of(fields),
            app::CachedFailureMaintenanceServices{
                .store = store,
                .importStore = ledger,
                .queueStorage = queue,
                .ensureExclusiveHostMutation = [] {},
                .withNoOwnedAccountRecoveryArtifacts = [](const app::ZudoRerazAccount&,
                                                          const auto& body) { body([] {}); },
                .preferences = preferences,
                .owner = kOwner,
                .currentNamespace = [] { return std::string(kNamespace); },
                .monotonicNow =
                    [] {
                        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                            .count();
                    },
                // The controller's read: the ledger, proven identical to memory.
                .protectedPendingRecords = [this] { return app::protectedPendingRecords(scope()); },
                .protectedPendingRecordBytes =
                    [this](const app::ZudoRerazExpectedRecords& memoryBytes) {
                        auto withBytes = scope();
                        withBytes.memoryBytes = &memoryBytes;
                        return app::protectedPendingRecordBytes(withBytes);
                    },
                .namedAccounts = [](const auto& record) { return app::primaryGroups(record); },
                .protectLocalOwnedUnlink = [](const platform::Uuid&) {},
                .publishAvailability = [] {},
            });
    }
};

template <class Ledger>
void Pass(benchmark::State& state) {
    World<Ledger> world;
    std::size_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.reseed();
        state.ResumeTiming();
        world.maintenance().runPassInline();
        state.PauseTiming();
        removed = world.records.size() - world.ledger.load().size();
        state.ResumeTiming();
    }
    state.counters["removed"] = static_cast<double>(removed);
    state.counters["recordBytes"] =
        static_cast<double>(app::ZudoRerazProtectedValue::bytes(world.records.front().toJson()).size());
}
void Pass128(benchmark::State& state) { Pass<app::ZudoRerazMemoryImportStore>(state); }
void Pass128Keychain(benchmark::State& state) { Pass<app::ZudoRerazImportStore>(state); }
BENCHMARK(Pass128)->Unit(benchmark::kMillisecond);
BENCHMARK(Pass128Keychain)->Unit(benchmark::kMillisecond);

void Choice128(benchmark::State& state) {
    World<app::ZudoRerazMemoryImportStore> world;
    app::CachedFailureMaintenance::Plan plan;
    plan.records = world.records;
    for (const auto& record : world.records) plan.eligible.insert(record.id);
    plan.namespace_ = kNamespace;
    // Encoded at planning, on the main thread.
    plan.inventory = std::make_shared<const app::InventoryBytes>(plan.records);
    for (auto _ : state) benchmark::DoNotOptimize(app::CachedFailureMaintenance::choose(plan, kOwner));
}
BENCHMARK(Choice128)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

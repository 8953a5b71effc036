// The views of the import ledger that every owned-refresh decision reads, at
// the ledger's bound of 128 records of about 8 KB each: an owned family (a
// committed root, a chain of 62 committed rotations and a prepared leaf) and
// 64 plain imports.
//   GraphInventory   the owned-family graph over the whole set;
//   ProtectedRecords load the set from an in-memory ledger, prove it
//                    byte-identical to the controller's memory, then run the
//                    graph inventory (what every caller does before deciding).
// Target: ProtectedRecords under 20 ms on the main thread.

#include "BenchSupport.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/recoveryrecords/ProtectedRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tessory;
using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;
using app::ZudoRerazRecovery430;
using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;

const std::string kOwner = "tessory.mac.stable";
const std::string kNamespace = "primary";
constexpr double kPreparedAt = 787'000'000;

platform::Uuid uuid(int number) { return bench::numberedUuid(number); }

const platform::Uuid kOldBinding = uuid(0x10001);
const platform::Uuid kBinding = uuid(0x10002);

// About 2.6 KB of tokens, so a record of three accounts is about 8 KB.
ZudoRerazAccount account(const std::string& holder, const std::string& refreshToken) {
    ZudoRerazAccount account;
    account.accountID = "acct-" + holder;
    account.userID = "user-" + holder;
    account.name = "Holder " + holder;
    account.plan = "plus";
    account.accessToken = "eyJ" + std::string(1500, 'a') + refreshToken;
    account.idToken = "eyJ" + std::string(1100, 'b');
    account.refreshToken = refreshToken;
    account.refreshAt = platform::SwiftDate{kPreparedAt + 3600};
    account.sourceLastRefreshAt = platform::SwiftDate{kPreparedAt - 60};
    account.queueBindingID = kBinding;
    account.requiresGrantVerification = true;
    return account;
}

ZudoRerazRecovery430::AccessProof proofOf(const ZudoRerazRecovery430& recovery, const platform::Uuid& id) {
    return {id,
            app::ZudoRerazProtectedValue::digest(recovery.proposed),
            recovery.sourceProofDigest(),
            platform::SwiftDate{kPreparedAt + 10},
            platform::SwiftDate{kPreparedAt + 70},
            platform::SwiftDate{kPreparedAt + 3600}};
}

ZudoRerazPendingImport carrying(ZudoRerazRecovery430 recovery, const platform::Uuid& id) {
    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = id;
    record.candidate = recovery.expected;
    record.phase = Phase::committed;
    recovery.stage = Stage::committed;
    recovery.accessVerified = proofOf(recovery, id);
    record.recovery430 = std::move(recovery);
    return record;
}

ZudoRerazRecovery430 recoveryOf(Mode mode, const platform::Uuid& id, ZudoRerazAccount expected,
                                ZudoRerazAccount proposed) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = mode;
    recovery.owner = kOwner;
    recovery.channel = kOwner;
    recovery.namespace_ = kNamespace;
    recovery.operation = {id, kBinding, expected.accountID, expected.userID};
    recovery.expected = std::move(expected);
    recovery.proposed = std::move(proposed);
    recovery.preparedAt = platform::SwiftDate{kPreparedAt};
    return recovery;
}

ZudoRerazPendingImport ownedRoot() {
    const auto id = uuid(1);
    auto expected = account("owner", "rt-before");
    expected.queueBindingID = kOldBinding;
    expected.requiresGrantVerification.reset();
    auto recovery = recoveryOf(Mode::localOAuthOwnedRebind, id, expected, account("owner", "rt-0"));
    recovery.localSource = app::ZudoRerazLocalRebindSource{kOwner, kOwner, kNamespace, id};
    recovery.ownedOAuthOrigin = app::ZudoRerazOwnedOAuthOrigin{std::string(app::ZudoRerazOwnedOAuthOrigin::kContract),
                                                               id, recovery.proposed.localCredentialDigest()};
    const auto before =
        foundation::AccountQueueSettings::decoded(1, {foundation::AccountQueueMember(expected.seatID(), kOldBinding)},
                                                  foundation::AccountQueueMode::prompt, uuid(0x20001));
    const auto bytes = foundation::AccountQueueSettingsRepository::encode(before);
    auto after = foundation::AccountQueueLocalSettingsEditor::migratingVerifiedBinding(expected.seatID(), kOldBinding,
                                                                                       kBinding, before);
    after.revision = uuid(0x20002);
    recovery.queueRebind = app::ZudoRerazQueueRebind430{7, before, bytes, before, bytes, after, true};
    return carrying(std::move(recovery), id);
}

ZudoRerazPendingImport ownedRefresh(int number, const ZudoRerazPendingImport& root,
                                    const ZudoRerazPendingImport& parent, const app::ledger::TextMap& ancestors,
                                    bool committed) {
    const auto id = uuid(0x100 + number);
    const auto& expected = parent.recovery430->proposed;
    auto recovery = recoveryOf(Mode::localOwnedRefresh, id, expected,
                               committed ? account("owner", "rt-" + std::to_string(number)) : expected);
    app::ZudoRerazLocalOwnedRefreshSource source;
    source.owner = kOwner;
    source.channel = kOwner;
    source.namespace_ = kNamespace;
    source.rootID = root.id;
    source.rootDigest = app::ownedDependencyDigest(root);
    source.parentID = parent.id;
    source.parentDigest = app::ownedDependencyDigest(parent);
    source.bindingID = kBinding;
    source.expectedCredentialDigest = expected.localCredentialDigest();
    source.ancestorDigests = ancestors;
    recovery.localOwnedRefreshSource = source;
    recovery.referencedRecords = ancestors;
    if (!committed) {
        ZudoRerazPendingImport record;
        record.version = 4;
        record.id = id;
        record.candidate = recovery.expected;
        record.recovery430 = std::move(recovery);
        return record;
    }
    recovery.dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
    recovery.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
    recovery.returnedFields = {"access_token", "refresh_token"};
    recovery.latestRefreshKnown = true;
    return carrying(std::move(recovery), id);
}

ZudoRerazPendingImport plainImport(int number) {
    ZudoRerazPendingImport record;
    record.version = 1;
    record.id = uuid(0x1000 + number);
    const auto holder = "plain-" + std::to_string(number);
    record.candidate = account(holder, "rt-plain-" + std::to_string(number));
    record.received = account(holder, "rt-received-" + std::to_string(number));
    record.received->name = std::string(2400, 'n');
    return record;
}

struct Fixture {
    std::vector<ZudoRerazPendingImport> records;
    app::ZudoRerazMemoryImportStore store;
    app::ImportLedgerFields ledger;
    app::OwnedGraphIdentity identity{
        kOwner, kNamespace, [](const ZudoRerazPendingImport& record) { return app::ownedDependencyDigest(record); }};

    Fixture() {
        records.push_back(ownedRoot());
        app::ledger::TextMap ancestors{{records[0].id.uuidString(), app::ownedDependencyDigest(records[0])}};
        constexpr int kChain = 62;
        for (int number = 1; number <= kChain + 1; ++number) {
            auto child = ownedRefresh(number, records[0], records.back(), ancestors, number <= kChain);
            ancestors.emplace(child.id.uuidString(), app::ownedDependencyDigest(child));
            records.push_back(std::move(child));
        }
        for (int number = 0; records.size() < app::kMaximumProtectedRecords; ++number) {
            records.push_back(plainImport(number));
        }
        for (const auto& record : records) {
            store.save(record);
            ledger.pendingImports.emplace(record.id, record);
        }
        // A set that does not pass would measure an early exit.
        app::protectedPendingRecords({store, ledger, false, identity});
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void GraphInventory(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) app::validateLocalOwnedGraphInventory(f.identity, f.records);
    state.counters["records"] = static_cast<double>(f.records.size());
    state.counters["recordBytes"] = static_cast<double>(f.records.back().canonicalBytes().size());
}
BENCHMARK(GraphInventory)->Unit(benchmark::kMillisecond);

void ProtectedRecords(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto records = app::protectedPendingRecords({f.store, f.ledger, false, f.identity});
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(ProtectedRecords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

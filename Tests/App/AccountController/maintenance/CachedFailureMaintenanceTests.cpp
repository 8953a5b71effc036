// The cached-failure maintenance pass against the harness's stores: which
// duplicates it may remove, its removal and pass limits, the reconciliation of
// a removal whose ledger write was interrupted, and the retry gate.

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/maintenance/CachedFailureMaintenance.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessory::app {
namespace {

namespace fx = testing::ledger;
using Mode = ZudoRerazRecovery430::Mode;

// A failed automatic import of the same login, each under a binding of its own.
ZudoRerazPendingImport cachedFailure(int number) {
    // The number sets the identifier, the binding and the age; the rest comes from the same
    // fixture, so the records count as failures of one login. Number 3 gets identifier 0xa03 and
    // binding 0xb03, and the two ranges keep identifiers and bindings apart.
    auto pending = fx::validRecoveryImport(Mode::cachedCLIImport);
    const auto binding = fx::uuid(0xb00 + number);
    pending.id = fx::uuid(0xa00 + number);
    pending.cancelled = true;
    auto& recovery = *pending.recovery430;
    // The record's identifier is repeated in the operation and in the cached source, so all three
    // are set together to keep the record consistent.
    recovery.operation.id = pending.id;
    recovery.operation.targetBindingID = binding;
    recovery.cachedCLISource->operationID = pending.id;
    recovery.stage = ZudoRerazRecovery430::Stage::revoked;
    // A higher number means a later preparation, which makes number 1 the oldest of any list and
    // the one that the pass keeps.
    recovery.preparedAt = platform::SwiftDate{fx::kPreparedAt + number};
    recovery.expected.queueBindingID = binding;
    recovery.proposed.queueBindingID = binding;
    // Copied only after the binding has been set in the expected account; an earlier copy would
    // still carry the fixture's own binding.
    pending.candidate = recovery.expected;
    pending.received = pending.candidate;
    return pending;
}

std::vector<ZudoRerazPendingImport> cachedFailures(int count) {
    std::vector<ZudoRerazPendingImport> records;
    for (int number = 1; number <= count; ++number) records.push_back(cachedFailure(number));
    return records;
}

// One controller's maintenance world: fields, stores, bridge and defaults.
struct MaintenanceWorld {
    // Opens the gates a pass needs and marks maintenance as needed. The empty seed gives the
    // ledger pointer a store, which maintenance() dereferences.
    MaintenanceWorld() {
        fields.publication.enabled = true;
        fields.publication.state.loaded = true;
        fields.saved.restored = true;
        fields.ledger.pendingImportsLoaded = true;
        fields.cachedCLIImport.cachedFailureMaintenanceNeeded = true;
        seed({});
    }

    // Replaces the store but only adds to the pending imports in the fields. A world seeded a
    // second time keeps its earlier entries, and an identifier already there keeps its old record,
    // unless the map is cleared first.
    void seed(const std::vector<ZudoRerazPendingImport>& records) {
        ledger = std::make_shared<testing::FaultyImportStore>(faults, testing::ImportLedgerContents{records, {}});
        for (const auto& record : records) fields.ledger.pendingImports.emplace(record.id, record);
    }

    // Builds a new object on each call over the same fields, stores and defaults, so whatever one
    // pass leaves for the next must live in those. It takes the ledger that was seeded last, so
    // call it after seed().
    CachedFailureMaintenance maintenance() {
        return CachedFailureMaintenance(
            app::CachedFailureMaintenanceFields::of(fields),
            CachedFailureMaintenanceServices{
                .store = store,
                .importStore = *ledger,
                .queueStorage = queue,
                .ensureExclusiveHostMutation = [this] { bridge.ensureExclusiveHostMutation(); },
                .withNoOwnedAccountRecoveryArtifacts =
                    [this](const ZudoRerazAccount& account, const auto& body) {
                        bridge.withNoOwnedAccountRecoveryArtifacts(account.accountID, account.userID, body);
                    },
                .preferences = *preferences.defaults(),
                .owner = fx::kOwner,
                .currentNamespace = [] { return fx::kNamespace; },
                .monotonicNow = [this] { return uptime += uptimeStep; },
                .protectedPendingRecords = [this] { return ledger->load(); },
                .protectedPendingRecordBytes = {},
                .namedAccounts = [](const ZudoRerazPendingImport& record) { return primaryGroups(record); },
                .protectLocalOwnedUnlink = [](const platform::Uuid&) {},
                .publishAvailability = [this] { ++availabilityPublications; },
            });
    }

    // Sorted, so that comparisons do not depend on the order in which the store holds its records.
    std::vector<platform::Uuid> storedIDs() const {
        std::vector<platform::Uuid> ids;
        for (const auto& record : ledger->contents().records) ids.push_back(record.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Declared before the stores because members are initialised in this order and the account
    // store and the queue are built from it. Sharing one injector lets a test set faults for all
    // of them in one place.
    std::shared_ptr<testing::StoreFaultInjector> faults = std::make_shared<testing::StoreFaultInjector>();
    testing::MemoryAccountStore store{faults};
    std::shared_ptr<testing::FaultyImportStore> ledger;
    std::shared_ptr<testing::MemoryQueueStorage> queue = std::make_shared<testing::MemoryQueueStorage>(faults);
    testing::FakeDesktopBridge bridge;
    testing::PreferencesFixture preferences;
    ControllerFields fields;
    // The clock adds the step before it returns: with these defaults the first reading is 100.001
    // and the next 100.002. Time passes only when the code under test asks for it.
    double uptime = 100;
    double uptimeStep = 0.001;
    int availabilityPublications = 0;
};

// Tests with a single scenario use the inherited world directly. Those that loop over cases build
// a new world for each, so no state leaks from one case into the next.
class CachedFailureMaintenanceTest : public ::testing::Test, public MaintenanceWorld {};

TEST_F(CachedFailureMaintenanceTest, FixtureRecordsAreCachedFailuresOfOneKey) {
    const auto a = ZudoRerazCachedFailurePolicy::key(cachedFailure(1), fx::kOwner, fx::kNamespace);
    const auto b = ZudoRerazCachedFailurePolicy::key(cachedFailure(2), fx::kOwner, fx::kNamespace);
    // Checked before the comparison, because two empty keys would be equal as well.
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
}

TEST_F(CachedFailureMaintenanceTest, TenDuplicatesTakeTwoPassesAndTheOldestStays) {
    seed(cachedFailures(10));
    // The first pass takes eight of the ten records and leaves two. One of these is still a
    // duplicate, so the need stays set although the running flag is cleared.
    maintenance().runPassInline();
    EXPECT_EQ(ledger->contents().records.size(), 2u);
    EXPECT_TRUE(fields.cachedCLIImport.cachedFailureMaintenanceNeeded);
    EXPECT_FALSE(fields.cachedCLIImport.cachedFailureMaintenanceRunning);

    // The second pass removes the last duplicate and finds nothing more to do. The store and the
    // fields must then agree on the one record left, while the removed identifiers stay listed as
    // erased and no removal is left open.
    maintenance().runPassInline();
    EXPECT_EQ(storedIDs(), std::vector<platform::Uuid>{cachedFailure(1).id});
    EXPECT_EQ(fields.ledger.pendingImports.size(), 1u);
    EXPECT_FALSE(fields.cachedCLIImport.cachedFailureMaintenanceNeeded);
    EXPECT_TRUE(fields.ledger.erasedImportIDs.contains(cachedFailure(10).id));
    EXPECT_FALSE(fields.cachedCLIImport.cachedFailureRemoval);
}

TEST_F(CachedFailureMaintenanceTest, APassStopsAtItsBudget) {
    seed(cachedFailures(4));
    // The budget is measured on the injected clock, so the result does not depend on the machine's
    // speed. Three of the four records could go, but the time is used up after one, and the need
    // stays set for a later pass.
    uptimeStep = 0.03; // every clock reading is 30 ms after the one before
    maintenance().runPassInline();
    EXPECT_EQ(ledger->contents().records.size(), 3u);
    EXPECT_TRUE(fields.cachedCLIImport.cachedFailureMaintenanceNeeded);
}

TEST_F(CachedFailureMaintenanceTest, AnUnusableUptimeStartsNothing) {
    seed(cachedFailures(3));
    // Even after the first step is added the reading is -0.999, still negative. The pass must give
    // up before it touches the ledger or publishes availability.
    uptime = -1;
    maintenance().runPassInline();
    EXPECT_EQ(ledger->contents().records.size(), 3u);
    EXPECT_EQ(availabilityPublications, 0);
}

TEST_F(CachedFailureMaintenanceTest, ABindingInUseElsewhereKeepsItsRecord) {
    // The newer of the two records is the one a pass would remove, so its binding is the one each
    // case puts to use elsewhere.
    const auto second = cachedFailure(2);
    const auto binding = *second.candidate.queueBindingID;
    struct Case {
        const char* name;
        std::function<void(MaintenanceWorld&)> use;
    };
    // Each case names the binding, or for the rejected seat the candidate's seat, in one place
    // only. A single mention must be enough to keep the record.
    const std::vector<Case> cases{
        {"queue member",
         [&](auto& t) {
             const foundation::AccountQueueSettingsRepository repository(t.queue);
             repository.save(foundation::AccountQueueSettings({{std::string(64, 'a'), binding}},
                                                              foundation::AccountQueueMode::prompt),
                             repository.load());
         }},
        {"desktop binding", [&](auto& t) { t.fields.desktop.desktopBindingIDs[std::string(64, 'a')] = binding; }},
        {"pending desktop binding",
         [&](auto& t) {
             t.preferences.defaults()->set(kPendingBindingKey,
                                           platform::UserDefaultsValue::string(binding.uuidString()));
         }},
        {"rejected seat",
         [&](auto& t) {
             // This entry holds a seat identifier and not a binding, so a search for the binding
             // alone would miss it.
             t.preferences.defaults()->set(kRejectedLocalCandidatesKey,
                                           platform::UserDefaultsValue::stringArray({second.candidate.seatID()}));
         }},
        {"another record's account",
         [&](auto& t) {
             auto other = fx::firstGenerationImport(7);
             other.candidate.queueBindingID = binding;
             auto records = t.ledger->contents().records;
             records.push_back(other);
             // Cleared because seed() only adds: afterwards the fields hold exactly the records
             // that the new store holds.
             t.fields.ledger.pendingImports.clear();
             t.seed(records);
         }},
    };
    for (const auto& c : cases) {
        MaintenanceWorld t;
        t.seed({cachedFailure(1), second});
        c.use(t);
        // Counted after the case has been set up, since the last one adds a third record.
        const auto before = t.ledger->contents().records.size();
        t.maintenance().runPassInline();
        EXPECT_EQ(t.ledger->contents().records.size(), before) << c.name;
        // The duplicate stays, yet the need is cleared: a protected record is a finished result,
        // and keeping the need set would repeat the pass without effect.
        EXPECT_FALSE(t.fields.cachedCLIImport.cachedFailureMaintenanceNeeded) << c.name;
    }
}

TEST_F(CachedFailureMaintenanceTest, AChangedDefaultBetweenPlanAndWriteAbandonsTheRemoval) {
    seed(cachedFailures(2));
    // Runs the pass in its three steps, begin, choose and afterChoice, instead of inline, so that
    // something can change between them. All three need the same plan.
    auto pass = maintenance();
    auto plan = pass.begin();
    ASSERT_TRUE(plan);
    auto choice = CachedFailureMaintenance::choose(*plan, fx::kOwner);
    ASSERT_TRUE(choice);
    // The key has nothing to do with the records. The defaults differ from the planned ones all
    // the same, and that is enough to stop the removal.
    preferences.defaults()->set("anything", platform::UserDefaultsValue::boolean(true));
    // The exception must come before the ledger is written, so both records remain. The running
    // flag has to be cleared on this path too, or it would go on blocking automatic retries.
    EXPECT_THROW(pass.afterChoice(*plan, choice), ZudoRerazError);
    EXPECT_EQ(ledger->contents().records.size(), 2u);
    EXPECT_FALSE(fields.cachedCLIImport.cachedFailureMaintenanceRunning);
}

// The choice runs off the main thread on the planned inventory: a ledger that
// changed meanwhile, in any record, stops the pass before anything is held.
TEST_F(CachedFailureMaintenanceTest, ALedgerChangedDuringTheChoiceAbandonsTheRemoval) {
    struct Case {
        const char* name;
        std::function<void(MaintenanceWorld&)> change;
    };
    // The changes cover a record altered under the same identifier, one added and one removed. The
    // altered case keeps the count at three, so comparing sizes or identifiers would not detect
    // it.
    const std::vector<Case> cases{
        {"a record changed",
         [](auto& t) {
             auto record = cachedFailure(2);
             record.candidate.name = "Someone else";
             t.ledger->save(record);
         }},
        {"a record added", [](auto& t) { t.ledger->save(fx::firstGenerationImport(9)); }},
        {"a record gone", [](auto& t) { t.ledger->remove(cachedFailure(1).id); }},
    };
    for (const auto& c : cases) {
        MaintenanceWorld t;
        t.seed(cachedFailures(3));
        auto pass = t.maintenance();
        const auto plan = pass.begin();
        ASSERT_TRUE(plan) << c.name;
        const auto choice = CachedFailureMaintenance::choose(*plan, fx::kOwner);
        ASSERT_TRUE(choice) << c.name;
        c.change(t);
        // Taken after the change, when the ledger holds 3, 4 or 2 records depending on the case.
        // The abandoned pass must leave that number as it is.
        const auto stored = t.ledger->contents().records.size();
        EXPECT_THROW(pass.afterChoice(*plan, choice), ZudoRerazError) << c.name;
        EXPECT_EQ(t.ledger->contents().records.size(), stored) << c.name;
        // Neither a held removal nor an erased identifier may remain, since nothing was removed
        // and there is nothing to reconcile later.
        EXPECT_FALSE(t.fields.cachedCLIImport.cachedFailureRemoval) << c.name;
        EXPECT_TRUE(t.fields.ledger.erasedImportIDs.empty()) << c.name;
        EXPECT_FALSE(t.fields.cachedCLIImport.cachedFailureMaintenanceRunning) << c.name;
    }
}

// A removal record left by an interrupted write: the ledger as planned, as
// written, or in a third state.
TEST_F(CachedFailureMaintenanceTest, ReconciliationFollowsTheLedger) {
    enum class Ledger { untouched, written, other };
    for (const auto state : {Ledger::untouched, Ledger::written, Ledger::other}) {
        MaintenanceWorld t;
        const auto records = cachedFailures(2);
        t.seed(records);
        const auto removed = records[1];
        // Puts together by hand what an interrupted pass leaves behind: the record to remove, the
        // records meant to survive, the namespace and the defaults as they were.
        CachedFailureRemoval removal;
        removal.removed = removed;
        removal.survivors = {records[0]};
        removal.namespace_ = fx::kNamespace;
        // The copy equals the present defaults, so the three runs differ only in the state of the
        // ledger.
        for (auto& [key, value] : t.preferences.defaults()->dictionaryRepresentation())
            removal.preferences.emplace(key, value);
        t.fields.cachedCLIImport.cachedFailureRemoval = removal;
        if (state == Ledger::written) t.ledger->remove(removed.id);
        // Adding record 5 gives three records, which matches neither the planned ledger of two nor
        // the written one of one.
        if (state == Ledger::other) t.ledger->save(cachedFailure(5));
        if (state == Ledger::other) {
            EXPECT_THROW(t.maintenance().reconcileCachedFailureRemoval(), ZudoRerazError);
            // The removal stays held, because the ledger does not show whether the write took
            // place; dropping it would lose what is needed to settle the question later.
            EXPECT_TRUE(t.fields.cachedCLIImport.cachedFailureRemoval);
            continue;
        }
        t.maintenance().reconcileCachedFailureRemoval();
        EXPECT_FALSE(t.fields.cachedCLIImport.cachedFailureRemoval);
        // The fields still list the record when reconciliation begins. If the ledger has lost it
        // the entry is dropped, and if the write never happened the entry stays.
        EXPECT_EQ(t.fields.ledger.pendingImports.contains(removed.id), state == Ledger::untouched);
    }
}

TEST_F(CachedFailureMaintenanceTest, RetryOfAFailedLoginWaitsThreeHundredSecondsOfUptime) {
    const auto failure = cachedFailure(1);
    // Stops the clock, so that each call reads exactly the uptime set before it.
    uptimeStep = 0;
    // Without a cached failure of the login the retry may run at once.
    EXPECT_TRUE(maintenance().cachedFailureAllowsAutomaticRetry(failure.candidate, fx::kNamespace));

    seed({failure});
    // The wait starts when the failure is first met, here at 1000, and ends at 1000 + 300 = 1300,
    // with the limit included. Each call uses a new maintenance object, so the start must be kept
    // outside it.
    uptime = 1000;
    EXPECT_FALSE(maintenance().cachedFailureAllowsAutomaticRetry(failure.candidate, fx::kNamespace));
    uptime = 1299.9;
    EXPECT_FALSE(maintenance().cachedFailureAllowsAutomaticRetry(failure.candidate, fx::kNamespace));
    uptime = 1300;
    EXPECT_TRUE(maintenance().cachedFailureAllowsAutomaticRetry(failure.candidate, fx::kNamespace));

    // Held while a removal is being reconciled.
    fields.cachedCLIImport.cachedFailureMaintenanceRunning = true;
    // The wait is already over at this uptime, so only the running flag can cause the refusal.
    EXPECT_FALSE(maintenance().cachedFailureAllowsAutomaticRetry(failure.candidate, fx::kNamespace));
}

} // namespace
} // namespace tessory::app

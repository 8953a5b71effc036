// Putting back the login a stopped desktop application held for the source
// of a switch: restored once, in memory and in the keychain; records that do
// not apply are passed over without a write; inconsistent durable state and
// refused writes fail, and a failed write marks the saved accounts unread.

#include "AccountController/switching/StoppedSourceRestoration.hpp"

#include "App/AccountController/support/MemoryStores.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

template <class E, class Operation>
auto caseOfStoppedSourceRestoration(Operation&& operation) -> std::optional<decltype(std::declval<const E&>().errorCase())> {
    const auto error = errorOf<E>(std::forward<Operation>(operation));
    if (!error) return std::nullopt;
    return error->errorCase();
}

using namespace ledger;
using ZudoCase = app::ZudoRerazError::Case;

// The same seat and binding as expectedAccount(), with the tokens the
// stopped application held.
ZudoRerazAccount retainedAccount(const std::string& refreshToken = "rt_retained_by_the_host") {
    auto account = expectedAccount();
    account.refreshToken = refreshToken;
    return account;
}

app::PublicationFields enabledPublication() {
    app::PublicationFields fields;
    fields.enabled = true;
    return fields;
}

ZudoRerazPendingImport handoffRecord(platform::Uuid id, const ZudoRerazAccount& expected,
                                     const ZudoRerazAccount& retained, double preparedAt = kPreparedAt) {
    auto record = validRecoveryImport(Mode::accessHandoff);
    record.id = id;
    auto& recovery = *record.recovery430;
    recovery.operation.id = id;
    recovery.preparedAt = platform::SwiftDate{preparedAt};
    recovery.stoppedSourceCaptured = true;
    recovery.retainedHostExpected = expected;
    recovery.retainedHostGroup = retained;
    return record;
}

struct RestorationSetup {
    RestorationSetup() {
        saved.restored = true;
        saved.accounts.emplace(seat, expectedAccount());
        ledgerFields.pendingImportsLoaded = true;
        store.put(expectedAccount());
        add(handoffRecord(kOperation, expectedAccount(), retainedAccount()));
    }

    void add(const ZudoRerazPendingImport& record) {
        ledgerFields.pendingImports.insert_or_assign(record.id, record);
        importStore.save(record);
    }

    app::StoppedSourceRestorationServices services() {
        return {
            .store = store,
            .importStore = importStore,
            .owner = kOwner,
            .updateNamespace = [this] { return namespace_; },
            .clearBindingReadObservation = [this](const app::SeatID& cleared) { clearedSeats.push_back(cleared); },
            .invalidateAccountCatalogReadiness = [this] { ++invalidations; },
        };
    }

    app::StoppedSourceRestorationScope scope() { return {publication, saved, ledgerFields}; }

    void restoreOne() {
        app::restoreStoppedSourceAccount(services(), scope(), ledgerFields.pendingImports.at(kOperation));
    }
    void restoreAll() { app::restoreStoppedSourceAccounts(services(), scope()); }

    bool keychainHolds(const ZudoRerazAccount& account) const {
        const auto contents = store.contents().accounts;
        const auto found = contents.find(seat);
        return found != contents.end() && app::ZudoRerazProtectedValue::same(found->second, account);
    }
    bool memoryHolds(const ZudoRerazAccount& account) const {
        return app::ZudoRerazProtectedValue::same(saved.accounts.at(seat), account);
    }

    std::string seat = expectedAccount().seatID();
    std::string namespace_ = kNamespace;
    app::PublicationFields publication = enabledPublication();
    app::SavedAccountFields saved;
    app::ImportLedgerFields ledgerFields;
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    MemoryAccountStore store{faults};
    FaultyImportStore importStore;
    std::vector<app::SeatID> clearedSeats;
    int invalidations = 0;
};

class StoppedSourceRestoration : public ::testing::Test, public RestorationSetup {};

TEST_F(StoppedSourceRestoration, RestoresTheRetainedLoginOnceInTheKeychainAndInMemory) {
    restoreOne();
    EXPECT_TRUE(keychainHolds(retainedAccount()));
    EXPECT_TRUE(memoryHolds(retainedAccount()));
    EXPECT_EQ(saved.accountEpochs.at(seat), 1u);
    EXPECT_EQ(clearedSeats, std::vector<app::SeatID>{seat});

    const auto writes = faults->writeCount();
    restoreOne();
    EXPECT_EQ(faults->writeCount(), writes);
    EXPECT_EQ(saved.accountEpochs.at(seat), 1u) << "a second run does not bump the epoch again";
    EXPECT_EQ(clearedSeats.size(), 1u);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(StoppedSourceRestoration, AKeychainAlreadyRestoredOnlyCatchesMemoryUp) {
    store.put(retainedAccount());
    const auto writes = faults->writeCount();
    restoreOne();
    EXPECT_EQ(faults->writeCount(), writes);
    EXPECT_TRUE(memoryHolds(retainedAccount()));
    EXPECT_EQ(saved.accountEpochs.at(seat), 1u);
}

TEST_F(StoppedSourceRestoration, RecordsThatDoNotApplyArePassedOverWithoutAWrite) {
    const auto third = retainedAccount("rt_someone_else");
    const std::vector<std::pair<const char*, std::function<void(RestorationSetup&)>>> rows{
        {"another mode",
         [](auto& t) {
             auto record = validRecoveryImport(Mode::hostSync);
             record.recovery430->retainedHostExpected.reset();
             t.add(record);
         }},
        {"no recovery record",
         [](auto& t) {
             auto record = firstGenerationImport(1);
             record.id = kOperation;
             t.add(record);
         }},
        {"another owner",
         [](auto& t) {
             auto record = t.ledgerFields.pendingImports.at(kOperation);
             record.recovery430->owner = "tessory.mac.beta";
             record.recovery430->channel = "tessory.mac.beta";
             record.recovery430->source->owner = "tessory.mac.beta";
             record.recovery430->source->channel = "tessory.mac.beta";
             t.add(record);
         }},
        {"another namespace", [](auto& t) { t.namespace_ = "secondary"; }},
        {"capture not marked",
         [](auto& t) {
             auto record = t.ledgerFields.pendingImports.at(kOperation);
             record.recovery430->stoppedSourceCaptured.reset();
             t.add(record);
         }},
        {"removal requested",
         [](auto& t) {
             auto record = t.ledgerFields.pendingImports.at(kOperation);
             record.poolRemovalRequested = true;
             t.add(record);
         }},
        {"erased import", [](auto& t) { t.ledgerFields.erasedImportIDs.insert(kOperation); }},
        {"erased binding", [](auto& t) { t.ledgerFields.erasedBindingIDs.insert(kOldBinding); }},
        {"account gone from memory", [](auto& t) { t.saved.accounts.clear(); }},
        {"memory moved on", [&](auto& t) { t.saved.accounts.insert_or_assign(t.seat, third); }},
        {"keychain moved on", [&](auto& t) { t.store.put(third); }},
        {"keychain lost the account", [](auto& t) { t.store.remove(t.seat); }},
    };
    for (const auto& [name, change] : rows) {
        RestorationSetup t;
        change(t);
        const auto before = t.store.contents().accounts;
        EXPECT_NO_THROW(t.restoreOne()) << name;
        const auto after = t.store.contents().accounts;
        EXPECT_EQ(after.size(), before.size()) << name;
        for (const auto& [key, account] : after)
            EXPECT_TRUE(app::ZudoRerazProtectedValue::same(account, before.at(key))) << name;
        EXPECT_TRUE(t.saved.accountEpochs.empty()) << name;
        EXPECT_EQ(t.invalidations, 0) << name;
    }
}

TEST_F(StoppedSourceRestoration, InconsistentDurableStateFailsWithSecureStorage) {
    importStore.beginDeletion(deletionIntent(1));
    EXPECT_EQ(caseOfStoppedSourceRestoration<app::ZudoRerazError>([&] { restoreOne(); }), ZudoCase::secureStorage);
    EXPECT_TRUE(keychainHolds(expectedAccount()));

    RestorationSetup changedLedger;
    auto stored = changedLedger.ledgerFields.pendingImports.at(kOperation);
    stored.recovery430->networkOutcome = "changed";
    changedLedger.importStore.save(stored);
    EXPECT_EQ(caseOfStoppedSourceRestoration<app::ZudoRerazError>([&] { changedLedger.restoreOne(); }), ZudoCase::secureStorage);
    EXPECT_TRUE(changedLedger.keychainHolds(expectedAccount()));
}

TEST_F(StoppedSourceRestoration, AWriteRefusedOrFailedMarksTheAccountsUnread) {
    publication.enabled = false;
    EXPECT_EQ(caseOfStoppedSourceRestoration<app::ZudoRerazError>([&] { restoreOne(); }), ZudoCase::cancelled);
    EXPECT_EQ(invalidations, 1);
    EXPECT_TRUE(keychainHolds(expectedAccount()));
    EXPECT_TRUE(memoryHolds(expectedAccount()));

    RestorationSetup failing;
    failing.faults->failWrite({StoreKind::accounts, failing.faults->writeCount(StoreKind::accounts) + 1});
    EXPECT_ANY_THROW(failing.restoreOne());
    EXPECT_EQ(failing.invalidations, 1);
    EXPECT_TRUE(failing.memoryHolds(expectedAccount()));
}

// The saved accounts with the seat read alone failing as a keychain can fail
// one read: a whole load still answers.
class SeatReadFailingStore final : public app::ZudoRerazAccountStoring {
public:
    explicit SeatReadFailingStore(app::ZudoRerazAccountStoring& inner) : inner_(inner) {}
    app::ZudoRerazAccountLoad load() override { return inner_.load(); }
    std::optional<ZudoRerazAccount> loadSeat(const std::string&) override {
        throw app::ZudoRerazError(ZudoCase::secureStorage);
    }
    void save(const ZudoRerazAccount& account) override { inner_.save(account); }
    void saveNew(const ZudoRerazAccount& account, const app::ZudoRerazStoreValidation& validate) override {
        inner_.saveNew(account, validate);
    }
    void saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                       const app::ZudoRerazStoreValidation& validate) override {
        inner_.saveReplacing(account, expected, validate);
    }
    void remove(const std::string& seatID) override { inner_.remove(seatID); }

private:
    app::ZudoRerazAccountStoring& inner_;
};

TEST_F(StoppedSourceRestoration, AFailingSeatReadIsAnsweredAsAWholeLoadAnswersIt) {
    const std::vector<std::pair<const char*, std::function<void(RestorationSetup&)>>> rows{
        {"keychain still holds the expected login", [](auto&) {}},
        {"keychain already restored", [](auto& t) { t.store.put(retainedAccount()); }},
    };
    for (const auto& [name, change] : rows) {
        RestorationSetup t;
        change(t);
        SeatReadFailingStore failing(t.store);
        auto services = t.services();
        const app::StoppedSourceRestorationServices withFailingSeatReads{
            .store = failing,
            .importStore = services.importStore,
            .owner = services.owner,
            .updateNamespace = services.updateNamespace,
            .clearBindingReadObservation = services.clearBindingReadObservation,
            .invalidateAccountCatalogReadiness = services.invalidateAccountCatalogReadiness,
        };
        EXPECT_NO_THROW(app::restoreStoppedSourceAccount(withFailingSeatReads, t.scope(),
                                                         t.ledgerFields.pendingImports.at(kOperation)))
            << name;
        EXPECT_TRUE(t.keychainHolds(retainedAccount())) << name;
        EXPECT_TRUE(t.memoryHolds(retainedAccount())) << name;
        EXPECT_EQ(t.saved.accountEpochs[t.seat], 1u) << name;
        EXPECT_EQ(t.invalidations, 0) << name;
    }
}

TEST_F(StoppedSourceRestoration, RecordsAreRestoredOldestFirst) {
    // The older record (larger identifier, so later in the map) restores E to
    // G1; the newer one expects G1 and restores G2. Only the oldest-first
    // order ends at G2.
    const auto g1 = retainedAccount("rt_first_retained");
    const auto g2 = retainedAccount("rt_second_retained");
    ledgerFields.pendingImports.clear();
    add(handoffRecord(uuid(0xF00), expectedAccount(), g1, kPreparedAt - 100));
    add(handoffRecord(uuid(0x001), g1, g2, kPreparedAt));
    importStore.remove(kOperation);
    restoreAll();
    EXPECT_TRUE(keychainHolds(g2));
    EXPECT_TRUE(memoryHolds(g2));
    EXPECT_EQ(saved.accountEpochs.at(seat), 2u);
}

TEST_F(StoppedSourceRestoration, NothingRunsBeforeTheAccountsAndImportsAreLoaded) {
    ledgerFields.pendingImportsLoaded = false;
    restoreAll();
    EXPECT_TRUE(keychainHolds(expectedAccount()));
    ledgerFields.pendingImportsLoaded = true;
    saved.restored = false;
    restoreAll();
    EXPECT_TRUE(keychainHolds(expectedAccount()));
    saved.restored = true;
    restoreAll();
    EXPECT_TRUE(keychainHolds(retainedAccount()));
}

} // namespace
} // namespace tessory::testing

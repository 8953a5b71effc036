// The two accounts of a desktop switch and the bindings they are given:
// found from the desktop's login, bound target first, only while nothing the
// preparation captured moved; every refusal after the first reads marks the
// saved accounts unread, and a binding saved before a failure stays saved.

#include "AccountController/switching/ManualSwitchAccounts.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace tessory::testing {
namespace {

template <class E, class Operation>
auto switchCaseOf(Operation&& operation) -> std::optional<decltype(std::declval<const E&>().errorCase())> {
    const auto error = errorOf<E>(std::forward<Operation>(operation));
    if (!error) return std::nullopt;
    return error->errorCase();
}

using app::ZudoRerazAccount;
using platform::UserDefaultsValue;
using ZudoCase = app::ZudoRerazError::Case;

struct PreparationSetup {
    PreparationSetup() {
        target = savedAccount(1);
        target.queueBindingID.reset();
        source = savedAccount(2);
        source.queueBindingID.reset();
        for (const auto& account : {target, source}) {
            fields.saved.accounts.emplace(account.seatID(), account);
            store.put(account);
        }
        fields.publication.enabled = true;
        fields.saved.restored = true;
        fields.publication.state.loaded = true;
        fields.publication.state.phase = app::ZudoRerazSurfaceState::Phase::switching;
        fields.operations.desktopTask = platform::DetachedTask();

        admission.descriptor = "host-descriptor";
        admission.grant = source.loginGrant();
        bridge.script.currentAccessHandoffAdmission.returns(admission);
    }

    app::ManualSwitchServices services() {
        return {
            .store = store,
            .importStore = importStore,
            .desktop = bridge,
            .preferences = *preferences.defaults(),
            .owner = "tessory.mac.stable",
            .updateNamespace = [this] { return namespace_; },
            .protectedPendingRecords = [this] { return protectedRecords; },
            .invalidateAccountCatalogReadiness = [this] { ++invalidations; },
            .cancellation = stop.get_token(),
            .drawBinding =
                [this] {
                    if (beforeDraw) beforeDraw();
                    if (draws.empty()) return platform::Uuid::random();
                    const auto next = draws.front();
                    draws.pop_front();
                    return next;
                },
        };
    }

    app::ManualSwitchAccounts prepare() {
        return app::prepareManualSwitchAccounts(services(), app::ManualSwitchFields::of(fields), target, admission);
    }

    std::optional<platform::Uuid> storedBinding(const ZudoRerazAccount& account) const {
        return store.contents().accounts.at(account.seatID()).queueBindingID;
    }
    std::optional<platform::Uuid> memoryBinding(const ZudoRerazAccount& account) const {
        return fields.saved.accounts.at(account.seatID()).queueBindingID;
    }

    ZudoRerazAccount target;
    ZudoRerazAccount source;
    app::ControllerFields fields;
    storage::DesktopCurrentAccessAdmission admission;
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    MemoryAccountStore store{faults};
    FaultyImportStore importStore{faults};
    FakeDesktopBridge bridge;
    PreferencesFixture preferences;
    std::string namespace_ = "primary";
    std::vector<app::ZudoRerazPendingImport> protectedRecords;
    std::stop_source stop;
    std::deque<platform::Uuid> draws;
    std::function<void()> beforeDraw;
    int invalidations = 0;
};

class ManualSwitchAccounts : public ::testing::Test, public PreparationSetup {};

TEST_F(ManualSwitchAccounts, BothBoundComeBackUnchangedWithoutReadingEitherStore) {
    target.queueBindingID = platform::Uuid::random();
    source.queueBindingID = platform::Uuid::random();
    fields.saved.accounts.insert_or_assign(target.seatID(), target);
    fields.saved.accounts.insert_or_assign(source.seatID(), source);
    namespace_.clear();
    importStore.beginDeletion(ledger::deletionIntent(1));
    const auto reads = faults->readCount();

    const auto accounts = prepare();
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(accounts.target, target));
    ASSERT_TRUE(accounts.source);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*accounts.source, source));
    EXPECT_EQ(faults->readCount(), reads);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ManualSwitchAccounts, BothUnboundAreBoundTargetFirstWithFreshIdentifiers) {
    const auto accounts = prepare();
    ASSERT_TRUE(accounts.target.queueBindingID);
    ASSERT_TRUE(accounts.source && accounts.source->queueBindingID);
    EXPECT_NE(*accounts.target.queueBindingID, *accounts.source->queueBindingID);
    EXPECT_EQ(storedBinding(target), accounts.target.queueBindingID);
    EXPECT_EQ(storedBinding(source), accounts.source->queueBindingID);
    EXPECT_EQ(memoryBinding(target), accounts.target.queueBindingID);
    EXPECT_EQ(memoryBinding(source), accounts.source->queueBindingID);

    const auto saves = faults->accesses();
    std::vector<std::string> replaced;
    for (const auto& access : saves)
        if (access.write) replaced.push_back(access.operation);
    EXPECT_EQ(replaced.size(), 2u);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ManualSwitchAccounts, TheSourceFollowsTheDesktopsLogin) {
    admission.grant.reset();
    bridge.script.currentAccessHandoffAdmission.returns(admission);
    auto accounts = prepare();
    EXPECT_FALSE(accounts.source) << "no login, no source";
    EXPECT_FALSE(storedBinding(source)) << "only the target is bound";

    PreparationSetup own;
    own.admission.grant = own.target.loginGrant();
    own.bridge.script.currentAccessHandoffAdmission.returns(own.admission);
    accounts = own.prepare();
    ASSERT_TRUE(accounts.source);
    EXPECT_EQ(accounts.source->seatID(), own.target.seatID());
    EXPECT_EQ(accounts.source->queueBindingID, accounts.target.queueBindingID);
    EXPECT_FALSE(own.storedBinding(own.source));
}

TEST_F(ManualSwitchAccounts, TwoSavedAccountsMatchingTheLoginRefuseWithoutMarkingUnread) {
    auto alias = source;
    fields.saved.accounts.emplace("a-second-key-for-the-same-login", alias);
    EXPECT_EQ(switchCaseOf<app::ZudoRerazError>([&] { prepare(); }), ZudoCase::secureStorage);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ManualSwitchAccounts, RefusalsBeforeTheFirstReadChangeNothing) {
    fields.saved.accounts.insert_or_assign(target.seatID(), savedAccount(3));
    EXPECT_EQ(switchCaseOf<app::ZudoRerazError>([&] { prepare(); }), ZudoCase::cancelled);
    EXPECT_EQ(invalidations, 0);

    PreparationSetup notLoaded;
    notLoaded.fields.publication.state.loaded = false;
    EXPECT_EQ(switchCaseOf<app::ZudoRerazError>([&] { notLoaded.prepare(); }), ZudoCase::cancelled);
    EXPECT_EQ(notLoaded.invalidations, 0);
}

TEST_F(ManualSwitchAccounts, RefusalsOfTheBindingStepMarkTheAccountsUnread) {
    using Change = std::function<void(PreparationSetup&)>;
    const auto existing = platform::Uuid::random();
    struct Row {
        const char* name;
        Change change;
        ZudoCase expected;
    };
    const std::vector<Row> rows{
        {"empty namespace", [](auto& t) { t.namespace_.clear(); }, ZudoCase::secureStorage},
        {"store and memory disagree", [](auto& t) { t.store.put(savedAccount(4)); }, ZudoCase::secureStorage},
        {"participant owned by the desktop",
         [](auto& t) {
             t.target.desktopOwnershipBindingID = platform::Uuid::random();
             t.fields.saved.accounts.insert_or_assign(t.target.seatID(), t.target);
             t.store.put(t.target);
         },
         ZudoCase::secureStorage},
        {"drawn identifier already a stored binding",
         [existing](auto& t) {
             auto bound = savedAccount(5);
             bound.queueBindingID = existing;
             t.fields.saved.accounts.emplace(bound.seatID(), bound);
             t.store.put(bound);
             t.draws.push_back(existing);
         },
         ZudoCase::secureStorage},
        {"drawn identifier an erased binding",
         [existing](auto& t) {
             t.fields.ledger.erasedBindingIDs.insert(existing);
             t.draws.push_back(existing);
         },
         ZudoCase::secureStorage},
        {"deletion intent recorded", [](auto& t) { t.importStore.beginDeletion(ledger::deletionIntent(2)); },
         ZudoCase::cancelled},
        {"another account task", [](auto& t) { t.fields.operations.refreshTask = platform::DetachedTask(); },
         ZudoCase::cancelled},
        {"records held only in memory",
         [](auto& t) { t.fields.ledger.nondurableImports.insert(platform::Uuid::random()); }, ZudoCase::cancelled},
        {"ledger differs from the protected records",
         [](auto& t) { t.protectedRecords.push_back(ledger::firstGenerationImport(1)); }, ZudoCase::cancelled},
        {"desktop admission moved",
         [](auto& t) {
             auto moved = t.admission;
             moved.descriptor = "another-host";
             t.bridge.script.currentAccessHandoffAdmission.returns(moved);
         },
         ZudoCase::cancelled},
    };
    for (const auto& row : rows) {
        PreparationSetup t;
        row.change(t);
        EXPECT_EQ(switchCaseOf<app::ZudoRerazError>([&] { t.prepare(); }), row.expected) << row.name;
        EXPECT_EQ(t.invalidations, 1) << row.name;
    }
}

TEST_F(ManualSwitchAccounts, OnlyTheTenSwitchKeysFenceTheWrites) {
    const std::vector<std::string_view> fenced{
        app::kReconnectNamespaceKey, app::kPendingSeatKey,
        app::kPendingBindingKey,     "codexDesktopOrdinaryFinalizationNonce",
        app::kRetiringSeatsKey,      app::kReplacementOperationKey,
        app::kReplacementHandoffKey, app::kDelegatedSeatsKey,
        app::kBindingIDsKey,         app::kConfirmationKey,
    };
    for (const auto key : fenced) {
        PreparationSetup t;
        t.beforeDraw = [&t, key] { t.preferences.defaults()->set(key, UserDefaultsValue::string("moved")); };
        EXPECT_EQ(switchCaseOf<app::ZudoRerazError>([&] { t.prepare(); }), ZudoCase::cancelled) << key;
        EXPECT_EQ(t.invalidations, 1) << key;
    }

    beforeDraw = [this] { preferences.defaults()->set(app::kDisplaySeatKey, UserDefaultsValue::string("other")); };
    EXPECT_NO_THROW(prepare());
}

TEST_F(ManualSwitchAccounts, ABindingSavedBeforeAFailureStaysSaved) {
    faults->failWrite({StoreKind::accounts, faults->writeCount(StoreKind::accounts) + 2});
    EXPECT_ANY_THROW(prepare());
    EXPECT_TRUE(storedBinding(target));
    EXPECT_EQ(memoryBinding(target), storedBinding(target));
    EXPECT_FALSE(storedBinding(source));
    EXPECT_EQ(invalidations, 1);
}

TEST_F(ManualSwitchAccounts, ACancelledTaskStopsWithItsCancellationError) {
    stop.request_stop();
    EXPECT_THROW(prepare(), platform::CancellationError);
    EXPECT_FALSE(storedBinding(target));
    EXPECT_EQ(invalidations, 1);
}

} // namespace
} // namespace tessory::testing

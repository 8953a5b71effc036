// The ledger at start: it is installed once and only whole, and recorded
// deletions run only when every intent is this controller's and valid.

#include "AccountController/restore/LedgerAtStart.hpp"

#include "App/AccountController/restore/RestoreTestSupport.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;

struct LedgerAtStartLedger {
    restore::CountingImportStore store;
    app::ImportLedgerFields fields;
    app::CachedCLIImportFields cachedImport;
    std::optional<std::string> notice;
    std::function<void()> graphCheck = [] {};
    std::function<void()> relationshipCheck = [] {};

    bool load() {
        return app::loadPendingImportLedger(store, {kOwner, kNamespace}, fields, cachedImport, notice,
                                            {[this](const auto&) { graphCheck(); }, [this] { relationshipCheck(); }});
    }
};

TEST(LedgerAtStartTests, TheLedgerIsReadOnceAndThenOnlyAnswersWhetherItIsUsable) {
    LedgerAtStartLedger ledger;
    ledger.store.save(firstGenerationImport(1));
    ASSERT_TRUE(ledger.load());
    EXPECT_EQ(ledger.fields.pendingImports.size(), 1u);
    EXPECT_TRUE(ledger.cachedImport.cachedFailureMaintenanceNeeded);
    EXPECT_FALSE(ledger.notice);

    ledger.store.save(firstGenerationImport(2));
    EXPECT_TRUE(ledger.load());
    ledger.cachedImport.cachedFailureMaintenanceRunning = true;
    EXPECT_FALSE(ledger.load());
    ledger.cachedImport.cachedFailureMaintenanceRunning = false;
    ledger.cachedImport.cachedFailureRemoval = app::CachedFailureRemoval{};
    EXPECT_FALSE(ledger.load());
    EXPECT_EQ(ledger.store.loads, 1) << "no later call reads the store";
    EXPECT_EQ(ledger.fields.pendingImports.size(), 1u);
}

TEST(LedgerAtStartTests, AFailedLoadLeavesTheNoticeAndLoadsAgainNextTime) {
    struct Case {
        const char* name;
        std::function<void(LedgerAtStartLedger&)> breakIt;
        bool installed;
    };
    const Case cases[] = {
        {"unreadable store", [](LedgerAtStartLedger& l) { l.store.unreadable = true; }, false},
        {"owned graph refused", [](LedgerAtStartLedger& l) { l.graphCheck = [] { restore::throwSecureStorage(); }; }, false},
        {"relationships refused", [](LedgerAtStartLedger& l) { l.relationshipCheck = [] { restore::throwSecureStorage(); }; }, true},
        {"foreign record",
         [](LedgerAtStartLedger& l) {
             auto record = validRecoveryImport(Mode::localOAuthRebind);
             record.recovery430->namespace_ = "second";
             record.id = uuid(0x999);
             l.store.save(record);
         },
         false},
    };
    for (const auto& test : cases) {
        LedgerAtStartLedger ledger;
        ledger.store.save(firstGenerationImport(1));
        test.breakIt(ledger);
        EXPECT_FALSE(ledger.load()) << test.name;
        EXPECT_EQ(ledger.notice, std::string(app::kLedgerUnreadableNotice)) << test.name;
        EXPECT_FALSE(ledger.fields.pendingImportsLoaded) << test.name;
        EXPECT_FALSE(ledger.cachedImport.cachedFailureMaintenanceNeeded) << test.name;
        EXPECT_EQ(ledger.fields.pendingImports.empty(), !test.installed) << test.name;
        EXPECT_FALSE(ledger.load()) << test.name;
        EXPECT_EQ(ledger.store.loads, 2) << test.name << ": the next call reads again";
    }
}

TEST(LedgerAtStartTests, AStoredRefusalOfTheCachedLoginHoldsItsAutomaticImport) {
    for (const int status : {403, 401}) {
        LedgerAtStartLedger ledger;
        auto record = validRecoveryImport(Mode::cachedCLIImport);
        record.rejection = app::ZudoRerazImportRejection(status, std::nullopt);
        ledger.store.save(record);
        ASSERT_TRUE(ledger.load()) << status;
        EXPECT_EQ(ledger.cachedImport.cachedCLIImportHeld, status == 403) << status;
    }
}

TEST(LedgerAtStartTests, DeletionsRunOnlyWhenEveryIntentIsValidAndOurs) {
    struct Case {
        const char* name;
        std::function<void(restore::CountingImportStore&)> stored;
        bool deletionInProgress;
        std::optional<app::ZudoRerazError::Case> error;
        std::size_t finished;
    };
    const auto ours = [](restore::CountingImportStore& store) {
        store.beginDeletion(deletionIntent(1));
        store.beginDeletion(deletionIntent(2));
    };
    const auto withOne = [ours](std::function<void(app::ZudoRerazDeletionIntent&)> change) {
        return [ours, change](restore::CountingImportStore& store) {
            ours(store);
            auto intent = deletionIntent(3);
            change(intent);
            store.beginDeletion(intent);
        };
    };
    const Case cases[] = {
        {"two of ours", ours, false, std::nullopt, 2},
        {"none", [](auto&) {}, false, std::nullopt, 0},
        {"one of another owner", withOne([](auto& i) { i.owner = "tessory.mac"; }), false,
         app::ZudoRerazError::Case::secureStorage, 0},
        {"one of another namespace", withOne([](auto& i) { i.namespace_ = "second"; }), false,
         app::ZudoRerazError::Case::secureStorage, 0},
        {"a removal runs", ours, true, app::ZudoRerazError::Case::cancelled, 0},
        {"a removal runs and nothing is recorded", [](auto&) {}, true, app::ZudoRerazError::Case::cancelled, 0},
    };
    for (const auto& test : cases) {
        restore::CountingImportStore store;
        test.stored(store);
        std::vector<platform::Uuid> finished;
        const auto error = errorOf<app::ZudoRerazError>([&] {
            app::finishRecordedDeletions(
                store, {kOwner, kNamespace}, test.deletionInProgress,
                [&](const app::ZudoRerazDeletionIntent& intent) { finished.push_back(intent.id); });
        });
        EXPECT_EQ(error ? std::optional(error->errorCase()) : std::nullopt, test.error) << test.name;
        EXPECT_EQ(finished.size(), test.finished) << test.name;
    }
}

// The store refuses to hold an invalid intent, so this one reads it back as
// stored by an older writer.
class OversizedIntentStore final : public app::ZudoRerazImportStoring {
public:
    std::vector<app::ZudoRerazPendingImport> load() override { return {}; }
    void save(const app::ZudoRerazPendingImport&) override {}
    void remove(const platform::Uuid&) override {}
    void remove(const app::ZudoRerazPendingImport&, const Validate&, std::stop_token) override {}
    void remove(const app::ZudoRerazPendingImport&, const std::vector<app::ZudoRerazPendingImport>&, const Validate&,
                std::stop_token) override {}
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override {
        auto oversized = deletionIntent(2);
        oversized.bindingIDs.clear();
        for (int number = 0; number < 513; ++number) oversized.bindingIDs.push_back(uuid(0x1000 + number));
        return {deletionIntent(1), oversized};
    }
    void beginDeletion(const app::ZudoRerazDeletionIntent&) override {}
    void finishDeletion(const platform::Uuid&) override {}
};

TEST(LedgerAtStartTests, AnIntentWithTooManyBindingsStopsEveryDeletion) {
    OversizedIntentStore store;
    int finished = 0;
    const auto error = errorOf<app::ZudoRerazError>([&] {
        app::finishRecordedDeletions(store, {kOwner, kNamespace}, false, [&](const auto&) { ++finished; });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), app::ZudoRerazError::Case::secureStorage);
    EXPECT_EQ(finished, 0);
}

TEST(LedgerAtStartTests, TheFirstFailedDeletionStopsTheRest) {
    restore::CountingImportStore store;
    store.beginDeletion(deletionIntent(1));
    store.beginDeletion(deletionIntent(2));
    int attempts = 0;
    EXPECT_THROW(app::finishRecordedDeletions(store, {kOwner, kNamespace}, false,
                                              [&](const auto&) {
                                                  ++attempts;
                                                  throw std::runtime_error("keychain refused");
                                              }),
                 std::runtime_error);
    EXPECT_EQ(attempts, 1);
}

} // namespace
} // namespace tessory::testing

// Keeping the original login after a hand-off stopped while writing: which
// records still depend on the hand-off, what the authorization proves about
// the saved accounts, the protection record and the two logins, and how the
// receipt is removed and the rest of the ledger proved.

#include "AccountController/settlement/OriginalRetention.hpp"

#include "AccountController/settlement/OrdinarySettlement.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using app::ZudoRerazPendingImport;
using Code = storage::DesktopSwitchError::Case;
using Phase = ZudoRerazPendingImport::Phase;
using ledger::kNamespace;
using ledger::kNewBinding;
using ledger::kOperation;
using ledger::kOwner;
using RecoveryMode = app::ZudoRerazRecovery430::Mode;
using RecoveryStage = app::ZudoRerazRecovery430::Stage;

const std::string kDescriptor = "host-descriptor";

std::string generationOf(std::vector<ZudoRerazPendingImport> records) {
    std::sort(records.begin(), records.end(),
              [](const auto& left, const auto& right) { return left.id.uuidString() < right.id.uuidString(); });
    return app::ZudoRerazProtectedValue::digest(records);
}

struct RetentionWorld {
    RetentionWorld() {
        target = ledger::proposedAccount();
        original = savedAccount(2);
        original.queueBindingID = ledger::uuid(0x222);
        for (const auto& account : {target, original}) {
            accounts.emplace(account.seatID(), account);
            store.put(account);
        }
        operation = {kOperation, kNewBinding, target.accountID, target.userID};
        source = ledger::updateSource();
        originalLogin = original.loginGrant();
        targetLogin = target.loginGrant();

        auto record = ledger::validRecoveryImport(RecoveryMode::accessHandoff);
        auto& recovery = *record.recovery430;
        recovery.expected = target;
        recovery.proposed = target;
        recovery.operation = operation;
        recovery.stage = RecoveryStage::verified;
        recovery.hostDescriptor = kDescriptor;
        recovery.stoppedSourceCaptured = true;
        recovery.retainedHostGroup = original;
        recovery.accessVerified = ledger::accessProof(recovery);
        record.phase = Phase::verified;
        record.freshIdentity = true;
        record.candidate = target;
        protection = record;
        rebuild();
        gate.reviewingUpdateAccountRecovery = true;
    }

    // Stores the protection record (when any) and one unrelated record.
    void rebuild() {
        records = {ledger::firstGenerationImport(2)};
        if (protection) records.push_back(*protection);
        imports = std::make_unique<FaultyImportStore>(std::make_shared<StoreFaultInjector>(),
                                                      ImportLedgerContents{records, {}});
        ledgerFields.pendingImports.clear();
        for (const auto& record : records) ledgerFields.pendingImports.emplace(record.id, record);
        std::vector<app::ZudoRerazAccount> stored;
        for (const auto& [seat, account] : store.contents().accounts) stored.push_back(account);
        accountsDigest = app::seatSortedAccountsDigest(stored);
    }

    app::OriginalRetentionServices services() {
        return {
            .store = store,
            .importStore = *imports,
            .replacementOwner = kOwner,
            .updateNamespace = currentNamespace,
            .protectedPendingRecords = [this] { return imports->load(); },
            .recordsGeneration = [](const auto& list) { return generationOf(list); },
            .validateRecovery430 =
                [this](const auto& record) {
                    validated.push_back(record.id);
                    if (validationFails) throw storage::DesktopSwitchError(Code::storage);
                },
        };
    }

    template <class Step>
    std::optional<Code> run(Step&& step) {
        const auto given = services();
        const app::OriginalRetentionFields fields{enabled, gate, ledgerFields, accounts};
        const app::OriginalRetentionScope scope{kNamespace, operation, accountsDigest,
                                                protection, records,   kDescriptor};
        try {
            step(given, fields, scope);
        } catch (const storage::DesktopSwitchError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    std::optional<Code> authorize(bool historyFound = false) {
        return run([&](const auto& given, const auto& fields, const auto& scope) {
            app::authorizeOriginalRetention(given, fields, scope, source, originalLogin, targetLogin, historyFound);
        });
    }
    std::optional<Code> finalize() {
        return run([](const auto& given, const auto& fields, const auto& scope) {
            app::finalizeOriginalRetentionReceipt(given, fields, scope);
        });
    }
    std::optional<Code> verify() {
        return run([](const auto& given, const auto& fields, const auto& scope) {
            app::verifyOriginalRetentionReceipt(given, fields, scope);
        });
    }

    app::ZudoRerazAccount target;
    app::ZudoRerazAccount original;
    std::map<std::string, app::ZudoRerazAccount> accounts;
    MemoryAccountStore store;
    std::unique_ptr<FaultyImportStore> imports;
    storage::DesktopReplacementOperation operation;
    storage::DesktopAccountUpdateSource source;
    storage::DesktopLoginGrant originalLogin;
    storage::DesktopLoginGrant targetLogin;
    std::optional<ZudoRerazPendingImport> protection;
    std::vector<ZudoRerazPendingImport> records;
    std::string accountsDigest;
    std::string currentNamespace = kNamespace;
    bool enabled = true;
    app::UpdateGateFields gate;
    app::ImportLedgerFields ledgerFields;
    std::vector<platform::Uuid> validated;
    bool validationFails = false;
};

// ---- dependency test ----

TEST(OriginalRetentionDependency, NamesTheRecordsThatStillNeedTheHandoff) {
    const auto protectionID = kOperation;
    const auto plain = ledger::firstGenerationImport(3);
    app::ZudoRerazAuthorizationUpdate settled;
    settled.stage = app::ZudoRerazAuthorizationUpdate::Stage::committed;

    struct Case {
        const char* name;
        std::function<void(ZudoRerazPendingImport&)> change;
        bool depends;
    };
    const std::vector<Case> cases{
        {"plainRecord", [](auto&) {}, false},
        {"theProtectionRecordItself", [&](auto& record) { record.id = protectionID; }, false},
        {"correlatedUpdate", [&](auto& record) { record.correlationUpdateIDs = std::vector{protectionID}; }, true},
        {"referencingRecovery",
         [&](auto& record) {
             record = ledger::validRecoveryImport(RecoveryMode::refresh);
             record.id = ledger::uuid(0x444);
             record.recovery430->referencedRecords[protectionID.uuidString()] = std::string(64, 'a');
         },
         true},
        {"settledUnrelatedUpdate", [&](auto& record) { record.authorizationUpdate = settled; }, false},
        {"unsettledUnrelatedUpdate",
         [&](auto& record) {
             record.authorizationUpdate = settled;
             record.authorizationUpdate->stage = app::ZudoRerazAuthorizationUpdate::Stage::commitUnknown;
         },
         true},
        {"updateSettledByTheHandoff",
         [&](auto& record) {
             record.authorizationUpdate = settled;
             record.authorizationUpdate->settledBy = protectionID;
         },
         true},
        {"updateContinuingTheHandoff",
         [&](auto& record) {
             record.authorizationUpdate = settled;
             record.authorizationUpdate->continuationOf = protectionID;
         },
         true},
    };
    for (const auto& c : cases) {
        auto record = plain;
        c.change(record);
        EXPECT_EQ(app::retentionRecordDependsOn(record, protectionID), c.depends) << c.name;
    }
}

// ---- authorize ----

TEST(OriginalRetentionAuthorize, ProvesTheProtectionRecordAndValidatesIt) {
    RetentionWorld w;
    EXPECT_EQ(w.authorize(), std::nullopt);
    EXPECT_EQ(w.validated, std::vector<platform::Uuid>{kOperation});
}

TEST(OriginalRetentionAuthorize, AValidationErrorPassesUnchanged) {
    RetentionWorld w;
    w.validationFails = true;
    EXPECT_EQ(w.authorize(), Code::storage);
}

TEST(OriginalRetentionAuthorize, TheSamePersonNeedsNoOriginalAccount) {
    RetentionWorld w;
    w.originalLogin = w.targetLogin;
    w.originalLogin.accessToken = "an-older-access-token";
    w.protection->recovery430->retainedHostGroup = std::nullopt;
    w.protection->recovery430->source->originalGrantDigest = w.originalLogin.replacementDigest();
    w.protection->recovery430->accessVerified = ledger::accessProof(*w.protection->recovery430);
    w.rebuild();
    EXPECT_EQ(w.authorize(), std::nullopt);
}

TEST(OriginalRetentionAuthorize, WithoutAProtectionRecordOnlyTheSwitcherHistoryAuthorizes) {
    RetentionWorld w;
    w.protection = std::nullopt;
    w.rebuild();
    EXPECT_EQ(w.authorize(true), std::nullopt);
    EXPECT_EQ(w.authorize(false), Code::recoveryRequired);
    EXPECT_TRUE(w.validated.empty());
}

struct AuthorizeRefusal {
    const char* name;
    std::function<void(RetentionWorld&)> arrange;
};

std::ostream& operator<<(std::ostream& stream, const AuthorizeRefusal& refusal) { return stream << refusal.name; }

class OriginalRetentionAuthorizeRefusal : public ::testing::TestWithParam<AuthorizeRefusal> {};

TEST_P(OriginalRetentionAuthorizeRefusal, IsConflict) {
    RetentionWorld w;
    GetParam().arrange(w);
    EXPECT_EQ(w.authorize(), Code::conflict);
    EXPECT_TRUE(w.validated.empty());
}

void changeRecord(RetentionWorld& w, const std::function<void(ZudoRerazPendingImport&)>& change) {
    change(*w.protection);
    w.rebuild();
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, OriginalRetentionAuthorizeRefusal,
    ::testing::Values(
        AuthorizeRefusal{"reviewNoLongerHeld", [](auto& w) { w.gate.reviewingUpdateAccountRecovery = false; }},
        AuthorizeRefusal{"importFormOpened", [](auto& w) { w.ledgerFields.importFormPresented = true; }},
        AuthorizeRefusal{"namespaceChanged", [](auto& w) { w.currentNamespace = "other"; }},
        AuthorizeRefusal{"operationErased", [](auto& w) { w.ledgerFields.erasedImportIDs.insert(kOperation); }},
        AuthorizeRefusal{"deletionIntentRecorded",
                         [](auto& w) { w.imports->beginDeletion(ledger::deletionIntent(1)); }},
        AuthorizeRefusal{"storeChangedSinceTheStart", [](auto& w) { w.store.put(savedAccount(5)); }},
        AuthorizeRefusal{"sourceOfAnotherOwner", [](auto& w) { w.source.owner = "tessory.mac"; }},
        AuthorizeRefusal{"targetLoginOfAnotherPerson", [](auto& w) { w.targetLogin = w.originalLogin; }},
        AuthorizeRefusal{"targetLoginWithOtherTokens", [](auto& w) { w.targetLogin.refreshToken = "rt_other"; }},
        AuthorizeRefusal{"targetAccountBoundElsewhere",
                         [](auto& w) { w.accounts[w.target.seatID()].queueBindingID = ledger::uuid(0x999); }},
        AuthorizeRefusal{"originalBindingIsTheTarget",
                         [](auto& w) { w.accounts[w.original.seatID()].queueBindingID = kNewBinding; }},
        AuthorizeRefusal{"originalBindingErased",
                         [](auto& w) { w.ledgerFields.erasedBindingIDs.insert(*w.original.queueBindingID); }},
        AuthorizeRefusal{"originalTwiceSaved", [](auto& w) { w.accounts.emplace("another-key", w.original); }},
        AuthorizeRefusal{"originalMissing", [](auto& w) { w.accounts.erase(w.original.seatID()); }},
        AuthorizeRefusal{"recordWithHostTargetDigest",
                         [](auto& w) {
                             changeRecord(w,
                                          [](auto& r) { r.recovery430->hostTargetAuthDigest = std::string(64, 'd'); });
                         }},
        AuthorizeRefusal{
            "recordStillActive",
            [](auto& w) { changeRecord(w, [](auto& r) { r.recovery430->stage = RecoveryStage::active; }); }},
        AuthorizeRefusal{"recordOfAnotherDescriptor",
                         [](auto& w) { changeRecord(w, [](auto& r) { r.recovery430->hostDescriptor = "other"; }); }},
        AuthorizeRefusal{"recordCancelled", [](auto& w) { changeRecord(w, [](auto& r) { r.cancelled = true; }); }},
        AuthorizeRefusal{"retainedGroupOfAnotherBinding",
                         [](auto& w) {
                             changeRecord(w, [](auto& r) {
                                 r.recovery430->retainedHostGroup->queueBindingID = ledger::uuid(0x998);
                             });
                         }},
        AuthorizeRefusal{"recordProposesAnotherAccount",
                         [](auto& w) { changeRecord(w, [](auto& r) { r.recovery430->proposed.plan = "team"; }); }},
        AuthorizeRefusal{"recordSourceOfAnotherRoot",
                         [](auto& w) { changeRecord(w, [](auto& r) { r.recovery430->source->rootInode = 1; }); }},
        AuthorizeRefusal{"originalLoginNotTheRetainedOne",
                         [](auto& w) { w.originalLogin.accessToken = "changed-access-token"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- finalize and verify ----

TEST(OriginalRetentionReceipt, RemovesTheProtectionRecordAndProvesTheRest) {
    RetentionWorld w;
    ASSERT_EQ(w.finalize(), std::nullopt);
    const auto stored = w.imports->contents().records;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, ledger::firstGenerationImport(2).id);
    EXPECT_FALSE(w.ledgerFields.pendingImports.contains(kOperation));
    EXPECT_EQ(w.verify(), std::nullopt);
}

TEST(OriginalRetentionReceipt, AnInMemoryRecordThatDiffersKeepsBothCopies) {
    RetentionWorld w;
    w.ledgerFields.pendingImports[kOperation].cancelled = true;
    EXPECT_EQ(w.finalize(), Code::conflict);
    EXPECT_EQ(w.imports->contents().records.size(), 2u);
    EXPECT_TRUE(w.ledgerFields.pendingImports.contains(kOperation));
}

TEST(OriginalRetentionReceipt, WithoutAProtectionRecordNothingIsRemoved) {
    RetentionWorld w;
    w.protection = std::nullopt;
    w.rebuild();
    EXPECT_EQ(w.finalize(), std::nullopt);
    EXPECT_EQ(w.imports->contents().records.size(), 1u);
    EXPECT_EQ(w.verify(), std::nullopt);
}

TEST(OriginalRetentionReceipt, VerificationRefusesALedgerThatIsNotExactlyTheRest) {
    RetentionWorld w;
    // The protection record was never removed.
    EXPECT_EQ(w.verify(), Code::conflict);
    ASSERT_EQ(w.finalize(), std::nullopt);
    w.imports->save(ledger::firstGenerationImport(7));
    EXPECT_EQ(w.verify(), Code::conflict);
}

} // namespace
} // namespace tessory::testing

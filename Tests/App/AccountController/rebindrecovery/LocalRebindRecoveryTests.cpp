// The recovery side of a rebind: the local rebind record, the source checks
// that refuse a stale source, a controller that may not act, or another
// record still moving the same account; the references a rebind pins while
// the store lags memory; and the bounded, cycle-free proof of a settlement.

#include "AccountController/rebindrecovery/LocalRebindRecovery.hpp"

#include "App/AccountController/ownedrefresh/OwnedFamilyFixtures.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::owned {
namespace {

using ErrorCase = app::ZudoRerazError::Case;
using SwitchCode = storage::DesktopSwitchError::Case;
using UpdateStage = app::ZudoRerazAuthorizationUpdate::Stage;

const app::ZudoRerazLocalRebindSource kSource{kOwner, kOwner, kNamespace, kOperation};

// A generation-3 record of an authorization update of the expected account.
ZudoRerazPendingImport updateRecord(int number, UpdateStage stage) {
    ZudoRerazPendingImport record;
    record.version = 3;
    record.id = uuid(0xA00 + number);
    record.candidate = expectedAccount();
    app::ZudoRerazAuthorizationUpdate update;
    update.mode = std::string(app::ZudoRerazAuthorizationUpdate::kMode);
    update.owner = kOwner;
    update.channel = kOwner;
    update.namespace_ = kNamespace;
    update.old = expectedAccount();
    update.expectedCurrent = expectedAccount();
    update.next = proposedAccount();
    update.source = updateSource();
    update.stage = stage;
    record.authorizationUpdate = update;
    return record;
}

// A chain of `length` updates, each settled by the next; only the last is committed.
std::map<platform::Uuid, ZudoRerazPendingImport> settlementChain(int length) {
    std::vector<ZudoRerazPendingImport> chain;
    for (int index = 0; index <= length; ++index)
        chain.push_back(updateRecord(index, index == length ? UpdateStage::committed : UpdateStage::commitUnknown));
    // Each prior digest covers its record as linked so far, before its settlement is named.
    for (int index = 0; index < length; ++index) {
        auto& next = *chain[index + 1].authorizationUpdate;
        next.continuationOf = chain[index].id;
        next.priorReceiptDigest = chain[index].digest();
        chain[index].authorizationUpdate->settledBy = chain[index + 1].id;
    }
    std::map<platform::Uuid, ZudoRerazPendingImport> records;
    for (auto& record : chain) records.emplace(record.id, record);
    return records;
}

TEST(UpdateSettlement, FollowsAChainOfAtMostSixteenLinks) {
    for (const int length : {1, 2, 16, 17}) {
        SCOPED_TRACE(length);
        const auto records = settlementChain(length);
        EXPECT_EQ(app::updateSettlementIsProven(records.at(uuid(0xA00)), {}, records), length <= 16);
    }
}

TEST(UpdateSettlement, RefusesAnythingMissingOrUnequal) {
    struct Case {
        const char* name;
        std::function<void(std::map<platform::Uuid, ZudoRerazPendingImport>&)> breakIt;
    };
    const auto first = uuid(0xA00);
    const auto second = uuid(0xA01);
    const std::vector<Case> cases{
        {"the settler is missing", [&](auto& r) { r.erase(second); }},
        {"the settler continues another record",
         [&](auto& r) { r.at(second).authorizationUpdate->continuationOf = uuid(0xBBB); }},
        {"the settler was cancelled", [&](auto& r) { r.at(second).cancelled = true; }},
        {"the settler's old account differs",
         [&](auto& r) { r.at(second).authorizationUpdate->old = withToken(expectedAccount(), "rt_other"); }},
        {"the settler's namespace differs", [&](auto& r) { r.at(second).authorizationUpdate->namespace_ = "other"; }},
        {"the prior digest does not cover the record",
         [&](auto& r) { r.at(second).authorizationUpdate->priorReceiptDigest = std::string(64, 'e'); }},
        {"the settler is unfinished and settled by no one",
         [&](auto& r) { r.at(second).authorizationUpdate->stage = UpdateStage::commitUnknown; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = settlementChain(1);
        c.breakIt(records);
        EXPECT_FALSE(app::updateSettlementIsProven(records.at(first), {}, records));
    }
    const auto records = settlementChain(1);
    EXPECT_FALSE(app::updateSettlementIsProven(records.at(first), {first}, records)); // a record already visited
}

struct RebindSetup {
    app::RebindRecoveryServices services() {
        return {
            .owner = kOwner,
            .namespace_ = updateNamespace,
            .now = platform::SwiftDate{kPreparedAt},
            .gate = gate,
            .pendingImports = memory,
            .nondurableImports = nondurable,
            .desktop = bridge,
            .importStore = store,
            .protectedPendingRecords = [this] { return store.load(); },
            .recoveryReferences430 = [this](const auto&, const auto&) { return references; },
            .freshOwnedOAuthIsEligible = [this](const auto&, const auto&) { return eligible; },
            .validRecoveryTransition430 = [](const auto&, const auto&) { return true; },
        };
    }
    ZudoRerazPendingImport make() {
        const auto s = services();
        return app::LocalRebindRecovery(s).makeLocalRebindRecovery(expected, proposed, kSource);
    }
    void validate(const app::ZudoRerazLocalRebindSource& source,
                  const std::optional<ZudoRerazPendingImport>& record = std::nullopt) {
        const auto s = services();
        app::LocalRebindRecovery(s).validateLocalRebindSource(source, expected, record);
    }
    void add(const ZudoRerazPendingImport& record) {
        memory.insert_or_assign(record.id, record);
        store.save(record);
    }

    std::string updateNamespace = kNamespace;
    app::GateFacts gate{.enabled = true};
    std::map<platform::Uuid, ZudoRerazPendingImport> memory;
    std::set<platform::Uuid> nondurable;
    FakeDesktopBridge bridge;
    FaultyImportStore store;
    app::ledger::TextMap references{{uuid(0x777).uuidString(), std::string(64, 'f')}};
    bool eligible = false;
    ZudoRerazAccount expected = expectedAccount();
    ZudoRerazAccount proposed = [] {
        auto account = proposedAccount();
        account.requiresGrantVerification = true;
        return account;
    }();
};

TEST(LocalRebindRecord, IsAPlainOrOwnedRebindOfTheSameSeat) {
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned" : "plain");
        RebindSetup t;
        t.eligible = owned;
        const auto record = t.make();
        const auto& recovery = *record.recovery430;
        EXPECT_EQ(record.id, kOperation);
        EXPECT_EQ(recovery.mode, owned ? Mode::localOAuthOwnedRebind : Mode::localOAuthRebind);
        EXPECT_EQ(recovery.ownedOAuthOrigin.has_value(), owned);
        EXPECT_EQ(recovery.operation.targetBindingID, kNewBinding);
        EXPECT_EQ(recovery.referencedRecords, t.references);
        // The flow adds the queue change before the record is stored.
        auto stored = record;
        stored.recovery430->queueRebind = queueRebind(t.expected, t.proposed);
        EXPECT_TRUE(stored.recovery430->validates(stored));
    }
}

TEST(LocalRebindRecord, RefusesAFullLedgerAndAnotherAccount) {
    {
        RebindSetup t;
        for (int index = 0; index < 127; ++index) t.memory.emplace(uuid(0xC00 + index), firstGenerationImport(index));
        EXPECT_NO_THROW(t.make());
        t.memory.emplace(uuid(0xD00), firstGenerationImport(200));
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.make(); }), ErrorCase::secureStorage);
    }
    for (const int variant : {0, 1}) {
        RebindSetup t;
        if (variant == 0) t.proposed.queueBindingID.reset();
        if (variant == 1) t.proposed.userID = "user-other";
        t.gate.enabled = false; // refused before the source is looked at
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.make(); }), ErrorCase::secureStorage);
    }
}

TEST(LocalRebindSource, RefusesAStaleSourceOrAControllerThatMayNotAct) {
    struct Case {
        const char* name;
        std::function<void(RebindSetup&, app::ZudoRerazLocalRebindSource&)> arrange;
    };
    const std::vector<Case> cases{
        {"another owner", [](auto&, auto& s) { s.owner = "other"; }},
        {"another channel", [](auto&, auto& s) { s.channel = "other"; }},
        {"another namespace", [](auto&, auto& s) { s.namespace_ = "other"; }},
        {"an empty namespace, even when the controller's is empty",
         [](RebindSetup& t, auto& s) {
             s.namespace_.clear();
             t.updateNamespace.clear();
         }},
        {"disabled", [](RebindSetup& t, auto&) { t.gate.enabled = false; }},
        {"an update being installed", [](RebindSetup& t, auto&) { t.gate.updateInstallationLocked = true; }},
        {"a deletion in progress", [](RebindSetup& t, auto&) { t.gate.deletionInProgress = true; }},
        {"a switcher recovery", [](RebindSetup& t, auto&) { t.bridge.script.hasRecovery.returns(true); }},
        {"a recorded deletion", [](RebindSetup& t, auto&) { t.store.beginDeletion(deletionIntent(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RebindSetup t;
        auto source = kSource;
        c.arrange(t, source);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.validate(source); }), ErrorCase::cancelled);
    }
    RebindSetup busy;
    busy.bridge.script.ensureExclusiveHostMutation.throws(storage::DesktopSwitchError(SwitchCode::busy));
    EXPECT_EQ(caseOf<storage::DesktopSwitchError>([&] { busy.validate(kSource); }), SwitchCode::busy);
}

TEST(LocalRebindSource, RefusesAnotherRecordStillMovingTheAccount) {
    auto receipt = firstGenerationImport(1);
    receipt.version = 2;
    receipt.candidate = withToken(proposedAccount(), expectedAccount().refreshToken);
    receipt.candidate.userID = "user-other"; // another account with the same refresh token
    receipt.replacement = app::ZudoRerazReplacementReceipt{};

    auto cancelledCommit = updateRecord(2, UpdateStage::committed);
    cancelledCommit.cancelled = true;
    auto inCommit = validRecoveryImport(Mode::refresh);
    inCommit.id = uuid(0xE00);
    inCommit.recovery430->stage = Stage::commitIntent;
    const auto settledChain = settlementChain(1);

    struct Case {
        const char* name;
        std::vector<ZudoRerazPendingImport> records;
        bool refused;
    };
    const std::vector<Case> cases{
        {"a replacement receipt on the same token", {receipt}, true},
        {"a committed update of a cancelled record", {cancelledCommit}, true},
        {"a recovery in its commit", {inCommit}, true},
        {"an aborted update", {updateRecord(3, UpdateStage::aborted)}, false},
        {"a committed update", {updateRecord(4, UpdateStage::committed)}, false},
        {"an unfinished update whose settlement is proven",
         {settledChain.begin()->second, std::next(settledChain.begin())->second},
         false},
        {"an unrelated record in flight",
         {[] {
             auto other = updateRecord(5, UpdateStage::commitUnknown);
             TestLogin login;
             login.userID = "user-other";
             login.refreshToken = "rt_unrelated";
             other.candidate = other.authorizationUpdate->old = other.authorizationUpdate->expectedCurrent =
                 other.authorizationUpdate->next = login.account();
             return other;
         }()},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RebindSetup t;
        for (const auto& record : c.records) t.add(record);
        const auto error = caseOf<app::ZudoRerazError>([&] { t.validate(kSource); });
        if (c.refused)
            EXPECT_EQ(error, ErrorCase::secureStorage);
        else
            EXPECT_FALSE(error);
    }
}

TEST(RebindSource, ATargetedRebindNeedsTheAdmissionItStartedWith) {
    const auto record = validRecoveryImport(Mode::targetedOAuthRebind);
    app::ChatGPTAuthorizationUpdateAdmission admission;
    admission.source = *record.recovery430->source;
    auto moved = admission;
    moved.accessDescriptor = "another host";

    struct Case {
        const char* name;
        std::optional<app::ChatGPTAuthorizationUpdateAdmission> given;
        app::ChatGPTAuthorizationUpdateAdmission fresh;
        bool conflict;
    };
    const std::vector<Case> cases{
        {"unchanged", admission, admission, false},
        {"no admission", std::nullopt, admission, true},
        {"the desktop side moved", admission, moved, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RebindSetup t;
        t.bridge.script.authorizationUpdateAdmission.returns(c.fresh);
        const auto s = t.services();
        const auto error = caseOf<storage::DesktopSwitchError>(
            [&] { app::LocalRebindRecovery(s).validateRebindSource(record, c.given); });
        if (c.conflict)
            EXPECT_EQ(error, SwitchCode::conflict);
        else
            EXPECT_FALSE(error);
    }
}

TEST(RebindSource, ALocalRebindTakesNoAdmissionAndChecksItsOwnSource) {
    const auto record = validRecoveryImport(Mode::localOAuthRebind);
    RebindSetup t;
    const auto s = t.services();
    const app::LocalRebindRecovery recovery(s);
    EXPECT_NO_THROW(recovery.validateRebindSource(record, std::nullopt));
    EXPECT_EQ(caseOf<app::ZudoRerazError>(
                  [&] { recovery.validateRebindSource(record, app::ChatGPTAuthorizationUpdateAdmission{}); }),
              ErrorCase::secureStorage);
    auto refresh = validRecoveryImport(Mode::refresh);
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { recovery.validateRebindSource(refresh, std::nullopt); }),
              ErrorCase::secureStorage);
}

// A committed local rebind whose confirmed record is in memory while the store
// still holds it one stage behind.
struct LaggingStore : RebindSetup {
    LaggingStore() {
        auto behind = validRecoveryImport(Mode::localOAuthRebind);
        auto& recovery = *behind.recovery430;
        recovery.queueRebind->confirmed = true;
        recovery.stage = Stage::commitIntent;
        auto proof = accessProof(recovery);
        recovery.accessVerified = proof;
        store.save(behind);
        committed = behind;
        committed.phase = ZudoRerazPendingImport::Phase::committed;
        committed.recovery430->stage = Stage::committed;
        committed.recovery430->committedAt = platform::SwiftDate{kPreparedAt + 30};
        memory.emplace(committed.id, committed);
        nondurable = {committed.id};

        pinned = firstGenerationImport(1);
        TestLogin login;
        login.userID = "user-pinned";
        login.refreshToken = "rt_other_record";
        other = firstGenerationImport(2);
        other.candidate = login.account();
        add(pinned);
        add(other);
    }
    app::ledger::TextMap references() {
        const auto s = services();
        return app::LocalRebindRecovery(s).rebindRecoveryReferences(committed);
    }
    ZudoRerazPendingImport committed;
    ZudoRerazPendingImport pinned;
    ZudoRerazPendingImport other;
};

TEST(RebindReferences, AcceptAStoreLaggingOnlyInTheCommit) {
    LaggingStore t;
    EXPECT_EQ(t.references(), (app::ledger::TextMap{{t.pinned.id.uuidString(), app::ownedDependencyDigest(t.pinned)}}));

    struct Case {
        const char* name;
        std::function<void(LaggingStore&)> breakIt;
    };
    const std::vector<Case> cases{
        {"another record is not durable", [](LaggingStore& s) { s.nondurable.insert(uuid(0xF00)); }},
        {"the store differs in more than the commit",
         [](LaggingStore& s) {
             s.committed.recovery430->referencedRecords[uuid(0x555).uuidString()] = std::string(64, 'a');
             s.memory.insert_or_assign(s.committed.id, s.committed);
         }},
        {"memory holds another version of the record",
         [](LaggingStore& s) { s.memory.at(s.committed.id).cancelled = true; }},
        {"another stored record differs from memory",
         [](LaggingStore& s) { s.memory.at(s.other.id).cancelled = true; }},
        {"the store holds a record memory lacks", [](LaggingStore& s) { s.memory.erase(s.other.id); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaggingStore broken;
        c.breakIt(broken);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { broken.references(); }), ErrorCase::secureStorage);
    }
}

TEST(LocalRebindSource, WithAStoreBehindMemoryOnlyTheRecordsOwnLagIsAccepted) {
    LaggingStore t;
    const auto source = *t.committed.recovery430->localSource;
    EXPECT_NO_THROW(t.validate(source, t.committed));
    t.nondurable.insert(uuid(0xF00));
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.validate(source, t.committed); }), ErrorCase::secureStorage);
}

} // namespace
} // namespace tessory::testing::owned

// Whether the host's state admits a synchronisation, which durable records
// prove the saved account's lineage, the account the host's login proposes,
// and the record that guards a take-over.

#include "AccountController/desktopgrantsync/DesktopGrantSyncDecisions.hpp"

#include "App/AccountController/desktopgrantsync/DesktopGrantSyncTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessory::testing::desktopgrantsync {
namespace {

using Admission = storage::DesktopCurrentAccessAdmission;
using Snapshot = storage::DesktopCurrentAccessSnapshot;
using Imports = std::map<platform::Uuid, ZudoRerazPendingImport>;

const platform::WallTime kNow{std::chrono::seconds(1'700'000'500)};

TEST(DesktopGrantSyncDecisionsTests, OnlyALaunchedJournalAndTheSavedIdentityAdmitASync) {
    struct Case {
        const char* label;
        std::function<void(Admission&)> change;
        bool journalAllows;
        bool loginBelongs;
    };
    const std::vector<Case> cases{
        {"no journal", [](Admission&) {}, true, true},
        {"journal launched",
         [](Admission& a) {
             a.source.journalDigest = "journal";
             a.source.journalStage = "launched";
         },
         true, true},
        {"journal still writing",
         [](Admission& a) {
             a.source.journalDigest = "journal";
             a.source.journalStage = "writing";
         },
         false, true},
        {"journal without a stage", [](Admission& a) { a.source.journalDigest = "journal"; }, false, true},
        {"stage without a journal", [](Admission& a) { a.source.journalStage = "writing"; }, true, true},
        {"no login", [](Admission& a) { a.grant.reset(); }, true, false},
        {"another workspace", [](Admission& a) { a.grant->accountID = "acct-other"; }, true, false},
        {"another user", [](Admission& a) { a.grant->userID = "user-other"; }, true, false},
        {"another account's login", [](Admission& a) { a.grant = delegatedAccount(2).loginGrant(); }, true, false},
    };
    const auto account = delegatedAccount();
    for (const auto& c : cases) {
        auto admission = admissionHolding(desktopRefreshed());
        c.change(admission);
        EXPECT_EQ(app::desktopJournalAllowsSync(admission.source), c.journalAllows) << c.label;
        EXPECT_EQ(app::desktopLoginBelongsTo(admission, account), c.loginBelongs) << c.label;
    }
}

TEST(DesktopGrantSyncDecisionsTests, TheProposedAccountTakesTheHostsLoginAndKeepsEverythingElse) {
    auto saved = delegatedAccount();
    saved.name = "Saved name";
    saved.plan = "team";
    saved.requiresGrantVerification = false;
    saved.desktopOwnershipBindingID = ledger::uuid(0x7c1);
    saved.sourceLastRefreshAt = platform::SwiftDate::fromUnixSeconds(1'699'999'000);
    auto host = desktopRefreshed();
    host.loginOwnerID = "owner-of-login";
    host.sourceLastRefreshAt = platform::SwiftDate::fromUnixSeconds(1'700'000'400);
    const auto admission = admissionHolding(host);

    const auto proposed = app::proposedDesktopAccount(saved, admission, kNow);

    EXPECT_EQ(proposed.accessToken, host.accessToken);
    EXPECT_EQ(proposed.refreshToken, host.refreshToken);
    EXPECT_EQ(proposed.idToken, host.idToken);
    EXPECT_EQ(proposed.loginOwnerID, host.loginOwnerID);
    EXPECT_EQ(proposed.oauthProvenance, host.oauthProvenance);
    EXPECT_EQ(proposed.sourceLastRefreshAt, host.sourceLastRefreshAt);
    EXPECT_EQ(proposed.refreshAt, app::ZudoRerazTokenClaims::refreshDate(host.accessToken, kNow));
    EXPECT_EQ(proposed.accountID, saved.accountID);
    EXPECT_EQ(proposed.userID, saved.userID);
    EXPECT_EQ(proposed.name, saved.name);
    EXPECT_EQ(proposed.plan, saved.plan);
    EXPECT_EQ(proposed.queueBindingID, saved.queueBindingID);
    EXPECT_EQ(proposed.requiresGrantVerification, saved.requiresGrantVerification);
    EXPECT_EQ(proposed.desktopOwnershipBindingID, saved.desktopOwnershipBindingID);

    // A host without a last refresh time clears the saved one.
    auto withoutTime = admission;
    withoutTime.lastRefreshAt.reset();
    EXPECT_FALSE(app::proposedDesktopAccount(saved, withoutTime, kNow).sourceLastRefreshAt);
}

TEST(DesktopGrantSyncDecisionsTests, ALoginIsUnchangedOnlyWhenTheProposedAccountEncodesLikeTheSavedOne) {
    const auto saved = delegatedAccount();
    struct Case {
        const char* label;
        std::function<void(Admission&)> change;
        bool unchanged;
    };
    const std::vector<Case> cases{
        {"the saved login", [](Admission&) {}, true},
        {"new tokens", [](Admission& a) { a.grant = desktopRefreshed().loginGrant(); }, false},
        {"same refresh token, new access token",
         [](Admission& a) { a.grant->accessToken = desktopRefreshed().accessToken; }, false},
        {"a last refresh time the saved account lacks", [](Admission& a) { a.lastRefreshAt = kNow; }, false},
        {"a login owner", [](Admission& a) { a.grant->loginOwnerID = "owner"; }, false},
    };
    for (const auto& c : cases) {
        auto admission = admissionHolding(saved);
        c.change(admission);
        EXPECT_EQ(app::desktopLoginUnchanged(saved, app::proposedDesktopAccount(saved, admission, kNow)), c.unchanged)
            << c.label;
    }
}

// One change of the handoff record (or of the account it must prove) and
// whether the record still proves the lineage.
struct LineageCase {
    const char* label;
    std::function<void(ZudoRerazPendingImport&, ZudoRerazAccount&)> change;
    bool proves;
};

TEST(DesktopGrantSyncDecisionsTests, OnlyASettledRecordOfTheSameDesktopConfigurationProvesTheLineage) {
    const std::vector<LineageCase> cases{
        {"an active handoff", [](auto&, auto&) {}, true},
        {"pool removal explicitly false", [](auto& r, auto&) { r.poolRemovalRequested = false; }, true},
        {"a committed host sync",
         [](auto& r, auto&) {
             r.recovery430->mode = RecoveryMode::hostSync;
             r.recovery430->stage = RecoveryStage::committed;
         },
         true},
        {"a host sync not committed",
         [](auto& r, auto&) {
             r.recovery430->mode = RecoveryMode::hostSync;
             r.recovery430->stage = RecoveryStage::commitUnknown;
         },
         false},
        {"a handoff whose launch is unknown",
         [](auto& r, auto&) { r.recovery430->stage = RecoveryStage::launchUnknown; }, false},
        {"another mode at active", [](auto& r, auto&) { r.recovery430->mode = RecoveryMode::refresh; }, false},
        {"no recovery record", [](auto& r, auto&) { r.recovery430.reset(); }, false},
        {"no source", [](auto& r, auto&) { r.recovery430->source.reset(); }, false},
        {"cancelled", [](auto& r, auto&) { r.cancelled = true; }, false},
        {"pool removal requested", [](auto& r, auto&) { r.poolRemovalRequested = true; }, false},
        {"no descriptor", [](auto& r, auto&) { r.recovery430->hostDescriptor.reset(); }, false},
        {"another descriptor", [](auto& r, auto&) { r.recovery430->hostDescriptor = "other"; }, false},
        {"another binding", [](auto& r, auto&) { r.recovery430->operation.targetBindingID = ledger::uuid(0x7b9); },
         false},
        {"an unbound account", [](auto&, auto& a) { a.queueBindingID.reset(); }, false},
        {"another device", [](auto& r, auto&) { r.recovery430->source->rootDevice += 1; }, false},
        {"another inode", [](auto& r, auto&) { r.recovery430->source->rootInode += 1; }, false},
        {"another configuration generation",
         [](auto& r, auto&) { r.recovery430->source->configurationGeneration = "generation-2"; }, false},
        {"a result other than the saved account", [](auto& r, auto&) { r.recovery430->proposed = desktopRefreshed(); },
         false},
        {"the saved account renamed since", [](auto&, auto& a) { a.name = "Renamed"; }, false},
    };
    for (const auto& c : cases) {
        auto account = delegatedAccount();
        auto record = handoffRecord(account);
        c.change(record, account);
        const auto admission = admissionHolding(desktopRefreshed());
        EXPECT_EQ(app::isDesktopLineageRecord(record, account, admission), c.proves) << c.label;
        // One proving record among others is enough.
        Imports imports{{record.id, record}, {ledger::uuid(0x7a9), handoffRecord(delegatedAccount(2))}};
        EXPECT_EQ(app::hasDesktopLineageRecord(imports, account, admission), c.proves) << c.label;
    }
}

TEST(DesktopGrantSyncDecisionsTests, AJournalNeedsTheLaunchedHandoffWhoseActiveRecordMatchesItExactly) {
    struct Case {
        const char* label;
        std::function<void(std::optional<Snapshot>&, Imports&, ZudoRerazAccount&)> change;
        bool complete;
    };
    const auto at = [](Imports& imports) -> ZudoRerazPendingImport& { return imports.at(kHandoffID); };
    const std::vector<Case> cases{
        {"the launched handoff", [](auto&, auto&, auto&) {}, true},
        {"no snapshot", [](auto& s, auto&, auto&) { s.reset(); }, false},
        {"a snapshot still launching", [](auto& s, auto&, auto&) { s->stage = SnapshotStage::launching; }, false},
        {"a snapshot of another descriptor", [](auto& s, auto&, auto&) { s->descriptor = "other"; }, false},
        {"a snapshot of another binding",
         [](auto& s, auto&, auto&) { s->operation.targetBindingID = ledger::uuid(0x7b9); }, false},
        {"an unbound account", [](auto&, auto&, auto& a) { a.queueBindingID.reset(); }, false},
        {"no record of the operation", [](auto&, auto& i, auto&) { i.clear(); }, false},
        {"a record that does not validate",
         [&](auto&, auto& i, auto&) { at(i).recovery430->accessVerified->operationID = ledger::uuid(1); }, false},
        {"a record not active", [&](auto&, auto& i, auto&) { at(i).recovery430->stage = RecoveryStage::launchUnknown; },
         false},
        {"a cancelled record", [&](auto&, auto& i, auto&) { at(i).cancelled = true; }, false},
        {"a record whose pool removal was requested", [&](auto&, auto& i, auto&) { at(i).poolRemovalRequested = true; },
         false},
        {"a record of another user", [&](auto& s, auto&, auto&) { s->operation.userID = "user-other"; }, false},
        {"a record of another target digest",
         [&](auto&, auto& i, auto&) { at(i).recovery430->hostTargetAuthDigest = std::string(64, 'f'); }, false},
        {"a record without a target digest",
         [&](auto&, auto& i, auto&) { at(i).recovery430->hostTargetAuthDigest.reset(); }, false},
    };
    for (const auto& c : cases) {
        auto account = delegatedAccount();
        const auto record = handoffRecord(account);
        ASSERT_TRUE(record.recovery430->validates(record));
        std::optional<Snapshot> snapshot = launchedSnapshot(record);
        Imports imports{{record.id, record}};
        c.change(snapshot, imports, account);
        const auto admission = admissionHolding(desktopRefreshed());
        EXPECT_EQ(app::desktopHandoffComplete(snapshot, admission, account, imports), c.complete) << c.label;
    }
}

TEST(DesktopGrantSyncDecisionsTests, TheReacknowledgedRecordIsTheFirstSettledOneOfTheAccountAndDescriptor) {
    const auto account = delegatedAccount();
    const auto admission = admissionHolding(account);
    auto otherDescriptor = handoffRecord(account, ledger::uuid(0x701));
    otherDescriptor.recovery430->hostDescriptor = "other";
    auto otherAccount = handoffRecord(delegatedAccount(2), ledger::uuid(0x702));
    auto prepared = handoffRecord(account, ledger::uuid(0x703));
    prepared.recovery430->mode = RecoveryMode::hostSync;
    prepared.recovery430->stage = RecoveryStage::prepared;
    auto committed = handoffRecord(account, ledger::uuid(0x704));
    committed.recovery430->mode = RecoveryMode::hostSync;
    committed.recovery430->stage = RecoveryStage::committed;
    const auto active = handoffRecord(account, ledger::uuid(0x705));

    Imports imports;
    for (const auto& record : {otherDescriptor, otherAccount, prepared}) imports.emplace(record.id, record);
    EXPECT_FALSE(app::reacknowledgedRecord(imports, account, admission));
    imports.emplace(active.id, active);
    imports.emplace(committed.id, committed);
    const auto found = app::reacknowledgedRecord(imports, account, admission);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, committed.id);
}

TEST(DesktopGrantSyncDecisionsTests, TheAuthorizationAdmissionCarriesTheSourceInstancesAndDescriptor) {
    const auto admission = admissionHolding(delegatedAccount());
    const auto capture = app::authorizationAdmissionOf(admission);
    EXPECT_EQ(capture.source, admission.source);
    EXPECT_EQ(capture.accessDescriptor, std::optional<std::string>(kDescriptor));
    ASSERT_EQ(capture.hostInstances.size(), admission.instances.size());
    for (std::size_t i = 0; i < admission.instances.size(); ++i) {
        EXPECT_EQ(capture.hostInstances[i].pid, admission.instances[i].pid);
        EXPECT_EQ(capture.hostInstances[i].launchedAt, admission.instances[i].launchedAt);
        EXPECT_EQ(capture.hostInstances[i].canonicalBundle, admission.instances[i].canonicalBundle);
    }
}

TEST(DesktopGrantSyncDecisionsTests, TheSyncRecordIsAPreparedHostSyncFromTheSavedToTheProposedAccount) {
    const auto saved = delegatedAccount();
    auto host = desktopRefreshed();
    host.sourceLastRefreshAt = platform::SwiftDate::fromUnixSeconds(1'700'000'400);
    const auto admission = admissionHolding(host);
    const auto proposed = app::proposedDesktopAccount(saved, admission, kNow);
    const auto id = ledger::uuid(0x7e0);
    const std::map<std::string, std::string> references{{kHandoffID.uuidString(), std::string(64, '9')}};

    const auto record = app::desktopGrantSyncRecord({
        .operationID = id,
        .saved = saved,
        .proposed = proposed,
        .owner = ledger::kOwner,
        .namespace_ = ledger::kNamespace,
        .admission = admission,
        .preparedAt = kNow,
        .referencedRecords = references,
    });

    EXPECT_EQ(record.version, 4);
    EXPECT_EQ(record.id, id);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(record.candidate, saved));
    ASSERT_TRUE(record.received);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*record.received, proposed));
    EXPECT_EQ(record.phase, ZudoRerazPendingImport::Phase::prepared);
    EXPECT_FALSE(record.cancelled || record.freshIdentity || record.malformed || record.identityRejected ||
                 record.duplicateSession || record.rejection || record.poolRemovalRequested);
    ASSERT_TRUE(record.recovery430);
    const auto& recovery = *record.recovery430;
    EXPECT_EQ(recovery.mode, RecoveryMode::hostSync);
    EXPECT_EQ(recovery.stage, RecoveryStage::prepared);
    EXPECT_EQ(recovery.owner, ledger::kOwner);
    EXPECT_EQ(recovery.channel, ledger::kOwner);
    EXPECT_EQ(recovery.namespace_, ledger::kNamespace);
    EXPECT_EQ(recovery.operation,
              (storage::DesktopReplacementOperation{id, kBinding, proposed.accountID, proposed.userID}));
    EXPECT_EQ(recovery.source, admission.source);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(recovery.expected, saved));
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(recovery.proposed, proposed));
    EXPECT_FALSE(recovery.expectedAbsent);
    EXPECT_EQ(recovery.referencedRecords, references);
    EXPECT_EQ(recovery.hostDescriptor, std::optional<std::string>(kDescriptor));
    EXPECT_FALSE(recovery.hostTargetAuthDigest || recovery.accessVerified || recovery.committedAt);
    EXPECT_DOUBLE_EQ(recovery.preparedAt.unixSeconds(), 1'700'000'500);
    // The ledger accepts it as written.
    EXPECT_TRUE(recovery.validates(record));
    EXPECT_TRUE(record.supportedVersion());
}

} // namespace
} // namespace tessory::testing::desktopgrantsync

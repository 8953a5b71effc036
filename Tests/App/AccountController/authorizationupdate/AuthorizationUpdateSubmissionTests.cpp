// Submitting pasted credential JSON as an open update's login: the block
// reasons, the checks before the durable record, the record itself and the
// failure notices.

#include "AccountController/authorizationupdate/AuthorizationUpdateSubmission.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccount;
using app::ZudoRerazError;
using ErrorCase = ZudoRerazError::Case;
using Stage = app::ZudoRerazRecovery430::Stage;

const platform::WallTime kNow = platform::WallTime{} + std::chrono::hours(24 * 365 * 40);

TEST(AuthorizationUpdateBlockReason, ReadsTheRulesInOrder) {
    using Facts = app::AuthorizationUpdateBlockFacts;
    const Facts open{true, false, false, true, true, false, true};
    struct Row {
        const char* name;
        Facts facts;
        std::optional<std::string> reason;
    };
    const auto with = [&](auto edit) {
        auto facts = open;
        edit(facts);
        return facts;
    };
    const std::string busy(app::kUpdateBusyReason), ended(app::kUpdateEndedReason),
        unavailable(app::kUpdateUnavailableReason);
    const Row rows[] = {
        {"open", open, std::nullopt},
        {"a refresh runs", with([](Facts& f) { f.phaseIsIdle = false; }), busy},
        {"busy before closed", with([](Facts& f) { f.phaseIsIdle = false, f.intentOpen = false; }), busy},
        {"a launch", with([](Facts& f) { f.appLaunchInProgress = true; }), busy},
        {"a review", with([](Facts& f) { f.reviewingAccountRecovery = true; }), busy},
        {"no intent", with([](Facts& f) { f.intentOpen = false; }), ended},
        {"disabled", with([](Facts& f) { f.enabled = false; }), unavailable},
        {"locked", with([](Facts& f) { f.updateInstallationLocked = true; }), unavailable},
        {"not restored", with([](Facts& f) { f.restored = false; }), unavailable},
    };
    for (const auto& row : rows) EXPECT_EQ(app::authorizationUpdateBlockReason(row.facts), row.reason) << row.name;
}

app::ChatGPTAuthorizationUpdateAdmission admission(std::int32_t pid) {
    app::ChatGPTAuthorizationUpdateAdmission value;
    value.source = ledger::updateSource();
    value.hostInstances = {{pid, kNow, "/opt/ChatGPT"}};
    return value;
}

app::AuthorizationUpdateIntent intentFor(const ZudoRerazAccount& account) {
    return {ledger::uuid(0x70), account, account, admission(41), "generation-1", std::string(ledger::kNamespace),
            std::nullopt,       {}};
}

// The services of a submission that passes, counting what it is asked.
struct Submission {
    ZudoRerazAccount saved = [] {
        auto account = savedAccount(1);
        account.queueBindingID = ledger::uuid(0x71);
        return account;
    }();
    ZudoRerazAccount pasted = rotatedAccount(1);
    app::AuthorizationUpdateIntent intent = intentFor(saved);
    app::SubmissionServices services;
    std::vector<std::vector<ZudoRerazAccount>> revoked;
    std::vector<ZudoRerazAccount> ownershipChecked;

    Submission() {
        services.enabled = true;
        services.owner = ledger::kOwner;
        services.namespace_ = ledger::kNamespace;
        services.now = kNow;
        services.pendingImportCount = 3;
        services.protectedPendingRecords = [] { return std::vector<app::ZudoRerazPendingImport>{}; };
        services.recordsGeneration = [](const auto&) { return std::string("generation-1"); };
        services.admission = [] { return admission(41); };
        services.importedAccount = [this](const std::string& json) {
            if (json != "pasted") throw app::ZudoRerazJSONImportError(app::ZudoRerazJSONImportError::Case::invalidJSON);
            return pasted;
        };
        services.revokeLocalOwnedFamilies = [this](const auto& accounts) { revoked.push_back(accounts); };
        services.checkCurrentAccessOwnership = [this](const auto& account) { ownershipChecked.push_back(account); };
        services.recoveryReferences = [](const auto&) {
            return std::map<std::string, std::string>{{ledger::uuid(0x72).uuidString(), std::string(64, 'c')}};
        };
    }

    std::optional<ErrorCase> refusal() {
        try {
            app::prepareSubmission(services, intent, "pasted");
        } catch (const ZudoRerazError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST(PrepareSubmission, RefusesWhatChangedSinceTheUpdateBegan) {
    using Edit = std::function<void(Submission&)>;
    const std::pair<const char*, Edit> rows[] = {
        {"disabled", [](Submission& s) { s.services.enabled = false; }},
        {"another namespace", [](Submission& s) { s.services.namespace_ = "namespace-b"; }},
        {"another records generation",
         [](Submission& s) { s.services.recordsGeneration = [](const auto&) { return std::string("generation-2"); }; }},
        {"the desktop application restarted",
         [](Submission& s) { s.services.admission = [] { return admission(42); }; }},
    };
    for (const auto& [name, edit] : rows) {
        Submission submission;
        edit(submission);
        EXPECT_EQ(submission.refusal(), ErrorCase::cancelled) << name;
        EXPECT_TRUE(submission.revoked.empty()) << name;
    }
}

TEST(PrepareSubmission, AnotherSeatsLoginIsRefusedAfterTheRevocation) {
    Submission submission;
    submission.pasted = savedAccount(2);
    EXPECT_EQ(submission.refusal(), ErrorCase::identityMismatch);
    ASSERT_EQ(submission.revoked.size(), 1u);
    EXPECT_TRUE(submission.ownershipChecked.empty());
}

TEST(PrepareSubmission, RefusesWhenNoRecordMayBeAdded) {
    Submission full;
    full.services.pendingImportCount = 128;
    EXPECT_EQ(full.refusal(), ErrorCase::secureStorage);
    Submission limit;
    limit.services.pendingImportCount = 127;
    EXPECT_EQ(limit.refusal(), std::nullopt);
    Submission unbound;
    unbound.intent.expected.queueBindingID.reset();
    EXPECT_EQ(unbound.refusal(), ErrorCase::secureStorage);
}

TEST(PrepareSubmission, ThePastedJSONErrorPassesThrough) {
    Submission submission;
    EXPECT_THROW(app::prepareSubmission(submission.services, submission.intent, "{}"), app::ZudoRerazJSONImportError);
}

TEST(PrepareSubmission, BuildsTheRecordOfTheUpdate) {
    Submission submission;
    const auto prepared = app::prepareSubmission(submission.services, submission.intent, "pasted");
    const auto& pasted = prepared.pasted;
    ASSERT_TRUE(pasted.queueBindingID);
    EXPECT_NE(pasted.queueBindingID, submission.saved.queueBindingID);
    EXPECT_EQ(pasted.requiresGrantVerification, true);
    EXPECT_FALSE(pasted.desktopOwnershipBindingID);
    EXPECT_EQ(submission.ownershipChecked.size(), 1u);

    const auto& record = prepared.record;
    EXPECT_EQ(record.version, 4);
    EXPECT_EQ(record.id, submission.intent.id);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(record.candidate, submission.saved));
    ASSERT_TRUE(record.received);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*record.received, pasted));
    EXPECT_EQ(record.phase, app::ZudoRerazPendingImport::Phase::prepared);
    ASSERT_TRUE(record.recovery430);
    const auto& recovery = *record.recovery430;
    EXPECT_EQ(recovery.mode, app::ZudoRerazRecovery430::Mode::currentAccessUpdate);
    EXPECT_EQ(recovery.owner, ledger::kOwner);
    EXPECT_EQ(recovery.channel, ledger::kOwner);
    EXPECT_EQ(recovery.namespace_, ledger::kNamespace);
    EXPECT_EQ(recovery.operation.id, submission.intent.id);
    EXPECT_EQ(recovery.operation.targetBindingID, *pasted.queueBindingID);
    EXPECT_EQ(recovery.source, submission.intent.admission.source);
    EXPECT_EQ(recovery.stage, Stage::prepared);
    EXPECT_EQ(recovery.preparedAt, platform::SwiftDate::fromSystemTime(kNow));
    EXPECT_EQ(recovery.referencedRecords,
              (app::ledger::TextMap{{ledger::uuid(0x72).uuidString(), std::string(64, 'c')}}));
    EXPECT_TRUE(recovery.validates(record));
}

template <class E>
std::exception_ptr thrownAuthorizationUpdateSubmission(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(SubmissionFailureNotice, NamesTheErrorOrTheChangedSource) {
    EXPECT_EQ(app::submissionFailureNotice(thrownAuthorizationUpdateSubmission(ZudoRerazError(ErrorCase::cancelled))),
              "更新失败：授权已取消，可以重试。");
    EXPECT_EQ(app::submissionFailureNotice(thrownAuthorizationUpdateSubmission(ZudoRerazError(ErrorCase::identityMismatch))),
              "更新失败：授权账号与服务回读不一致，未添加。");
    EXPECT_EQ(app::submissionFailureNotice(thrownAuthorizationUpdateSubmission(std::runtime_error("x"))),
              "更新失败：账号或来源已变化，未替换登录信息。");
}

TEST(AuthorizationFailureNotice, AnUnconfirmedSaveWinsThenCancellationThenTheError) {
    const std::string pending(app::kSaveResultPendingNotice), cancelled(app::kRebindCancelledNotice);
    const auto record = [](Stage stage) {
        auto value = ledger::validRecoveryImport(app::ZudoRerazRecovery430::Mode::currentAccessUpdate);
        value.recovery430->stage = stage;
        return value;
    };
    const auto mismatch = thrownAuthorizationUpdateSubmission(ZudoRerazError(ErrorCase::identityMismatch));
    struct Row {
        const char* name;
        Stage stage;
        std::exception_ptr error;
        bool nondurable;
        bool taskCancelled;
        std::string notice;
    };
    const Row rows[] = {
        {"commit intent", Stage::commitIntent, mismatch, false, true, pending},
        {"commit unknown", Stage::commitUnknown, mismatch, false, false, pending},
        {"committed, not durable", Stage::committed, mismatch, true, false, pending},
        {"committed, durable", Stage::committed, mismatch, false, false,
         "更新未完成：授权账号与服务回读不一致，未添加。"},
        {"cancelled task", Stage::verified, mismatch, false, true, cancelled},
        {"cancellation error", Stage::prepared, thrownAuthorizationUpdateSubmission(platform::CancellationError()), false, false, cancelled},
        {"cancelled case without a cancel", Stage::prepared,
         thrownAuthorizationUpdateSubmission(ZudoRerazError(ErrorCase::cancelled)), false, false,
         "更新未完成：授权已取消，可以重试。"},
        {"cancelled case of a cancelled task", Stage::prepared,
         thrownAuthorizationUpdateSubmission(ZudoRerazError(ErrorCase::cancelled)), false, true, cancelled},
        {"another error", Stage::prepared, thrownAuthorizationUpdateSubmission(std::runtime_error("x")), false, false,
         "更新未完成：账号或来源已变化，保护记录已保留。"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(app::authorizationFailureNotice(record(row.stage), row.error, row.nondurable, row.taskCancelled),
                  row.notice)
            << row.name;
}

TEST(CachedFailureBlockReason, ARemovalOutranksRunningMaintenance) {
    EXPECT_EQ(app::cachedFailureBlockReason(true, true), std::string(app::kRecoveryCheckBlockReason));
    EXPECT_EQ(app::cachedFailureBlockReason(false, true), std::string(app::kRecoveryMaintenanceBlockReason));
    EXPECT_EQ(app::cachedFailureBlockReason(false, false), std::nullopt);
}

TEST(ClearImportFeedback, ClearsBothNoticesOfAnUpdateButNothingWhileImporting) {
    app::ZudoRerazSurfaceState state;
    std::vector<app::ZudoRerazImportRow> candidates(1);
    state.notice = state.importNotice = "更新失败：授权已取消，可以重试。";
    state.importRows.resize(1);
    state.phase = app::ZudoRerazSurfaceState::Phase::importing;
    EXPECT_FALSE(app::clearImportFeedback(state, candidates));
    EXPECT_TRUE(state.notice && state.importNotice);

    state.phase = app::ZudoRerazSurfaceState::Phase::idle;
    EXPECT_TRUE(app::clearImportFeedback(state, candidates));
    EXPECT_FALSE(state.notice || state.importNotice);
    EXPECT_TRUE(candidates.empty() && state.importRows.empty());

    // A notice of other work stays.
    state.notice = "账号已刷新";
    state.importNotice = "导入失败";
    EXPECT_TRUE(app::clearImportFeedback(state, candidates));
    EXPECT_EQ(state.notice, "账号已刷新");
    EXPECT_FALSE(state.importNotice);
}

} // namespace
} // namespace tessory::testing

// The pasted import's preview: the block reason's order (and that the
// desktop and the ledger are asked only when earlier rows let the import
// through), each row's verdict against the saved accounts, the notice of a
// one-row document, the diagnostics outcome and the row-result setter.

#include "AccountController/jsonimport/ImportPreview.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

constexpr std::string_view kDuplicate = "此账号已有本地绑定，已保留原登录态；本次 JSON 未执行新会话核验。";
constexpr std::string_view kInvalidIdentity = "JSON 中的账号身份不一致，未添加。";

app::ImportBlockFacts openFacts() {
    return {.hasUnresolvedRebind = [] { return false; },
            .deletionIntentsRecorded = [] { return false; },
            .enabled = true,
            .restored = true,
            .storageWaitingNotice = "waiting for storage",
            .desktopHasRecovery = [] { return false; },
            .confirmDesktopGate = [] {},
            .pendingImportsLoaded = true};
}

TEST(ImportBlockReason, TheFirstApplyingRowWins) {
    EXPECT_FALSE(app::importBlockReason(openFacts()));
    using Change = void (*)(app::ImportBlockFacts&);
    const std::pair<Change, std::string_view> cases[] = {
        {[](auto& f) { f.hasUnresolvedRebind = [] { return true; }; }, app::kImportRebindFirstNotice},
        {[](auto& f) { f.configurationSelectionPresented = true; }, app::kImportConfigurationNotice},
        {[](auto& f) { f.updateInstallationLocked = true; }, app::kImportUpdateInstallingNotice},
        {[](auto& f) { f.deletionInProgress = true; }, app::kImportDeletionNotice},
        {[](auto& f) { f.deletionIntentsRecorded = [] { return true; }; }, app::kImportDeletionNotice},
        // An unreadable deletion journal may hide a deletion: it blocks.
        {[](auto& f) { f.deletionIntentsRecorded = []() -> bool { throw std::runtime_error("io"); }; },
         app::kImportDeletionNotice},
        {[](auto& f) { f.enabled = false; }, app::kImportDisabledNotice},
        {[](auto& f) { f.restored = false; }, "waiting for storage"},
        {[](auto& f) {
             f.desktopHasRecovery = [] { return true; };
             f.confirmDesktopGate = [] { throw std::runtime_error("host busy"); };
         },
         app::kImportDesktopUnconfirmedNotice},
        {[](auto& f) { f.pendingImportsLoaded = false; }, app::kImportLedgerUnreadNotice},
        {[](auto& f) { f.busy = true; }, app::kImportBusyNotice},
        // Several at once: the earliest row speaks.
        {[](auto& f) {
             f.updateInstallationLocked = true;
             f.enabled = false;
             f.busy = true;
         },
         app::kImportUpdateInstallingNotice},
    };
    for (const auto& [change, expected] : cases) {
        SCOPED_TRACE(expected);
        auto facts = openFacts();
        change(facts);
        EXPECT_EQ(app::importBlockReason(facts), std::string(expected));
    }
}

TEST(ImportBlockReason, APendingSwitchRecoveryAloneDoesNotBlockWhileTheGateIsConfirmed) {
    auto facts = openFacts();
    bool confirmed = false;
    facts.desktopHasRecovery = [] { return true; };
    facts.confirmDesktopGate = [&] { confirmed = true; };
    EXPECT_FALSE(app::importBlockReason(facts));
    EXPECT_TRUE(confirmed);

    // Nothing after an earlier refusal asks the desktop or the ledger.
    facts = openFacts();
    facts.enabled = false;
    facts.desktopHasRecovery = [] {
        ADD_FAILURE() << "desktop asked";
        return true;
    };
    facts.configurationSelectionPresented = true;
    facts.deletionIntentsRecorded = [] {
        ADD_FAILURE() << "ledger asked";
        return false;
    };
    EXPECT_EQ(app::importBlockReason(facts), std::string(app::kImportConfigurationNotice));
}

app::ZudoRerazImportRow row(std::int64_t ordinal, std::optional<app::ZudoRerazAccount> candidate,
                            std::optional<std::string> error = std::nullopt) {
    return {ordinal, app::ZudoRerazCredentialKind::chatGPT, std::move(candidate), std::move(error)};
}

std::map<app::SeatID, app::ZudoRerazAccount> saved(std::initializer_list<app::ZudoRerazAccount> accounts) {
    std::map<app::SeatID, app::ZudoRerazAccount> result;
    for (const auto& account : accounts) result[account.seatID()] = account;
    return result;
}

TEST(ImportPreviewRows, EachRowIsJudgedAgainstTheSavedAccounts) {
    // Account 3's refresh token is held by saved account 4 (another seat).
    auto aliasing = savedAccount(3);
    auto holder = savedAccount(4);
    holder.refreshToken = aliasing.refreshToken;
    const auto prepared = app::prepareImportRows(
        {row(1, savedAccount(1)), row(2, savedAccount(2)), row(3, aliasing), row(4, std::nullopt, "refused by parser")},
        saved({savedAccount(2), holder}));

    const std::vector<app::ZudoRerazImportPreview> expected{
        {1, app::ZudoRerazCredentialKind::chatGPT, std::string(app::ZudoRerazImportDocument::kAwaitingVerificationText),
         true},
        {2, app::ZudoRerazCredentialKind::chatGPT, std::string(kDuplicate), false},
        {3, app::ZudoRerazCredentialKind::chatGPT, std::string(kInvalidIdentity), false},
        {4, app::ZudoRerazCredentialKind::chatGPT, "refused by parser", false},
    };
    EXPECT_EQ(prepared.previews, expected);
    ASSERT_EQ(prepared.rows.size(), 4u);
    EXPECT_TRUE(prepared.rows[0].candidate);
    EXPECT_FALSE(prepared.rows[1].candidate);
    EXPECT_FALSE(prepared.rows[2].candidate);
    EXPECT_FALSE(prepared.notice); // several rows carry their own verdicts
    EXPECT_EQ(prepared.ready, 1u);
    EXPECT_EQ(prepared.outcome, storage::DiagnosticOutcome::partial);
}

TEST(ImportPreviewRows, TheOutcomeAndNoticeFollowTheReadyRows) {
    struct Case {
        const char* name;
        std::vector<app::ZudoRerazImportRow> rows;
        std::map<app::SeatID, app::ZudoRerazAccount> accounts;
        storage::DiagnosticOutcome outcome;
        std::size_t ready;
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {"one saved account",
         {row(1, savedAccount(1))},
         saved({savedAccount(1)}),
         storage::DiagnosticOutcome::rejected,
         0,
         std::string(kDuplicate)},
        {"one new account", {row(1, savedAccount(1))}, {}, storage::DiagnosticOutcome::succeeded, 1, std::nullopt},
        {"three, one saved",
         {row(1, savedAccount(1)), row(2, savedAccount(2)), row(3, savedAccount(3))},
         saved({savedAccount(2)}),
         storage::DiagnosticOutcome::partial,
         2,
         std::nullopt},
        {"no rows", {}, {}, storage::DiagnosticOutcome::succeeded, 0, std::nullopt},
        // The same account saved under its own seat is a duplicate, not an alias.
        {"own refresh token",
         {row(1, savedAccount(5))},
         saved({savedAccount(5)}),
         storage::DiagnosticOutcome::rejected,
         0,
         std::string(kDuplicate)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = app::prepareImportRows(c.rows, c.accounts);
        EXPECT_EQ(prepared.outcome, c.outcome);
        EXPECT_EQ(prepared.ready, c.ready);
        EXPECT_EQ(prepared.notice, c.notice);
    }
}

TEST(ImportPreviewRows, ADocumentRefusalNamesItsReason) {
    using Case = app::ZudoRerazJSONImportError::Case;
    EXPECT_EQ(app::importDocumentRefusal(std::make_exception_ptr(app::ZudoRerazJSONImportError(Case::tooMany))),
              "添加失败：每批最多 32 个账号。");
    EXPECT_EQ(app::importDocumentRefusal(std::make_exception_ptr(std::runtime_error("parser"))),
              "添加失败：授权服务返回了无法验证的数据。");
}

TEST(ImportPreviewRows, ARowResultChangesOnlyTheFirstRowWithItsIdentifier) {
    std::vector<app::ZudoRerazImportPreview> rows{
        {1, app::ZudoRerazCredentialKind::chatGPT, "a", true},
        {2, app::ZudoRerazCredentialKind::apiKey, "b", true},
        {2, app::ZudoRerazCredentialKind::apiKey, "c", true},
    };
    auto unchanged = rows;
    app::setImportRowResult(rows, 7, "x", false);
    EXPECT_EQ(rows, unchanged);
    app::setImportRowResult(rows, 2, "已添加", false);
    unchanged[1].result = "已添加";
    unchanged[1].ready = false;
    EXPECT_EQ(rows, unchanged);
}

} // namespace
} // namespace tessory::testing

// The refresh-token ownership of pending records: which logins they hold for
// which seat, and the error a rotation reports for a held token.

#include "AccountController/authorizationupdate/OwnershipChecks.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using app::PendingImportMap;
using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;
using ImportCase = app::ZudoRerazJSONImportError::Case;
using Phase = ZudoRerazPendingImport::Phase;

ZudoRerazPendingImport importOf(const ZudoRerazAccount& account, int number, Phase phase = Phase::prepared) {
    ZudoRerazPendingImport record;
    record.version = 1;
    record.id = ledger::uuid(0x900 + number);
    record.candidate = account;
    record.phase = phase;
    return record;
}

ZudoRerazPendingImport settledUpdate(const ZudoRerazAccount& old, const ZudoRerazAccount& next, int number) {
    app::ZudoRerazAuthorizationUpdate update;
    update.old = old;
    update.next = next;
    update.stage = app::ZudoRerazAuthorizationUpdate::Stage::prepared;
    auto record = importOf(old, number);
    record.version = 3;
    record.authorizationUpdate = update;
    return record;
}

ZudoRerazAccount withToken(ZudoRerazAccount account, const ZudoRerazAccount& of) {
    account.refreshToken = of.refreshToken;
    return account;
}

bool refusedAsMismatch(const PendingImportMap& records, const ZudoRerazAccount& account, bool settled) {
    const app::CurrentAccessOwnershipFacts facts{records, [settled](const ZudoRerazPendingImport&) { return settled; },
                                                 [](const ZudoRerazAccount&) {}};
    try {
        app::checkCurrentAccessOwnership(facts, account);
        return false;
    } catch (const app::ZudoRerazError& error) {
        EXPECT_EQ(error.errorCase(), app::ZudoRerazError::Case::identityMismatch);
        return true;
    }
}

TEST(CurrentAccessOwnership, ATokenHeldForAnotherSeatIsRefused) {
    const auto held = savedAccount(1);
    const auto records = PendingImportMap{{ledger::uuid(0x901), importOf(held, 1)}};
    auto otherUser = held;
    otherUser.userID = "user-somebody-else";
    auto otherWorkspace = held;
    otherWorkspace.accountID = "workspace-other";

    EXPECT_FALSE(refusedAsMismatch(records, held, false));
    EXPECT_FALSE(refusedAsMismatch(records, rotatedAccount(1), false));
    EXPECT_TRUE(refusedAsMismatch(records, otherUser, false));
    EXPECT_TRUE(refusedAsMismatch(records, otherWorkspace, false));
    EXPECT_TRUE(refusedAsMismatch(records, withToken(savedAccount(2), held), false));
    EXPECT_FALSE(refusedAsMismatch(records, savedAccount(2), false));
}

TEST(CurrentAccessOwnership, ASettledUpdateStillHoldsOnlyItsOldLogin) {
    const auto old = savedAccount(1);
    const auto next = rotatedAccount(1);
    const auto records = PendingImportMap{{ledger::uuid(0x901), settledUpdate(old, next, 1)}};
    const auto nextTokenElsewhere = withToken(savedAccount(2), next);
    EXPECT_TRUE(refusedAsMismatch(records, nextTokenElsewhere, false));
    EXPECT_FALSE(refusedAsMismatch(records, nextTokenElsewhere, true));
    EXPECT_TRUE(refusedAsMismatch(records, withToken(savedAccount(2), old), true));
}

TEST(CurrentAccessOwnership, ARecordLeasingNothingIsIgnoredEvenWithASettledUpdate) {
    auto record = settledUpdate(savedAccount(1), rotatedAccount(1), 1);
    record.authorizationUpdate->stage = app::ZudoRerazAuthorizationUpdate::Stage::aborted;
    ASSERT_TRUE(record.leasedGroups().empty());
    const auto records = PendingImportMap{{record.id, record}};
    EXPECT_FALSE(refusedAsMismatch(records, withToken(savedAccount(2), savedAccount(1)), true));
}

TEST(CurrentAccessOwnership, TheSavedAccountCheckRunsFirst) {
    const PendingImportMap records;
    int checks = 0;
    const app::CurrentAccessOwnershipFacts facts{records, {}, [&](const ZudoRerazAccount&) {
                                                     ++checks;
                                                     throw app::ZudoRerazError(
                                                         app::ZudoRerazError::Case::desktopRefreshPending);
                                                 }};
    EXPECT_THROW(app::checkCurrentAccessOwnership(facts, savedAccount(1)), app::ZudoRerazError);
    EXPECT_EQ(checks, 1);
}

struct HeldRow {
    const char* name;
    std::vector<ZudoRerazPendingImport> records;
    bool recoverable;
    std::optional<ImportCase> importCase;
    std::optional<std::int64_t> rejectionStatus;
};

TEST(HeldImportError, TheFirstRequestUnknownRecordDecidesThenRecoverability) {
    const auto account = savedAccount(1);
    auto rejected = importOf(account, 3, Phase::requestUnknown);
    rejected.rejection = app::ZudoRerazImportRejection(400, "invalid_grant");
    const HeldRow rows[] = {
        {"nothing holds it", {importOf(savedAccount(2), 1)}, true, ImportCase::unrecoverableImport, std::nullopt},
        {"no records", {}, true, ImportCase::unrecoverableImport, std::nullopt},
        {"request unknown beats recoverable",
         {importOf(account, 1), importOf(account, 2, Phase::requestUnknown)},
         true,
         ImportCase::unknownImport,
         std::nullopt},
        {"a rejection is reported", {rejected, importOf(account, 4, Phase::requestUnknown)}, true, std::nullopt, 400},
        {"recoverable", {importOf(account, 1)}, true, ImportCase::pendingImport, std::nullopt},
        {"not recoverable", {importOf(account, 1)}, false, ImportCase::unrecoverableImport, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto error = app::heldImportError(
            row.records, account, [](const ZudoRerazPendingImport&) { return false; },
            [&](const ZudoRerazPendingImport&) { return row.recoverable; });
        try {
            std::rethrow_exception(error);
        } catch (const app::ZudoRerazJSONImportError& failure) {
            EXPECT_EQ(std::optional(failure.errorCase()), row.importCase) << row.name;
        } catch (const app::ZudoRerazImportRejection& rejection) {
            EXPECT_EQ(std::optional(rejection.statusCode), row.rejectionStatus) << row.name;
            EXPECT_EQ(rejection.permanentCode, std::optional<std::string>("invalid_grant")) << row.name;
        }
    }
}

} // namespace
} // namespace tessory::testing

// The stop control's decisions and the marking of stopped ledger records: the
// branch order, which records are written and how, and that a failed write
// neither stops the others nor changes memory.

#include "AccountController/updategate/CancelDecisions.hpp"
#include "AccountController/updategate/ImportCancellation.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::CancelBranch;
using app::CancelFacts;
using app::ZudoRerazPendingImport;
using app::ZudoRerazRecovery430;
using Phase = app::ZudoRerazSurfaceState::Phase;

// Gives small, readable identifiers: the other bytes are zero, so equal arguments give equal keys
// and different arguments give different ones.
platform::Uuid uuid(std::uint8_t last) {
    platform::Uuid::Storage bytes{};
    bytes[15] = last;
    return platform::Uuid(bytes);
}

// A record that holds its candidate account while it exists.
ZudoRerazPendingImport holdingRecord(std::uint8_t id) {
    ZudoRerazPendingImport record;
    // The same number goes into the record's identifier and its account names, so a write logged
    // as "acct-3" can be traced back to uuid(3).
    record.id = uuid(id);
    record.candidate.accountID = "acct-" + std::to_string(id);
    record.candidate.userID = "user-" + std::to_string(id);
    return record;
}

// A committed record: it holds no saved account any more.
ZudoRerazPendingImport settledRecord(std::uint8_t id) {
    auto record = holdingRecord(id);
    // The phase is the sole difference from a holding record, so a settled record dropped from the
    // writes is dropped because of it.
    record.phase = ZudoRerazPendingImport::Phase::committed;
    return record;
}

ZudoRerazPendingImport recoveryRecord(std::uint8_t id, ZudoRerazRecovery430::Mode mode) {
    auto record = holdingRecord(id);
    // The recovery has to exist before its mode can be set. Its presence sends a record to the
    // recovery write; the mode matters for the access handoff question.
    record.recovery430.emplace();
    record.recovery430->mode = mode;
    return record;
}

// Rows set several facts at once to pin the precedence: the launch wait comes before a rebind, a
// rebind before an import, and a running switch before active imports. Switching counts only
// together with its task, so the phase alone or the task alone falls through to the plain sign-in
// stop.
TEST(CancelDecisionsTests, TheFirstRunningOperationDecidesWhatStops) {
    struct Case {
        const char* name;
        // Members a row does not name keep the defaults of CancelFacts, so the empty row means
        // nothing is running.
        CancelFacts facts;
        CancelBranch branch;
    };
    const Case cases[] = {
        {"nothing runs", {}, CancelBranch::plainSignIn},
        {"signing in", {.phase = Phase::authorizing}, CancelBranch::plainSignIn},
        {"launch wait beats everything",
         {.appLaunchInProgress = true, .rebinding = true, .phase = Phase::importing, .activeImportsPresent = true},
         CancelBranch::endLaunchWait},
        {"rebind beats an import", {.rebinding = true, .phase = Phase::importing}, CancelBranch::rebindSignIn},
        {"importing", {.phase = Phase::importing, .desktopTaskPresent = true}, CancelBranch::addOrImport},
        {"switching with its task",
         {.phase = Phase::switching, .desktopTaskPresent = true},
         CancelBranch::desktopSwitch},
        {"switching after its task ended", {.phase = Phase::switching}, CancelBranch::plainSignIn},
        {"switch task with an active import",
         {.phase = Phase::switching, .desktopTaskPresent = true, .activeImportsPresent = true},
         CancelBranch::desktopSwitch},
        {"owned preparation", {.ownedPreparationPresent = true}, CancelBranch::addOrImport},
        {"held replacement", {.phase = Phase::refreshing, .ownedReplacementPresent = true}, CancelBranch::addOrImport},
        {"active import while idle", {.activeImportsPresent = true}, CancelBranch::addOrImport},
        {"a desktop task alone is no switch",
         {.phase = Phase::idle, .desktopTaskPresent = true},
         CancelBranch::plainSignIn},
    };
    for (const auto& test : cases) EXPECT_EQ(app::cancelBranch(test.facts), test.branch) << test.name;

    EXPECT_EQ(app::cancelNotice(CancelBranch::desktopSwitch), "正在停止本次切换并保全保护记录…");
    EXPECT_EQ(app::cancelNotice(CancelBranch::addOrImport), "正在停止添加并保全已返回的会话…");
}

// Candidates come from the active set plus the held replacement, and are then filtered by the
// ledger. With uuid(4) in both places one write is expected, and uuid(9) or uuid(8), which have no
// record, yield none.
TEST(CancelDecisionsTests, OnlyRecordsHoldingSavedAccountsAreMarkedEachOnce) {
    std::map<platform::Uuid, ZudoRerazPendingImport> pending;
    for (auto record : {holdingRecord(1), settledRecord(2), recoveryRecord(3, ZudoRerazRecovery430::Mode::hostSync),
                        holdingRecord(4)})
        pending.emplace(record.id, record);

    struct Case {
        const char* name;
        std::set<platform::Uuid> active;
        std::optional<platform::Uuid> replacement;
        // Each write pairs an identifier with a flag that is true for a recovery record: uuid(3)
        // gives true, uuid(1) gives false. The vectors are compared in order.
        std::vector<app::CancelledRecordWrite> writes;
    };
    const Case cases[] = {
        {"no active imports", {}, std::nullopt, {}},
        {"one holding, one settled", {uuid(1), uuid(2)}, std::nullopt, {{uuid(1), false}}},
        {"a recovery record goes through the recovery write", {uuid(3)}, std::nullopt, {{uuid(3), true}}},
        {"the held replacement's record", {}, uuid(4), {{uuid(4), false}}},
        {"the replacement is also active", {uuid(4)}, uuid(4), {{uuid(4), false}}},
        {"an identifier without a record", {uuid(9)}, uuid(8), {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(app::cancelledRecordWrites(test.active, test.replacement, pending), test.writes) << test.name;
}

TEST(CancelDecisionsTests, TheDesktopTaskStopsWithAnImportOnlyForAnAccessHandoff) {
    std::map<platform::Uuid, ZudoRerazPendingImport> pending;
    for (auto record : {holdingRecord(1), recoveryRecord(2, ZudoRerazRecovery430::Mode::hostSync),
                        recoveryRecord(3, ZudoRerazRecovery430::Mode::accessHandoff)})
        pending.emplace(record.id, record);
    // Record 2 is a recovery but only a host sync, so being a recovery is not enough to stop the
    // desktop task.
    EXPECT_FALSE(app::activeImportHandsOffAccess({uuid(1), uuid(2)}, pending));
    EXPECT_TRUE(app::activeImportHandsOffAccess({uuid(1), uuid(3)}, pending));
    // Not active: an access handoff that is only in the ledger is left running.
    EXPECT_FALSE(app::activeImportHandsOffAccess({uuid(1)}, pending));
}

// While authorizing with a task, the stop announces itself and leaves the phase for the task to
// end. Without a task nothing else would end it, so the stop sets idle itself. In the other phases
// the result is a default stop, even with a task present.
TEST(CancelDecisionsTests, APlainSignInStopEndsThePhaseOnlyWhenNoTaskWillEndIt) {
    using Stop = app::PlainSignInStop;
    const std::optional<std::string> stopping = std::string(app::kSignInStoppingNotice);
    struct Case {
        Phase phase;
        bool task;
        Stop stop;
    };
    const Case cases[] = {
        {Phase::idle, false, {}},
        {Phase::idle, true, {}},
        {Phase::refreshing, false, {}},
        {Phase::authorizing, true, {std::nullopt, stopping}},
        {Phase::authorizing, false, {Phase::idle, std::optional<std::string>()}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(app::plainSignInStop(test.phase, test.task), test.stop)
            << static_cast<int>(test.phase) << " task " << test.task;
}

// Both kinds of write get one failure and one success, with the failures first, so an exception
// that ended the loop would leave the written list empty.
TEST(CancelDecisionsTests, AFailedWriteIsDroppedAndTheOtherRecordsAreStillWritten) {
    app::ImportLedgerFields ledger;
    for (auto record : {holdingRecord(1), recoveryRecord(2, ZudoRerazRecovery430::Mode::hostSync), holdingRecord(3),
                        recoveryRecord(4, ZudoRerazRecovery430::Mode::accessHandoff)})
        ledger.pendingImports.emplace(record.id, record);

    std::vector<std::string> written;
    const app::CancelledRecordPersistence persistence{
        .persistRecovery430 =
            [&](ZudoRerazPendingImport& record) {
                // The callback sees the record already marked, yet the ledger's own entry is still
                // unmarked at the end, so the marking is done on a copy handed to the write.
                EXPECT_TRUE(record.cancelled);
                if (record.id == uuid(2)) throw std::runtime_error("keychain locked");
                written.push_back("recovery " + record.candidate.accountID);
            },
        .persistImport =
            [&](const ZudoRerazPendingImport& record) {
                EXPECT_TRUE(record.cancelled);
                if (record.id == uuid(1)) throw std::runtime_error("keychain locked");
                written.push_back("import " + record.candidate.accountID);
            },
    };
    // The identifiers are passed in by hand, so uuid(9) tests a write whose record is not in the
    // ledger: it reaches neither callback and is not counted as revoked.
    app::markRecordsCancelled(
        ledger, {{uuid(1), false}, {uuid(2), true}, {uuid(3), false}, {uuid(4), true}, {uuid(9), false}}, persistence);

    // Records 1 and 2 throw before they are logged, leaving 3 and 4 in the order they were
    // requested.
    EXPECT_EQ(written, (std::vector<std::string>{"import acct-3", "recovery acct-4"}));
    // A recovery's operation counts as revoked even when its write failed.
    EXPECT_EQ(ledger.revoked430Operations, (std::set<platform::Uuid>{uuid(2), uuid(4)}));
    // Memory changes only through the writes themselves.
    for (const auto& [id, record] : ledger.pendingImports) EXPECT_FALSE(record.cancelled);
}

} // namespace
} // namespace tessory::testing

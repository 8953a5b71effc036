// Taking up a refresh's received tokens: which path a selected record takes,
// the refusals before a restoring record is written, the restoring record
// itself, and the outcome of a run.

#include "AccountController/jsonimport/ImportRecoveryRun.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

bool sameRecoveryRun(const app::ZudoRerazAccount& left, const app::ZudoRerazAccount& right) {
    return app::ZudoRerazProtectedValue::same(left, right);
}

using Mode = app::ZudoRerazRecovery430::Mode;
using app::ZudoRerazError;

app::ZudoRerazPendingImport selectedRecord(std::optional<Mode> mode) {
    app::ZudoRerazPendingImport record;
    record.id = platform::Uuid::random();
    record.candidate = savedAccount(1);
    record.candidate.queueBindingID = platform::Uuid::random();
    record.received = rotatedAccount(1);
    record.received->queueBindingID = record.candidate.queueBindingID;
    record.received->desktopOwnershipBindingID = platform::Uuid::random();
    record.phase = app::ZudoRerazPendingImport::Phase::received;
    if (mode) {
        record.recovery430.emplace();
        record.recovery430->mode = *mode;
    }
    return record;
}

TEST(ImportRecoveryRun, OnlyALocalOwnedRefreshUsesItsOwnProtectionRecord) {
    EXPECT_EQ(app::importRecoveryPath(selectedRecord(std::nullopt)), app::ImportRecoveryPath::restoringRecord);
    EXPECT_EQ(app::importRecoveryPath(selectedRecord(Mode::refresh)), app::ImportRecoveryPath::restoringRecord);
    EXPECT_EQ(app::importRecoveryPath(selectedRecord(Mode::localOwnedRefresh)), app::ImportRecoveryPath::ownProtection);
}

TEST(ImportRecoveryRun, ARestoringRecordIsRefusedBeforeItIsWritten) {
    const auto selected = selectedRecord(Mode::refresh);
    const auto prepared = app::preparedReceivedAccount(*selected.received);
    EXPECT_EQ(prepared.requiresGrantVerification, true);
    EXPECT_FALSE(prepared.desktopOwnershipBindingID);
    EXPECT_EQ(prepared.refreshToken, selected.received->refreshToken);

    auto unbound = prepared;
    unbound.queueBindingID.reset();
    auto otherSeat = app::preparedReceivedAccount(savedAccount(2));
    otherSeat.queueBindingID = platform::Uuid::random();
    struct Case {
        const char* name;
        app::ZudoRerazAccount account;
        std::size_t pending;
        bool refused;
    };
    const Case cases[] = {
        {"fits", prepared, 127, false},
        {"ledger full", prepared, 128, true},
        {"no queue binding", unbound, 1, true},
        {"another seat", otherSeat, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf<ZudoRerazError>([&] { app::checkRestoringAccount(selected, c.account, c.pending); });
        EXPECT_EQ(error.has_value(), c.refused);
        if (error) {
            EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::secureStorage);
        }
    }
}

TEST(ImportRecoveryRun, TheRestoringRecordReplacesTheSelectedAccount) {
    const auto selected = selectedRecord(std::nullopt);
    const auto prepared = app::preparedReceivedAccount(*selected.received);
    const auto id = platform::Uuid::random();
    const app::ledger::TextMap references{{platform::Uuid::random().uuidString(), "digest"}};
    // The admission's source names this installation as its owner and channel.
    storage::DesktopAccountUpdateSource source;
    source.owner = "owner";
    source.channel = "owner";
    const auto record = app::makeRestoringRecord(selected, prepared, id, {"owner", "ns", source, {}}, references);

    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.version, 4);
    EXPECT_TRUE(sameRecoveryRun(record.candidate, selected.candidate));
    ASSERT_TRUE(record.received);
    EXPECT_TRUE(sameRecoveryRun(*record.received, prepared));
    EXPECT_EQ(record.phase, app::ZudoRerazPendingImport::Phase::prepared);
    ASSERT_TRUE(record.recovery430);
    const auto& recovery = *record.recovery430;
    EXPECT_EQ(recovery.mode, Mode::receivedRecovery);
    EXPECT_TRUE(sameRecoveryRun(recovery.expected, selected.candidate));
    EXPECT_TRUE(sameRecoveryRun(recovery.proposed, prepared));
    EXPECT_FALSE(recovery.expectedAbsent);
    EXPECT_EQ(recovery.operation.id, id);
    EXPECT_EQ(recovery.operation.targetBindingID, *prepared.queueBindingID);
    EXPECT_EQ(recovery.owner, "owner");
    EXPECT_EQ(recovery.channel, "owner");
    EXPECT_EQ(recovery.namespace_, "ns");
    EXPECT_EQ(recovery.referencedRecords, references);
    EXPECT_EQ(recovery.stage, app::ZudoRerazRecovery430::Stage::prepared);
    EXPECT_TRUE(recovery.validates(record));
}

TEST(ImportRecoveryRun, TheOutcomeTakesTheFirstApplyingRule) {
    using Outcome = storage::DiagnosticOutcome;
    struct Case {
        app::ImportRecoveryTally tally;
        Outcome outcome;
    };
    const Case cases[] = {
        {{.identifiers = 2, .attempted = 2, .restored = 2, .unknown = true}, Outcome::unknown},
        {{.identifiers = 2, .attempted = 2, .restored = 0, .partial = true}, Outcome::partial},
        {{.identifiers = 2, .attempted = 2, .restored = 2}, Outcome::succeeded},
        {{.identifiers = 3, .attempted = 3, .restored = 1, .cancelled = true}, Outcome::partial},
        {{.identifiers = 2, .attempted = 1, .restored = 0, .stopped = true}, Outcome::cancelled},
        {{.identifiers = 2, .attempted = 2, .restored = 0, .cancelled = true}, Outcome::cancelled},
        {{.identifiers = 2, .attempted = 2, .restored = 0}, Outcome::failed},
        {{.identifiers = 2, .attempted = 0, .restored = 0}, Outcome::skipped},
    };
    for (const auto& c : cases) EXPECT_EQ(app::importRecoveryOutcome(c.tally), c.outcome);
}

} // namespace
} // namespace tessory::testing

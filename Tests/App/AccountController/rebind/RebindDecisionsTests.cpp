// What an unresolved rebind is (when a rebind may start is the operation
// gate's, gate/), the checks against
// the original account, the display name, the notices, and which way an
// interrupted rebind went.

#include "AccountController/rebind/RebindDecisions.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccount;
using app::ZudoRerazError;
using app::ZudoRerazPendingImport;
using Mode = app::ZudoRerazRecovery430::Mode;
using Stage = app::ZudoRerazRecovery430::Stage;

ZudoRerazPendingImport rebindRecord(Mode mode, Stage stage) {
    auto record = ledger::validRecoveryImport(mode);
    record.recovery430->stage = stage;
    return record;
}

TEST(UnresolvedRebind, OnlyRebindsBetweenCommitIntentAndAConfirmedCommit) {
    struct Row {
        const char* name;
        ZudoRerazPendingImport record;
        bool nondurable;
        bool unresolved;
    };
    auto removal = rebindRecord(Mode::localOAuthRebind, Stage::commitIntent);
    removal.poolRemovalRequested = true;
    auto noRecovery = rebindRecord(Mode::localOAuthRebind, Stage::commitIntent);
    noRecovery.recovery430.reset();
    const Row rows[] = {
        {"local, commit intent", rebindRecord(Mode::localOAuthRebind, Stage::commitIntent), false, true},
        {"owned, commit unknown", rebindRecord(Mode::localOAuthOwnedRebind, Stage::commitUnknown), false, true},
        {"targeted, commit unknown", rebindRecord(Mode::targetedOAuthRebind, Stage::commitUnknown), false, true},
        {"committed, not durable", rebindRecord(Mode::localOAuthRebind, Stage::committed), true, true},
        {"committed, durable", rebindRecord(Mode::localOAuthRebind, Stage::committed), false, false},
        {"verified", rebindRecord(Mode::localOAuthRebind, Stage::verified), true, false},
        {"revoked", rebindRecord(Mode::localOAuthRebind, Stage::revoked), true, false},
        {"an update, commit unknown", rebindRecord(Mode::currentAccessUpdate, Stage::commitUnknown), false, false},
        {"pool removal requested", removal, false, false},
        {"no recovery", noRecovery, false, false},
    };
    for (const auto& row : rows) {
        std::set<platform::Uuid> nondurable;
        if (row.nondurable) nondurable.insert(row.record.id);
        EXPECT_EQ(app::isUnresolvedRebind(row.record, nondurable), row.unresolved) << row.name;
    }
}

// The facts of a rebind whose original is unchanged; reads are counted.
struct Original {
    ZudoRerazAccount saved = savedAccount(1);
    app::RebindOriginal original{saved.seatID(), ledger::uuid(0x11), "primary", 3, saved};
    std::vector<ZudoRerazAccount> stored{savedAccount(2), saved};
    bool noDeletions = true;
    int sourceChecks = 0;
    app::RebindOriginalFacts facts;

    Original() {
        facts.enabled = true;
        facts.rebindSeatID = saved.seatID();
        facts.authGeneration = original.generation;
        facts.namespace_ = "primary";
        facts.epoch = 3;
        facts.inMemory = saved;
        facts.loadAccounts = [this] { return stored; };
        facts.deletionIntentsEmpty = [this] { return noDeletions; };
        facts.validateSource = [this] { ++sourceChecks; };
    }

    bool cancelled() {
        try {
            app::validateOriginal(original, facts);
            return false;
        } catch (const ZudoRerazError& error) {
            EXPECT_EQ(error.errorCase(), ZudoRerazError::Case::cancelled);
            return true;
        }
    }
};

TEST(ValidateOriginal, AnyChangeSinceTheStartCancels) {
    Original unchanged;
    EXPECT_FALSE(unchanged.cancelled());
    EXPECT_EQ(unchanged.sourceChecks, 1);

    using Edit = std::function<void(Original&)>;
    const std::pair<const char*, Edit> rows[] = {
        {"task cancelled", [](Original& o) { o.facts.taskCancelled = true; }},
        {"disabled", [](Original& o) { o.facts.enabled = false; }},
        {"update lock", [](Original& o) { o.facts.updateInstallationLocked = true; }},
        {"cancel requested", [](Original& o) { o.facts.importCancellationRequested = true; }},
        {"another rebind", [](Original& o) { o.facts.rebindSeatID = "other"; }},
        {"another generation", [](Original& o) { o.facts.authGeneration = ledger::uuid(0x12); }},
        {"another namespace", [](Original& o) { o.facts.namespace_ = "secondary"; }},
        {"another epoch", [](Original& o) { o.facts.epoch = 4; }},
        {"removed from memory", [](Original& o) { o.facts.inMemory.reset(); }},
        {"refreshed in memory", [](Original& o) { o.facts.inMemory = rotatedAccount(1); }},
        {"refreshed in the keychain", [](Original& o) { o.stored = {rotatedAccount(1)}; }},
        {"removed from the keychain", [](Original& o) { o.stored = {savedAccount(2)}; }},
        {"a pending deletion", [](Original& o) { o.noDeletions = false; }},
    };
    for (const auto& [name, edit] : rows) {
        Original original;
        edit(original);
        EXPECT_TRUE(original.cancelled()) << name;
        EXPECT_EQ(original.sourceChecks, 0) << name;
    }
}

TEST(ValidateOriginal, StoreAndSourceErrorsPassThrough) {
    Original failingStore;
    failingStore.facts.loadAccounts = []() -> std::vector<ZudoRerazAccount> { throw std::runtime_error("keychain"); };
    EXPECT_THROW(app::validateOriginal(failingStore.original, failingStore.facts), std::runtime_error);
    Original failingSource;
    failingSource.facts.validateSource = [] { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); };
    EXPECT_THROW(app::validateOriginal(failingSource.original, failingSource.facts), ZudoRerazError);
}

TEST(RebindDisplayName, TheServiceNameThenAMatchingIDTokenOfTheNewThenTheSavedLogin) {
    const auto signedIn = savedAccount(1);
    const auto tokenName = app::ZudoRerazTokenClaims::standardProfileNameFromToken(signedIn.idToken);
    ASSERT_TRUE(tokenName);
    EXPECT_EQ(app::rebindDisplayName("Service", signedIn, signedIn), "Service");
    EXPECT_EQ(app::rebindDisplayName(std::nullopt, signedIn, signedIn), tokenName);

    auto unmatched = signedIn;
    unmatched.idToken = "not-a-token";
    const auto savedName = app::ZudoRerazTokenClaims::standardProfileNameFromToken(savedAccount(1).idToken);
    EXPECT_EQ(app::rebindDisplayName(std::nullopt, unmatched, savedAccount(1)), savedName);
    EXPECT_EQ(app::rebindDisplayName(std::nullopt, unmatched, unmatched), std::nullopt);
}

TEST(RebindFailureNotice, CancellationThenTheErrorsMessage) {
    const auto mismatch = std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::identityMismatch));
    EXPECT_EQ(app::rebindFailureNotice(mismatch, true), "已取消重新绑定，原账号已保留。");
    EXPECT_EQ(app::rebindFailureNotice(mismatch, false), "重新绑定未完成：授权账号与服务回读不一致，未添加。");
    EXPECT_EQ(app::rebindFailureNotice(std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::cancelled)), false),
              "重新绑定未完成：授权已取消，可以重试。");
    EXPECT_EQ(app::rebindFailureNotice(std::make_exception_ptr(std::runtime_error("x")), false),
              "重新绑定未完成：账号或来源已变化。");
}

TEST(ReconcileRebind, DecidesFromTheStoredAccount) {
    using Result = app::RebindReconciliation;
    const auto sample = rebindRecord(Mode::localOAuthRebind, Stage::prepared);
    const auto expected = sample.recovery430->expected;
    const auto proposed = sample.recovery430->proposed;
    struct Row {
        const char* name;
        Stage stage;
        std::optional<ZudoRerazAccount> stored;
        bool nondurable;
        std::optional<Result> result;
    };
    const Row rows[] = {
        {"commit intent, original kept", Stage::commitIntent, expected, false, Result::notApplied},
        {"commit unknown, proposed saved", Stage::commitUnknown, proposed, false, Result::applied},
        {"commit unknown, neither saved", Stage::commitUnknown, savedAccount(3), false, Result::applied},
        {"commit unknown, nothing saved", Stage::commitUnknown, std::nullopt, false, Result::applied},
        {"committed equals expected", Stage::committed, expected, false, Result::applied},
        {"committed, not durable, proposed saved", Stage::committed, proposed, true, Result::applied},
        {"committed, not durable, original saved", Stage::committed, expected, true, std::nullopt},
        {"not durable, nothing saved", Stage::commitIntent, std::nullopt, true, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto record = rebindRecord(Mode::localOAuthRebind, row.stage);
        std::optional<Result> result;
        try {
            result = app::reconcileRebind(record, row.stored, true, row.nondurable);
        } catch (const ZudoRerazError&) {}
        EXPECT_EQ(result, row.result) << row.name;
    }
}

TEST(ReconcileRebind, ACancelledRecordOrAPendingDeletionIsNeverSettled) {
    auto cancelled = rebindRecord(Mode::localOAuthRebind, Stage::commitIntent);
    cancelled.cancelled = true;
    EXPECT_THROW(app::reconcileRebind(cancelled, ledger::expectedAccount(), true, false), ZudoRerazError);
    const auto record = rebindRecord(Mode::localOAuthRebind, Stage::commitIntent);
    EXPECT_THROW(app::reconcileRebind(record, ledger::expectedAccount(), false, false), ZudoRerazError);
}

TEST(ReconcileRebind, MarksTheRecordEitherWay) {
    auto notApplied = rebindRecord(Mode::localOAuthRebind, Stage::commitIntent);
    app::markRebindNotApplied(notApplied);
    EXPECT_TRUE(notApplied.cancelled);
    EXPECT_EQ(notApplied.recovery430->stage, Stage::revoked);

    auto applied = rebindRecord(Mode::localOAuthRebind, Stage::commitUnknown);
    const platform::WallTime now = platform::WallTime{} + std::chrono::hours(1);
    app::markRebindApplied(applied, now);
    EXPECT_EQ(applied.phase, ZudoRerazPendingImport::Phase::committed);
    EXPECT_EQ(applied.recovery430->stage, Stage::committed);
    EXPECT_EQ(applied.recovery430->committedAt, platform::SwiftDate::fromSystemTime(now));
}

TEST(RebindQueueChange, MovesTheSeatsMemberToTheNewBindingInTheQueueReadAgain) {
    const auto saved = ledger::expectedAccount();
    const auto proposed = ledger::proposedAccount();
    const auto seat = saved.seatID();
    const app::RebindContext context{ledger::uuid(0x20),
                                     {seat, ledger::uuid(0x21), "primary", 7, saved},
                                     {},
                                     {ledger::queueOf(saved, ledger::kOldBinding), std::nullopt}};
    foundation::AccountQueueSettingsSnapshot reread{ledger::queueOf(saved, ledger::kOldBinding),
                                                    platform::Bytes{1, 2, 3}};
    const auto change = app::rebindQueueChange(context, reread, proposed);
    EXPECT_EQ(change.epoch, 7u);
    EXPECT_EQ(change.original, context.queue.settings);
    EXPECT_EQ(change.expectedBytes, reread.storedData);
    EXPECT_EQ(change.proposed.members, ledger::queueOf(saved, ledger::kNewBinding).members);
    EXPECT_FALSE(change.confirmed);
}

} // namespace
} // namespace tessory::testing

// Restoration at start against in-memory stores: the order of its steps, the
// waiting notice and spacing of attempts while storage is unreadable, a ledger
// that is not the controller's own, and how the loaded accounts, their cards
// and the shown seat are installed.

#include "AccountController/restore/LedgerAtStart.hpp"
#include "AccountController/restore/RecoveryReconciliation.hpp"
#include "AccountController/restore/SavedAccountRestoration.hpp"

#include "App/AccountController/restore/RestoreTestSupport.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;
using app::RestorationOutcome;
using restore::Log;

// Spelled out in full, so a change to the wording shown to the user fails these tests.
constexpr std::string_view kWaitingNotice = "暂时无法读取已保存账号，恢复访问后将自动载入。";
// Attempts are given as offsets from this moment; no test waits for real time to pass.
const platform::WallTime kStart = platform::WallTime(std::chrono::seconds(1'800'000'000));

// The name runs through the account, user and token, so different names give different seats.
// Calling it twice with one name gives two accounts of the same seat, which the duplicate tests
// rely on.
ZudoRerazAccount account(const std::string& name) {
    TestLogin login;
    login.accountID = "acct-" + name;
    login.userID = "user-" + name;
    login.refreshToken = "rt-" + name;
    auto result = login.account();
    result.name = name;
    return result;
}

// The controller as far as restoration sees it, with every other group's
// step logged and the ledger's own steps run for real.
struct Harness {
    // Declared first because the stores below are initialised from it, and members are initialised
    // in order of declaration. The restoration in turn needs the store.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<restore::MemoryAccountStore> store = std::make_shared<restore::MemoryAccountStore>(log);
    std::shared_ptr<restore::CountingImportStore> importStore = std::make_shared<restore::CountingImportStore>(log);
    app::LedgerOwnership ownership{kOwner, kNamespace};
    app::SavedAccountFields saved;
    app::ScheduledReadFields reads;
    app::ImportLedgerFields ledger;
    app::CachedCLIImportFields cachedImport;
    app::ZudoRerazSurfaceState state;
    int publications = 0;
    // Keeps every call in order, including calls that clear the seat. An empty list therefore
    // means the shown seat was left alone, which a lone final value could not tell apart.
    std::vector<std::optional<std::string>> displaySeats;
    app::SavedAccountRestoration restoration{store, storage::ProductDiagnostics::create(1024, 1'048'576)};

    // Built anew for each attempt, while the fields the steps work on stay in the harness.
    // Whatever one attempt loaded or reported is thus still there for the next.
    app::RestorationSteps steps() {
        app::RestorationSteps steps;
        steps.finishPendingAccountDeletions = [this] {
            app::finishRecordedDeletions(*importStore, ownership, ledger.deletionInProgress,
                                         [this](const app::ZudoRerazDeletionIntent& intent) {
                                             log->push_back("delete " + intent.id.uuidString());
                                             // Removes the recorded intent once its deletion is
                                             // done; otherwise it would still be in the ledger
                                             // after a successful restoration.
                                             importStore->finishDeletion(intent.id);
                                         });
        };
        // Throws on each call, yet the tests expect restoration to succeed. A failure in this step
        // must not stop the ones after it.
        steps.settleCurrentAccessAcknowledgement = [this] {
            log->push_back("settle");
            throw std::runtime_error("ignored");
        };
        // Works on the harness's own ledger, cached import and notice, so a refused ledger shows
        // up in the state the tests check. The two callbacks do nothing here.
        steps.loadPendingImports = [this] {
            return app::loadPendingImportLedger(*importStore, ownership, ledger, cachedImport, state.notice,
                                                {[](const auto&) {}, [] {}});
        };
        steps.finishLegacyRemovedReceipts = [this] { log->push_back("receipts"); };
        steps.reconcileAuthorizationUpdates = [this](const std::vector<ZudoRerazAccount>& loaded) {
            log->push_back("reconcile");
            // Only the clock is supplied. That is enough for an empty ledger or one that is
            // refused at once; a test with a recovery that gets as far as the proofs would have to
            // fill in the other hooks.
            app::RecoveryReconciliationHooks hooks;
            hooks.now = [] { return kStart; };
            app::reconcileRecoveries(ledger.pendingImports, ledger.revoked430Operations, loaded, ownership, hooks);
        };
        steps.restoreDisplayCache = [this] { log->push_back("display cache"); };
        steps.restoredFacts = [](const ZudoRerazAccount& account) {
            boundary::CodexAccountFacts facts;
            facts.id = account.seatID();
            facts.name = account.name;
            return facts;
        };
        // Updates the selection as well as recording the call, so the state stays consistent with
        // what restoration asked for.
        steps.setDisplaySeat = [this](const std::optional<std::string>& seat) {
            displaySeats.push_back(seat);
            state.selectedSeatID = seat;
        };
        steps.publish = [this] { ++publications; };
        return steps;
    }

    RestorationOutcome restore(platform::WallTime now) {
        return restoration.restoreIfNeeded(now, saved, reads, state, steps());
    }
};

// The intent is written through the import store, which does not log writes, so the log begins
// with the first read made by restoration.
TEST(SavedAccountRestorationTests, RecordedDeletionsAreFinishedBeforeAnythingElseIsRead) {
    Harness harness;
    harness.importStore->beginDeletion(deletionIntent(1));
    harness.store->accounts = {account("a")};

    EXPECT_EQ(harness.restore(kStart), RestorationOutcome::restored);
    // "settle" is in the list although that step threw, and the ledger follows it. The accounts
    // come after the receipts and before the reconciliation, which needs them as input.
    const Log expected{"intents",   "delete " + deletionIntent(1).id.uuidString(),
                       "settle",    "ledger",
                       "receipts",  "accounts",
                       "reconcile", "display cache"};
    EXPECT_EQ(*harness.log, expected);
    // Asks the memory store directly, which shows that the intent is really gone and not merely
    // logged as deleted.
    EXPECT_TRUE(harness.importStore->memory.deletionIntents().empty());
}

TEST(SavedAccountRestorationTests, AFailingDeletionStopsTheRestorationBeforeAnyAccountIsRead) {
    Harness harness;
    auto foreign = deletionIntent(1);
    // An intent of another namespace must not be carried out. It makes the first step fail, so the
    // log ends after "intents" and the intent itself is kept.
    foreign.namespace_ = "second";
    harness.importStore->memory.beginDeletion(foreign);

    EXPECT_EQ(harness.restore(kStart), RestorationOutcome::storageUnavailable);
    EXPECT_EQ(*harness.log, Log{"intents"});
    EXPECT_EQ(harness.store->loads, 0);
    EXPECT_EQ(harness.importStore->memory.deletionIntents().size(), 1u);
}

// Attempts at 0 and 5 seconds fail, the one at 10 succeeds, and those at 3, 4.999 and 9 are turned
// away. Spacing counts from the last attempt that was really made: if a refused one restarted the
// clock, the attempt at 5 seconds would be too soon after 4.999.
TEST(SavedAccountRestorationTests, UnreadableAccountsKeepWaitingAndAreRetriedNoSoonerThanFiveSeconds) {
    Harness harness;
    harness.store->accounts = {account("a")};
    harness.store->unreadable = true;

    EXPECT_EQ(harness.restore(kStart), RestorationOutcome::storageUnavailable);
    EXPECT_TRUE(harness.state.storageRestorationPending);
    EXPECT_EQ(harness.state.notice, std::string(kWaitingNotice));
    EXPECT_FALSE(harness.state.loaded);
    EXPECT_FALSE(harness.saved.restored);
    // One publication per real failure is what brings the waiting notice to the surface; the
    // refused attempt below adds none.
    EXPECT_EQ(harness.publications, 1);
    EXPECT_EQ(harness.store->loads, 1);

    // Three seconds later nothing is read and nothing published.
    EXPECT_EQ(harness.restore(kStart + std::chrono::seconds(3)), RestorationOutcome::tooSoon);
    EXPECT_EQ(harness.store->loads, 1);
    EXPECT_EQ(harness.publications, 1);
    EXPECT_EQ(harness.restore(kStart + std::chrono::milliseconds(4999)), RestorationOutcome::tooSoon);

    // Five seconds after the first attempt the store is read again.
    EXPECT_EQ(harness.restore(kStart + std::chrono::seconds(5)), RestorationOutcome::storageUnavailable);
    EXPECT_EQ(harness.store->loads, 2);
    EXPECT_TRUE(harness.state.storageRestorationPending);

    harness.store->unreadable = false;
    // Nine seconds after the start but only four after the second attempt, so it is still refused.
    EXPECT_EQ(harness.restore(kStart + std::chrono::seconds(9)), RestorationOutcome::tooSoon);
    EXPECT_EQ(harness.restore(kStart + std::chrono::seconds(10)), RestorationOutcome::restored);
    EXPECT_FALSE(harness.state.storageRestorationPending);
    EXPECT_FALSE(harness.state.notice) << "the waiting notice is cleared";
    EXPECT_TRUE(harness.state.loaded);
    EXPECT_EQ(harness.saved.accounts.size(), 1u);

    // Once restored it is never repeated.
    EXPECT_EQ(harness.restore(kStart + std::chrono::seconds(60)), RestorationOutcome::alreadyRestored);
    // The reads at 0, 5 and 10 seconds. The call at 60 seconds is well past the spacing and still
    // reads nothing.
    EXPECT_EQ(harness.store->loads, 3);
}

// Success clears the waiting notice alone. A notice set by something else is not restoration's to
// remove.
TEST(SavedAccountRestorationTests, ASuccessLeavesAnotherNoticeInPlace) {
    Harness harness;
    harness.state.notice = "其他提示";
    EXPECT_EQ(harness.restore(kStart), RestorationOutcome::restored);
    EXPECT_EQ(harness.state.notice, std::string("其他提示"));
}

TEST(SavedAccountRestorationTests, ALedgerRecordOfAnotherOwnerOrNamespaceCountsAsUnreadableStorage) {
    // Each row spoils one field of a fixture that is otherwise acceptable, and must lead to the
    // same refusal.
    const std::pair<const char*, std::function<ZudoRerazPendingImport()>> cases[] = {
        {"recovery of another owner",
         [] {
             auto record = validRecoveryImport(Mode::refresh);
             record.recovery430->owner = "tessory.mac";
             return record;
         }},
        {"recovery of another channel",
         [] {
             auto record = validRecoveryImport(Mode::refresh);
             record.recovery430->channel = "tessory.mac";
             return record;
         }},
        {"recovery of another namespace",
         [] {
             auto record = validRecoveryImport(Mode::localOAuthRebind);
             record.recovery430->namespace_ = "second";
             return record;
         }},
        {"unsupported version",
         [] {
             auto record = firstGenerationImport(1);
             record.version = 9;
             return record;
         }},
    };
    for (const auto& [name, record] : cases) {
        Harness harness;
        harness.store->accounts = {account("a")};
        // Saved straight into the ledger, as saving makes no ownership check here; the refusal has
        // to happen on loading.
        harness.importStore->save(record());

        EXPECT_EQ(harness.restore(kStart), RestorationOutcome::ledgerUnavailable) << name;
        EXPECT_EQ(harness.state.notice, std::string(app::kLedgerUnreadableNotice)) << name;
        EXPECT_FALSE(harness.saved.restored) << name;
        // A refused ledger leaves nothing half installed: the loaded flag stays false and no
        // record is kept.
        EXPECT_FALSE(harness.ledger.pendingImportsLoaded) << name;
        EXPECT_TRUE(harness.ledger.pendingImports.empty()) << name;
        // The ledger is read before the accounts, so its refusal ends the attempt before the
        // account store is touched.
        EXPECT_EQ(harness.store->loads, 0) << name << ": no account is read";
        // Unlike unreadable accounts, which publish once, this outcome leaves publishing to
        // whoever called.
        EXPECT_EQ(harness.publications, 0) << name << ": the caller publishes";

        // Every later attempt fails the same way while the record stays.
        EXPECT_EQ(harness.restore(kStart + std::chrono::seconds(5)), RestorationOutcome::ledgerUnavailable) << name;
        // A count of two shows that the second attempt read the ledger again and did not just
        // repeat the earlier answer.
        EXPECT_EQ(harness.importStore->loads, 2) << name;
    }
}

TEST(SavedAccountRestorationTests, AnInstalledRecordOfAnotherNamespaceStopsTheReconciliation) {
    // The controller's namespace changed after the ledger was installed.
    Harness harness;
    harness.store->accounts = {account("a")};
    harness.importStore->save(validRecoveryImport(Mode::refresh));
    // Installs the record while the ownership still matches, so the load step has no objection and
    // the mismatch is left for the reconciliation to find.
    ASSERT_TRUE(app::loadPendingImportLedger(*harness.importStore, harness.ownership, harness.ledger,
                                             harness.cachedImport, harness.state.notice, {[](const auto&) {}, [] {}}));
    harness.ownership.namespace_ = "second";

    // The outcome is storageUnavailable and not ledgerUnavailable, since the ledger itself was
    // already accepted. The reconciliation's error is treated like unreadable accounts, with the
    // same notice and a retry pending.
    EXPECT_EQ(harness.restore(kStart), RestorationOutcome::storageUnavailable);
    EXPECT_EQ(harness.state.notice, std::string(kWaitingNotice));
    EXPECT_TRUE(harness.state.storageRestorationPending);
    // The account was stored and readable, but accounts are not installed when the reconciliation
    // fails.
    EXPECT_TRUE(harness.saved.accounts.empty());
}

TEST(SavedAccountRestorationTests, TheLaterOfTwoAccountsOfOneSeatIsInstalledWithItsCard) {
    Harness harness;
    auto earlier = account("a");
    auto later = account("a");
    later.name = "later";
    later.refreshToken = "rt-later";
    // The other seat stands between the two, so the result cannot depend on duplicates being
    // neighbours. Three stored accounts become two installed ones.
    harness.store->accounts = {earlier, account("b"), later};

    EXPECT_EQ(harness.restore(kStart), RestorationOutcome::restored);
    ASSERT_EQ(harness.saved.accounts.size(), 2u);
    EXPECT_EQ(harness.saved.accounts.at(later.seatID()).refreshToken, "rt-later");
    // The card must come from the same account as the token; a card built from the earlier
    // duplicate would still show the name "a".
    EXPECT_EQ(harness.saved.facts.at(later.seatID()).name, std::optional<std::string>("later"));
    EXPECT_EQ(harness.publications, 1);
}

TEST(SavedAccountRestorationTests, TheShownSeatIsFixedOnlyWhenItNoLongerExists) {
    const auto a = account("a"), b = account("b");
    struct Case {
        const char* name;
        std::vector<ZudoRerazAccount> stored;
        std::optional<std::string> selected;
        std::vector<std::optional<std::string>> set;
    };
    // In the last column, {} means no call and {std::nullopt} one call that clears the seat. A
    // single account is chosen by itself when the selection is missing or gone; with two, the
    // choice is cleared. The last row stores one seat twice and is cleared as well, so it is the
    // loaded accounts that are counted and not the distinct seats.
    const Case cases[] = {
        {"one account, none selected", {a}, std::nullopt, {a.seatID()}},
        {"one account, a gone seat selected", {a}, b.seatID(), {a.seatID()}},
        {"two accounts, a gone seat selected", {a, b}, "gone", {std::nullopt}},
        {"two accounts, none selected", {a, b}, std::nullopt, {std::nullopt}},
        {"two accounts, an existing seat selected", {a, b}, b.seatID(), {}},
        {"one account selected", {a}, a.seatID(), {}},
        {"no account", {}, std::nullopt, {std::nullopt}},
        {"one seat stored twice", {a, a}, std::nullopt, {std::nullopt}},
    };
    for (const auto& test : cases) {
        // A new harness per row, because a restoration that has succeeded answers alreadyRestored
        // from then on.
        Harness harness;
        harness.store->accounts = test.stored;
        // Set directly and not through the step, so displaySeats holds nothing but the calls
        // restoration makes.
        harness.state.selectedSeatID = test.selected;
        EXPECT_EQ(harness.restore(kStart), RestorationOutcome::restored) << test.name;
        EXPECT_EQ(harness.displaySeats, test.set) << test.name;
    }
}

} // namespace
} // namespace tessory::testing

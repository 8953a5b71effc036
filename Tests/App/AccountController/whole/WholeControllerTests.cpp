// The whole account controller: what an earlier run saved comes back (over
// the harness's stores and over the file keychain), a removal killed at any
// durable write leaves the account gone or kept whole after a restart, and a
// quota reply that arrives after the user moved on changes nothing.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "AccountController/restore/SavedAccountRestoration.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TestSupport/DiagnosticTestEnvironment.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccountController;

// Returns the seats in the order the controller lists its cards, without sorting. Tests that
// compare this with a sorted list therefore also check that the cards come ordered by seat ID.
std::vector<std::string> cardSeats(const ZudoRerazAccountController& controller) {
    std::vector<std::string> seats;
    for (const auto& card : controller.state().accounts) seats.push_back(card.id);
    return seats;
}

// Reads the harness's store rather than the controller, so a test can tell what was kept from what
// is shown. The keys are sorted here, so the result does not depend on the order in which the
// store holds them.
std::vector<std::string> storedSeatsController(const ControllerHarness& harness) {
    std::vector<std::string> seats;
    for (const auto& entry : harness.accounts->contents().accounts) seats.push_back(entry.first);
    std::sort(seats.begin(), seats.end());
    return seats;
}

// Enables the feature, which restores the saved accounts; every quota read
// fails at once, so no refresh keeps running.
std::shared_ptr<ZudoRerazAccountController> start(ControllerHarness& harness) {
    // The standing answer has to be in place before the feature is enabled, since enabling is what
    // starts the first quota reads; set later, those reads would be left waiting.
    harness.transport->answerAlways(
        TransportCall::usage, TransportAnswer::failure(app::ZudoRerazError(app::ZudoRerazError::Case::unavailable)));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    // The restoration is queued work: only after the drain do the cards and the loaded flag
    // reflect the saved accounts, so callers may check the state as soon as they have the
    // controller.
    harness.drain();
    return controller;
}

// Without a saved account the refresh a minute finds nothing to read: it is
// recorded in the diagnostics log the first time only, so an idle panel does
// not write a log file every minute.
TEST(WholeControllerTests, PeriodicRefreshesWithoutASavedAccountAreRecordedOnce) {
    ControllerHarness harness;
    TemporaryDirectory folder{"whole-idle-refresh"};
    const auto diagnostics = storage::ProductDiagnostics::create(1024, 67'108'864);
    const auto environment = tessory::testing::diagnosticTestEnvironment();
    // The log is started before the controller exists, so whatever enabling and the first idle
    // refresh record is already part of the count taken below.
    diagnostics->start(folder.path() / "ProductDiagnostics-v1", environment);
    const auto controller = makeHarnessController(harness, HarnessControllerOptions{.diagnostics = diagnostics});
    controller->setEnabled(true);
    harness.drain();
    // One second more than a minute, so the first periodic refresh is surely due before the count
    // is taken.
    harness.runtime.advance(std::chrono::seconds(61));
    const auto afterFirst = diagnostics->status().accepted;
    // Without this check the test could pass with a log that accepts nothing: zero would equal
    // zero after the later minutes too.
    EXPECT_GT(afterFirst, 0u);

    // Counted from the first advance, the clock goes from 61 to 121, 181 and 241 seconds, so each
    // step passes one more whole minute and gives the refresh another chance to record.
    for (int minute = 0; minute < 3; ++minute) harness.runtime.advance(std::chrono::seconds(60));
    EXPECT_EQ(diagnostics->status().accepted, afterFirst);
    // The count must stand still because the refresh is idle, not because the controller never
    // finished starting.
    EXPECT_TRUE(controller->state().loaded);
}

TEST(WholeControllerTests, AnEnabledControllerRestoresTheAccountsAnEarlierRunSaved) {
    ControllerHarness harness;
    const auto accounts = savedAccounts(3);
    harness.seedAccounts(accounts);
    const auto controller = start(harness);

    EXPECT_TRUE(controller->state().loaded);
    std::vector<std::string> expected;
    for (const auto& account : accounts) expected.push_back(account.seatID());
    // Sorted because both sides below are in seat order: the cards by the controller's own
    // ordering, the stored seats by the helper.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cardSeats(*controller), expected);
    // Restoring must only read: the store still holds the same three seats, none dropped and none
    // added.
    EXPECT_EQ(storedSeatsController(harness), expected);
}

TEST(WholeControllerTests, ARemovalKilledAtEachWriteLeavesTheAccountGoneOrKeptWholeAfterARestart) {
    const auto accounts = savedAccounts(2);
    const auto kept = accounts[0].seatID();
    const auto removed = accounts[1].seatID();

    // One removal without faults: which writes are its own.
    std::size_t firstWrite = 0;
    // Both bounds are included and count from one over the whole life of a harness. If starting
    // made 4 writes and the count stands at 7 after the removal, the removal owns writes 5, 6 and
    // 7.
    std::size_t lastWrite = 0;
    {
        ControllerHarness harness;
        harness.seedAccounts(accounts);
        auto controller = start(harness);
        // Taken after the start has drained, so the writes of the restoration stay outside the
        // range that is swept.
        firstWrite = harness.faults->writeCount() + 1;
        ASSERT_TRUE(controller->remove(removed)) << controller->state().notice.value_or("");
        harness.drain();
        // Read after the drain, because a removal may go on writing once remove() has returned;
        // those writes must be swept as well.
        lastWrite = harness.faults->writeCount();
        EXPECT_EQ(cardSeats(*controller), std::vector<std::string>{kept});
        EXPECT_EQ(storedSeatsController(harness), std::vector<std::string>{kept});
    }
    // A removal that wrote nothing would leave lastWrite one below firstWrite, and the sweep would
    // then pass without trying a single crash.
    ASSERT_GE(lastWrite, firstWrite);

    for (std::size_t write = firstWrite; write <= lastWrite; ++write) {
        // A crash at a write has two outcomes for the next start: the data is there although
        // nobody went on from it, or it is missing. Each write is tried both ways.
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const auto label =
                "write " + std::to_string(write) + (landing == CrashLanding::writeLands ? " (landed)" : " (lost)");
            // Each case gets a fresh harness with the same seed and the same start. The write
            // numbers measured above fit only because this sequence is repeated exactly.
            ControllerHarness harness;
            harness.seedAccounts(accounts);
            {
                // The inner scope destroys the dying controller before the restart, so two
                // controllers never work on the same stores.
                auto dying = start(harness);
                // Armed only after the start, but with a number from the running total, which
                // includes the start's writes.
                harness.faults->crashAtWrite({std::nullopt, write}, landing);
                // The result is not checked: depending on where the crash falls, the removal may
                // report either outcome. Only what the next start finds counts.
                dying->remove(removed);
                harness.drain();
            }
            harness.restart();
            const auto restarted = start(harness);
            const auto cards = cardSeats(*restarted);
            const auto stored = storedSeatsController(harness);
            // An account shown but no longer stored, or stored but not shown, would be a removal
            // left halfway; the two lists must agree after the restart.
            EXPECT_EQ(cards, stored) << label;
            const bool gone = cards == std::vector<std::string>{kept};
            // The size alone does not say which seats are there, which is why the account that was
            // never removed is looked for by name below.
            const bool whole = cards.size() == 2;
            EXPECT_TRUE(gone || whole) << label;
            EXPECT_NE(std::find(cards.begin(), cards.end(), kept), cards.end()) << label;
        }
    }
}

// Builds a reply that carries the account's own identity. The plan ends up as the card's
// membership, so tests give two replies different plans to see which of them was applied.
app::ZudoRerazUsage readingOf(const app::ZudoRerazAccount& account, const std::string& plan = "enterprise") {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = plan;
    return usage;
}

TEST(WholeControllerTests, AQuotaReplyThatArrivesAfterItsAccountWasRemovedBringsNothingBack) {
    ControllerHarness harness;
    const auto accounts = savedAccounts(2);
    const auto kept = accounts[0].seatID();
    const auto removed = accounts[1].seatID();
    harness.seedAccounts(accounts);
    // Profile names are answered at once, with no name, while quota reads get no standing answer
    // here. The quota read is therefore the one that stays open for the test to time.
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    harness.drain();
    // The refresh that enabling started waits in the quota read of the
    // account about to be removed.
    auto waiting = harness.transport->waitForCall(TransportCall::usage);
    ASSERT_TRUE(waiting.account);
    // The test does not rely on which account is read first. If it is the one to keep, its read is
    // answered so that the refresh moves on to the other account.
    if (waiting.account->seatID() != removed) {
        harness.transport->release(waiting.sequence, TransportAnswer::usage(readingOf(*waiting.account)));
        harness.drain();
        waiting = harness.transport->waitForCall(TransportCall::usage);
        ASSERT_TRUE(waiting.account);
    }
    ASSERT_EQ(waiting.account->seatID(), removed);

    // The removal has to be accepted while the account's own read is still out; the late reply
    // below is only of interest after that.
    ASSERT_TRUE(controller->remove(removed)) << controller->state().notice.value_or("");
    harness.drain();

    // Every read still out, and every later one, answers as if nothing happened.
    for (const auto& account : accounts)
        harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(readingOf(account)));
    for (const auto& call : harness.transport->calls(TransportCall::usage)) {
        // Removing the account may already have ended its read, so only calls still waiting are
        // given a reply.
        if (call.state == TransportCallState::waiting)
            harness.transport->release(call.sequence, TransportAnswer::usage(readingOf(*call.account)));
    }
    harness.drain();

    EXPECT_EQ(cardSeats(*controller), std::vector<std::string>{kept});
    EXPECT_EQ(storedSeatsController(harness), std::vector<std::string>{kept});
    // A late reply must not leave an error behind under the removed seat either, since no card is
    // left to show it on.
    EXPECT_EQ(controller->state().accountErrors.count(removed), 0u);
}

TEST(WholeControllerTests, AQuotaReplyThatArrivesAfterTheFeatureWasDisabledIsDroppedAndWritesNothing) {
    ControllerHarness harness;
    const auto accounts = savedAccounts(1);
    harness.seedAccounts(accounts);
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    harness.drain();
    const auto waiting = harness.transport->waitForCall(TransportCall::usage);
    ASSERT_TRUE(waiting.account);

    controller->setEnabled(false);
    harness.drain();
    // Both baselines are taken after disabling has drained, so anything that disabling itself
    // writes or changes is not blamed on the late reply.
    const auto writesBefore = harness.faults->writeCount();
    const auto cardsBefore = controller->state().accounts;
    // With one account and one refresh, the first recorded quota call is the one waited for above.
    // Disabling may have ended it already, and then there is nothing to release.
    if (harness.transport->calls(TransportCall::usage).front().state == TransportCallState::waiting)
        harness.transport->release(waiting.sequence, TransportAnswer::usage(readingOf(*waiting.account)));
    harness.drain();

    EXPECT_EQ(harness.faults->writeCount(), writesBefore);
    // Whole cards are compared, not just their seats, so a membership taken from the dropped reply
    // would show up here.
    EXPECT_EQ(controller->state().accounts, cardsBefore);
    EXPECT_EQ(storedSeatsController(harness), std::vector<std::string>{accounts[0].seatID()});
}

TEST(WholeControllerTests, ACardRequestWhileTheTimedPassWaitsTakesOverAndTheOlderReplyIsDropped) {
    ControllerHarness harness;
    auto account = savedAccount(1);
    account.queueBindingID = platform::Uuid::random();
    harness.seedAccounts({account});
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    harness.drain();
    // This read belongs to the refresh that enabling started. Its sequence number is kept to tell
    // it from the read that the card request starts.
    const auto older = harness.transport->waitForCall(TransportCall::usage);

    ASSERT_TRUE(controller->refreshAccountStatus(account.seatID())) << controller->state().notice.value_or("");
    harness.drain();
    // The newer pass reads again; the older read answers last.
    std::optional<TransportCallRecord> newer;
    for (const auto& call : harness.transport->calls(TransportCall::usage))
        if (call.sequence != older.sequence && call.state == TransportCallState::waiting) newer = call;
    // A missing second read is not reported yet: the older read is answered first, and the
    // assertion after the last drain then names the failure.
    if (newer) {
        harness.transport->release(newer->sequence, TransportAnswer::usage(readingOf(account, "pro")));
        harness.drain();
    }
    // The replies come in reverse order: "pro" for the newer read first, then "team" for the older
    // one. If the older reply were still applied, the card would end on "team".
    if (harness.transport->calls(TransportCall::usage).front().state == TransportCallState::waiting)
        harness.transport->release(older.sequence, TransportAnswer::usage(readingOf(account, "team")));
    harness.drain();

    ASSERT_TRUE(newer) << "the card request started no read of its own";
    ASSERT_EQ(controller->state().accounts.size(), 1u);
    EXPECT_EQ(controller->state().accounts[0].membership, std::optional<std::string>("pro"));
}

TEST(WholeControllerTests, ARebindAskedWhileAQuotaReadWaitsIsRefusedAndWritesNothing) {
    ControllerHarness harness;
    const auto account = savedAccount(1);
    harness.seedAccounts({account});
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    harness.drain();
    const auto waiting = harness.transport->waitForCall(TransportCall::usage);
    // Counted while the quota read is still out, so the comparison covers only what the refused
    // rebind does.
    const auto writesBefore = harness.faults->writeCount();

    EXPECT_FALSE(controller->rebindAccount(account.seatID()));
    harness.drain();
    EXPECT_EQ(harness.faults->writeCount(), writesBefore);
    // A refusal must also come before any authorization is opened, or the user would be sent
    // through a sign-in that cannot be used.
    EXPECT_TRUE(harness.openedAuthorizations.empty());

    // The refusal must not disturb the read that caused it: its reply still arrives and sets the
    // membership to "pro".
    harness.transport->release(waiting.sequence, TransportAnswer::usage(readingOf(account, "pro")));
    harness.drain();
    ASSERT_EQ(controller->state().accounts.size(), 1u);
    EXPECT_EQ(controller->state().accounts[0].membership, std::optional<std::string>("pro"));
}

// A controller over the user's keychain in owner-only files, as the
// application builds it; the desktop, readers and network are the harness's.
std::shared_ptr<ZudoRerazAccountController> startOverKeychain(ControllerHarness& harness,
                                                              std::shared_ptr<platform::Keychain> keychain) {
    // Unlike start(), this sets no quota answer, so the caller chooses one beforehand or leaves
    // the reads waiting. The keychain is shared, so a second controller given the same one finds
    // what the first stored.
    auto controller = makeHarnessController(harness, {.keychain = std::move(keychain)});
    controller->setEnabled(true);
    harness.drain();
    return controller;
}

// One saved account's keychain item no longer decodes: the others are
// restored and shown, the damaged item is left as it is, and the panel says
// what lets that account be added again (the add itself is refused while the
// item holds its seat).
TEST(WholeControllerTests, AnUnreadableKeychainItemIsReportedAndTheOtherAccountsAreRestored) {
    const auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    const auto accounts = savedAccounts(3);
    app::ZudoRerazAccountStore store(keychain, std::nullopt, std::nullopt);
    store.save(accounts[0]);
    store.save(accounts[1]);
    const std::string damaged = R"({"not":"an account"})";
    // Written straight to the keychain, since the store saves only real accounts. It uses the
    // store's service and the third account's seat, so restoring comes across it. The text is
    // valid JSON but lacks an account's fields.
    ASSERT_EQ(keychain->add({store.service(), accounts[2].seatID(), platform::KeychainSecretBytes(std::string_view(damaged)),
                             std::nullopt, std::nullopt}),
              platform::KeychainStatus::success);

    ControllerHarness harness;
    harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(readingOf(accounts[0])));
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    const auto controller = startOverKeychain(harness, keychain);

    const auto& state = controller->state();
    EXPECT_TRUE(state.loaded);
    // One item that cannot be read must not hold the whole restoration open; it counts as finished
    // with the two good accounts.
    EXPECT_FALSE(state.storageRestorationPending);
    std::vector<std::string> readable{accounts[0].seatID(), accounts[1].seatID()};
    std::sort(readable.begin(), readable.end());
    EXPECT_EQ(cardSeats(*controller), readable);
    EXPECT_EQ(state.unreadableAccountsNotice, std::optional<std::string>(app::kUnreadableAccountsNotice));
    // Read from the keychain itself, because the store could not decode it. The bytes must be
    // exactly those written: neither removed nor rewritten by the restoration.
    const auto item = keychain->copyMatching({store.service(), accounts[2].seatID(), std::nullopt},
                                             platform::KeychainMatchLimit::one, true);
    ASSERT_EQ(item.status, platform::KeychainStatus::success);
    ASSERT_EQ(item.items.size(), 1u);
    EXPECT_EQ(item.items[0].data->view(), std::string_view(damaged));

    // Adding that account again is refused; the notice stays to say why.
    controller->beginAdd(std::nullopt);
    harness.drain();
    harness.transport->waitForCall(TransportCall::exchange);
    // The exchange delivers the very account whose seat the damaged item holds, so the add gets as
    // far as saving and is refused there.
    harness.transport->release(TransportCall::exchange, TransportAnswer::account(accounts[2]));
    harness.drain();
    EXPECT_EQ(controller->state().notice,
              std::optional<std::string>(app::ZudoRerazError(app::ZudoRerazError::Case::secureStorage).message()));
    EXPECT_EQ(cardSeats(*controller), readable);
    EXPECT_EQ(controller->state().unreadableAccountsNotice, std::optional<std::string>(app::kUnreadableAccountsNotice));
    controller->beginAdd(std::nullopt);
    harness.drain();
    harness.transport->waitForCall(TransportCall::exchange);
    harness.transport->release(TransportCall::exchange, TransportAnswer::account(savedAccount(9)));
    harness.drain();
    // Another account is added as ever: only the damaged item's seat is held.
    EXPECT_EQ(controller->state().notice, std::nullopt);
    // Two readable accounts plus the new one; the damaged item still has no card.
    EXPECT_EQ(controller->state().accounts.size(), 3u);

    // With every item readable the next start shows no notice.
    ASSERT_EQ(keychain->deleteMatching({store.service(), accounts[2].seatID(), std::nullopt}),
              platform::KeychainStatus::success);
    // A new harness with the same keychain acts as the restart: only the keychain items carry
    // over, among them the account just added.
    ControllerHarness next;
    next.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(readingOf(accounts[0])));
    next.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    const auto restarted = startOverKeychain(next, keychain);
    EXPECT_TRUE(restarted->state().loaded);
    EXPECT_EQ(restarted->state().unreadableAccountsNotice, std::nullopt);
    // ...and the account can be added again, as the notice said.
    restarted->beginAdd(std::nullopt);
    next.drain();
    next.transport->waitForCall(TransportCall::exchange);
    next.transport->release(TransportCall::exchange, TransportAnswer::account(accounts[2]));
    next.drain();
    EXPECT_EQ(restarted->state().notice, std::nullopt);
    // The two accounts readable from the beginning, the one added in the first run, and the third
    // account, whose seat is free now that its damaged item is gone.
    EXPECT_EQ(restarted->state().accounts.size(), 4u);
}

TEST(WholeControllerTests, ARestartOverTheFileKeychainShowsCachedFactsAndPendingImportsAndFinishesARemoval) {
    TemporaryDirectory home;
    platform::KeychainEnvironment keychainEnvironment;
    // The home folder is the temporary one, so the test never touches the real user's keychain
    // files; the zero wait below keeps the selection from spending time on the Secret Service.
    keychainEnvironment.folders.home = home.path().string();
    keychainEnvironment.secretServiceWait = std::chrono::milliseconds::zero();
    const auto selection = platform::selectUserKeychain(keychainEnvironment);
    ASSERT_TRUE(selection.available()) << selection.fallbackReason;

    // Only accounts bound to the queue have their facts cached.
    auto accounts = savedAccounts(3);
    // The bindings have to be set before the accounts are saved, because both runs know the
    // accounts only from their stored copies.
    for (auto& account : accounts) account.queueBindingID = platform::Uuid::random();
    {
        app::ZudoRerazAccountStore store(selection.keychain, std::nullopt, std::nullopt);
        for (const auto& account : accounts) store.save(account);
    }

    // One harness serves both runs because the display cache lives in its preferences; a new one
    // would start without the facts that the second run has to show.
    ControllerHarness harness;
    // The first run reads the first account's quota; the display cache keeps it.
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    std::optional<boundary::CodexAccountFacts> readCard;
    {
        harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(readingOf(accounts[0])));
        // The controller lives only in this block, so the first run is over before the interrupted
        // removal and import are planted in the keychain.
        const auto first = startOverKeychain(harness, selection.keychain);
        ASSERT_TRUE(first->state().loaded);
        ASSERT_EQ(first->state().accounts.size(), 3u);
        for (const auto& card : first->state().accounts)
            if (card.id == accounts[0].seatID()) readCard = card;
    }
    // The card is found by seat in a loop that may match nothing, so this has to hold before the
    // card is used here and in the second run.
    ASSERT_TRUE(readCard);
    EXPECT_EQ(readCard->membership, std::optional<std::string>("enterprise"));
    EXPECT_TRUE(harness.preferences.defaults()->data("codexAccountDisplayCacheV1"));
    // A removal of the third account stopped after its first durable step.
    {
        app::ZudoRerazImportStore imports(selection.keychain, std::nullopt);
        app::ZudoRerazDeletionIntent intent;
        intent.id = platform::Uuid::random();
        intent.owner = "tessory.mac.stable";
        intent.namespace_ = "primary";
        intent.accountID = accounts[2].accountID;
        intent.userID = accounts[2].userID;
        if (accounts[2].queueBindingID) intent.bindingIDs.push_back(*accounts[2].queueBindingID);
        // Only the intent is stored. The third account's own item stays in the keychain, so the
        // second run still finds three accounts and has to finish the removal itself.
        imports.beginDeletion(intent);
        // And an import that was interrupted before its first request.
        imports.save(ledger::firstGenerationImport(1));
    }

    // The next run: no quota read answers, so the cards show what was cached;
    // finishing the removal first must not wipe the cache of the others.
    harness.transport->stopAnsweringAlways(TransportCall::usage);
    const auto second = startOverKeychain(harness, selection.keychain);

    EXPECT_TRUE(second->state().loaded);
    // This is the import saved above; it is reported as pending, and finishing the removal in the
    // same start must not drop it.
    EXPECT_EQ(second->state().pendingImportCount, 1);
    std::vector<std::string> expected{accounts[0].seatID(), accounts[1].seatID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cardSeats(*second), expected);
    for (const auto& card : second->state().accounts) {
        if (card.id != accounts[0].seatID()) continue;
        EXPECT_EQ(card.membership, readCard->membership);
        // The stale mark tells that the membership comes from the cache and not from a new quota
        // read.
        EXPECT_TRUE(card.quotaIsStale);
    }
    // A separate store looks at the keychain directly, so the removal is checked on what is
    // stored, not only on the cards.
    app::ZudoRerazAccountStore store(selection.keychain, std::nullopt, std::nullopt);
    const auto stored = store.load();
    EXPECT_EQ(stored.accounts.size(), 2u);
    // The intent must go once the removal is finished; left in place, it would have the next start
    // take up the same removal again.
    EXPECT_TRUE(app::ZudoRerazImportStore(selection.keychain, std::nullopt).deletionIntents().empty());
}

} // namespace
} // namespace tessory::testing

// The whole account controller over the harness: what an earlier run saved
// comes back, and a removal killed at any durable write leaves, after a
// restart, the account gone whole or kept whole.

#include "App/AccountController/support/HarnessController.hpp"
#include "CodexAccounts/transport/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccountController;

std::vector<std::string> cardSeats(const ZudoRerazAccountController& controller) {
    std::vector<std::string> seats;
    for (const auto& card : controller.state().accounts) seats.push_back(card.id);
    return seats;
}

std::vector<std::string> storedSeats(const ControllerHarness& harness) {
    std::vector<std::string> seats;
    for (const auto& entry : harness.accounts->contents().accounts) seats.push_back(entry.first);
    std::sort(seats.begin(), seats.end());
    return seats;
}

// Enables the feature, which restores the saved accounts; every quota read
// fails at once, so no refresh keeps running.
std::shared_ptr<ZudoRerazAccountController> start(ControllerHarness& harness) {
    harness.transport->answerAlways(
        TransportCall::usage, TransportAnswer::failure(app::ZudoRerazError(app::ZudoRerazError::Case::unavailable)));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    harness.drain();
    return controller;
}

TEST(WholeControllerTests, AnEnabledControllerRestoresTheAccountsAnEarlierRunSaved) {
    ControllerHarness harness;
    const auto accounts = savedAccounts(3);
    harness.seedAccounts(accounts);
    const auto controller = start(harness);

    EXPECT_TRUE(controller->state().loaded);
    std::vector<std::string> expected;
    for (const auto& account : accounts) expected.push_back(account.seatID());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cardSeats(*controller), expected);
    EXPECT_EQ(storedSeats(harness), expected);
}

TEST(WholeControllerTests, ARemovalKilledAtEachWriteLeavesTheAccountGoneOrKeptWholeAfterARestart) {
    const auto accounts = savedAccounts(2);
    const auto kept = accounts[0].seatID();
    const auto removed = accounts[1].seatID();

    // One removal without faults: which writes are its own.
    std::size_t firstWrite = 0;
    std::size_t lastWrite = 0;
    {
        ControllerHarness harness;
        harness.seedAccounts(accounts);
        auto controller = start(harness);
        firstWrite = harness.faults->writeCount() + 1;
        ASSERT_TRUE(controller->remove(removed)) << controller->state().notice.value_or("");
        harness.drain();
        lastWrite = harness.faults->writeCount();
        EXPECT_EQ(cardSeats(*controller), std::vector<std::string>{kept});
        EXPECT_EQ(storedSeats(harness), std::vector<std::string>{kept});
    }
    ASSERT_GE(lastWrite, firstWrite);

    for (std::size_t write = firstWrite; write <= lastWrite; ++write) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const auto label =
                "write " + std::to_string(write) + (landing == CrashLanding::writeLands ? " (landed)" : " (lost)");
            ControllerHarness harness;
            harness.seedAccounts(accounts);
            {
                auto dying = start(harness);
                harness.faults->crashAtWrite({std::nullopt, write}, landing);
                dying->remove(removed);
                harness.drain();
            }
            harness.restart();
            const auto restarted = start(harness);
            const auto cards = cardSeats(*restarted);
            const auto stored = storedSeats(harness);
            EXPECT_EQ(cards, stored) << label;
            const bool gone = cards == std::vector<std::string>{kept};
            const bool whole = cards.size() == 2;
            EXPECT_TRUE(gone || whole) << label;
            EXPECT_NE(std::find(cards.begin(), cards.end(), kept), cards.end()) << label;
        }
    }
}

app::ZudoRerazUsage readingOf(const app::ZudoRerazAccount& account) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = "enterprise";
    return usage;
}

TEST(WholeControllerTests, AQuotaReplyThatArrivesAfterItsAccountWasRemovedBringsNothingBack) {
    ControllerHarness harness;
    const auto accounts = savedAccounts(2);
    const auto kept = accounts[0].seatID();
    const auto removed = accounts[1].seatID();
    harness.seedAccounts(accounts);
    harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    harness.drain();
    // The refresh that enabling started waits in the quota read of the
    // account about to be removed.
    auto waiting = harness.transport->waitForCall(TransportCall::usage);
    ASSERT_TRUE(waiting.account);
    if (waiting.account->seatID() != removed) {
        harness.transport->release(waiting.sequence, TransportAnswer::usage(readingOf(*waiting.account)));
        harness.drain();
        waiting = harness.transport->waitForCall(TransportCall::usage);
        ASSERT_TRUE(waiting.account);
    }
    ASSERT_EQ(waiting.account->seatID(), removed);

    ASSERT_TRUE(controller->remove(removed)) << controller->state().notice.value_or("");
    harness.drain();

    // Every read still out, and every later one, answers as if nothing happened.
    for (const auto& account : accounts)
        harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(readingOf(account)));
    for (const auto& call : harness.transport->calls(TransportCall::usage)) {
        if (call.state == TransportCallState::waiting)
            harness.transport->release(call.sequence, TransportAnswer::usage(readingOf(*call.account)));
    }
    harness.drain();

    EXPECT_EQ(cardSeats(*controller), std::vector<std::string>{kept});
    EXPECT_EQ(storedSeats(harness), std::vector<std::string>{kept});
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
    const auto writesBefore = harness.faults->writeCount();
    const auto cardsBefore = controller->state().accounts;
    if (harness.transport->calls(TransportCall::usage).front().state == TransportCallState::waiting)
        harness.transport->release(waiting.sequence, TransportAnswer::usage(readingOf(*waiting.account)));
    harness.drain();

    EXPECT_EQ(harness.faults->writeCount(), writesBefore);
    EXPECT_EQ(controller->state().accounts, cardsBefore);
    EXPECT_EQ(storedSeats(harness), std::vector<std::string>{accounts[0].seatID()});
}

} // namespace
} // namespace tessory::testing

// The refresh pass of a whole controller over 32 accounts while quota replies
// arrive out of order and late: periodic passes are answered for a random
// number of accounts, then a reply is on its way when a card request of a
// random account takes over the pass, and the card's own pass is answered.
// Every account ends up showing the facts of its own latest reply that a
// current pass received, never those of a reply that came too late or of
// another account.

#include "App/AccountController/support/HarnessController.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

constexpr int kAccounts = 32;

// A reading of the call's own account that carries the call's sequence
// number as its refresh-credit count, so a card tells which reply it shows.
TransportAnswer replyTo(const TransportCallRecord& call) {
    nlohmann::json body = {
        {"account_id", call.account->accountID},
        {"user_id", call.account->userID},
        {"plan_type", "plus"},
        {"rate_limit", {{"primary_window", {{"used_percent", 25}}}}},
        {"rate_limit_reset_credits", {{"available_count", static_cast<std::int64_t>(call.sequence)}}},
    };
    return TransportAnswer::usage(app::ZudoRerazUsage::fromJson(body));
}

std::vector<TransportCallRecord> waitingReads(const ScriptedTransport& transport) {
    std::vector<TransportCallRecord> waiting;
    for (const auto& call : transport.calls(TransportCall::usage))
        if (call.state == TransportCallState::waiting) waiting.push_back(call);
    return waiting;
}

TEST(WholeRefreshPassTests, EachOf32AccountsShowsItsOwnLatestReplyWhenRepliesArriveShuffledAndLate) {
    for (const unsigned seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ControllerHarness harness;
        const auto accounts = savedAccounts(kAccounts);
        harness.seedAccounts(accounts);
        harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
        auto controller = makeHarnessController(harness);
        std::mt19937 random(seed);
        // Per seat: the reply a current pass received last (its call's sequence).
        std::map<std::string, std::int64_t> expected;
        std::size_t lateReplies = 0;
        const auto answerOnTime = [&](const TransportCallRecord& call) {
            harness.transport->release(call.sequence, replyTo(call));
            harness.drain();
            expected[call.account->seatID()] = static_cast<std::int64_t>(call.sequence);
        };
        const auto answerWaiting = [&] {
            for (auto waiting = waitingReads(*harness.transport); !waiting.empty();
                 waiting = waitingReads(*harness.transport)) {
                ASSERT_EQ(waiting.size(), 1u) << "two passes read at once";
                answerOnTime(waiting.front());
            }
        };

        controller->setEnabled(true);
        harness.drain();
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // A periodic pass (enabling started the first) visits the seats in
            // order; a random number of its replies arrive on time.
            if (round > 0) {
                answerWaiting();
                harness.runtime.advance(std::chrono::seconds(61));
            }
            const auto onTime = random() % kAccounts;
            for (std::size_t reply = 0; reply < onTime; ++reply) {
                const auto waiting = waitingReads(*harness.transport);
                if (waiting.empty()) break;
                ASSERT_EQ(waiting.size(), 1u) << "two passes read at once";
                answerOnTime(waiting.front());
            }
            const auto waiting = waitingReads(*harness.transport);
            if (waiting.empty()) continue;
            // The next reply arrives late: it is on its way to the controller
            // when a card request of a random account takes over the pass.
            harness.transport->release(waiting.front().sequence, replyTo(waiting.front()));
            harness.runtime.workers.settle();
            ASSERT_TRUE(controller->refreshAccountStatus(accounts[random() % kAccounts].seatID()))
                << controller->state().notice.value_or("");
            harness.drain();
            ++lateReplies;
        }
        answerWaiting();
        EXPECT_GT(lateReplies, 0u);

        std::map<std::size_t, std::string> seatOfCall;
        for (const auto& call : harness.transport->calls(TransportCall::usage))
            seatOfCall[call.sequence] = call.account->seatID();
        ASSERT_EQ(controller->state().accounts.size(), static_cast<std::size_t>(kAccounts));
        for (const auto& card : controller->state().accounts) {
            const auto wanted = expected.find(card.id);
            if (wanted == expected.end()) {
                EXPECT_FALSE(card.quotaRefreshCount) << card.id << " shows a reply that came too late";
                continue;
            }
            ASSERT_TRUE(card.quotaRefreshCount) << card.id << " lost its reply";
            EXPECT_EQ(seatOfCall[static_cast<std::size_t>(*card.quotaRefreshCount)], card.id)
                << card.id << " shows another account's reply";
            EXPECT_EQ(*card.quotaRefreshCount, wanted->second) << card.id << " does not show its latest reply";
        }
    }
}

} // namespace
} // namespace tessory::testing

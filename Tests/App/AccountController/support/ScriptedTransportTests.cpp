// The scripted transport against the runtime the controller runs on: a call
// made through onWorker parks until the test answers it, the worker hands the
// answer (or the error) back to the waiting task, and a stop request ends a
// call nobody answered.

#include "App/AccountController/support/ControllerHarness.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccount;
using app::ZudoRerazError;
using platform::Task;

// What a task saw when its call returned.
struct Seen {
    std::optional<std::string> value;
    std::optional<ZudoRerazError::Case> error;
    bool returned = false;
};

Task<void> readPlan(std::shared_ptr<ScriptedTransport> transport, ZudoRerazAccount account, Seen* seen) {
    try {
        // A named awaiter: g++ 12 mishandles a capturing lambda temporary inside co_await.
        auto read =
            platform::onWorker([transport, account](std::stop_token stop) { return transport->usage(account, stop); });
        auto usage = co_await read;
        seen->value = usage.plan_type.value_or("");
    } catch (const ZudoRerazError& error) {
        seen->error = error.errorCase();
    }
    seen->returned = true;
}

Task<void> readName(std::shared_ptr<ScriptedTransport> transport, ZudoRerazAccount account, Seen* seen) {
    auto read = platform::onWorker(
        [transport, account](std::stop_token stop) { return transport->profileName(account, stop); });
    auto name = co_await read;
    seen->value = name.value_or("");
    seen->returned = true;
}

app::ZudoRerazUsage planUsage(std::string plan) {
    app::ZudoRerazUsage usage;
    usage.plan_type = std::move(plan);
    return usage;
}

TEST(ScriptedTransportTests, AReleasedCallHandsItsAnswerToTheWaitingTaskAndNotBefore) {
    ControllerHarness h;
    Seen seen;
    const auto task = spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(1), &seen));
    h.drain();

    ASSERT_EQ(h.transport->pendingCount(), 1u);
    const auto call = h.transport->waitForCall(TransportCall::usage);
    ASSERT_TRUE(call.account);
    EXPECT_EQ(call.account->seatID(), savedAccount(1).seatID());
    EXPECT_FALSE(seen.returned);
    EXPECT_EQ(h.runtime.workers.parkedCount(), 1u);

    h.transport->release(TransportCall::usage, TransportAnswer::usage(planUsage("team")));
    h.drain();
    EXPECT_TRUE(seen.returned);
    EXPECT_EQ(seen.value, "team");
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(h.transport->calls().front().state, TransportCallState::answered);
    EXPECT_EQ(h.runtime.workers.runningCount(), 0u);
}

TEST(ScriptedTransportTests, AnErrorAnswerIsThrownToTheTask) {
    ControllerHarness h;
    Seen seen;
    spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(1), &seen));
    h.drain();
    h.transport->release(TransportCall::usage,
                         TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unauthorized)));
    h.drain();
    EXPECT_EQ(seen.error, ZudoRerazError::Case::unauthorized);
    EXPECT_FALSE(seen.value);
}

TEST(ScriptedTransportTests, AStopRequestEndsAnUnansweredCallAsCancelled) {
    ControllerHarness h;
    Seen seen;
    const auto task = spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(1), &seen));
    h.drain();
    ASSERT_EQ(h.transport->pendingCount(), 1u);

    task.cancel();
    h.drain();
    EXPECT_TRUE(seen.returned);
    EXPECT_EQ(seen.error, ZudoRerazError::Case::cancelled);
    EXPECT_EQ(h.transport->calls().front().state, TransportCallState::stopped);
    EXPECT_EQ(h.transport->pendingCount(), 0u);
    EXPECT_EQ(h.runtime.workers.parkedCount(), 0u);
}

TEST(ScriptedTransportTests, CallsAreReleasedByKindOrByArrivalWhileTheOthersKeepWaiting) {
    ControllerHarness h;
    Seen first;
    Seen second;
    Seen third;
    spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(1), &first));
    spawnDetached(h.runtime.runtime, readName(h.transport, savedAccount(2), &second));
    spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(3), &third));
    h.drain();
    h.transport->waitForPending(3);

    // The name read is answered first although it is not the oldest call.
    h.transport->release(TransportCall::profileName, TransportAnswer::text("Grace"));
    h.drain();
    EXPECT_EQ(second.value, "Grace");
    EXPECT_FALSE(first.returned);
    EXPECT_FALSE(third.returned);

    // The usage calls: by sequence, the later one first.
    const auto usageCalls = h.transport->calls(TransportCall::usage);
    ASSERT_EQ(usageCalls.size(), 2u);
    const auto later = usageCalls[0].account->seatID() == savedAccount(3).seatID() ? usageCalls[0] : usageCalls[1];
    h.transport->release(later.sequence, TransportAnswer::usage(planUsage("pro")));
    h.drain();
    EXPECT_EQ(third.value, "pro");
    EXPECT_FALSE(first.returned);

    h.transport->release(TransportCall::usage, TransportAnswer::usage(planUsage("plus")));
    h.drain();
    EXPECT_EQ(first.value, "plus");
}

TEST(ScriptedTransportTests, AStandingAnswerIsGivenAtOnceAndStillRecorded) {
    ControllerHarness h;
    h.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(planUsage("team")));
    Seen first;
    Seen second;
    spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(1), &first));
    spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(2), &second));
    h.drain();
    EXPECT_EQ(first.value, "team");
    EXPECT_EQ(second.value, "team");
    ASSERT_EQ(h.transport->callCount(TransportCall::usage), 2u);
    EXPECT_EQ(h.transport->calls().back().state, TransportCallState::answeredAtOnce);

    h.transport->stopAnsweringAlways(TransportCall::usage);
    Seen third;
    spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(3), &third));
    h.drain();
    EXPECT_EQ(h.transport->pendingCount(), 1u);
    EXPECT_FALSE(third.returned);
}

TEST(ScriptedTransportTests, ARefreshRecordsItsRotationBeforeReturningAndACheckpointErrorEndsIt) {
    struct Case {
        const char* name;
        bool checkpointThrows;
    };
    for (const Case& c : {Case{"recorded", false}, Case{"refused", true}}) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        std::optional<std::string> checkpointed;
        std::optional<std::string> returned;
        bool refused = false;
        const auto refresh = [&]() -> Task<void> {
            try {
                auto read = platform::onWorker([&](std::stop_token stop) {
                    return h.transport->refreshOnce(
                        savedAccount(1),
                        [&](const app::ZudoRerazImportRotation& rotation) {
                            checkpointed = rotation.account.refreshToken;
                            if (c.checkpointThrows) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
                        },
                        stop);
                });
                auto account = co_await read;
                returned = account.refreshToken;
            } catch (const ZudoRerazError&) {
                refused = true;
            }
        };
        spawnDetached(h.runtime.runtime, refresh());
        h.drain();
        EXPECT_TRUE(h.transport->waitForCall(TransportCall::refreshOnce).hadCheckpoint);
        h.transport->release(TransportCall::refreshOnce, TransportAnswer::account(rotatedAccount(1)));
        h.drain();
        EXPECT_EQ(checkpointed, rotatedAccount(1).refreshToken);
        EXPECT_EQ(refused, c.checkpointThrows);
        EXPECT_EQ(returned.has_value(), !c.checkpointThrows);
    }
}

TEST(ScriptedTransportTests, AnAnswerOfTheWrongKindFailsTheTest) {
    ControllerHarness h;
    Seen seen;
    bool threwLogicError = false;
    const auto read = [&]() -> Task<void> {
        try {
            co_await readPlan(h.transport, savedAccount(1), &seen);
        } catch (const std::logic_error&) {
            threwLogicError = true;
        }
    };
    spawnDetached(h.runtime.runtime, read());
    h.drain();
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            h.transport->release(TransportCall::usage, TransportAnswer::text("not a usage reading"));
            h.drain();
        },
        "wrong kind");
    EXPECT_TRUE(threwLogicError);
}

TEST(ScriptedTransportTests, GoingAwayEndsTheCallsStillWaiting) {
    Seen seen;
    {
        ControllerHarness h;
        spawnDetached(h.runtime.runtime, readPlan(h.transport, savedAccount(1), &seen));
        h.drain();
        ASSERT_EQ(h.transport->pendingCount(), 1u);
    }
    // The call ended and the worker thread was joined; its task went with the executor.
    EXPECT_FALSE(seen.returned);
}

} // namespace
} // namespace tessory::testing

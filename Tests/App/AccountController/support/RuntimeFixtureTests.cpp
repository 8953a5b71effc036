// The runtime fixture moving time and workers together, and the sign-in that
// waits in the transport: a read scheduled after a sleep reaches the
// transport only once its date passed, and a sign-in ends when cancelled.

#include "App/AccountController/support/ControllerHarness.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace tessory::testing {
namespace {

using app::ZudoRerazError;
using platform::Task;

TEST(RuntimeFixtureTests, AWorkerCallAfterASleepStartsOnlyWhenItsDatePassed) {
    ControllerHarness h;
    std::optional<std::string> plan;
    const auto later = [&]() -> Task<void> {
        co_await platform::sleepFor(std::chrono::seconds(60), platform::MonotonicClock::uptime);
        auto read = platform::onWorker([&](std::stop_token stop) { return h.transport->usage(savedAccount(1), stop); });
        auto usage = co_await read;
        plan = usage.plan_type;
    };
    spawnDetached(h.runtime.runtime, later());
    h.runtime.advance(std::chrono::seconds(59));
    EXPECT_EQ(h.transport->calls().size(), 0u);

    h.runtime.advance(std::chrono::seconds(1));
    ASSERT_EQ(h.transport->pendingCount(), 1u);
    app::ZudoRerazUsage usage;
    usage.plan_type = "pro";
    h.transport->release(TransportCall::usage, TransportAnswer::usage(usage));
    h.drain();
    EXPECT_EQ(plan, "pro");
    // The uptime callback the controller gets followed the clock.
    EXPECT_DOUBLE_EQ(h.runtime.monotonicNow()(), 60.0);
}

TEST(RuntimeFixtureTests, ASignInWaitsInTheExchangeUntilAnsweredOrCancelled) {
    struct Case {
        const char* name;
        bool cancel;
    };
    for (const Case& c : {Case{"answered", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        std::optional<std::string> signedIn;
        std::optional<ZudoRerazError::Case> failed;
        const auto signIn = [&]() -> Task<void> {
            try {
                auto work = platform::onWorker([&](std::stop_token stop) {
                    return h.signIn->authorize(*h.transport, h.openAuthorization(), stop);
                });
                auto account = co_await work;
                signedIn = account.seatID();
            } catch (const ZudoRerazError& error) {
                failed = error.errorCase();
            }
        };
        spawnDetached(h.runtime.runtime, signIn());
        h.drain();
        const auto exchange = h.transport->waitForCall(TransportCall::exchange);
        EXPECT_EQ(exchange.code, ScriptedSignIn::kCode);
        ASSERT_EQ(h.openedAuthorizations.size(), 1u);
        EXPECT_EQ(h.openedAuthorizations.front(), h.signIn->openedURLs().front());

        if (c.cancel) {
            h.signIn->cancel();
        } else {
            h.transport->release(TransportCall::exchange, TransportAnswer::account(savedAccount(2)));
        }
        h.drain();
        EXPECT_EQ(failed, c.cancel ? std::optional(ZudoRerazError::Case::cancelled) : std::nullopt);
        EXPECT_EQ(signedIn, c.cancel ? std::nullopt : std::optional(savedAccount(2).seatID()));
    }
}

TEST(RuntimeFixtureTests, ASignInTheBrowserCannotOpenEndsWithoutAnExchange) {
    ControllerHarness h;
    h.openAuthorizationAnswer = false;
    std::optional<ZudoRerazError::Case> failed;
    const auto signIn = [&]() -> Task<void> {
        try {
            auto work = platform::onWorker(
                [&](std::stop_token stop) { return h.signIn->authorize(*h.transport, h.openAuthorization(), stop); });
            co_await work;
        } catch (const ZudoRerazError& error) {
            failed = error.errorCase();
        }
    };
    spawnDetached(h.runtime.runtime, signIn());
    h.drain();
    EXPECT_EQ(failed, ZudoRerazError::Case::browserUnavailable);
    EXPECT_EQ(h.transport->callCount(TransportCall::exchange), 0u);
}

} // namespace
} // namespace tessory::testing

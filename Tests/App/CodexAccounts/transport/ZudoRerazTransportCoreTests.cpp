#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Kind = ZudoRerazReadFailure::Kind;
using testing::errorOf;
using testing::jsonReply;
using testing::TestHttpReply;
using testing::TestLogin;
using testing::TransportFixture;
using namespace std::chrono_literals;

constexpr const char* kTransportCoreUsagePath = "/backend-api/wham/usage";

platform::WallTime wallAt(std::int64_t unixSeconds) { return platform::WallTime(std::chrono::seconds(unixSeconds)); }

TEST(ZudoRerazTransportCoreTests, RetryAfterTable) {
    const auto now = wallAt(1'700'000'000);
    struct Case {
        std::optional<std::string> header;
        std::optional<platform::WallTime> expected;
    };
    const Case cases[] = {
        {"120", now + 120s},
        {" 120\r\n", now + 120s},
        {"0", now},
        {"Sun, 06 Nov 1994 08:49:37 GMT", now}, // RFC 9110's example lies in the past
        {"Wed, 15 Nov 2023 00:00:00 GMT", wallAt(1'700'006'400)},
        {"Wednesday, 15-Nov-23 00:00:00 GMT", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {std::string(129, '1'), std::nullopt},
        {std::string(128, '9'), std::nullopt}, // beyond 9999-12-31
        {std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ZudoRerazTransportCore::retryAfter(testCase.header, now), testCase.expected)
            << testCase.header.value_or("<none>");
    }
}

TEST(ZudoRerazTransportCoreTests, ForbiddenReadLimitIsClamped) {
    for (const auto& [given, expected] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {-3, 1}, {256, 256}, {5000, 1024}}) {
        ZudoRerazTransportSettings settings;
        settings.forbiddenReadLimit = given;
        TransportFixture fixture(settings);
        EXPECT_EQ(fixture.transport->core().forbiddenReadLimit(), expected);
    }
}

TEST(ZudoRerazTransportCoreTests, TheLaterCooldownWins) {
    TransportFixture fixture;
    auto& core = fixture.transport->core();
    const auto now = fixture.clock.wallNow();
    const ZudoRerazReadFailure longer(Kind::rateLimited, 429, now + 30s);
    const ZudoRerazReadFailure shorter(Kind::serverFailure, 503, now + 10s);
    EXPECT_EQ(core.mergeReadCooldown(longer, kTransportCoreUsagePath), longer);
    EXPECT_EQ(core.mergeReadCooldown(shorter, kTransportCoreUsagePath), longer);
    EXPECT_EQ(core.activeCooldown(kTransportCoreUsagePath), longer);
    fixture.clock.advance(31s);
    EXPECT_EQ(core.activeCooldown(kTransportCoreUsagePath), std::nullopt);
}

TEST(ZudoRerazTransportCoreTests, DiagnosticFailureTable) {
    using platform::HttpTransportError;
    using platform::HttpTransportErrorKind;
    using storage::DiagnosticFailure;
    struct Case {
        std::exception_ptr error;
        DiagnosticFailure expected;
    };
    const Case cases[] = {
        {std::make_exception_ptr(platform::CancellationError()), DiagnosticFailure::cancelled},
        {std::make_exception_ptr(HttpTransportError(HttpTransportErrorKind::cancelled)), DiagnosticFailure::cancelled},
        {std::make_exception_ptr(HttpTransportError(HttpTransportErrorKind::timedOut)), DiagnosticFailure::network},
        {std::make_exception_ptr(ZudoRerazReadFailure(Kind::accessRejected, 401)), DiagnosticFailure::httpRejected},
        {std::make_exception_ptr(ZudoRerazReadFailure(Kind::rateLimited, 429)), DiagnosticFailure::httpRejected},
        {std::make_exception_ptr(ZudoRerazReadFailure(Kind::offline)), DiagnosticFailure::network},
        {std::make_exception_ptr(ZudoRerazReadFailure(Kind::transportFailure)), DiagnosticFailure::network},
        {std::make_exception_ptr(ZudoRerazReadFailure(Kind::timeout)), DiagnosticFailure::timeout},
        {std::make_exception_ptr(ZudoRerazReadFailure(Kind::malformedQuota)), DiagnosticFailure::invalidResponse},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::cancelled)), DiagnosticFailure::cancelled},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::expired)), DiagnosticFailure::timeout},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::portInUse)), DiagnosticFailure::busy},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::identityMismatch)),
         DiagnosticFailure::identityMismatch},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::unauthorized)), DiagnosticFailure::httpRejected},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::secureStorage)), DiagnosticFailure::storage},
        {std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::unavailable)), DiagnosticFailure::unknown},
        {std::make_exception_ptr(std::runtime_error("other")), DiagnosticFailure::unknown},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(ZudoRerazTransportCore::diagnosticFailure(cases[index].error), cases[index].expected) << index;
    }
    EXPECT_TRUE(ZudoRerazReadFailure::isAccessRejection(
        std::make_exception_ptr(ZudoRerazReadFailure(Kind::accessRejected, 401))));
    EXPECT_TRUE(ZudoRerazReadFailure::isAccessRejection(
        std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::unauthorized))));
    EXPECT_FALSE(ZudoRerazReadFailure::isAccessRejection(
        std::make_exception_ptr(ZudoRerazReadFailure(Kind::httpRejected, 403))));
}

TEST(ZudoRerazTransportCoreTests, OnlyGetIsRead) {
    TransportFixture fixture;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = fixture.server.url(kTransportCoreUsagePath);
    const auto error =
        errorOf<ZudoRerazError>([&] { fixture.transport->core().read(request, [](const nlohmann::json&) {}, {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::invalidResponse);
    EXPECT_TRUE(fixture.server.requests().empty());
}

// How the bounded read treats each answer of the usage endpoint.
TEST(ZudoRerazTransportCoreTests, ReadOutcomesTable) {
    struct Case {
        const char* name;
        std::vector<TestHttpReply> replies;
        std::optional<Kind> kind; // nothing: the read succeeds
        std::optional<std::int64_t> status;
        std::size_t requests;
        std::vector<std::chrono::nanoseconds> sleeps;
        bool cooldownAfter;
    };
    const std::string usage = R"({"account_id":"acct-7f3a","user_id":"user-91bc"})";
    std::vector<Case> cases;
    cases.push_back({"200", {jsonReply(200, usage)}, std::nullopt, std::nullopt, 1, {}, false});
    cases.push_back({"401 is final", {jsonReply(401, "{}")}, Kind::accessRejected, 401, 1, {}, false});
    cases.push_back({"501 is final", {jsonReply(501, "{}")}, Kind::httpRejected, 501, 1, {}, false});
    cases.push_back({"503 then 200: one retry after the jitter",
                     {jsonReply(503, "{}"), jsonReply(200, usage)},
                     std::nullopt,
                     std::nullopt,
                     2,
                     {350ms},
                     false});
    cases.push_back(
        {"429 with Retry-After 5, twice: cooled down",
         {jsonReply(429, "{}").withHeader("Retry-After", "5"), jsonReply(429, "{}").withHeader("Retry-After", "5")},
         Kind::rateLimited,
         429,
         2,
         {5s},
         true});
    cases.push_back({"Retry-After longer than the budget: no retry",
                     {jsonReply(503, "{}").withHeader("Retry-After", "60")},
                     Kind::serverFailure,
                     503,
                     1,
                     {},
                     true});
    cases.push_back({"a redirect is refused",
                     {TestHttpReply::redirect(302, "https://example.com/")},
                     std::nullopt,
                     std::nullopt,
                     1,
                     {},
                     false});
    cases.push_back({"a top-level list", {jsonReply(200, "[]")}, Kind::invalidResponse, std::nullopt, 1, {}, false});
    cases.push_back(
        {"a duplicate key", {jsonReply(200, R"({"a":1,"a":2})")}, Kind::invalidResponse, std::nullopt, 1, {}, false});
    cases.push_back({"invalid UTF-8",
                     {jsonReply(200, "{\"plan_type\":\"\xff\"}")},
                     Kind::invalidResponse,
                     std::nullopt,
                     1,
                     {},
                     false});
    cases.push_back({"an identifier of the wrong type",
                     {jsonReply(200, R"({"account_id":7})")},
                     Kind::invalidResponse,
                     std::nullopt,
                     1,
                     {},
                     false});
    cases.push_back({"an identifier with a trailing blank",
                     {jsonReply(200, R"({"account_id":"acct-7f3a "})")},
                     Kind::invalidResponse,
                     std::nullopt,
                     1,
                     {},
                     false});
    cases.push_back({"exactly 1 MiB",
                     {jsonReply(200, R"({"pad":")" + std::string(1'048'576 - 10, 'x') + "\"}")},
                     std::nullopt,
                     std::nullopt,
                     1,
                     {},
                     false});

    for (auto& testCase : cases) {
        TransportFixture fixture;
        for (auto& reply : testCase.replies) fixture.server.on(kTransportCoreUsagePath, reply);
        const auto account = TestLogin{}.account();
        const auto error = testing::thrownBy([&] { fixture.transport->usage(account, {}); });
        if (std::string(testCase.name) == "a redirect is refused") {
            const auto refused = errorOf<ZudoRerazError>([&] { std::rethrow_exception(error); });
            ASSERT_TRUE(refused) << testCase.name;
            EXPECT_EQ(refused->errorCase(), ZudoRerazError::Case::cancelled);
            continue;
        }
        if (!testCase.kind) {
            EXPECT_FALSE(error) << testCase.name;
        } else {
            const auto failure = errorOf<ZudoRerazReadFailure>([&] {
                if (error) std::rethrow_exception(error);
            });
            ASSERT_TRUE(failure) << testCase.name;
            EXPECT_EQ(failure->kind, *testCase.kind) << testCase.name;
            EXPECT_EQ(failure->statusCode, testCase.status) << testCase.name;
        }
        EXPECT_EQ(fixture.requestCount(kTransportCoreUsagePath), testCase.requests) << testCase.name;
        EXPECT_EQ(fixture.sleeper->sleeps(), testCase.sleeps) << testCase.name;

        // A cool-down refuses the next read at once, for every account, with the stored failure.
        TestLogin other;
        other.accountID = "acct-other";
        const auto next = testing::thrownBy([&] { fixture.transport->usage(other.account(), {}); });
        const bool sentAgain = fixture.requestCount(kTransportCoreUsagePath) > testCase.requests;
        EXPECT_EQ(!sentAgain, testCase.cooldownAfter) << testCase.name;
        if (testCase.cooldownAfter) {
            const auto stored = errorOf<ZudoRerazReadFailure>([&] { std::rethrow_exception(next); });
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->statusCode, testCase.status);
            EXPECT_GE(*stored->retryNotBefore, fixture.clock.wallNow() + 14s) << testCase.name;
        }
    }
}

TEST(ZudoRerazTransportCoreTests, BodiesPastTheCapAreAbortedWhileDownloading) {
    for (const bool declared : {true, false}) {
        TransportFixture fixture;
        fixture.server.on(
            kTransportCoreUsagePath,
            TestHttpReply::generated(8 * 1'048'576, declared).withHeader("Content-Type", "application/json"));
        const auto failure =
            errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(TestLogin{}.account(), {}); });
        ASSERT_TRUE(failure) << declared;
        EXPECT_EQ(failure->kind, Kind::invalidResponse);
        ASSERT_TRUE(fixture.server.waitUntilIdle());
        const auto requests = fixture.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].clientLeftEarly) << declared;
        EXPECT_LT(requests[0].bodyBytesSent, 8u * 1'048'576u) << declared;
    }
    // One byte over the cap, declared.
    TransportFixture fixture;
    fixture.server.on(kTransportCoreUsagePath, TestHttpReply::generated(1'048'577).withHeader("Content-Type", "application/json"));
    const auto failure = errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(TestLogin{}.account(), {}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::invalidResponse);
}

TEST(ZudoRerazTransportCoreTests, AStalledBodyEndsAsATimeoutWithinTheBudget) {
    ZudoRerazTransportSettings settings;
    settings.readBudget = 300ms;
    TransportFixture fixture(settings);
    fixture.server.on(kTransportCoreUsagePath,
                      TestHttpReply::text(200, R"({"account_id":"acct-7f3a","pad":"xxxxxxxx"})")
                          .withHeader("Content-Type", "application/json")
                          .stallingAfter(5));
    const auto failure = errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(TestLogin{}.account(), {}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::timeout);
    // No time for a retry is left, so the path cools down.
    EXPECT_TRUE(fixture.transport->core().activeCooldown(kTransportCoreUsagePath).has_value());
}

TEST(ZudoRerazTransportCoreTests, ACancelledReadSendsNothingAndRecordsNoCooldown) {
    TransportFixture fixture;
    std::stop_source stop;
    stop.request_stop();
    const auto error =
        errorOf<ZudoRerazError>([&] { fixture.transport->usage(TestLogin{}.account(), stop.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::cancelled);
    EXPECT_TRUE(fixture.server.requests().empty());
    EXPECT_FALSE(fixture.transport->core().activeCooldown(kTransportCoreUsagePath).has_value());
}

} // namespace
} // namespace tessory::app

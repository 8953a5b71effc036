#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Diagnostic = ZudoRerazUsage::DisplayDiagnostic;
using testing::TestLogin;

struct Expectation {
    const char* name;
    const char* json;
    Diagnostic diagnostic;
    bool validates;
    bool limited;
    std::optional<std::string> remaining;
    std::optional<std::string> window;
};

TEST(ZudoRerazUsageTests, DisplayRulesTable) {
    const Expectation cases[] = {
        {"empty object", "{}", Diagnostic::missing, true, false, std::nullopt, std::nullopt},
        {"rate_limit a number", R"({"rate_limit":5})", Diagnostic::invalid, false, false, std::nullopt, std::nullopt},
        {"primary 150 alone", R"({"rate_limit":{"primary_window":{"used_percent":150}}})", Diagnostic::invalid, false,
         false, std::nullopt, std::nullopt},
        {"primary 150, secondary 40",
         R"({"rate_limit":{"primary_window":{"used_percent":150},"secondary_window":{"used_percent":40}}})",
         Diagnostic::displayable, true, false, "60%", "secondary"},
        {"30 and 70", R"({"rate_limit":{"primary_window":{"used_percent":30},"secondary_window":{"used_percent":70}}})",
         Diagnostic::displayable, true, false, "30%", "secondary"},
        {"a tie takes the primary",
         R"({"rate_limit":{"primary_window":{"used_percent":50},"secondary_window":{"used_percent":50}}})",
         Diagnostic::displayable, true, false, "50%", "primary"},
        {"limit reached at 80", R"({"rate_limit":{"limit_reached":true,"primary_window":{"used_percent":80}}})",
         Diagnostic::limitedConflict, true, true, std::nullopt, "primary"},
        {"not allowed at 100", R"({"rate_limit":{"allowed":false,"primary_window":{"used_percent":100}}})",
         Diagnostic::displayable, true, true, "0%", "primary"},
        {"33.5 used rounds half away from zero", R"({"rate_limit":{"primary_window":{"used_percent":33.5}}})",
         Diagnostic::displayable, true, false, "67%", "primary"},
        {"reset_at zero", R"({"rate_limit":{"primary_window":{"used_percent":10,"reset_at":0}}})", Diagnostic::invalid,
         false, false, std::nullopt, std::nullopt},
        {"reset_at text", R"({"rate_limit":{"primary_window":{"used_percent":10,"reset_at":"1"}}})",
         Diagnostic::invalid, false, false, std::nullopt, std::nullopt},
        {"reset_at null", R"({"rate_limit":{"primary_window":{"used_percent":10,"reset_at":null}}})",
         Diagnostic::displayable, true, false, "90%", "primary"},
        {"used_percent as text", R"({"rate_limit":{"primary_window":{"used_percent":"45"}}})", Diagnostic::invalid,
         false, false, std::nullopt, std::nullopt},
        {"window without data", R"({"rate_limit":{"primary_window":{}}})", Diagnostic::missing, true, false,
         std::nullopt, std::nullopt},
        {"primary_window a list", R"({"rate_limit":{"primary_window":[]}})", Diagnostic::invalid, false, false,
         std::nullopt, std::nullopt},
    };
    const auto account = TestLogin{}.account();
    for (const auto& testCase : cases) {
        const auto usage = ZudoRerazUsage::fromJson(nlohmann::json::parse(testCase.json));
        EXPECT_EQ(usage.displayDiagnostic(), testCase.diagnostic) << testCase.name;
        EXPECT_EQ(usage.isLimited(), testCase.limited) << testCase.name;
        bool validates = true;
        try {
            usage.validateQuotaPayload();
        } catch (const ZudoRerazReadFailure& failure) {
            EXPECT_EQ(failure.kind, ZudoRerazReadFailure::Kind::malformedQuota);
            validates = false;
        }
        EXPECT_EQ(validates, testCase.validates) << testCase.name;
        const auto facts = usage.facts(account);
        EXPECT_EQ(facts.remainingQuota, testCase.remaining) << testCase.name;
        EXPECT_EQ(facts.quotaWindow, testCase.window) << testCase.name;
        EXPECT_EQ(facts.id, account.seatID());
        EXPECT_FALSE(facts.quotaIsStale);
    }
}

TEST(ZudoRerazUsageTests, FieldsAndFacts) {
    const auto usage = ZudoRerazUsage::fromJson(nlohmann::json::parse(
        R"({"account_id":"acct-7f3a","plan_type":"  pro  ","rate_limit_reset_credits":{"available_count":0},
            "rate_limit":{"primary_window":{"used_percent":20,"reset_at":1700000000,"limit_window_seconds":18000}}})"));
    const auto account = TestLogin{}.account();
    const auto facts = usage.facts(account);
    EXPECT_EQ(facts.membership, "pro");
    EXPECT_EQ(facts.quotaRefreshCount, 0);
    ASSERT_TRUE(facts.resetsAt);
    EXPECT_EQ(facts.resetsAt->unixSeconds(), 1700000000.0);
    EXPECT_EQ(facts.name, "Ada Lovelace");
    EXPECT_EQ(usage.rate_limit->primary_window->limit_window_seconds, 18000);

    for (const char* plan : {R"({"plan_type":"   "})", R"({"plan_type":5})"}) {
        EXPECT_EQ(ZudoRerazUsage::fromJson(nlohmann::json::parse(plan)).plan_type, std::nullopt) << plan;
    }
    const auto longPlan = nlohmann::json{{"plan_type", std::string(129, 'p')}};
    EXPECT_EQ(ZudoRerazUsage::fromJson(longPlan).plan_type, std::nullopt);
    const auto negative = nlohmann::json::parse(R"({"rate_limit_reset_credits":{"available_count":-1}})");
    EXPECT_EQ(ZudoRerazUsage::fromJson(negative).rate_limit_reset_credits->available_count, std::nullopt);

    for (const auto& bad : {nlohmann::json{{"account_id", ""}}, nlohmann::json{{"user_id", std::string(1025, 'u')}},
                            nlohmann::json{{"account_id", "a\u0001"}}}) {
        EXPECT_THROW(ZudoRerazUsage::fromJson(bad), ZudoRerazError) << bad;
    }
}

TEST(ZudoRerazUsageTests, QuotaObservationChecksIdentity) {
    const auto account = TestLogin{}.account();
    const auto observe = [&](const char* json) {
        return ZudoRerazQuotaObservation(account, ZudoRerazUsage::fromJson(nlohmann::json::parse(json)));
    };
    EXPECT_TRUE(observe(R"({"account_id":"acct-7f3a","user_id":"user-91bc"})").identityVerified);
    EXPECT_FALSE(observe(R"({"account_id":"acct-7f3a"})").identityVerified);
    EXPECT_THROW(observe(R"({"account_id":"acct-other"})"), ZudoRerazError);
    auto empty = ZudoRerazUsage{};
    empty.account_id = "";
    try {
        ZudoRerazQuotaObservation(account, empty);
        ADD_FAILURE();
    } catch (const ZudoRerazError& error) {
        EXPECT_EQ(error.errorCase(), ZudoRerazError::Case::invalidResponse);
    }
}

} // namespace
} // namespace tessory::app
